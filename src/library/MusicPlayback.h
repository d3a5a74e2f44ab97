#pragma once

#include "document/AssetBytes.h"
#include "library/MusicPlayer.h"
#include "model/MusicTrack.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kinora::library {

// How far the player may drift from the playhead before it is sought again, in seconds.
inline constexpr double kMusicDriftLimit = 0.08;

// What the music sync reads of the project at one moment.
struct MusicPlaybackInputs
{
    bool playing = false;
    std::optional<MusicTrack> committed; // the project's music track
    std::optional<MusicTrack> preview;   // a dragged adjustment being heard, if any
    double projectLength = 0;            // sum of the scene durations, seconds
};

// The track heard: the preview while one is set, else the committed one; none without a
// committed track.
std::optional<MusicTrack> effectiveMusicTrack(const MusicPlaybackInputs &inputs);
// How long the music plays from project time 0: the shorter of the project and the track.
double playedMusicLength(const MusicTrack &track, double projectLength);
// The player's gain at project time t.
float musicGainAt(const MusicTrack &track, double projectLength, double t);

// The window's one music player and the rules that keep it in step with the playhead. The
// player is made lazily for the music's asset and kept while that asset stays the music.
class MusicPlayback
{
public:
    // Makes a player for an asset's bytes; none when they are not playable audio.
    using PlayerFactory = std::function<std::unique_ptr<MusicPlayer>(const AssetBytes &)>;
    // Whether an asset's bytes are audio a player can be made for. Runs on a worker thread.
    using PlayableCheck = std::function<bool(const AssetBytes &)>;
    using PlayerHandle = std::shared_ptr<MusicPlayer>;
    // The bytes of an asset by file name; none when the document is gone or lacks them.
    using AssetLookup = std::function<std::optional<AssetBytes>(const QString &fileName)>;

    // The default makes our decoding player from what the default check (the bytes read and
    // probed off the GUI thread) found: the GUI thread never reads the file. With a check,
    // content is checked off the GUI thread before a player is made for it: until the answer
    // the music stays silent.
    explicit MusicPlayback(AssetLookup lookup, PlayerFactory factory = {}, PlayableCheck check = {});
    ~MusicPlayback();

    // Keeps the player at the playhead `t`: silent when stopped, past the music's end or
    // without music; otherwise at the envelope's gain and within kMusicDriftLimit of
    // t + sourceStart, starting it from there when it is not playing.
    void sync(double t, const MusicPlaybackInputs &inputs);

    // The player for the committed track's asset, made when missing or made for another asset;
    // none without music or when the asset cannot be played.
    MusicPlayer *ensurePlayer(const std::optional<MusicTrack> &committed);

    // After the committed music changed to `track`: a player made for another asset (or any
    // player when the music was removed) is paused and dropped.
    void musicChanged(const std::optional<MusicTrack> &track);

    // Makes players this way from now on (the default one, with its check, when empty); the
    // current player is dropped.
    void setPlayerFactory(PlayerFactory factory, PlayableCheck check = {});

    // Pauses the player, if one is playing (export, window closing).
    void pause();

    MusicPlayer *player() const { return m_player.get(); }
    const PlayerHandle &playerHandle() const { return m_player; }
    const QString &playerFileName() const { return m_playerFileName; }

private:
    // Makes the player for content a check found playable, from what the check read. GUI thread.
    using PlayerMaker = std::function<std::unique_ptr<MusicPlayer>()>;
    // Checks content off the GUI thread: how to make its player, or nothing when it cannot be
    // played.
    using Preparation = std::function<PlayerMaker(const AssetBytes &)>;

    struct CheckedMusic
    {
        QString fileName;
        AssetBytes bytes;
        bool is(const QString &name, const AssetBytes &other) const
        {
            return fileName == name && bytes.sharesStorageWith(other);
        }
    };
    void dropPlayer();
    void startCheck(const QString &fileName, const AssetBytes &bytes);
    void adopt(std::unique_ptr<MusicPlayer> player, const QString &fileName, const AssetBytes &bytes);

    AssetLookup m_lookup;
    PlayerFactory m_factory;
    PlayerHandle m_player;
    QString m_playerFileName;
    Preparation m_prepare; // none: players are made on the GUI thread by m_factory alone
    std::optional<CheckedMusic> m_unplayable; // the last content no player could be made for
    std::optional<CheckedMusic> m_playable;   // the last content the check found playable...
    PlayerMaker m_makePlayable;               // ...and how to make its player
    std::optional<CheckedMusic> m_checking;   // content being checked now
    std::unique_ptr<QObject> m_checks;        // holds the checks' watchers: no answer outlives us
};

} // namespace kinora::library
