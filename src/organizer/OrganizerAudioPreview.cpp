#include "organizer/OrganizerAudioPreview.h"

#include "library/DecodedMusicPlayer.h"
#include "platform/ui/Symbols.h"

#include <QDateTime>
#include <QPainter>

namespace kinora::organizer {

namespace {
constexpr int kPreviewWatchMs = 40;
} // namespace

OrganizerAudioPreview::OrganizerAudioPreview(QObject *parent) : QObject(parent)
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

void OrganizerAudioPreview::toggle(const QString &key, const std::optional<AssetBytes> &bytes)
{
    if (m_key == key) {
        stopAll();
        return;
    }
    stopAll();
    if (!bytes)
        return;
    auto player = library::DecodedMusicPlayer::create(*bytes);
    if (!player)
        return;
    m_player = std::move(player).value();
    m_key = key;
    m_startedAt = QDateTime::currentMSecsSinceEpoch();
    m_player->play();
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
    m_watch.stop();
    const bool wasHeard = m_heard;
    m_player.reset();
    m_key.reset();
    m_heard = false;
    if (wasHeard)
        emit playingKeyChanged();
}

void OrganizerAudioPreview::watch()
{
    if (!m_player)
        return;
    // No output, or an output that failed: silence is no preview.
    if (!m_player->hasOutputDevice())
        return stopAll();
    if (!m_heard) {
        if (m_player->decodedSecondsPlayed() > 0) {
            m_heard = true;
            emit playingKeyChanged();
        } else if (QDateTime::currentMSecsSinceEpoch() - m_startedAt > kStartLimitMs) {
            return stopAll();
        }
    }
    if (!m_player->isPlaying())
        stopAll();
}

bool previewsMediaType(const QString &mediaType)
{
    return mediaType.startsWith(QLatin1String("audio/")) && mediaType != QLatin1String("audio/ogg");
}

OrganizerAudioPreviewButton::OrganizerAudioPreviewButton(OrganizerAudioPreview &preview, QWidget *parent)
    : QAbstractButton(parent), m_preview(preview)
{
    setObjectName(QStringLiteral("organizerPreviewButton"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    connect(&preview, &OrganizerAudioPreview::playingKeyChanged, this, &OrganizerAudioPreviewButton::refresh);
    // The bytes are read at every press, also one that stops.
    connect(this, &QAbstractButton::clicked, this, [this] {
        const std::optional<AssetBytes> bytes = m_data ? m_data() : std::nullopt;
        m_preview.toggle(m_key, bytes);
    });
    refresh();
}

void OrganizerAudioPreviewButton::setSource(const QString &key, const QString &mediaType,
                                            std::function<std::optional<AssetBytes>()> data)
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
    setToolTip(playing ? tr("Pause") : tr("Preview"));
    setAccessibleName(playing ? tr("Pause preview") : tr("Play preview"));
    update();
}

void OrganizerAudioPreviewButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.45 * 255)));
    painter.drawEllipse(QRectF(rect()));
    ui::paintSymbol(painter, QRectF(6, 6, 12, 12), isPlaying() ? u"pause.fill" : u"play.fill", Qt::white,
                    ui::SymbolWeight::bold);
}

} // namespace kinora::organizer
