// The music track's section on a real controller and a fake page: the length text, the volume
// and fades heard through the adjustment preview while dragged and committed once, an undo
// during a drag, Remove, the import error row, and the section in the panel.
#include "controller/EditFixture.h"

#include "inspector/InspectorPanel.h"
#include "inspector/MusicSection.h"
#include "library/MusicCommands.h"
#include "widgets/inputs/ScrubField.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::testing;

namespace {

MusicTrack sectionTrack(double duration, double sourceDuration)
{
    MusicTrack track;
    track.assetFilename = QStringLiteral("song.m4a");
    track.originalName = QStringLiteral("Upbeat song.m4a");
    track.sourceDuration = sourceDuration;
    track.duration = duration;
    return track;
}

} // namespace

class MusicSectionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;

    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }

    // One 20 s scene and a music track of `duration` s.
    void withMusic(double duration = 12, double sourceDuration = 60)
    {
        f->scenes({QStringLiteral("One")}, {20});
        project().setMusicTrack(sectionTrack(duration, sourceDuration));
    }

private slots:
    void init() { f = std::make_unique<EditFixture>(); }
    void cleanup() { f.reset(); }

    void lengthTexts_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("59.97 of 60 s") << 59.97 << 60.0 << "1m";
        QTest::newRow("30 of 185 s") << 30.0 << 185.0 << "30s of 3m 5s";
        QTest::newRow("45 of 192 s") << 45.0 << 192.0 << "45s of 3m 12s";
        QTest::newRow("0.06 s short of the file") << 59.94 << 60.0 << "59.94s of 1m";
        // The played length reads as the music lane shows it.
        QTest::newRow("23.5 of 30 s") << 23.5 << 30.0 << "23.5s of 30s";
        QTest::newRow("95.25 of 200 s") << 95.25 << 200.0 << "95.25s of 3m 20s";
    }
    void lengthTexts()
    {
        QFETCH(double, duration);
        QFETCH(double, source);
        QFETCH(QString, text);
        QCOMPARE(musicLengthText(sectionTrack(duration, source)), text);
    }

    void volumePreviewsThenCommitsOnce()
    {
        withMusic();
        MusicSectionModel model(controller());
        QCOMPARE(model.volume(), 1.0);
        model.editVolumePercent(50); // outside an edit: no preview
        QVERIFY(!controller().musicAdjustmentPreview());
        model.setVolumeEditing(true);
        model.editVolumePercent(37);
        QVERIFY(controller().musicAdjustmentPreview());
        QCOMPARE(controller().musicAdjustmentPreview()->volume, 0.37);
        QCOMPARE(project().musicTrack()->volume, 1.0);
        QCOMPARE(f->stepsOf([&] { model.setVolumeEditing(false); }), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Music Volume"));
        QCOMPARE(project().musicTrack()->volume, 0.37);
        QVERIFY(!controller().musicAdjustmentPreview());
        // Again, unchanged: nothing.
        QCOMPARE(f->stepsOf([&] {
                     model.setVolumeEditing(true);
                     model.setVolumeEditing(false);
                 }),
                 0);
    }

    // Fades 8 + 7 on a 12 s track: the fade-out keeps its 7 s, the fade-in gives way to 5 s,
    // in the preview and in the commit.
    void fadesFitTheTrack()
    {
        withMusic(12);
        MusicSectionModel model(controller());
        model.editFadeOut(7);
        QVERIFY(!controller().musicAdjustmentPreview());
        model.setFadeInEditing(true);
        model.editFadeIn(8);
        QVERIFY(controller().musicAdjustmentPreview());
        QCOMPARE(controller().musicAdjustmentPreview()->fadeIn, 5.0);
        QCOMPARE(controller().musicAdjustmentPreview()->fadeOut, 7.0);
        QCOMPARE(f->stepsOf([&] { model.setFadeInEditing(false); }), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Music Fade"));
        QCOMPARE(project().musicTrack()->fadeIn, 5.0);
        QCOMPARE(project().musicTrack()->fadeOut, 7.0);
    }

    void fadeFieldsTakeWhatTheTrackTakes_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("fadeOut");
        QTest::addColumn<double>("fadeInUpTo");
        QTest::addColumn<double>("fadeOutUpTo");
        QTest::newRow("1.8 s with a 0.2 s fade-out") << 1.8 << 0.2 << 1.6 << 1.8;
        QTest::newRow("12 s with a 7 s fade-out") << 12.0 << 7.0 << 5.0 << 12.0;
        QTest::newRow("fade-out over the whole track") << 3.0 << 3.0 << 0.0 << 3.0;
        QTest::newRow("a minute: 15 s at most") << 60.0 << 0.0 << 15.0 << 15.0;
    }
    // The fade fields hold a typed number to what the commit keeps of it, so that what they say
    // they held it to is what the track gets.
    void fadeFieldsTakeWhatTheTrackTakes()
    {
        QFETCH(double, duration);
        QFETCH(double, fadeOut);
        QFETCH(double, fadeInUpTo);
        QFETCH(double, fadeOutUpTo);
        MusicTrack track = sectionTrack(duration, 60);
        track.fadeOut = fadeOut;
        f->scenes({QStringLiteral("One")}, {20});
        project().setMusicTrack(track);
        MusicSectionModel model(controller());
        QCOMPARE(model.fadeInRange().lower, 0.0);
        QCOMPARE(model.fadeInRange().upper, fadeInUpTo);
        QCOMPARE(model.fadeOutRange().lower, 0.0);
        QCOMPARE(model.fadeOutRange().upper, fadeOutUpTo);
        // The bound itself is what the commit keeps.
        model.editFadeIn(model.fadeInRange().upper);
        model.setFadeInEditing(false);
        QVERIFY(qFuzzyCompare(1 + project().musicTrack()->fadeIn, 1 + fadeInUpTo));
    }

    // 99 typed into Fade In on a 1.8 s track with a 0.2 s fade-out: held to 1.6 s, said so, and
    // the note goes when Undo puts the fade back.
    void aTypedFadeIsHeldToWhatTheTrackKeeps()
    {
        MusicTrack track = sectionTrack(1.8, 60);
        track.fadeOut = 0.2;
        f->scenes({QStringLiteral("One")}, {20});
        project().setMusicTrack(track);
        InspectorPanel panel(controller());
        panel.resize(300, 600);
        panel.show();
        library::selectMusicTrack(controller());
        auto *section = panel.findChild<MusicSection *>();
        QVERIFY(section);
        widgets::ScrubField *fadeIn = section->fadeInField();
        fadeIn->setLocale(QLocale(QStringLiteral("en_US")));
        QTest::mouseClick(fadeIn->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
        QLineEdit *number = fadeIn->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
        QTRY_VERIFY(number->hasSelectedText());
        QTest::keyClicks(number, QStringLiteral("99"));
        QCOMPARE(f->stepsOf([&] { QTest::keyClick(number, Qt::Key_Return); }), 1);
        QVERIFY(qFuzzyCompare(project().musicTrack()->fadeIn, 1.6));
        QVERIFY(qFuzzyCompare(fadeIn->value(), 1.6));
        QCOMPARE(number->text(), QStringLiteral("1.6"));
        QVERIFY(fadeIn->note()->isVisible());
        QCOMPARE(fadeIn->note()->text(), QStringLiteral("\u201C99\u201D is out of range: held to 0\u20131.6 s."));

        QVERIFY(f->undo.undo());
        QCOMPARE(project().musicTrack()->fadeIn, 0.0);
        QCOMPARE(fadeIn->value(), 0.0);
        QVERIFY(fadeIn->note()->isHidden());
    }

    // An undo while a fade is dragged leaves the dragged values; the next change after the
    // drag seeds them again.
    void undoDuringAFadeDrag()
    {
        withMusic(12);
        MusicSectionModel model(controller());
        f->undo.beginGroup();
        library::setMusicVolume(controller(), 0.5);
        f->undo.endGroup();
        QCOMPARE(model.volume(), 0.5);
        model.setFadeOutEditing(true);
        model.editFadeOut(3);
        QVERIFY(f->undo.undo());
        QCOMPARE(project().musicTrack()->volume, 1.0);
        QCOMPARE(model.fadeOut(), 3.0);
        QCOMPARE(model.volume(), 0.5);
        f->undo.beginGroup();
        model.setFadeOutEditing(false);
        f->undo.endGroup();
        QCOMPARE(project().musicTrack()->fadeOut, 3.0);
        QCOMPARE(model.volume(), 1.0);
    }

    void removeAndUndo()
    {
        withMusic();
        library::selectMusicTrack(controller());
        MusicSectionModel model(controller());
        QCOMPARE(f->stepsOf([&] { model.remove(); }), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Remove Music"));
        QVERIFY(!project().musicTrack());
        QVERIFY(!controller().isMusicTrackSelected());
        QVERIFY(f->undo.undo());
        QCOMPARE(project().musicTrack(), std::optional<MusicTrack>(sectionTrack(12, 60)));
        QVERIFY(f->undo.redo());
        QVERIFY(!project().musicTrack());
    }

    void sectionInThePanel()
    {
        withMusic(30, 185);
        InspectorPanel panel(controller());
        panel.resize(300, 600);
        panel.show();
        library::selectMusicTrack(controller());
        auto *section = panel.findChild<MusicSection *>();
        QVERIFY(section);
        QVERIFY(panel.section(QStringLiteral("Music")));
        QCOMPARE(section->lengthLabel()->text(), QStringLiteral("30s of 3m 5s"));
        QCOMPARE(section->volumeField()->value(), 100.0);
        QCOMPARE(section->volumeField()->suffix(), QStringLiteral("%"));
        // The red row shows exactly while the controller holds an import error.
        QVERIFY(section->errorLabel()->isHidden());
        controller().setMusicImportError(QStringLiteral("The file could not be read."));
        QVERIFY(!section->errorLabel()->isHidden());
        QCOMPARE(section->errorLabel()->text(), QStringLiteral("The file could not be read."));
        const QColor ink = section->errorLabel()->palette().color(section->errorLabel()->foregroundRole());
        QVERIFY2(ink.red() > 180 && ink.green() < 100 && ink.blue() < 100, qPrintable(ink.name())); // red
        controller().setMusicImportError(std::nullopt);
        QVERIFY(section->errorLabel()->isHidden());
        // Typing a volume: one step.
        widgets::ScrubField *volume = section->volumeField();
        QTest::mouseClick(volume->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
        QLineEdit *number = volume->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
        QTRY_VERIFY(number->hasSelectedText());
        QTest::keyClick(number, Qt::Key_Backspace);
        QTest::keyClicks(number, QStringLiteral("37"));
        QCOMPARE(f->stepsOf([&] { QTest::keyClick(number, Qt::Key_Return); }), 1);
        QCOMPARE(project().musicTrack()->volume, 0.37);
        // Remove: the section goes.
        QTest::mouseClick(section->removeButton(), Qt::LeftButton);
        QVERIFY(!project().musicTrack());
        QTRY_VERIFY(!panel.findChild<MusicSection *>());
    }
};

KINORA_TEST_MAIN(MusicSectionTest)
#include "tst_music_section.moc"
