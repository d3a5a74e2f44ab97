#pragma once

#include "document/AssetBytes.h"

#include "platform/Result.h"

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kinora::library {
class DecodedMusicPlayer;
}

namespace kinora::organizer {

// The bytes of a preview, found when its button is pressed without reading them: a handle on
// the document's bytes, or a read of a file. The preview reads them on a worker thread.
class PreviewBytes
{
public:
    using Read = std::function<Result<QByteArray, QString>()>;

    PreviewBytes(const AssetBytes &bytes); // NOLINT: an asset's bytes are a preview's bytes
    // `read` runs on a worker thread: it must hold everything it uses.
    explicit PreviewBytes(Read read) : m_read(std::move(read)) {}
    // The file at `path`, read whole (links followed) when the preview starts.
    static PreviewBytes ofFile(const QString &path);

    Result<QByteArray, QString> read() const { return m_read(); }

private:
    Read m_read;
};

// The organizer's audio preview: at most one sound at a time in the whole process, decoded
// from bytes held in memory and played on the default output. A preview counts as playing
// (its key is published) only once the output has taken sound from it, and stops counting
// when it reaches its end, when the output is lost or fails, or when it is stopped. The bytes
// are read and checked on a worker thread; a stop, or another preview started, while they are
// read drops them. A preview that cannot be heard because there is no output device (or the
// output failed) is said so: its key becomes the unheard one until the next start or stop.
// Main thread only.
class OrganizerAudioPreview : public QObject
{
    Q_OBJECT
public:
    // How long a preview may wait for the output to take its first sound.
    static constexpr int kStartLimitMs = 3000;

    explicit OrganizerAudioPreview(QObject *parent = nullptr);
    // Reads the bytes of its previews on `readers` rather than on threads of its own.
    explicit OrganizerAudioPreview(QThreadPool &readers, QObject *parent = nullptr);
    ~OrganizerAudioPreview() override;

    // The one the windows share.
    static OrganizerAudioPreview &shared();

    // The key of the preview heard now; none while nothing plays.
    std::optional<QString> playingKey() const;
    // The key of the preview started last when no output device could play it.
    std::optional<QString> unheardKey() const { return m_unheardKey; }
    // Whether the bytes of the preview started last are still being read and checked.
    bool isReading() const { return m_reading; }
    // Stops `key` when it is the preview started last; otherwise stops that one and starts
    // `key` from the bytes once they are read (none, or bytes that cannot be read or do not
    // decode: nothing plays).
    void toggle(const QString &key, const std::optional<PreviewBytes> &bytes);
    // Stops only when `key` is the preview started last.
    void stop(const QString &key);
    void stopAll();

    // The player of the preview started last, for measuring.
    const library::DecodedMusicPlayer *player() const { return m_player.get(); }

signals:
    void playingKeyChanged();
    // A preview of `key` could not be heard: there is no output device.
    void outputMissing(const QString &key);

private:
    void play(std::unique_ptr<library::DecodedMusicPlayer> player);
    void watch();

    QThreadPool m_ownReaders;
    QThreadPool &m_readers;
    std::unique_ptr<library::DecodedMusicPlayer> m_player;
    std::optional<QString> m_key; // of the preview started last: read, heard or not yet
    std::optional<QString> m_unheardKey;
    quint64 m_attempt = 0;        // bumped by every start and stop; a read of an older one is dropped
    bool m_reading = false;
    bool m_heard = false;
    QTimer m_watch;
    qint64 m_startedAt = 0;
};

// Whether the organizer offers a preview of this type: audio the player takes.
bool previewsMediaType(const QString &mediaType);

// The round play/pause button over an audio row's thumbnail: shows whether its key plays and
// toggles it with the bytes `data` reads at the press; says so when its preview found no
// output device to play on.
class OrganizerAudioPreviewButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSide = 24;

    OrganizerAudioPreviewButton(OrganizerAudioPreview &preview, QWidget *parent = nullptr);

    // Hidden (and taking no room) for types without a preview. `data` is called at every
    // press, on the GUI thread: it finds the bytes without reading them.
    void setSource(const QString &key, const QString &mediaType, std::function<std::optional<PreviewBytes>()> data);
    bool isPlaying() const;
    // What the button says after its preview found no output device.
    static QString noOutputText();

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void sayOutputMissing(const QString &key);

    OrganizerAudioPreview &m_preview;
    QString m_key;
    std::function<std::optional<PreviewBytes>()> m_data;
};

} // namespace kinora::organizer
