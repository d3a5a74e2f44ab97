#include "library/MusicPlayback.h"

#include "library/AudioProbe.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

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
    m_factory = std::move(factory);
    m_check = std::move(check);
    m_playable.reset();
    m_unplayable.reset();
    m_checking.reset();
    if (!m_factory) {
        if (!m_check) {
            m_check = [](const AssetBytes &bytes) {
                const auto data = bytes.readAll();
                return data && probeAudio(*data).ok();
            };
        }
        m_factory = [](const AssetBytes &bytes) -> std::unique_ptr<MusicPlayer> {
            auto player = createMusicPlayer(bytes);
            if (!player)
                return nullptr;
            return std::move(player).value();
        };
    }
}

MusicPlayback::~MusicPlayback() = default;

void MusicPlayback::pause()
{
    if (m_player && m_player->isPlaying())
        m_player->pause();
}

void MusicPlayback::sync(double t, const MusicPlaybackInputs &inputs)
{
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
    if (!(t < length)) {
        if (player->isPlaying())
            player->pause();
        return;
    }
    player->setVolume(musicGainAt(track, inputs.projectLength, t));
    const double source = t + track.sourceStart;
    if (!player->isPlaying()) {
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
    if (m_check && !(m_playable && m_playable->is(committed->assetFilename, *bytes))) {
        if (!(m_checking && m_checking->is(committed->assetFilename, *bytes)))
            startCheck(committed->assetFilename, *bytes);
        return nullptr;
    }
    m_player = m_factory(*bytes);
    if (m_player) {
        m_playerFileName = committed->assetFilename;
        m_unplayable.reset();
    } else {
        qCInfo(lcMusic).noquote() << "the music" << committed->assetFilename << "cannot be played; it stays silent";
        m_unplayable = CheckedMusic{committed->assetFilename, *bytes};
    }
    return m_player.get();
}

void MusicPlayback::startCheck(const QString &fileName, const AssetBytes &bytes)
{
    m_checking = CheckedMusic{fileName, bytes};
    auto *watcher = new QFutureWatcher<bool>(m_checks.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_checks.get(), [this, watcher, fileName, bytes] {
        watcher->deleteLater();
        if (m_checking && m_checking->is(fileName, bytes))
            m_checking.reset();
        if (watcher->result()) {
            m_playable = CheckedMusic{fileName, bytes};
            return;
        }
        qCInfo(lcMusic).noquote() << "the music" << fileName << "cannot be played; it stays silent";
        m_unplayable = CheckedMusic{fileName, bytes};
    });
    watcher->setFuture(QtConcurrent::run([check = m_check, bytes] { return check(bytes); }));
}

void MusicPlayback::musicChanged(const std::optional<MusicTrack> &track)
{
    const bool keep = track ? (m_player && m_playerFileName == track->assetFilename)
                            : (!m_player && m_playerFileName.isEmpty());
    if (!keep)
        dropPlayer();
}

void MusicPlayback::dropPlayer()
{
    if (m_player)
        m_player->pause();
    m_player.reset();
    m_playerFileName.clear();
}

} // namespace kinora::library
