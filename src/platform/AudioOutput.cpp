#include "platform/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kinora::audio {
namespace {

Q_LOGGING_CATEGORY(lcAudio, "kinora.audio")

// The latency asked of the sound server at every start. The server gives a stream about 60 % of
// it as buffer (about 145 ms for 250 ms, as much as a stream that asks nothing); streams given
// 50-70 ms read their first samples up to two seconds late.
constexpr int kSinkLatencyRequestMs = 250;

// One line per process about missing sound, however many outputs are made.
std::atomic<bool> silenceReported{false};

// Set once Qt Multimedia's sound engine may be running in this process.
std::atomic<bool> soundEngineUsed{false};

void reportSilence(const QString &reason)
{
    if (!silenceReported.exchange(true))
        qCWarning(lcAudio).noquote() << "no audio output:" << reason << "- music plays silently";
}

} // namespace

class AudioOutput::PullDevice : public QIODevice
{
public:
    Pull pull;
    int bytesPerFrame = 4;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = maxSize - maxSize % bytesPerFrame;
        if (n > 0 && pull)
            pull(data, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }
};

AudioOutput::AudioOutput(QObject *parent) : QObject(parent)
{
    soundEngineUsed = true;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        reportSilence(QStringLiteral("there is no output device"));
        return;
    }
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(2);
    format.setSampleRate(48000);
    if (!device.isFormatSupported(format)) {
        const QAudioFormat preferred = device.preferredFormat();
        format.setChannelCount(preferred.channelCount() > 0 ? std::min(preferred.channelCount(), 2) : 2);
        format.setSampleRate(preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000);
        if (!device.isFormatSupported(format)) {
            reportSilence(QStringLiteral("the device \"%1\" takes no 16-bit samples").arg(device.description()));
            return;
        }
    }
    m_sampleRate = format.sampleRate();
    m_channels = format.channelCount();
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_device = std::make_unique<PullDevice>();
    m_device->bytesPerFrame = bytesPerFrame();
    // Unbuffered: a buffered device reads ahead of the sink, and what it held when the
    // output stopped would be played first at the next start, from the place left.
    m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State) {
        if (!m_sink)
            return;
        const QAudio::Error error = m_sink->error();
        if (error == QAudio::OpenError || error == QAudio::FatalError)
            fallBackToSilence(QStringLiteral("the device \"%1\" failed").arg(QMediaDevices::defaultAudioOutput().description()));
    });
}

AudioOutput::~AudioOutput()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
    }
}

void AudioOutput::start(Pull pull, double from)
{
    if (m_running)
        stop();
    m_running = true;
    m_clockFrom = std::isfinite(from) ? std::max(from, 0.0) : 0.0;
    m_clock.start();
    if (m_sink) {
        m_device->pull = std::move(pull);
        m_sink->setVolume(m_volume);
        // Asked every time: the sound server's stream otherwise asks for the buffer the last
        // stream was given, and with its latency adjustment gets less at every restart, until
        // after a few seeks the output reads its first samples a second late or never.
        m_sink->setBufferSize(qsizetype(m_sampleRate) * bytesPerFrame() * kSinkLatencyRequestMs / 1000);
        m_sink->start(m_device.get());
    }
}

void AudioOutput::stop()
{
    if (!m_running)
        return;
    m_stoppedAt = elapsed();
    m_running = false;
    if (m_sink) {
        m_sink->stop();
        m_device->pull = nullptr;
    }
}

double AudioOutput::elapsed() const
{
    return m_running ? m_clockFrom + double(m_clock.nsecsElapsed()) / 1e9 : m_stoppedAt;
}

void AudioOutput::setVolume(float gain)
{
    m_volume = std::clamp(gain, 0.0f, 1.0f);
    if (m_sink)
        m_sink->setVolume(m_volume);
}

void AudioOutput::fallBackToSilence(const QString &reason)
{
    reportSilence(reason);
    // The clock keeps running; only the sound goes.
    QAudioSink *sink = m_sink.release();
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater();
}

void endProcess(int status)
{
    if (!soundEngineUsed)
        std::exit(status);
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace kinora::audio
