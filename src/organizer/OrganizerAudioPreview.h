#pragma once

#include "document/AssetBytes.h"

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kinora::library {
class DecodedMusicPlayer;
}

namespace kinora::organizer {

// The organizer's audio preview: at most one sound at a time in the whole process, decoded
// from bytes held in memory and played on the default output. A preview counts as playing
// (its key is published) only once the output has taken sound from it, and stops counting
// when it reaches its end, when the output is lost or fails, or when it is stopped. Main
// thread only.
class OrganizerAudioPreview : public QObject
{
    Q_OBJECT
public:
    // How long a preview may wait for the output to take its first sound.
    static constexpr int kStartLimitMs = 3000;

    explicit OrganizerAudioPreview(QObject *parent = nullptr);
    ~OrganizerAudioPreview() override;

    // The one the windows share.
    static OrganizerAudioPreview &shared();

    // The key of the preview heard now; none while nothing plays.
    std::optional<QString> playingKey() const;
    // Stops `key` when it is the preview started last; otherwise stops that one and starts
    // `key` from the bytes (none, or bytes that do not decode: nothing plays).
    void toggle(const QString &key, const std::optional<AssetBytes> &bytes);
    // Stops only when `key` is the preview started last.
    void stop(const QString &key);
    void stopAll();

    // The player of the preview started last, for measuring.
    const library::DecodedMusicPlayer *player() const { return m_player.get(); }

signals:
    void playingKeyChanged();

private:
    void watch();

    std::unique_ptr<library::DecodedMusicPlayer> m_player;
    std::optional<QString> m_key; // of m_player, heard or not yet
    bool m_heard = false;
    QTimer m_watch;
    qint64 m_startedAt = 0;
};

// Whether the organizer offers a preview of this type: audio the player takes.
bool previewsMediaType(const QString &mediaType);

// The round play/pause button over an audio row's thumbnail: shows whether its key plays and
// toggles it with the bytes `data` reads at the press.
class OrganizerAudioPreviewButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSide = 24;

    OrganizerAudioPreviewButton(OrganizerAudioPreview &preview, QWidget *parent = nullptr);

    // Hidden (and taking no room) for types without a preview.
    void setSource(const QString &key, const QString &mediaType, std::function<std::optional<AssetBytes>()> data);
    bool isPlaying() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    OrganizerAudioPreview &m_preview;
    QString m_key;
    std::function<std::optional<AssetBytes>()> m_data;
};

} // namespace kinora::organizer
