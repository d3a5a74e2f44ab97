// The music section's volume drag heard through a real player: a private sound server with a
// null sink plays a tone as the project's music, and while the project plays the player's
// volume follows the dragged field before anything is committed.
#include "controller/EditFixture.h"
#include "library/ToneFile.h"

#include "inspector/MusicSection.h"
#include "library/MusicCommands.h"
#include "library/MusicPlayer.h"
#include "library/MusicSession.h"
#include "platform/AudioOutput.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora;
using namespace kinora::testing;

class MusicSectionAudioTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_wav;

private slots:
    void initTestCase()
    {
        QVERIFY2(audio::AudioOutput().hasDevice(), "the test's sound server is not running");
        const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
        const QString error = writeTone(path, ToneFormat::wav, 20.0,
                                        [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_wav = file.readAll();
    }

    void playerVolumeFollowsTheDrag()
    {
        EditFixture f;
        f.scenes({QStringLiteral("One")}, {10});
        ProjectController &controller = f.controller();
        library::MusicSession::of(controller);
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("tone.wav");
        entry.originalName = QStringLiteral("Tone.wav");
        entry.mediaType = QStringLiteral("audio/wav");
        QVERIFY(f.document->setAsset(entry.filename, AssetBytes(m_wav)));
        QVERIFY(f.document->appendAssetEntry(entry));
        QVERIFY(library::addMusic(controller, *library::musicCandidate(*f.document, entry.filename)));

        f.project().setPlaybackState(Project::PlaybackState::playing);
        // The player comes once the file has been found playable in the background; a seek
        // (here: a sync at the playhead) picks it up.
        const auto playerReady = [&] {
            library::syncMusicPlayer(controller, f.project().globalTime());
            return controller.musicPlayer() != nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(playerReady(), 15000);
        const std::shared_ptr<library::MusicPlayer> player = controller.musicPlayer();
        QTRY_VERIFY(player->isPlaying());
        QCOMPARE(player->volume(), 1.0f);

        inspector::MusicSectionModel model(controller);
        model.setVolumeEditing(true);
        for (const double percent : {80.0, 55.0, 37.0}) {
            model.editVolumePercent(percent);
            QTRY_VERIFY2(std::abs(player->volume() - percent / 100) < 0.01, qPrintable(QString::number(player->volume())));
        }
        QCOMPARE(f.project().musicTrack()->volume, 1.0); // heard, not stored
        model.setVolumeEditing(false);
        QCOMPARE(f.project().musicTrack()->volume, 0.37);
        QVERIFY(std::abs(player->volume() - 0.37) < 0.01);
        f.project().setPlaybackState(Project::PlaybackState::stopped);
    }
};

KINORA_TEST_MAIN(MusicSectionAudioTest)
#include "tst_music_section_audio.moc"
