#include "library/DecodedMusicPlayer.h"
#include "library/ToneFile.h"
#include "organizer/OrganizerAudioPreview.h"
#include "platform/AudioOutput.h"

#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;

class TestOrganizerSilentPreview : public QObject
{
    Q_OBJECT

private slots:
    // Run without a sound server: the output falls back to silence, and a preview that no
    // one hears never counts as playing.
    void noSinkNoPause()
    {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this run has a sound output");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("tone.wav"));
        QCOMPARE(testing::writeTone(path, testing::ToneFormat::wav, 5, [](double t) { return std::sin(t * 2000); }),
                 QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        OrganizerAudioPreview preview;
        QSignalSpy changes(&preview, &OrganizerAudioPreview::playingKeyChanged);
        preview.toggle(QStringLiteral("tone"), AssetBytes(file.readAll()));
        QVERIFY(!preview.playingKey());
        // The bytes were read and a player made: without an output it never counts as playing.
        QTRY_VERIFY(!preview.isReading());
        QVERIFY(!preview.playingKey());
        QVERIFY(!preview.player());
        QCOMPARE(changes.count(), 0);
    }
};

namespace {
int runOrganizerSilentPreview(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestOrganizerSilentPreview test;
        status = QTest::qExec(&test, argc, argv);
    }
    audio::endProcess(status);
}
} // namespace
KINORA_TEST_ENTRY(runOrganizerSilentPreview)
#include "tst_organizer_silent_preview.moc"
