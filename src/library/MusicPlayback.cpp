/*
 * Keeps one music player in step with the project's playhead. A sync either silences the player or
 * obtains one, sets its gain and seeks it when it has strayed. With a preparation function set,
 * new content needs several syncs: the first starts a check on a worker thread and gets no player,
 * the finished check stores a maker or marks the content unplayable, and a later sync turns the
 * maker into a player. Those records pair a file name with the bytes, so new bytes under an old
 * name count as new content.
 */
#include "library/MusicPlayback.h"

#include "library/DecodedMusicPlayer.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kinora::library {
namespace {

Q_LOGGING_CATEGORY(lcMusic, "kinora.library.music")

} // namespace

std::optional<MusicTrack> effectiveMusicTrack(const MusicPlaybackInputs &inputs)
{
    if (!inputs.committed)
        return std::nullopt;
    return inputs.preview ? inputs.preview : inputs.committed;
}

double playedMusicLength(const MusicTrack &track, double projectLength)
{
    return std::min(projectLength, track.duration);
}

float musicGainAt(const MusicTrack &track, double projectLength, double t)
{
    // The envelope is evaluated over the length that is heard: a 30 s track in a 12 s project is
    // given 12 as its length, not 30.
    return float(track.volumeAt(t, playedMusicLength(track, projectLength)));
}

MusicPlayback::MusicPlayback(AssetLookup lookup, PlayerFactory factory, PlayableCheck check)
    : m_lookup(std::move(lookup)), m_checks(std::make_unique<QObject>())
{
    setPlayerFactory(std::move(factory), std::move(check));
}

void MusicPlayback::setPlayerFactory(PlayerFactory factory, PlayableCheck check)
{
    dropPlayer();
    m_playable.reset();
    m_makePlayable = nullptr;
    m_unplayable.reset();
    m_checking.reset();
    m_factory = std::move(factory);
    m_prepare = nullptr;
    // Three set-ups: without a factory the decoding player and its own check are used, and a check
    // passed in is ignored; a factory with a check is wrapped in the same two-step form; a factory
    // alone leaves m_prepare empty, so ensurePlayer calls it directly.
    if (!m_factory) {
        // The check reads and probes the file once; the player is made from what it read.
        m_prepare = [](const AssetBytes &bytes) -> PlayerMaker {
            auto playable = DecodedMusicPlayer::check(bytes);
            if (!playable)
                return {};
            return [playable = std::move(playable).value()] { return DecodedMusicPlayer::create(playable); };
        };
    } else if (check) {
        m_prepare = [check = std::move(check), factory = m_factory](const AssetBytes &bytes) -> PlayerMaker {
            if (!check(bytes))
                return {};
            return [factory, bytes] { return factory(bytes); };
        };
    }
}

// m_checks is declared last and so destroyed first, which takes the watchers away before the
// fields their handler writes.
MusicPlayback::~MusicPlayback() = default;

void MusicPlayback::pause()
{
    if (m_player && m_player->isPlaying())
        m_player->pause();
}

void MusicPlayback::sync(double t, const MusicPlaybackInputs &inputs)
{
    // Tested before ensurePlayer, so a stopped project neither makes a player nor starts a check.
    if (!inputs.playing || !inputs.committed) {
        pause();
        return;
    }
    MusicPlayer *player = ensurePlayer(inputs.committed);
    if (!player) {
        pause();
        return;
    }
    const MusicTrack track = *effectiveMusicTrack(inputs);
    const double length = playedMusicLength(track, inputs.projectLength);
    // The end is exclusive: a 30 s track in a 12 s project is paused at t = 12. The negated form
    // also sends a NaN time here.
    if (!(t < length)) {
        if (player->isPlaying())
            player->pause();
        return;
    }
    player->setVolume(musicGainAt(track, inputs.projectLength, t));
    // With sourceStart 5, project time 2 is second 7 of the file.
    const double source = t + track.sourceStart;
    if (!player->isPlaying()) {
        // Sought before starting, so that nothing is heard from the old position.
        player->setCurrentTime(source);
        player->play();
        return;
    }
    if (std::abs(player->currentTime() - source) > kMusicDriftLimit)
        player->setCurrentTime(source);
}

MusicPlayer *MusicPlayback::ensurePlayer(const std::optional<MusicTrack> &committed)
{
    if (!committed) {
        dropPlayer();
        return nullptr;
    }
    // Reuse is decided on the file name alone, which spares syncs that already have a player the
    // lookup.
    if (m_player && m_playerFileName == committed->assetFilename)
        return m_player.get();
    if (m_player)
        m_player->pause();
    m_player.reset();
    m_playerFileName.clear();
    const std::optional<AssetBytes> bytes = m_lookup(committed->assetFilename);
    if (!bytes)
        return nullptr;
    // Content that could not be played stays silent without being read and probed again at
    // every sync; a new file or new bytes for the asset are tried afresh.
    if (m_unplayable && m_unplayable->is(committed->assetFilename, *bytes))
        return nullptr;
    if (!m_prepare) {
        adopt(m_factory(*bytes), committed->assetFilename, *bytes);
        return m_player.get();
    }
    if (!(m_playable && m_playable->is(committed->assetFilename, *bytes))) {
        // Repeated syncs during a check find it in m_checking and do not queue another for the
        // same content.
        if (!(m_checking && m_checking->is(committed->assetFilename, *bytes)))
            startCheck(committed->assetFilename, *bytes);
        return nullptr;
    }
    // Made once from what the check read; a later player for this content is checked again.
    const PlayerMaker make = std::exchange(m_makePlayable, nullptr);
    m_playable.reset();
    adopt(make(), committed->assetFilename, *bytes);
    return m_player.get();
}

void MusicPlayback::adopt(std::unique_ptr<MusicPlayer> player, const QString &fileName, const AssetBytes &bytes)
{
    m_player = std::move(player);
    if (m_player) {
        m_playerFileName = fileName;
        m_unplayable.reset();
    } else {
        qCInfo(lcMusic).noquote() << "the music" << fileName << "cannot be played; it stays silent";
        m_unplayable = CheckedMusic{fileName, bytes};
    }
}

void MusicPlayback::startCheck(const QString &fileName, const AssetBytes &bytes)
{
    m_checking = CheckedMusic{fileName, bytes};
    auto *watcher = new QFutureWatcher<PlayerMaker>(m_checks.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_checks.get(), [this, watcher, fileName, bytes] {
        watcher->deleteLater();
        // Another check may have started meanwhile; its mark must stay.
        if (m_checking && m_checking->is(fileName, bytes))
            m_checking.reset();
        // An empty maker is the check's way of saying that the content cannot be played.
        if (PlayerMaker make = watcher->result()) {
            m_playable = CheckedMusic{fileName, bytes};
            m_makePlayable = std::move(make);
            return;
        }
        qCInfo(lcMusic).noquote() << "the music" << fileName << "cannot be played; it stays silent";
        m_unplayable = CheckedMusic{fileName, bytes};
    });
    // The future is set after connecting, so the finished signal cannot be missed. The worker gets
    // copies and never touches this object.
    watcher->setFuture(QtConcurrent::run([prepare = m_prepare, bytes] { return prepare(bytes); }));
}

void MusicPlayback::musicChanged(const std::optional<MusicTrack> &track)
{
    // Without a track, only the state with no player and no name is kept; anything else is
    // dropped.
    const bool keep = track ? (m_player && m_playerFileName == track->assetFilename)
                            : (!m_player && m_playerFileName.isEmpty());
    if (!keep)
        dropPlayer();
}

void MusicPlayback::dropPlayer()
{
    // Holders of the shared handle can keep the player alive after the reset, so it is silenced
    // first.
    if (m_player)
        m_player->pause();
    m_player.reset();
    m_playerFileName.clear();
}

} // namespace kinora::library
