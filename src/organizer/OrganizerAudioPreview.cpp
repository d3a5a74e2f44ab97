/*
 * Plays one organizer sound at a time and drives the round button that starts and stops it. A
 * press goes through toggle(), which stops the previous preview, has a worker thread read and
 * check the bytes, and gets the result back on the main thread, where play() starts it. From then
 * on a timer calls watch(), which publishes the key once sound is taken and ends the preview.
 * stopAll() is the common way out, and its attempt counter tells an outdated read from the current
 * one.
 */
#include "organizer/OrganizerAudioPreview.h"

#include "library/DecodedMusicPlayer.h"
#include "platform/ui/Symbols.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QPainter>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

namespace kinora::organizer {

namespace {
constexpr int kPreviewWatchMs = 40;
} // namespace

PreviewBytes::PreviewBytes(const AssetBytes &bytes) : m_read([bytes] { return bytes.readAll(); }) {}

PreviewBytes PreviewBytes::ofFile(const QString &path)
{
    // Nothing is opened here: a missing file shows up as an error only when read() runs.
    return PreviewBytes([path]() -> Result<QByteArray, QString> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Err(file.errorString());
        QByteArray bytes = file.readAll();
        // readAll() returns what it got even when reading broke off, so the error has to be asked
        // for separately.
        if (file.error() != QFileDevice::NoError)
            return Err(file.errorString());
        return bytes;
    });
}

// The other constructor only binds the reference to the pool; the pool is built by the time this
// body sets its limit.
OrganizerAudioPreview::OrganizerAudioPreview(QObject *parent) : OrganizerAudioPreview(m_ownReaders, parent)
{
    // A second reader, so that a read given up (another row pressed) never delays the next.
    m_ownReaders.setMaxThreadCount(2);
}

OrganizerAudioPreview::OrganizerAudioPreview(QThreadPool &readers, QObject *parent)
    : QObject(parent), m_readers(readers)
{
    m_watch.setInterval(kPreviewWatchMs);
    connect(&m_watch, &QTimer::timeout, this, &OrganizerAudioPreview::watch);
}

OrganizerAudioPreview::~OrganizerAudioPreview() = default;

OrganizerAudioPreview &OrganizerAudioPreview::shared()
{
    // Never destroyed: the sound system's own teardown at exit must not meet a live sink.
    static auto *preview = new OrganizerAudioPreview;
    return *preview;
}

std::optional<QString> OrganizerAudioPreview::playingKey() const
{
    return m_heard ? m_key : std::nullopt;
}

void OrganizerAudioPreview::toggle(const QString &key, const std::optional<PreviewBytes> &bytes)
{
    m_unheardKey.reset();
    // Also true while the bytes are still being read, so a second press cancels a start that is
    // not heard yet.
    if (m_key == key) {
        stopAll();
        return;
    }
    stopAll();
    if (!bytes)
        return;
    m_key = key;
    m_reading = true;
    using Checked = Result<library::DecodedMusicPlayer::Playable>;
    auto *watcher = new QFutureWatcher<Checked>(this);
    // The attempt is captured after stopAll() raised it. If A starts as attempt 1 and B as 2, A's
    // read finishes with 1, differs from 2 and leaves B's key and reading flag alone.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, attempt = m_attempt] {
        watcher->deleteLater();
        // Stopped, or another preview started, while the bytes were read.
        if (attempt != m_attempt)
            return;
        m_reading = false;
        Checked checked = watcher->result();
        if (!checked) {
            // No signal is needed, as this key was never published; the next press starts afresh.
            m_key.reset();
            return;
        }
        play(library::DecodedMusicPlayer::create(std::move(checked).value()));
    });
    // Set after the connection, so that a quick read cannot finish unnoticed. The job holds its
    // own copy of the bytes' handle and touches no member.
    watcher->setFuture(QtConcurrent::run(&m_readers, [bytes = *bytes]() -> Checked {
        auto data = bytes.read();
        if (!data)
            return Err(data.error());
        return library::DecodedMusicPlayer::check(*data);
    }));
}

void OrganizerAudioPreview::play(std::unique_ptr<library::DecodedMusicPlayer> player)
{
    m_player = std::move(player);
    m_startedAt = QDateTime::currentMSecsSinceEpoch();
    m_player->play();
    // The timer starts before the first check, because watch() may stop everything at once;
    // started afterwards, it would go on ticking without a player.
    m_watch.start();
    watch();
}

void OrganizerAudioPreview::stop(const QString &key)
{
    if (m_key == key)
        stopAll();
}

void OrganizerAudioPreview::stopAll()
{
    ++m_attempt;
    m_reading = false;
    m_watch.stop();
    const bool wasHeard = m_heard;
    m_player.reset();
    m_key.reset();
    m_heard = false;
    // Emitted last, so that a slot asking for playingKey() already gets none.
    if (wasHeard)
        emit playingKeyChanged();
}

void OrganizerAudioPreview::watch()
{
    if (!m_player)
        return;
    // No output, or an output that failed: silence is no preview, and the user hears why not.
    if (!m_player->hasOutputDevice()) {
        // Copied because stopAll() clears the key. The unheard key is then set before the signal,
        // since the buttons read it while they refresh.
        const std::optional<QString> unheard = m_key;
        stopAll();
        if (unheard) {
            m_unheardKey = unheard;
            emit outputMissing(*unheard);
        }
        return;
    }
    if (!m_heard) {
        if (m_player->decodedSecondsPlayed() > 0) {
            m_heard = true;
            emit playingKeyChanged();
        } else if (QDateTime::currentMSecsSinceEpoch() - m_startedAt > kStartLimitMs) {
            // Ends without a signal, as the preview was never heard: with no sound taken after
            // more than 3000 ms, the key is simply dropped.
            return stopAll();
        }
    }
    if (!m_player->isPlaying())
        stopAll();
}

bool previewsMediaType(const QString &mediaType)
{
    // "audio/mpeg" passes; "audio/ogg" and "video/mp4" do not.
    return mediaType.startsWith(QLatin1String("audio/")) && mediaType != QLatin1String("audio/ogg");
}

OrganizerAudioPreviewButton::OrganizerAudioPreviewButton(OrganizerAudioPreview &preview, QWidget *parent)
    : QAbstractButton(parent), m_preview(preview)
{
    setObjectName(QStringLiteral("organizerPreviewButton"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    connect(&preview, &OrganizerAudioPreview::playingKeyChanged, this, &OrganizerAudioPreviewButton::refresh);
    connect(&preview, &OrganizerAudioPreview::outputMissing, this, &OrganizerAudioPreviewButton::sayOutputMissing);
    // The bytes are read at every press, also one that stops.
    connect(this, &QAbstractButton::clicked, this, [this] {
        const std::optional<PreviewBytes> bytes = m_data ? m_data() : std::nullopt;
        m_preview.toggle(m_key, bytes);
        // A start emits nothing until sound is heard, so the button drops an old "no output" text
        // itself.
        refresh();
    });
    refresh();
}

void OrganizerAudioPreviewButton::setSource(const QString &key, const QString &mediaType,
                                            std::function<std::optional<PreviewBytes>()> data)
{
    m_key = key;
    m_data = std::move(data);
    setVisible(previewsMediaType(mediaType));
    refresh();
}

bool OrganizerAudioPreviewButton::isPlaying() const
{
    return !m_key.isEmpty() && m_preview.playingKey() == m_key;
}

void OrganizerAudioPreviewButton::refresh()
{
    const bool playing = isPlaying();
    const bool unheard = !m_key.isEmpty() && m_preview.unheardKey() == m_key;
    setToolTip(playing ? tr("Pause") : unheard ? noOutputText() : tr("Preview"));
    setAccessibleName(playing ? tr("Pause preview") : tr("Play preview"));
    setAccessibleDescription(unheard ? noOutputText() : QString());
    update();
}

QString OrganizerAudioPreviewButton::noOutputText()
{
    return tr("No sound output device: the preview can\u2019t be heard.");
}

void OrganizerAudioPreviewButton::sayOutputMissing(const QString &key)
{
    // The signal reaches the buttons of other rows too; only the one with this key speaks.
    if (key != m_key)
        return;
    refresh();
    // The button gives no sound and stays as it was: the words come to the pointer at once.
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), noOutputText(), this);
}

void OrganizerAudioPreviewButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.45 * 255)));
    painter.drawEllipse(QRectF(rect()));
    // A 12 pixel symbol centred in the 24 pixel button: (24 - 12) / 2 = 6 on each side.
    ui::paintSymbol(painter, QRectF(6, 6, 12, 12), isPlaying() ? u"pause.fill" : u"play.fill", Qt::white,
                    ui::SymbolWeight::bold);
}

} // namespace kinora::organizer
