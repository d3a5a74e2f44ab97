// The export and media-conversion overlays: which card shows for the controller's state, what
// each card says and does, and that the window beneath takes no clicks while one is up; and
// the alert of a failed media import.
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/MediaImportAlert.h"
#include "app/OverlayRules.h"
#include "app/WindowOverlays.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::app;

namespace {

// A real document, controller and main window with the overlays on top, built fresh by the tests
// that need a window. Tests change the controller through its setters and read the overlays or the
// recorded calls back. The order of the fields matters: destruction runs backwards, so the main
// window and its widgets go while the controller still lives, and the controller goes before the
// document it was given.
struct Window
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    std::unique_ptr<ProjectController> controller;
    QMainWindow main;
    // A plain pointer: setCentralWidget hands the button to the main window, which deletes it.
    QPushButton *beneath = nullptr;
    WindowOverlays *overlays = nullptr;
    QStringList revealed;
    bool revealable = true; // whether the desktop could show a folder
    // Every text a copy tried to write, refused ones included, since the writer records before it
    // answers.
    QStringList clipboardWrites;
    bool clipboardTakes = true;

    // The services are filled in before the controller is made, because they are moved into it.
    // The callbacks hold `this`, so a Window has to stay where it was built; its QMainWindow
    // member already rules out copying and moving it.
    Window()
    {
        ControllerServices services;
        services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
        // Records the path first and reads `revealable` only when called, so a test can set the
        // flag after construction and still see that the request was made.
        services.revealFile = [this](const QString &path) {
            revealed << path;
            return revealable;
        };
        controller = std::make_unique<ProjectController>(*document->project(), document.get(), std::move(services));
        // A menu gives the menu bar something to show, and coversTheWindowBelowItsMenus measures
        // the overlay's top against that bar.
        main.menuBar()->addMenu(QStringLiteral("File"));
        beneath = new QPushButton(QStringLiteral("Beneath"));
        main.setCentralWidget(beneath);
        main.resize(900, 600);
        // Copies go to this recorder instead of the system clipboard, so a test can refuse one by
        // clearing `clipboardTakes` and read what was attempted.
        overlays = new WindowOverlays(*controller, &main, [this](const QString &text) {
            clipboardWrites << text;
            return clipboardTakes;
        });
        // Without a shown window every isVisible() below would be false, as a widget is visible
        // only when all its ancestors are.
        main.show();
    }

    // Asked from the overlays on each call and not kept, because a card lives only as long as its
    // overlay: another run or another overlay can bring a different one.
    ExportProgressCard *card() const { return overlays->exportCard(); }
    // Finds a descendant at any depth by both type and object name. A null parent gives null, so a
    // lookup on a card that is not up can go straight into shown().
    template <typename T>
    T *in(QWidget *parent, const char *name) const
    {
        return parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    QPushButton *button(const char *name) const { return in<QPushButton>(card(), name); }
    // Dereferences the label unchecked, so it may be called only while the export card is up.
    QString heading() const { return in<QLabel>(card(), "exportHeading")->text(); }
};

// Null counts as not shown, so a check that something is hidden holds both for a card that hides
// the widget and for one that does not have it.
bool shown(QWidget *widget)
{
    return widget && widget->isVisible();
}

// Names as recordings get them.
QStringList recordingNames(int count)
{
    // The index becomes minutes and seconds, each padded to two digits, so the names differ: 0
    // gives 09.00.00 and 75 gives 09.01.15.
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Screen Recording 2025-03-01 at 09.%1.%2.mov")
                     .arg(i / 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'));
    return names;
}

// A name with no space to break it at, and a long one with spaces.
QStringList longNames()
{
    return {QStringLiteral("launch_keynote_rehearsal_take_final_final_really_final_export_2025_03_01_0900.mov"),
            QStringLiteral("The whole product walkthrough for the spring launch recorded on the big display in one go.mp4")};
}

// How many of `names`, in order, a notice's text names: each whole, or shortened in its middle.
qsizetype namedCount(const QString &text, const QStringList &names)
{
    // Strips the closing full stop together with the count before it, if there is one: "A, B …and
    // 3 more." leaves "A, B". The `$` keeps the dots inside file names, as in ".mov", out of the
    // match.
    static const QRegularExpression ending(QStringLiteral("( …and \\d+ more)?\\.$"));
    // Takes all that follows the first "empty: ". A text without that marker gives an empty list,
    // which matches no name and counts as 0, so callers reading another sentence put the marker in
    // front themselves.
    QString list = text.section(QStringLiteral("empty: "), 1);
    list.remove(ending);
    // The names are parted at a comma and a space, so the names given to these tests must not
    // contain that pair.
    const QStringList parts = list.split(QStringLiteral(", "));
    qsizetype named = 0;
    // Stops at the first part that does not match, so the result is the length of the matching run
    // from the start and not a count of matches anywhere in the list.
    for (; named < std::min(parts.size(), names.size()); ++named) {
        const QString &part = parts.at(named);
        const QString &name = names.at(named);
        // A shortened name keeps its beginning and its end around one "…" and must be shorter than
        // the whole: "Screen…00.mov" passes for "Screen Recording 2025-03-01 at 09.00.00.mov",
        // while "Screen…01.mov" does not.
        const bool shortened = part.contains(QStringLiteral("…")) && part.size() < name.size()
            && name.startsWith(part.section(QStringLiteral("…"), 0, 0))
            && name.endsWith(part.section(QStringLiteral("…"), 1));
        if (part != name && !shortened)
            break;
    }
    return named;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once for each row.
// The first tests check the pure rules for state and text; the later ones drive a whole Window.
// Most of those read the card straight after a controller setter, without returning to the event
// loop, so the overlays have to update within the setter's own call. QTRY checks are kept for what
// may need events: layout, showing, resizing and deletion.
class WindowOverlaysTest : public QObject
{
    Q_OBJECT

private slots:
    void whichOverlay_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("extracting");
        QTest::addColumn<int>("overlay");
        QTest::newRow("idle") << false << false << false << false << int(WindowOverlay::none);
        QTest::newRow("exporting") << true << false << false << false << int(WindowOverlay::exportProgress);
        QTest::newRow("completed") << false << true << false << false << int(WindowOverlay::exportProgress);
        QTest::newRow("failed") << false << false << true << false << int(WindowOverlay::exportProgress);
        QTest::newRow("extracting") << false << false << false << true << int(WindowOverlay::mediaProcessing);
        // Both kinds of work can run at once but the window has one overlay; mediaConversion plays
        // the same case through on a real window.
        QTest::newRow("export wins") << true << false << false << true << int(WindowOverlay::exportProgress);
    }
    void whichOverlay()
    {
        QFETCH(bool, exporting);
        QFETCH(bool, completed);
        QFETCH(bool, failure);
        QFETCH(bool, extracting);
        QFETCH(int, overlay);
        // The flags are passed by position and are all bool, so a swapped pair would still
        // compile. Their order has to stay exporting, completed, failure, extracting.
        QCOMPARE(int(windowOverlay({exporting, completed, failure, extracting})), overlay);
    }

    void exportState_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("state");
        QTest::newRow("running") << false << QString() << QString() << int(ExportOverlayState::inProgress);
        QTest::newRow("completed") << true << QString() << QString() << int(ExportOverlayState::completed);
        QTest::newRow("embed") << true << "<div>" << QString() << int(ExportOverlayState::completedWithEmbedCode);
        // All three inputs are set here, which pins the order of the checks: the failure is looked
        // at before completion and snippet.
        QTest::newRow("failure wins over completed") << true << "<div>" << "disk full" << int(ExportOverlayState::failed);
        // A snippet alone does not finish an export; until `completed` is set the card stays in
        // progress.
        QTest::newRow("snippet without completion") << false << "<div>" << QString() << int(ExportOverlayState::inProgress);
    }
    void exportState()
    {
        QFETCH(bool, completed);
        QFETCH(QString, snippet);
        QFETCH(QString, failure);
        // A null QString in a row stands for "not set" and becomes nullopt. Rows must therefore
        // write QString() for an absent text, since "" is not null and would arrive as a text that
        // is set but empty.
        const auto optional = [](const QString &text) { return text.isNull() ? std::nullopt : std::optional<QString>(text); };
        QFETCH(int, state);
        QCOMPARE(int(exportOverlayState(completed, optional(snippet), optional(failure))), state);
    }

    void percentages_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("exporting");
        QTest::addColumn<QString>("converting");
        QTest::newRow("0") << 0.0 << "Exporting… 0%" << "Converting video for 3D display: 0%";
        QTest::newRow("0.42") << 0.42 << "Exporting… 42%" << "Converting video for 3D display: 42%";
        // Percentages are cut and not rounded: 99.9 shows as 99%, so 100% appears only when the
        // fraction reaches 1.
        QTest::newRow("0.999") << 0.999 << "Exporting… 99%" << "Converting video for 3D display: 99%";
        QTest::newRow("1") << 1.0 << "Exporting… 100%" << "Converting video for 3D display: 100%";
        // Converting a NaN to an integer is undefined in C++, so the texts have to catch it first,
        // and they show it as 0%.
        QTest::newRow("nan") << std::nan("") << "Exporting… 0%" << "Converting video for 3D display: 0%";
    }
    void percentages()
    {
        QFETCH(double, fraction);
        // QTEST compares with the named column of the current row, so the expected text needs no
        // QFETCH.
        QTEST(exportingText(fraction), "exporting");
        QTEST(convertingText(fraction), "converting");
    }

    void cancelAsksOnce()
    {
        Window window;
        int cancels = 0;
        // The task is in place before the export is marked as running, so the Cancel button has
        // something to call; its callback counts how often it is called.
        window.controller->setExportTask(std::make_shared<CancellableTask>([&cancels] { ++cancels; }));
        window.controller->setIsExporting(true);
        window.controller->setExportProgress(0.42);
        QCOMPARE(window.overlays->shown(), WindowOverlay::exportProgress);
        QVERIFY(window.overlays->isVisible());
        QCOMPARE(window.heading(), QStringLiteral("Exporting… 42%"));
        // The bar counts in thousandths, finer than the heading: 0.42 is 420 on the bar and 42% in
        // the text.
        QCOMPARE(window.card()->findChild<QProgressBar *>()->value(), 420);
        QPushButton *cancel = window.button("exportCancel");
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QVERIFY(!shown(window.button("exportDone")));
        QVERIFY(!shown(window.button("copyEmbedCode")));

        cancel->click();
        // The first click has disabled the button, and click() does nothing on a disabled button,
        // so the count below stays at 1.
        cancel->click();
        QCOMPARE(cancels, 1);
        QVERIFY(window.controller->exportTask()->isCancelled());
        QCOMPARE(cancel->text(), QStringLiteral("Cancelling…"));
        QVERIFY(!cancel->isEnabled());
        // Progress goes on while the run winds down; the card keeps its mark.
        window.controller->setExportProgress(0.5);
        QCOMPARE(window.heading(), QStringLiteral("Exporting… 50%"));
        QCOMPARE(window.button("exportCancel")->text(), QStringLiteral("Cancelling…"));

        // A run that ends by cancellation leaves nothing behind.
        window.controller->setIsExporting(false);
        // Neither completion nor a failure was set, so once `exporting` is false the rule has
        // nothing left to show.
        QCOMPARE(window.overlays->shown(), WindowOverlay::none);
        QVERIFY(!window.overlays->isVisible());
        QVERIFY(window.revealed.isEmpty());

        // The next export starts with a fresh card.
        window.controller->setIsExporting(true);
        // The button is looked up again; the `cancel` pointer belongs to the earlier run's card
        // and is not used from here on.
        QCOMPARE(window.button("exportCancel")->text(), QStringLiteral("Cancel"));
        QVERIFY(window.button("exportCancel")->isEnabled());
    }

    void failureShowsItsMessage()
    {
        Window window;
        window.controller->setIsExporting(true);
        // Set while the export is still marked as running, so the overlay passes straight from
        // progress to failure. The other way round there would be a moment with no state to show,
        // and the overlay would close in between.
        window.controller->setExportFailureMessage(QStringLiteral("The disk is full."));
        window.controller->setIsExporting(false);
        QCOMPARE(window.card()->state(), ExportOverlayState::failed);
        QCOMPARE(window.heading(), QStringLiteral("Export failed"));
        auto *message = window.in<QLabel>(window.card(), "exportFailure");
        QVERIFY(shown(message));
        QCOMPARE(message->text(), QStringLiteral("The disk is full."));
        QVERIFY(!shown(window.button("exportCancel")));
        QVERIFY(!shown(window.button("copyEmbedCode")));

        // Done after a failure only clears the result: there is no file to show.
        window.button("exportDone")->click();
        QVERIFY(!window.controller->exportFailureMessage());
        QVERIFY(window.revealed.isEmpty());
        QVERIFY(!window.overlays->isVisible());
    }

    // A finished export says where it went; "Show in Folder" shows it, "Done" only closes.
    void completedWithoutEmbedCode()
    {
        Window window;
        // The path comes before completion, so the card already knows its location when it turns
        // to the completed state.
        window.controller->setExportedFilePath(QStringLiteral("/tmp/out.mp4"));
        window.controller->setExportCompleted(true);
        QCOMPARE(window.heading(), QStringLiteral("Export completed"));
        QVERIFY(!shown(window.button("copyEmbedCode")));
        QVERIFY(!shown(window.in<QLabel>(window.card(), "embedExplanation")));
        auto *location = window.in<QLabel>(window.card(), "exportLocation");
        QVERIFY(shown(location));
        QCOMPARE(location->text(), QStringLiteral("Saved to /tmp/out.mp4"));
        QPushButton *show = window.button("showInFolder");
        QVERIFY(shown(show));
        QCOMPARE(show->text(), QStringLiteral("Show in Folder"));
        show->click();
        QCOMPARE(window.revealed, QStringList{QStringLiteral("/tmp/out.mp4")});
        // Showing the folder is not a way out of the card: it stays until Done.
        QVERIFY(window.overlays->isVisible());
        QVERIFY(shown(window.button("exportDone")));
        // Return is Done here.
        QTest::keyClick(window.button("exportDone"), Qt::Key_Return);
        // Still the one request from the click above, so Done closed the card without opening the
        // folder again.
        QCOMPARE(window.revealed.size(), 1);
        QVERIFY(!window.controller->exportCompleted());
        QVERIFY(!window.controller->exportedFilePath());
        QVERIFY(!window.overlays->isVisible());
    }

    void completedSaysWhatItDrewEmpty_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("all"); // every media is named, none left to "…and N more"
        QTest::newRow("one name") << QStringList{QStringLiteral("Recording.mp4")} << true;
        QTest::newRow("a recording") << QStringList{QStringLiteral("Screen Recording 2025-03-01 at 09.00.00.mov")} << true;
        // 120 recording names are far more than the card holds, so this row forces the "…and N
        // more" ending.
        QTest::newRow("many names") << recordingNames(120) << false;
        QTest::newRow("long names") << longNames() << true;
    }

    // A finished export that drew media empty says which beside its success, every line of it
    // on the card; "Done" clears it.
    void completedSaysWhatItDrewEmpty()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, all);
        Window window;
        // Larger than the fixture's 900 by 600, because the card has to grow with the notice and
        // still lie whole inside the window.
        window.main.resize(1280, 800);
        window.controller->setExportedFilePath(QStringLiteral("/tmp/out.mp4"));
        window.controller->setExportCompleted(true);
        auto *notice = window.in<QLabel>(window.card(), "exportNotice");
        QVERIFY(!shown(notice));
        // Set after completion on purpose: the card already up has to take in the notice and grow.
        // The empty last list means that no media came from kept frames.
        window.controller->setExportNotice(ExportNotice{ExportNotice::Output::video, names, {}});
        QCOMPARE(window.heading(), QStringLiteral("Export completed"));
        QVERIFY(shown(notice));
        QVERIFY(shown(window.in<QLabel>(window.card(), "exportLocation")));

        const QString text = notice->text();
        QVERIFY2(text.startsWith(QStringLiteral("These media have no file in the project, so the video shows them "
                                                "empty: ")),
                 qPrintable(text));
        const qsizetype named = namedCount(text, names);
        QVERIFY2(named >= 1, qPrintable(text));
        // Compared as a truth value so that it binds both ways: rows with `all` must name every
        // media, and the others must leave some out.
        QCOMPARE(named == names.size(), all);
        // What the card draws: the notice's label holds every line of its text at its width, and
        // lies whole on the card, which lies whole in the window.
        QTRY_VERIFY2(notice->height() >= notice->heightForWidth(notice->width()),
                     qPrintable(QStringLiteral("%1 px of the notice's %2 are drawn")
                                    .arg(notice->height())
                                    .arg(notice->heightForWidth(notice->width()))));
        // The height of 100000 is there so that only the width limits the layout. Word wrap breaks
        // only where a line may break, so a name that is too long comes out wider than the label,
        // and the check below catches it.
        const QRect drawn = notice->fontMetrics().boundingRect(QRect(0, 0, notice->width(), 100000),
                                                               int(notice->alignment()) | Qt::TextWordWrap, text);
        QVERIFY2(drawn.width() <= notice->width(), qPrintable(text));
        QVERIFY(window.card()->rect().contains(notice->geometry()));
        QVERIFY(window.overlays->rect().contains(window.card()->geometry()));
        const auto *done = window.button("exportDone");
        // Done is mapped into the card's coordinates because a widget's own position is relative
        // to its direct parent, which need not be the card.
        QVERIFY(notice->geometry().bottom() < done->mapTo(window.card(), QPoint(0, 0)).y());

        window.button("exportDone")->click();
        QVERIFY(!window.controller->exportNotice());
        QVERIFY(!window.overlays->isVisible());
    }

    void noticeFitsItsLines_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("all");
        QTest::newRow("one name") << QStringList{QStringLiteral("Recording.mp4")} << true;
        QTest::newRow("three names") << recordingNames(3) << true;
        QTest::newRow("many names") << recordingNames(120) << false;
        QTest::newRow("long names") << longNames() << true;
    }

    // The notice names every media when they fit in its lines, else as many as fit and how
    // many more; no line is wider than the card's.
    void noticeFitsItsLines()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, all);
        // The same metrics go to exportNoticeShown and to the measuring below, so both agree on
        // what fits, whatever font the system picks for this name.
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
        constexpr int width = 320;
        constexpr int lines = 8;
        const ExportNotice notice{ExportNotice::Output::picture, names, {}};
        const QString text = exportNoticeShown(notice, metrics, width, lines);
        QVERIFY2(text.startsWith(QStringLiteral("These media have no file in the project, so the picture shows them "
                                                "empty: ")),
                 qPrintable(text));
        // One measure serves both checks: the text shown must fit in the 8 lines, and the text
        // with one name more must not.
        const auto drawn = [&](const QString &shown) {
            return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::AlignHCenter | Qt::TextWordWrap, shown);
        };
        QVERIFY2(drawn(text).height() <= lines * metrics.lineSpacing(), qPrintable(text));
        QVERIFY2(drawn(text).width() <= width, qPrintable(text));
        const qsizetype named = namedCount(text, names);
        QCOMPARE(named == names.size(), all);
        if (all)
            return;
        // The count left over has to add up with the names shown: with 5 of 120 named the text
        // ends in " …and 115 more."
        QVERIFY(text.endsWith(QStringLiteral(" …and %1 more.").arg(names.size() - named)));
        // As many as fit: one name more takes more lines than there are.
        QVERIFY(drawn(exportNoticeText(notice, named + 1)).height() > lines * metrics.lineSpacing());
    }

    void noticeNamesWhatKeptFramesDrew_data()
    {
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("all");
        QTest::newRow("three from kept frames") << QStringList{} << recordingNames(3) << true;
        QTest::newRow("one empty, three from kept frames") << QStringList{QStringLiteral("Logo.png")}
                                                           << recordingNames(3) << true;
        // Both lists are too long, so they compete for the same 8 lines and neither may push the
        // other out.
        QTest::newRow("many of each") << recordingNames(60) << recordingNames(60) << false;
    }

    // Media drawn from frames kept on this computer are named in a sentence of their own, within
    // the notice's lines as the media drawn empty are, at least one of each.
    void noticeNamesWhatKeptFramesDrew()
    {
        QFETCH(QStringList, empty);
        QFETCH(QStringList, kept);
        QFETCH(bool, all);
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
        constexpr int width = 320;
        constexpr int lines = 8;
        const ExportNotice notice{ExportNotice::Output::video, empty, kept};
        const QString text = exportNoticeShown(notice, metrics, width, lines);
        const QString keptSaid =
            QStringLiteral("These media have no file in the project; the video shows frames kept on this computer: ");
        const qsizetype keptAt = text.indexOf(keptSaid);
        QVERIFY2(keptAt >= 0, qPrintable(text));
        // The sentence about kept frames opens the notice when nothing was drawn empty, and
        // otherwise follows the sentence about the empty media.
        QCOMPARE(keptAt == 0, empty.isEmpty());
        const QRect drawn = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::AlignHCenter | Qt::TextWordWrap, text);
        QVERIFY2(drawn.height() <= lines * metrics.lineSpacing(), qPrintable(text));
        QVERIFY2(drawn.width() <= width, qPrintable(text));
        // namedCount starts reading after "empty: ", so that marker is put in front of the list
        // that follows this sentence.
        const qsizetype keptNamed = namedCount(QStringLiteral("empty: ") + text.mid(keptAt + keptSaid.size()), kept);
        // Cutting one character before `keptAt` drops the space between the sentences, so the
        // first one ends in the full stop that namedCount strips. With no empty media `keptAt` is
        // 0 and there is no first sentence to read.
        const qsizetype emptyNamed = empty.isEmpty() ? 0 : namedCount(text.left(keptAt - 1), empty);
        QVERIFY2(keptNamed >= 1 && (empty.isEmpty() || emptyNamed >= 1), qPrintable(text));
        // Complete means both lists in full; one name left out of either makes the left side
        // false.
        QCOMPARE(keptNamed == kept.size() && emptyNamed == empty.size(), all);
    }

    void noticeNamesMusicThatGaveNoSound_data()
    {
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<QString>("music");
        QTest::newRow("a name") << QStringList{} << QStringLiteral("Song.mp3");
        QTest::newRow("a name with no space") << QStringList{} << longNames().first();
        // The hardest row: 120 names that would fill the notice alone, and a music name without a
        // space to wrap at.
        QTest::newRow("after many media drawn empty") << recordingNames(120) << longNames().first();
    }

    // Music whose file gave no sound is named in a sentence of its own after the media drawn
    // empty, within the notice's lines and the card's width, however long its name.
    void noticeNamesMusicThatGaveNoSound()
    {
        QFETCH(QStringList, empty);
        QFETCH(QString, music);
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
        constexpr int width = 320;
        constexpr int lines = 8;
        ExportNotice notice{ExportNotice::Output::video, empty, {}};
        // Set by name after construction, because the braces above fill only the output and the
        // two lists of media.
        notice.silentMusic = music;
        const QString text = exportNoticeShown(notice, metrics, width, lines);
        const QString musicSaid = QStringLiteral("This music's file holds nothing to play from where the music starts, "
                                                 "so the video has no sound: ");
        const qsizetype musicAt = text.indexOf(musicSaid);
        QVERIFY2(musicAt >= 0, qPrintable(text));
        QCOMPARE(musicAt == 0, empty.isEmpty());
        // The one-name list has to give exactly 1, so the music is named, whole or shortened in
        // its middle, and never dropped for lack of room.
        QCOMPARE(namedCount(QStringLiteral("empty: ") + text.mid(musicAt + musicSaid.size()), {music}), 1);
        const QRect drawn = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::AlignHCenter | Qt::TextWordWrap, text);
        QVERIFY2(drawn.height() <= lines * metrics.lineSpacing(), qPrintable(text));
        QVERIFY2(drawn.width() <= width, qPrintable(text));
        // The music's sentence takes lines away from the media, yet at least one of them must
        // still be named before it.
        if (!empty.isEmpty())
            QVERIFY2(namedCount(text.left(musicAt - 1), empty) >= 1, qPrintable(text));
    }

    // With no file manager and no folder handler, "Show in Folder" says so on the card
    // instead of doing nothing.
    void showInFolderSaysWhenNothingCanOpenIt()
    {
        Window window;
        window.revealable = false;
        // This export has a snippet and a folder for its path, and the card words its place to
        // suit: "Saved in the folder", where out.mp4 got "Saved to".
        window.controller->setWebEmbedSnippet(QStringLiteral("<div></div>"));
        window.controller->setExportedFilePath(QStringLiteral("/tmp/site"));
        window.controller->setExportCompleted(true);
        auto *location = window.in<QLabel>(window.card(), "exportLocation");
        QCOMPARE(location->text(), QStringLiteral("Saved in the folder /tmp/site"));
        window.button("showInFolder")->click();
        // The desktop was asked once and answered no. The card stays open and its location label
        // changes in place, so the path can still be read there.
        QCOMPARE(window.revealed, QStringList{QStringLiteral("/tmp/site")});
        QVERIFY(window.overlays->isVisible());
        QVERIFY(shown(location));
        QCOMPARE(location->text(), QStringLiteral("No file manager or folder handler on this desktop could open the "
                                                  "folder. The export is at /tmp/site"));
    }

    void copiedOnlyWhenTheClipboardTookIt()
    {
        Window window;
        const QString snippet = QStringLiteral("<div class=\"pwk-embed\"></div>");
        window.controller->setWebEmbedSnippet(snippet);
        window.controller->setExportCompleted(true);
        QCOMPARE(window.card()->state(), ExportOverlayState::completedWithEmbedCode);
        QVERIFY(shown(window.in<QLabel>(window.card(), "embedExplanation")));
        QPushButton *copy = window.button("copyEmbedCode");
        QVERIFY(shown(copy));
        QCOMPARE(copy->text(), QStringLiteral("Copy Embed Code"));

        window.clipboardTakes = false;
        copy->click();
        // The attempt reached the writer with the exact snippet, but it returned false, so the
        // button must not claim a copy.
        QCOMPARE(window.clipboardWrites, QStringList{snippet});
        QCOMPARE(copy->text(), QStringLiteral("Copy Embed Code"));

        window.clipboardTakes = true;
        copy->click();
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        // "Copied" stays until Done, even if a later copy is refused.
        window.clipboardTakes = false;
        copy->click();
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        // Each of the three clicks reached the writer, so the button keeps working after it says
        // "Copied".
        QCOMPARE(window.clipboardWrites.size(), 3);
    }

    // Goes past the fixture's recorder to the real function, so running this test replaces what is
    // on the system clipboard.
    void systemClipboardHoldsTheSnippet()
    {
        const QString snippet = QStringLiteral("<video src=\"clip.mp4\"></video>");
        QVERIFY(writeToSystemClipboard(snippet));
        QCOMPARE(QGuiApplication::clipboard()->text(), snippet);
    }

    void mediaConversion()
    {
        Window window;
        window.controller->setIsExtractingMedia(true);
        QCOMPARE(window.overlays->shown(), WindowOverlay::mediaProcessing);
        MediaProcessingCard *card = window.overlays->mediaCard();
        QVERIFY(card);
        auto *bar = card->findChild<QProgressBar *>();
        // No progress yet: a spinning indicator and no percentage.
        QCOMPARE(bar->maximum(), 0);
        // The title before one is set. The card adds the "…" itself, so titles are given without
        // it, as the one below is.
        QCOMPARE(window.in<QLabel>(card, "mediaHeading")->text(), QStringLiteral("Processing Video…"));
        QVERIFY(!shown(window.in<QLabel>(card, "mediaDetail")));

        window.controller->setMediaProcessingTitle(QStringLiteral("Processing Recording"));
        window.controller->setMediaExtractionProgress(0.25);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(window.in<QLabel>(card, "mediaHeading")->text(), QStringLiteral("Processing Recording…"));
        QCOMPARE(window.in<QLabel>(card, "mediaDetail")->text(), QStringLiteral("Converting video for 3D display: 25%"));

        // An export starting meanwhile takes the window's one overlay.
        window.controller->setIsExporting(true);
        QCOMPARE(window.overlays->shown(), WindowOverlay::exportProgress);
        // The media card is gone and not merely covered, so `card` and `bar` are not used after
        // this point.
        QVERIFY(!window.overlays->mediaCard());
        window.controller->setIsExporting(false);
        // The extraction flag stayed set throughout the export, so the media overlay comes back on
        // its own.
        QCOMPARE(window.overlays->shown(), WindowOverlay::mediaProcessing);
        window.controller->setIsExtractingMedia(false);
        QVERIFY(!window.overlays->isVisible());
    }

    void mediaConversionCancels_data()
    {
        QTest::addColumn<bool>("cancellable");
        QTest::newRow("an import that can stop") << true;
        QTest::newRow("work that cannot") << false;
    }

    void mediaConversionCancels()
    {
        QFETCH(bool, cancellable);
        Window window;
        int cancels = 0;
        // Passing a callback is what makes the work cancellable. The ticket names this one piece
        // of work, so that its end can be told from that of another running at the same time.
        const int ticket = cancellable ? window.controller->beginMediaExtraction([&cancels] { ++cancels; })
                                       : window.controller->beginMediaExtraction();
        QCOMPARE(window.overlays->shown(), WindowOverlay::mediaProcessing);
        auto *cancel = window.in<QPushButton>(window.overlays->mediaCard(), "mediaCancel");
        QVERIFY(cancel);
        QCOMPARE(shown(cancel), cancellable);
        if (!cancellable) {
            window.controller->endMediaExtraction(ticket);
            QVERIFY(!window.overlays->isVisible());
            return;
        }
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(cancels, 1);
        // Cancel ends the extraction at once, without waiting for the work to report back through
        // endMediaExtraction.
        QCOMPARE(window.controller->isExtractingMedia(), false);
        QVERIFY(!window.overlays->isVisible());
        // The stopped work's own end afterwards changes nothing.
        window.controller->endMediaExtraction(ticket);
        QCOMPARE(cancels, 1);

        // With another import still running, the card stays for it and offers Cancel while
        // that one can stop.
        const int stoppable = window.controller->beginMediaExtraction([&cancels] { ++cancels; });
        const int other = window.controller->beginMediaExtraction();
        // Looked up again, because the overlay closed in between and the earlier button belonged
        // to the card shown then.
        cancel = window.in<QPushButton>(window.overlays->mediaCard(), "mediaCancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Only the stoppable import was cancelled, taking the count from 1 to 2. The other still
        // holds the overlay open, but it has no callback, so the button hides.
        QCOMPARE(cancels, 2);
        QCOMPARE(window.overlays->shown(), WindowOverlay::mediaProcessing);
        QVERIFY(!shown(window.in<QPushButton>(window.overlays->mediaCard(), "mediaCancel")));
        // Its ticket was used up by the cancel, so this call changes nothing; the one after it
        // ends the last work and closes the overlay.
        window.controller->endMediaExtraction(stoppable);
        window.controller->endMediaExtraction(other);
        QVERIFY(!window.overlays->isVisible());
    }

    void importAlertText_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<AlertText>>("alert");
        const QString title = QStringLiteral("Couldn't Import Media");
        // No error has to give no alert at all, which is different from an alert with an empty
        // message, as the last row shows.
        QTest::newRow("no error") << std::optional<QString>() << std::optional<AlertText>();
        QTest::newRow("a refused video")
            << std::optional<QString>(QStringLiteral("Couldn't process that video. It may use an unsupported format."))
            << std::optional<AlertText>(
                   {title, QStringLiteral("Couldn't process that video. It may use an unsupported format."), "OK"});
        QTest::newRow("an animated logo")
            << std::optional<QString>(QStringLiteral("That image is animated. Logos must be a single still frame."))
            << std::optional<AlertText>(
                   {title, QStringLiteral("That image is animated. Logos must be a single still frame."), "OK"});
        QTest::newRow("an empty text is still an error")
            << std::optional<QString>(QString()) << std::optional<AlertText>({title, QString(), "OK"});
    }

    void importAlertText()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(std::optional<AlertText>, alert);
        QCOMPARE(mediaImportAlert(error), alert);
    }

    void importAlertFollowsTheError_data()
    {
        QTest::addColumn<QString>("dismissal");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("the error cleared elsewhere") << "cleared";
    }

    void importAlertFollowsTheError()
    {
        QFETCH(QString, dismissal);
        Window window;
        QTRY_VERIFY(window.main.isVisible());
        MediaImportAlert alert(*window.controller, &window.main);
        // The alert was made while no error was set, so it has no box yet.
        QVERIFY(!alert.box());

        window.controller->setMediaImportError(QStringLiteral("Couldn't read the video \u201Ca.mov\u201D."));
        QMessageBox *box = alert.box();
        QVERIFY(box);
        // The box exists as soon as the setter returns, but it may become visible only later, so
        // that is waited for, with a limit of 60 seconds instead of the default 5.
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 60000);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->parentWidget(), &window.main);
        QCOMPARE(box->text(), QStringLiteral("Couldn't Import Media"));
        QCOMPARE(box->informativeText(), QStringLiteral("Couldn't read the video \u201Ca.mov\u201D."));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
        // The window's events keep flowing under the box: this test runs on.

        // A later failure while it is up shows in the same box.
        window.controller->setMediaImportError(QStringLiteral("Couldn't read the image \u201Cb.png\u201D."));
        QCOMPARE(alert.box(), box);
        QCOMPARE(box->informativeText(), QStringLiteral("Couldn't read the image \u201Cb.png\u201D."));

        // `box` may dangle once the box is dismissed. The QPointer turns null when the box is
        // destroyed, so the wait below proves that it was deleted and not only hidden.
        QPointer<QMessageBox> watched(box);
        if (dismissal == QLatin1String("ok"))
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        else if (dismissal == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            window.controller->setMediaImportError(std::nullopt);
        // However the box was closed, the error and the alert's own box are both cleared right
        // away; only the deletion is left to later events.
        QCOMPARE(window.controller->mediaImportError(), std::nullopt);
        QVERIFY(!alert.box());
        QTRY_VERIFY(!watched);

        // The next failure opens a new box.
        window.controller->setMediaImportError(QStringLiteral("Couldn't read \u201Cc.mov\u201D."));
        QVERIFY(alert.box());
        QTRY_VERIFY_WITH_TIMEOUT(alert.box()->isVisible(), 60000);
        QCOMPARE(alert.box()->informativeText(), QStringLiteral("Couldn't read \u201Cc.mov\u201D."));
        alert.box()->buttons().first()->click();
        QCOMPARE(window.controller->mediaImportError(), std::nullopt);
    }

    void importAlertOfAClearedThenNewError()
    {
        // Cleared and set again before the closed box is gone: the new error gets a box.
        Window window;
        MediaImportAlert alert(*window.controller, &window.main);
        window.controller->setMediaImportError(QStringLiteral("first"));
        // Held in a QPointer and not as a plain address, because a new box could be given the
        // address of a deleted one. If the first box is already gone this is null, and the
        // comparison below still holds.
        QPointer<QMessageBox> first(alert.box());
        window.controller->setMediaImportError(std::nullopt);
        window.controller->setMediaImportError(QStringLiteral("second"));
        QVERIFY(alert.box());
        QVERIFY(alert.box() != first);
        QTRY_VERIFY_WITH_TIMEOUT(alert.box()->isVisible(), 60000);
        QCOMPARE(alert.box()->informativeText(), QStringLiteral("second"));
        // Checked after events have run in the wait above: the late closing of the first box must
        // not clear the error that belongs to the second.
        QCOMPARE(window.controller->mediaImportError(), std::optional<QString>(QStringLiteral("second")));
    }

    void cardsCastASoftShadowWithoutAGraphicsEffect()
    {
        Window window;
        window.controller->setIsExtractingMedia(true);
        MediaProcessingCard *card = window.overlays->mediaCard();
        QVERIFY(card);
        // With no effect set on the card, the shadow has to be painted some other way, so the rest
        // of the test reads it from the pixels.
        QVERIFY(!card->graphicsEffect());
        window.controller->setIsExporting(true);
        QVERIFY(window.overlays->exportCard());
        QVERIFY(!window.overlays->exportCard()->graphicsEffect());

        const QImage screen = window.main.grab().toImage();
        // The card's position is relative to the overlay, and the picture is of the whole main
        // window, so the overlay's own offset below the menu bar is added.
        const QRect geometry = window.overlays->exportCard()->geometry().translated(window.overlays->pos());
        // The samples are taken to the left of the card at half its height, away from the corners,
        // so only the horizontal distance changes between them.
        const int y = geometry.center().y();
        const auto lightness = [&](int x) { return screen.pixelColor(x, y).lightness(); };
        // Darkest at the card's edge, fading outwards to the plain dimming.
        const int atEdge = lightness(geometry.left() - 2);
        const int further = lightness(geometry.left() - 14);
        const int far = lightness(geometry.left() - 120);
        QVERIFY2(atEdge < further && further < far, qPrintable(QStringLiteral("%1 %2 %3").arg(atEdge).arg(further).arg(far)));
        // Equal values at 120 and 160 pixels show that the shadow has ended by then. The card must
        // leave that much room beside it: centred in a window 900 wide, it can be at most about
        // 580 wide.
        QCOMPARE(lightness(geometry.left() - 120), lightness(geometry.left() - 160));
    }

    void coversTheWindowBelowItsMenus()
    {
        Window window;
        QSignalSpy clicked(window.beneath, &QPushButton::clicked);
        window.controller->setIsExtractingMedia(true);
        const QRect area = window.overlays->geometry();
        // QRect's bottom() is the last row inside the rectangle, so the overlay starts one row
        // further down and leaves the menus free to use.
        QCOMPARE(area.top(), window.main.menuBar()->geometry().bottom() + 1);
        QCOMPARE(area.bottom(), window.main.rect().bottom());
        QCOMPARE(area.width(), window.main.width());
        // The card sits in the middle.
        const QRect card = window.overlays->mediaCard()->geometry();
        // One pixel of slack for whole-number rounding: a card 400 wide in 900 spans 250 to 649,
        // and its centre comes out as 449 against 450.
        QVERIFY(qAbs(card.center().x() - area.width() / 2) <= 1);
        // A click on the button beneath lands on the overlay.
        const QPoint corner = window.beneath->mapTo(&window.main, QPoint(5, 5));
        QWidget *hit = window.main.childAt(corner);
        QVERIFY(hit == window.overlays || window.overlays->isAncestorOf(hit));
        // QTest sends a click to whatever widget it is given, so clicking `beneath` would prove
        // nothing. childAt finds the widget that a real click at this point would reach, and the
        // click goes there in that widget's own coordinates.
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window.main, corner));
        QCOMPARE(clicked.count(), 0);
        // It follows the window's size.
        window.main.resize(1100, 700);
        // The overlay learns of the new size through events, so its width is waited for.
        QTRY_COMPARE(window.overlays->width(), 1100);
    }
};

// Q_OBJECT is used on a class defined in a .cpp, so the code moc generates for it has to be
// included below, where the class is visible.
KINORA_TEST_MAIN(WindowOverlaysTest)
#include "tst_window_overlays.moc"
