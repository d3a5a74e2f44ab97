#include "library/DecodedMusicPlayer.h"
#include "library/ToneFile.h"
#include "organizer/OrganizerAudioPreview.h"
#include "platform/AudioOutput.h"

#include <QApplication>
#include <QFile>
#include <QToolTip>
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

    // A five-second tone as a WAV file's bytes; empty when it could not be made.
    static QByteArray tone()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("tone.wav"));
        if (!testing::writeTone(path, testing::ToneFormat::wav, 5, [](double t) { return std::sin(t * 2000); }).isEmpty())
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Run without a sound server: the output falls back to silence, and a preview that no
    // one hears never counts as playing.
    void noSinkNoPause()
    {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this run has a sound output");
        const QByteArray bytes = tone();
        QVERIFY(!bytes.isEmpty());
        OrganizerAudioPreview preview;
        QSignalSpy changes(&preview, &OrganizerAudioPreview::playingKeyChanged);
        preview.toggle(QStringLiteral("tone"), AssetBytes(bytes));
        QVERIFY(!preview.playingKey());
        // The bytes were read and a player made: without an output it never counts as playing.
        QTRY_VERIFY(!preview.isReading());
        QVERIFY(!preview.playingKey());
        QVERIFY(!preview.player());
        QCOMPARE(changes.count(), 0);
    }

    // ...and the row's button says why nothing is heard, until it is pressed again.
    void noSinkIsSaid()
    {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this run has a sound output");
        const QByteArray bytes = tone();
        QVERIFY(!bytes.isEmpty());
        OrganizerAudioPreview preview;
        QSignalSpy missing(&preview, &OrganizerAudioPreview::outputMissing);
        OrganizerAudioPreviewButton button(preview);
        OrganizerAudioPreviewButton other(preview);
        button.setSource(QStringLiteral("tone"), QStringLiteral("audio/wav"), [bytes] { return PreviewBytes(AssetBytes(bytes)); });
        other.setSource(QStringLiteral("other"), QStringLiteral("audio/wav"), [bytes] { return PreviewBytes(AssetBytes(bytes)); });
        button.show();
        const QString preview1 = button.toolTip();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(missing.count(), 1);
        QCOMPARE(missing.first().first().toString(), QStringLiteral("tone"));
        QCOMPARE(preview.unheardKey(), std::optional<QString>(QStringLiteral("tone")));
        QVERIFY(!button.isPlaying());
        QCOMPARE(button.toolTip(), OrganizerAudioPreviewButton::noOutputText());
        QCOMPARE(button.accessibleDescription(), OrganizerAudioPreviewButton::noOutputText());
        QTRY_COMPARE(QToolTip::text(), OrganizerAudioPreviewButton::noOutputText());
        // Another row is not concerned.
        QCOMPARE(other.toolTip(), preview1);
        // Pressed again: a new try, which says it again.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(preview.unheardKey(), std::optional<QString>());
        QCOMPARE(button.toolTip(), preview1);
        QTRY_COMPARE(missing.count(), 2);
    }
};

namespace {
int runOrganizerSilentPreview(int argc, char **argv)
{
    QApplication app(argc, argv);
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
