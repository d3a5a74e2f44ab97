// The export sheet: its rules (cards, stored choice, transparency, summary, names) and the
// dialog forwarding the choice with a destination, offscreen.
#include "export/ExportFailure.h"
#include "export/ExportSheet.h"
#include "export/ExportSheetRules.h"
#include "media/VideoEncoding.h"
#include "model/Project.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::exporting;
using namespace kinora::media;

class TestExportSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> m_project;
    // Requests in the order the sheet made them. An empty list proves that no destination was
    // asked for.
    QList<DestinationRequest> m_asked;
    // The picker's next reply. No value means the dialog was cancelled, which is the state init()
    // leaves, so a test that wants an export to start has to set it.
    std::optional<QString> m_answer;

    // With the default false, HEVC with alpha counts as not writable whatever this machine can do,
    // so the sheet tests give the same result everywhere.
    std::unique_ptr<ExportSheet> makeSheet(bool hevcAlpha = false)
    {
        auto sheet = std::make_unique<ExportSheet>(*m_project, ExportSheetRules(hevcAlpha));
        // m_answer is read when the sheet asks, not when the picker is installed, so a test can
        // change the reply on a sheet that is already open.
        sheet->setDestinationPicker([this](QWidget *, const DestinationRequest &request) {
            m_asked << request;
            return m_answer;
        });
        return sheet;
    }

private slots:
    void init()
    {
        // Clicking a card stores its format. Without the clear, that choice would be the starting
        // card of the next test.
        QSettings().clear();
        m_asked.clear();
        m_answer.reset();
        m_project = std::make_unique<Project>();
        m_project->setName(QStringLiteral("Launch"));
        m_project->setWidth(1920);
        m_project->setHeight(1080);
        m_project->setFps(60);
        // The two durations add up to the 12.5 s that the summaries below expect.
        m_project->addScene(QStringLiteral("A"), 5.0);
        m_project->addScene(QStringLiteral("B"), 7.5);
    }

    void storedFormat_data()
    {
        // Qt Test calls the _data function first and then runs its namesake once for each row.
        // Text that is absent, unknown or not usable here has to give ProRes 4444.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("hevcAlpha");
        QTest::addColumn<ExportPreset>("format");
        QTest::newRow("absent") << QString() << false << ExportPreset::proRes4444;
        QTest::newRow("h264") << "h264" << false << ExportPreset::h264;
        // The match is case-sensitive: "H264" is not "h264" and counts as unknown.
        QTest::newRow("wrong case") << "H264" << false << ExportPreset::proRes4444;
        QTest::newRow("web") << "web" << false << ExportPreset::web;
        QTest::newRow("hevcAlpha, writable") << "hevcAlpha" << true << ExportPreset::hevcAlpha;
        // The stored text is the same as in the row above. Only what the machine can write
        // differs, and that alone moves the result to ProRes 4444.
        QTest::newRow("hevcAlpha, not writable") << "hevcAlpha" << false << ExportPreset::proRes4444;
    }
    void storedFormat()
    {
        QFETCH(QString, stored);
        QFETCH(bool, hevcAlpha);
        QFETCH(ExportPreset, format);
        QCOMPARE(ExportSheetRules(hevcAlpha).format(stored), format);
    }

    void transparencyOffered_data()
    {
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<bool>("withHevcAlpha");
        QTest::addColumn<bool>("withoutHevcAlpha");
        // ProRes 4444 is the one preset whose answer depends on the machine: it offers the switch
        // only where HEVC with alpha cannot be written and it has to take that place.
        QTest::newRow("proRes4444") << ExportPreset::proRes4444 << false << true;
        QTest::newRow("h264") << ExportPreset::h264 << false << false;
        QTest::newRow("hevcAlpha") << ExportPreset::hevcAlpha << true << true;
        QTest::newRow("web") << ExportPreset::web << true << true;
        QTest::newRow("h264Social") << ExportPreset::h264Social << false << false;
    }
    void transparencyOffered()
    {
        QFETCH(ExportPreset, preset);
        QFETCH(bool, withHevcAlpha);
        QFETCH(bool, withoutHevcAlpha);
        QCOMPARE(ExportSheetRules(true).offersTransparency(ExportMedium::video, preset), withHevcAlpha);
        QCOMPARE(ExportSheetRules(false).offersTransparency(ExportMedium::video, preset), withoutHevcAlpha);
        // A still never offers the switch, whichever video preset is chosen.
        QVERIFY(!ExportSheetRules(true).offersTransparency(ExportMedium::image, preset));
        // With the switch on, the flag is exactly the offer. A switch left on from another format
        // therefore cannot make an H.264 export transparent, and the next line shows that an offer
        // alone is not enough either.
        QCOMPARE(ExportSheetRules(true).transparentFlag(preset, true), withHevcAlpha);
        QVERIFY(!ExportSheetRules(true).transparentFlag(preset, false));
    }

    void cards()
    {
        const QList<FormatCard> cards = ExportSheetRules(false).videoCards();
        QCOMPARE(cards.size(), 5);
        QStringList names;
        for (const FormatCard &card : cards)
            names << card.name + QLatin1Char(' ') + card.badge;
        // This pins the order as well as the texts. The checks that pick cards[2], here and in
        // hevcAlphaCardSaysWhy(), rely on HEVC Alpha being third.
        QCOMPARE(names, (QStringList{"ProRes 4444 .mov", "H.264 .mp4", "HEVC Alpha .mov", "For Websites .mp4",
                                     "Social: 720p .mp4"}));
        QVERIFY(!cards[2].enabled);
        // The reason has to name ProRes 4444, the same format that a stored "hevcAlpha" falls back
        // to.
        QVERIFY(cards[2].disabledReason.contains(QStringLiteral("ProRes 4444")));
        QVERIFY(ExportSheetRules(true).videoCards()[2].enabled);
    }

    // A card that cannot be chosen here says what is true here, not which players elsewhere
    // the movie would be for.
    void hevcAlphaCardSaysWhy_data()
    {
        QTest::addColumn<QStringList>("encoders");
        QTest::addColumn<QString>("blurb");
        // One encoder takes "has", several are joined by commas and take "have", and an empty list
        // gets a sentence of its own, since there is no name to put in it.
        QTest::newRow("libx265 only") << QStringList{"libx265"}
                                      << "Not available here: libx265 has no pixel format with alpha, so HEVC with "
                                         "alpha cannot be written.";
        QTest::newRow("two encoders") << QStringList{"libx265", "hevc_vaapi"}
                                      << "Not available here: libx265, hevc_vaapi have no pixel format with alpha, so "
                                         "HEVC with alpha cannot be written.";
        QTest::newRow("none") << QStringList{} << "Not available here: this system's FFmpeg has no HEVC encoder.";
    }
    // The encoders named are the software ones this machine has: libx265 where it encodes
    // HEVC, and none of the hardware encoders FFmpeg lists whether or not their device exists.
    void hevcEncodersNamedAreThisMachines()
    {
        // The list depends on the machine, so libx265 is demanded only if an HEVC encoder is
        // found. An empty list passes the loop below without a check.
        const QStringList names = hevcEncoderNames();
        if (encoderFor(VideoCodec::hevc))
            QVERIFY(names.contains(QStringLiteral("libx265")));
        for (const QString &name : names)
            QVERIFY2(!name.contains(QLatin1String("vaapi")) && !name.contains(QLatin1String("nvenc"))
                         && !name.contains(QLatin1String("qsv")) && !name.contains(QLatin1String("v4l2m2m")),
                     qPrintable(name));
    }

    void hevcAlphaCardSaysWhy()
    {
        QFETCH(QStringList, encoders);
        QFETCH(QString, blurb);
        // The encoder names are handed in instead of looked up, which keeps the expected sentence
        // the same on every machine.
        const FormatCard card = ExportSheetRules(false, encoders).videoCards()[2];
        QCOMPARE(card.name, QStringLiteral("HEVC Alpha"));
        QCOMPARE(card.blurb, blurb);
        // The blurb has already been compared whole, so this loop matters most for disabledReason,
        // whose full text is not compared here.
        for (const QString &elsewhere : {QStringLiteral("Keynote"), QStringLiteral("Final Cut"), QStringLiteral("Safari")}) {
            QVERIFY(!card.blurb.contains(elsewhere));
            QVERIFY(!card.disabledReason.contains(elsewhere));
        }
        QCOMPARE(ExportSheetRules::imageCard().name, QStringLiteral("PNG"));
    }

    // The summary shows the size that will be written: the preset's, not the project's.
    void summaryShowsTheWrittenSize_data()
    {
        QTest::addColumn<ExportMedium>("medium");
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("summary");
        // 1920 x 1080 shrinks by two thirds to 1280 x 720.
        QTest::newRow("social of 1080p") << ExportMedium::video << ExportPreset::h264Social << 1920 << 1080
                                         << "1280 \u00D7 720 \u00B7 60 fps \u00B7 12.5 s";
        // The limit follows the orientation: the short side becomes 720, so 1080 x 1920 gives 720
        // x 1280 and not a picture squeezed into a landscape frame.
        QTest::newRow("social of portrait") << ExportMedium::video << ExportPreset::h264Social << 1080 << 1920
                                            << "720 \u00D7 1280 \u00B7 60 fps \u00B7 12.5 s";
        // 2560 x 1440 is reduced by three quarters to 1920 x 1080.
        QTest::newRow("web of 1440p") << ExportMedium::video << ExportPreset::web << 2560 << 1440
                                      << "1920 \u00D7 1080 \u00B7 60 fps \u00B7 12.5 s";
        QTest::newRow("H.264 keeps the project size") << ExportMedium::video << ExportPreset::h264 << 1920 << 1080
                                                      << "1920 \u00D7 1080 \u00B7 60 fps \u00B7 12.5 s";
        // The social preset is given on purpose: a still must ignore it and keep 1920 x 1080, and
        // it shows neither frame rate nor duration.
        QTest::newRow("a still is the project size") << ExportMedium::image << ExportPreset::h264Social << 1920 << 1080
                                                     << "1920 \u00D7 1080";
    }
    void summaryShowsTheWrittenSize()
    {
        QFETCH(ExportMedium, medium);
        QFETCH(ExportPreset, preset);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, summary);
        // Frame rate and duration are the same for all rows, so a difference can come only from
        // medium, preset or size.
        QCOMPARE(ExportSheetRules::summaryFor(medium, preset, width, height, 60, 12.5), summary);
    }

    void sheetSummaryFollowsTheChosenCard()
    {
        auto sheet = makeSheet();
        sheet->show();
        // The format is chosen once by a call and once by a click on a card, because both ways
        // have to refresh the summary.
        sheet->chooseFormat(ExportPreset::h264Social);
        QCOMPARE(sheet->summaryLabel()->text(), QStringLiteral("1280 \u00D7 720 \u00B7 60 fps \u00B7 12.5 s"));
        QTest::mouseClick(sheet->cardButton(ExportPreset::h264), Qt::LeftButton);
        QCOMPARE(sheet->summaryLabel()->text(), QStringLiteral("1920 \u00D7 1080 \u00B7 60 fps \u00B7 12.5 s"));
    }

    void texts()
    {
        // summaryText() takes no preset and prints the size it is given; the reduction to the
        // preset's size is tested through summaryFor() above.
        QCOMPARE(ExportSheetRules::summaryText(ExportMedium::video, 1920, 1080, 60, 12.5),
                 QStringLiteral("1920 \u00D7 1080 \u00B7 60 fps \u00B7 12.5 s"));
        QCOMPARE(ExportSheetRules::summaryText(ExportMedium::image, 1920, 1080, 60, 12.5), QStringLiteral("1920 \u00D7 1080"));
        // A duration of zero keeps its decimal and is shown as "0.0 s", not left out.
        QCOMPARE(ExportSheetRules::summaryText(ExportMedium::video, 320, 180, 30, 0), QStringLiteral("320 \u00D7 180 \u00B7 30 fps \u00B7 0.0 s"));
        QCOMPARE(ExportSheetRules::suggestedName("Launch", ExportPreset::proRes4444), QStringLiteral("Launch.mov"));
        QCOMPARE(ExportSheetRules::suggestedName("Launch", ExportPreset::h264Social), QStringLiteral("Launch.mp4"));
        // The web preset gets a bare name without extension, and accordingly an empty file filter
        // below. No preset at all stands for a still and gives ".png".
        QCOMPARE(ExportSheetRules::suggestedName("Launch", ExportPreset::web), QStringLiteral("Launch"));
        QCOMPARE(ExportSheetRules::suggestedName("Launch", std::nullopt), QStringLiteral("Launch.png"));
        QVERIFY(ExportSheetRules::fileFilter(ExportPreset::web).isEmpty());
        // A missing extension is appended. One that already fits is recognised in any case and
        // left as typed, so "film.MOV" does not turn into "film.MOV.mov". The web path stays bare.
        QCOMPARE(ExportSheetRules::withExtension("/a/film", ExportPreset::h264), QStringLiteral("/a/film.mp4"));
        QCOMPARE(ExportSheetRules::withExtension("/a/film.MOV", ExportPreset::proRes4444), QStringLiteral("/a/film.MOV"));
        QCOMPARE(ExportSheetRules::withExtension("/a/site", ExportPreset::web), QStringLiteral("/a/site"));
    }

    void sheetShowsTheStoredChoice()
    {
        // The wrong case makes this an unknown format, so the sheet has to open on ProRes 4444
        // although the text looks like H.264.
        QSettings().setValue(kExportVideoFormatKey, QStringLiteral("H264"));
        auto sheet = makeSheet();
        sheet->show();
        QVERIFY(sheet->cardButton(ExportPreset::proRes4444)->isChecked());
        QVERIFY(!sheet->cardButton(ExportPreset::h264)->isChecked());
        QVERIFY(!sheet->cardButton(ExportPreset::hevcAlpha)->isEnabled());
        QCOMPARE(sheet->summaryLabel()->text(), QStringLiteral("1920 \u00D7 1080 \u00B7 60 fps \u00B7 12.5 s"));
        QCOMPARE(sheet->exportButton()->text(), QStringLiteral("Export Video"));
        QVERIFY(sheet->transparencySwitch()->isVisibleTo(sheet.get())); // ProRes stands in for HEVC alpha
        // Reading never rewrote the stored text.
        QCOMPARE(QSettings().value(kExportVideoFormatKey).toString(), QStringLiteral("H264"));

        // Only a choice by the user writes the setting. The click replaces the unknown "H264" with
        // the proper "h264", and the checks after it show that just one of the two cards stays
        // checked.
        QTest::mouseClick(sheet->cardButton(ExportPreset::h264), Qt::LeftButton);
        QCOMPARE(QSettings().value(kExportVideoFormatKey).toString(), QStringLiteral("h264"));
        QVERIFY(sheet->cardButton(ExportPreset::h264)->isChecked());
        QVERIFY(!sheet->cardButton(ExportPreset::proRes4444)->isChecked());
        // H.264 carries no alpha, so the switch that was offered for ProRes goes away with the
        // click.
        QVERIFY(!sheet->transparencySwitch()->isVisibleTo(sheet.get()));
    }

    void heightStaysTheSame()
    {
        auto sheet = makeSheet();
        sheet->show();
        // Measured with ProRes 4444 chosen, when the transparency switch is shown. H.264 and the
        // image medium both do without it, and the size hint must not shrink, or the dialog would
        // jump at each change.
        const int height = sheet->sizeHint().height();
        sheet->chooseFormat(ExportPreset::h264);
        QCOMPARE(sheet->sizeHint().height(), height);
        sheet->setMedium(ExportMedium::image);
        QCOMPARE(sheet->sizeHint().height(), height);
        QCOMPARE(sheet->summaryLabel()->text(), QStringLiteral("1920 \u00D7 1080"));
        QCOMPARE(sheet->exportButton()->text(), QStringLiteral("Export Image"));
    }

    void exportVideoForwardsTheChoice_data()
    {
        // switchOn is the stored state of the switch and transparent is what the export receives.
        // They differ for presets that offer no transparency.
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("transparent");
        // Two things at once: the stored switch is on but the request is opaque, and the answer
        // "/x/film" gets its ".mp4".
        QTest::newRow("H.264 stays opaque") << ExportPreset::h264 << true << "Launch.mp4" << "/x/film" << "/x/film.mp4" << false;
        QTest::newRow("Social stays opaque") << ExportPreset::h264Social << true << "Launch.mp4" << "/x/s.mp4" << "/x/s.mp4" << false;
        QTest::newRow("web, switch on") << ExportPreset::web << true << "Launch" << "/x/site" << "/x/site" << true;
        QTest::newRow("web, switch off") << ExportPreset::web << false << "Launch" << "/x/site" << "/x/site" << false;
        QTest::newRow("ProRes, switch on") << ExportPreset::proRes4444 << true << "Launch.mov" << "/x/m.mov" << "/x/m.mov" << true;
    }
    void exportVideoForwardsTheChoice()
    {
        QFETCH(ExportPreset, preset);
        QFETCH(bool, switchOn);
        QFETCH(QString, suggestion);
        QFETCH(QString, answer);
        QFETCH(QString, destination);
        QFETCH(bool, transparent);
        // Both settings are written before the sheet is built. No card is clicked here, so the
        // exported preset can only come from the stored text.
        QSettings().setValue(kExportVideoFormatKey, rawValue(preset));
        QSettings().setValue(kExportTransparentKey, switchOn);
        auto sheet = makeSheet();
        // An optional tells "never called" apart from a call with default values.
        std::optional<ExportRequest> started;
        sheet->onExportVideo = [&started](const ExportRequest &request) { started = request; };
        sheet->show();

        // A cancelled dialog leaves the sheet open and starts nothing.
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        // The Return key did reach the export, since one request was recorded, but the picker had
        // no answer to give.
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].title, QStringLiteral("Export Video"));
        QCOMPARE(m_asked[0].suggestion, suggestion);
        // The filter is empty for the web preset and for no other, matching fileFilter().
        QCOMPARE(m_asked[0].filter.isEmpty(), preset == ExportPreset::web);
        QVERIFY(sheet->isVisible());
        QVERIFY(!started);

        // The same open sheet is used again, which shows that a cancelled dialog does not block a
        // second attempt.
        m_answer = answer;
        // A spy sees only signals emitted after it was made, so it has to exist before
        // exportSelected().
        QSignalSpy accepted(sheet.get(), &QDialog::accepted);
        sheet->exportSelected();
        QCOMPARE(accepted.count(), 1);
        QVERIFY(started);
        QCOMPARE(started->destination, destination);
        QCOMPARE(started->preset, preset);
        QCOMPARE(started->transparent, transparent);
    }

    void exportImageForwardsThePath()
    {
        auto sheet = makeSheet();
        std::optional<QString> still;
        sheet->onExportImage = [&still](const QString &path) { still = path; };
        sheet->show();
        sheet->setMedium(ExportMedium::image);
        // The answer has no extension, so the path that reaches onExportImage must have become
        // "/x/frame.png".
        m_answer = QStringLiteral("/x/frame");
        sheet->exportSelected();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].title, QStringLiteral("Export Image"));
        QCOMPARE(m_asked[0].suggestion, QStringLiteral("Launch.png"));
        QCOMPARE(still, std::optional<QString>(QStringLiteral("/x/frame.png")));
    }

    // A written still asks for nothing (nobody asked to see its folder); only a still that was
    // not written is reported.
    void finishedStillSpeaksOnlyOfFailures_data()
    {
        // An empty message marks the row in which no box may appear.
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << true << QString();
        QTest::newRow("not written") << false
                                     << exportFailureMessage(ExportFailureKind::pictureNotWritten,
                                                             {.place = QStringLiteral("/x/frame.png")},
                                                             QStringLiteral("/x/frame.png: No space left on device"));
    }
    void finishedStillSpeaksOnlyOfFailures()
    {
        QFETCH(bool, written);
        QFETCH(QString, message);
        QWidget window;
        window.show();
        // The failed result carries the message itself, so the box has to show exactly that text.
        const Result<QString> result = written ? Result<QString>(QStringLiteral("/x/frame.png"))
                                               : Result<QString>(Err(message));
        finishStillExport(&window, result);
        QStringList shown;
        // Only boxes below window in the object tree are found. The report therefore has to be a
        // child of the given window and still exist when finishStillExport() returns.
        for (const QMessageBox *box : window.findChildren<QMessageBox *>())
            shown << box->text();
        // Comparing whole lists also catches a second box or an empty one.
        QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    }

    void withoutScenesNothingIsAsked()
    {
        // The scenes are removed before the sheet is built, and the summary at the end shows the
        // resulting 0.0 s.
        m_project->setScenes({});
        auto sheet = makeSheet();
        bool started = false;
        sheet->onExportVideo = [&started](const ExportRequest &) { started = true; };
        sheet->show();
        // The picker would answer if it were asked, so a cancelled dialog cannot be the reason
        // that nothing starts.
        m_answer = QStringLiteral("/x/film.mov");
        sheet->exportSelected();
        QVERIFY(m_asked.isEmpty());
        QVERIFY(!started);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->summaryLabel()->text(), QStringLiteral("1920 \u00D7 1080 \u00B7 60 fps \u00B7 0.0 s"));
    }

    void escapeClosesWithoutAsking()
    {
        auto sheet = makeSheet();
        sheet->show();
        // Escape has to end in rejected, and without a request to the picker on the way.
        QSignalSpy rejected(sheet.get(), &QDialog::rejected);
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(m_asked.isEmpty());
    }
};

// The tests have an entry of their own because the settings location must be redirected before the
// application and the first QSettings exist.
static int runExportSheet(int argc, char **argv)
{
    // Declared first and so destroyed last: the directory outlives the application and all tests
    // that write settings into it.
    QTemporaryDir config;
    // QSettings looks here for its files on Unix. Without this line, the clear() in init() would
    // work on the real configuration directory of whoever runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    // A QSettings made without arguments takes its location from these two names, so the tests and
    // the sheet reach the same store.
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("export-sheet"));
    TestExportSheet test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runExportSheet)

#include "tst_export_sheet.moc"
