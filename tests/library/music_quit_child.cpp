// Plays a music file through the default sound output and quits while it plays, the way the
// application does when its window closes during playback: the player goes with the window,
// then the application object, then the process ends.
//
//   music_quit_child <music file>
//
// Exits with 0 after a clean quit, 2 when the file cannot be played, 3 when the output never
// takes any audio, 4 when there is no output device.

#include "library/DecodedMusicPlayer.h"
#include "platform/AudioOutput.h"
#include "platform/MediaTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

using namespace kinora;

namespace {

int playThenQuit(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    media::setLogLevel(AV_LOG_QUIET);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    auto created = library::DecodedMusicPlayer::create(AssetBytes(file.readAll()));
    if (!created.ok())
        return 2;
    std::unique_ptr<library::DecodedMusicPlayer> player = std::move(*created);
    if (!player->hasOutputDevice())
        return 4;
    player->play();
    const QDeadlineTimer deadline(30000);
    while (player->decodedSecondsPlayed() <= 0) {
        if (deadline.hasExpired())
            return 3;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    player.reset();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    audio::endProcess(playThenQuit(argc, argv));
}
