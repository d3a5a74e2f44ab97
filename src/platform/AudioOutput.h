#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

class QAudioSink;
class QIODevice;

namespace kinora::audio {

// The sound output of the application: interleaved signed 16-bit samples pulled by the default
// output device, and a clock that says how long the output has been running. Without an
// output device (or when the device fails) the output is silent and the clock still runs, so
// whatever follows the clock stays in time. Main thread only.
class AudioOutput : public QObject
{
    Q_OBJECT

public:
    // Fills `maxBytes` bytes (whole sample frames) at `data`; called on the main thread while
    // the output runs, must not block.
    using Pull = std::function<void(char *data, qint64 maxBytes)>;

    explicit AudioOutput(QObject *parent = nullptr);
    ~AudioOutput() override;

    bool hasDevice() const { return m_sink != nullptr; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    int bytesPerFrame() const { return 2 * m_channels; }

    // Starts the clock from `from` seconds and, with a device, the pulling.
    void start(Pull pull, double from = 0);
    void stop();
    bool isRunning() const { return m_running; }
    // Seconds since start(), counted from its `from`; frozen once stopped.
    double elapsed() const;

    // Linear gain, 0...1.
    void setVolume(float gain);

private:
    class PullDevice;
    void fallBackToSilence(const QString &reason);

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<PullDevice> m_device;
    int m_sampleRate = 48000;
    int m_channels = 2;
    float m_volume = 1.0f;
    bool m_running = false;
    QElapsedTimer m_clock;
    double m_clockFrom = 0;
    double m_stoppedAt = 0;
};

// Ends the process with `status`, the last call of main() once everything of ours is torn down.
// Qt Multimedia (6.4) closes its sound-server connections from exit handlers without holding
// their event loops' locks, while those loops' threads still handle what the server sends: a
// sink going idle as the music stops is enough for the process to abort on its way out. So
// once an AudioOutput has reached Qt Multimedia, the process ends without running exit
// handlers (standard streams are flushed first); otherwise it exits normally.
[[noreturn]] void endProcess(int status);

} // namespace kinora::audio
