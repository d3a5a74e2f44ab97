// The application's document windows on stand-in pages: Quit asks every window in turn
// and waits for the saves the user asked for. And every alert, confirmation, label and tool
// tip that shows a name from a package, a file or the user shows it as it reads.
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/DocumentSession.h"
#include "app/DocumentWindows.h"
#include "app/MainWindow.h"
#include "app/PlaceTakenAfterACrash.h"
#include "app/RecoveryStore.h"
#include "controller/SceneEdits.h"
#include "document/ProjectDocument.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"
#include "export/ExportSheet.h"
#include "inspector/AssetThumbnails.h"
#include "inspector/BackgroundSection.h"
#include "inspector/ContentSummaryRow.h"
#include "inspector/ElidedLines.h"
#include "organizer/OrganizerButtons.h"
#include "organizer/OrganizerDialogs.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerRig.h"
#include "organizer/OrganizerTexts.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/HexColorPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTextDocumentFragment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include "support/TestMain.h"
#include "support/ActiveWindow.h"
#include "app/FileDialogAnswer.h"

using namespace kinora;
using namespace kinora::app;

namespace document_windows {

// What a label shows of its text: the text as it reads where the label takes it as plain
// text, else what the rich text made of it reads (an <img> a blank, a tag nothing).
QString shownText(const QString &text, Qt::TextFormat format)
{
    // Auto-format labels decide by the text itself, so the same guess is made here. Taken as rich
    // text, kBoldName reads "bold & italic"; its tags are gone, and a search for the name as given
    // fails, which is how the tests notice markup.
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// What the labels of `widget`, itself included, show.
QString shownByLabels(const QWidget &widget)
{
    QList<const QLabel *> labels;
    // findChildren() leaves out the widget it is called on, so a label passed in directly, as
    // colourCodeRefusal() does, has to be added by hand.
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        labels.append(label);
    for (const QLabel *label : widget.findChildren<QLabel *>())
        labels.append(label);
    QStringList shown;
    for (const QLabel *label : labels)
        shown.append(shownText(label->text(), label->textFormat()));
    // One line for each label keeps the end of one text and the start of the next from reading
    // together as a name that no label shows.
    return shown.join(QLatin1Char('\n'));
}

// Answers every message box that shows with the button named for its title, and keeps
// what it was asked.
class MessageBoxAnswers : public QObject
{
public:
    // The object has to exist before the call that opens the box. Most callers are held inside
    // that call until the box is answered, so nothing after it could do the answering.
    explicit MessageBoxAnswers(QHash<QString, QString> buttonForTitle) : m_buttons(std::move(buttonForTitle))
    {
        // A modal box runs its own event loop, in which this timer still fires. That is what lets
        // a box be answered while the test itself is blocked in quit(), close() or start().
        connect(&m_poll, &QTimer::timeout, this, &MessageBoxAnswers::answer);
        m_poll.start(10);
    }
    QStringList asked; // "title: text"
    QHash<QString, QString> shown; // by title, what the box's labels showed

private:
    void answer()
    {
        // The cast gives null for another kind of modal widget, such as the file dialog in
        // replaceQuestion(), and the next tick looks again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QString choice = m_buttons.value(box->windowTitle());
        for (QAbstractButton *button : box->buttons()) {
            // Button texts may carry a mnemonic mark: "&Save" is compared as "Save". text()
            // returns a copy, so the button keeps its mark.
            if (button->text().remove(QLatin1Char('&')) == choice) {
                // The texts are taken before the click, because the click closes the box and lets
                // the blocked caller go on, after which the box may be gone.
                asked << box->windowTitle() + QStringLiteral(": ") + box->text();
                // A second box with the same title replaces the first one's entry here, while
                // `asked` keeps both in order. A test that counts questions has to use `asked`.
                shown.insert(box->windowTitle(), shownByLabels(*box));
                button->click();
                // The loop must not go on to the other buttons, since the click may have ended the
                // box that owns them.
                return;
            }
        }
    }

    QHash<QString, QString> m_buttons;
    QTimer m_poll;
};

// Has the shape DocumentWindows takes for making its windows. The caller gets a bare pointer:
// DocumentWindows keeps the windows it asked for, and tests that call this directly wrap the
// result in a unique_ptr.
MainWindow *standInWindow(std::unique_ptr<DocumentSession> session)
{
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
    return new MainWindow(std::move(session), std::move(services));
}

// Names as a package, a file or a user may give them, which Qt would take as markup. A file's
// name holds no "/", so no closing tag.
const QString kBoldName = QStringLiteral("<b>bold</b> & <i>italic</i>");
// The slashes rule this out as a file's name, so it is given as a medium's original name in a
// manifest and as a scene's label.
const QString kLinkName = QStringLiteral("<a href=\"file:///etc/hostname\">open me</a>");
// Also serves as a folder's name in saveFailureAlert(). Read as markup it becomes "bold & italic",
// so a label that interprets it no longer contains this string.
const QString kFileName = QStringLiteral("<b>bold & <i>italic");

// The id of a process that has ended.
qint64 endedPid()
{
    QProcess shell;
    // The shell replaces $$ with its own process id, so what it prints is the id of the process
    // that is about to end.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    shell.waitForFinished(10000);
    // trimmed() drops the line break that echo adds: "4711\n" gives 4711. If the shell printed
    // nothing, the result is 0.
    return shell.readAllStandardOutput().trimmed().toLongLong();
}

// The session's recovery copy, written once, left beside it as a process that crashed leaves
// one: "crashed", its lock naming a process that has ended.
bool leaveCrashedCopy(DocumentSession &session, const RecoveryStore &store)
{
    // A short delay lets the copy be written soon after the edit, well within the ten seconds
    // waited below.
    session.recoveryCopy().setDelay(std::chrono::milliseconds(20));
    // Watches before the edit is made, so that the signal cannot come unnoticed.
    QSignalSpy written(&session.recoveryCopy(), &RecoveryCopy::written);
    // A new project has 60 frames a second, so 24 is a real change and gives the recovery copy
    // something to write.
    session.document()->project()->setFps(24);
    // The signal's first argument tells whether the write succeeded. It is read after wait() has
    // returned true, as first() on an empty spy is not allowed.
    if (!written.wait(10000) || !written.first().first().toBool())
        return false;
    // The folder is duplicated under another id, so whatever the session does with its own copy
    // when it ends does not touch this one. execute() gives 0 when cp succeeded and a negative
    // number when it could not run.
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), store.folderOf(session.recoveryCopy().id()),
                                                 store.folderOf(QStringLiteral("crashed"))}) != 0)
        return false;
    // The lock holds three lines: a process id, the application's tag and this machine's name, for
    // example "4711", "plinkwave-kinora" and "studio". The id is of an ended process on the same
    // machine, which is what makes the copy look left behind by a crash.
    QFile lock(store.lockPathOf(QStringLiteral("crashed")));
    return lock.open(QIODevice::WriteOnly)
        && lock.write(QByteArray::number(endedPid()) + "\nplinkwave-kinora\n" + QSysInfo::machineHostName().toUtf8()
                      + "\n")
        > 0;
}

// What a place showed, and the names it was given to show.
struct Shown
{
    // Stays empty when a place gives up early on a failed check; namesShowAsTheyRead() stops
    // before looking at it in that case.
    QString text;
    QStringList names;
};

} // namespace document_windows


class DocumentWindowsTest : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests of the class and removed with it. Each test writes its packages to a
    // subfolder of its own, so that one test's leftovers are not found by another.
    QTemporaryDir m_dir;
    // A name that shows a picture outside every package, 400 × 300, taken as markup.
    QString m_pictureName;

    using Place = void (DocumentWindowsTest::*)(const QString &folder, document_windows::Shown &shown);
    // The data function numbers its rows by index in this list and the test looks up the same
    // index, so both have to read the same list.
    static const QList<std::pair<const char *, Place>> &places();

    // Returns an empty text on success and the error's message otherwise. Callers compare the
    // result with QString(), so a failure prints the reason.
    QString writePackage(const QString &path)
    {
        // A package is itself a folder, with project.json inside. What is made here is the folder
        // around it, which a test's first package does not have yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
        const Status<DocumentError> written = ProjectDocument::write(document->snapshot(), path);
        return written ? QString() : written.error().message;
    }

    // A package written at `path`, opened in `windows` and edited to `fps`.
    QPointer<MainWindow> openEdited(DocumentWindows &windows, const QString &path, int fps)
    {
        if (!writePackage(path).isEmpty())
            return nullptr;
        QPointer<MainWindow> window = windows.openPackage(path);
        // The packages are written with 60 frames a second, so any other value leaves the window
        // with an unsaved edit. The result is a QPointer because a window that closes during a
        // quit is deleted, and the tests look for that.
        if (window)
            window->controller().project().setFps(fps);
        return window;
    }

    // Rewrites the manifest of the package at `path` as `change` has it.
    static bool changeManifest(const QString &path, const std::function<void(QJsonObject &manifest)> &change)
    {
        QFile file(path + QStringLiteral("/project.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Text that is not JSON gives an empty object here, and `change` would then start from
        // nothing instead of failing.
        QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        // Has to be closed first, as a QFile that is already open cannot be opened again for
        // writing.
        file.close();
        change(manifest);
        // Truncating keeps the tail of a longer old manifest from staying behind a shorter new one
        // and spoiling the JSON.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(manifest).toJson()) > 0;
    }

    // Reads the saved value back from disk, independent of any window. A package that cannot be
    // opened gives -1, which no test expects, so that fails the comparison as well.
    static int fpsIn(const QString &path)
    {
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(path);
        return opened ? (*opened)->project()->fps() : -1;
    }

private slots:
    void initTestCase()
    {
        // When a check fails in initTestCase(), Qt Test runs none of the tests, so they can count
        // on the folder, the picture and the settings made here.
        QVERIFY(m_dir.isValid());
        // The picture really exists and can be loaded, so a label that took the name as markup
        // would have something to show.
        QImage canary(400, 300, QImage::Format_RGB32);
        canary.fill(Qt::red);
        QVERIFY(canary.save(m_dir.filePath(QStringLiteral("canary.png"))));
        // Read as rich text this gives a blank and "take" without the tag, so looking for the
        // whole name fails. The path in it contains slashes, so it serves as an original or
        // display name and not as a file's name.
        m_pictureName = QStringLiteral("<img src=\"%1\" width=\"400\" height=\"300\"> take")
                            .arg(m_dir.filePath(QStringLiteral("canary.png")));
        // Settings go to the temporary folder, so that the tests neither read nor change those of
        // the person running them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("document-windows"));
    }

    // "Save" in the first window's question: the quit goes on to the next window once the
    // save has finished, and ends with every window closed and every edit on disk.
    void quitWaitsForTheSaveAndGoesOn()
    {
        const QString first = m_dir.filePath(QStringLiteral("quit/First.kinora"));
        const QString second = m_dir.filePath(QStringLiteral("quit/Second.kinora"));
        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr, document_windows::standInWindow);
        // The order of opening matters: the checks below expect the question about First before
        // the one about Second.
        QPointer<MainWindow> one = openEdited(windows, first, 24);
        QPointer<MainWindow> two = openEdited(windows, second, 30);
        QVERIFY(one && two);

        document_windows::MessageBoxAnswers answers({{QStringLiteral("Unsaved Changes"), QStringLiteral("Save")}});
        // Each question is answered by the timer in `answers`. The saves go on after that, which
        // is why the next line waits instead of checking at once.
        windows.quit();
        // A QPointer turns null when its window is deleted, so this waits for both windows to be
        // gone and not merely hidden.
        QTRY_VERIFY_WITH_TIMEOUT(one.isNull() && two.isNull(), 20000);
        QCOMPARE(answers.asked.size(), 2);
        QVERIFY(answers.asked.at(0).contains(QStringLiteral("“First”")));
        QVERIFY(answers.asked.at(1).contains(QStringLiteral("“Second”")));
        // Both packages were written with 60, so 24 and 30 on disk can come from nothing but the
        // two saves.
        QCOMPARE(fpsIn(first), 24);
        QCOMPARE(fpsIn(second), 30);
        QVERIFY(windows.windows().isEmpty());
    }

    // A window opened beside one near the screen's edge (Open Recent, a second package) does
    // not follow it off the screen: it starts again at the free area's corner.
    void aWindowOpensOnTheScreen()
    {
        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr,
                                document_windows::standInWindow);
        QPointer<MainWindow> one = openEdited(windows, m_dir.filePath(QStringLiteral("place/First.kinora")), 24);
        QVERIFY(one);
        // The available area leaves out panels and docks, so it need not start at 0, 0.
        const QRect available = one->screen()->availableGeometry();
        // Precondition: the first window has to start on the screen itself, or the placement of
        // the second would prove nothing.
        QVERIFY(available.contains(one->geometry().topLeft()));
        // Leaves 40 pixels of room on each side. With an area of 1920 × 1080 at 0, 0, right() is
        // 1919 and bottom() 1079, so the window goes to 1879, 1039, and one placed beside it would
        // run off the screen.
        one->move(available.right() - 40, available.bottom() - 40);
        QPointer<MainWindow> two = openEdited(windows, m_dir.filePath(QStringLiteral("place/Second.kinora")), 30);
        QVERIFY(two);
        // The frame is compared, not the content, so that the title bar is on the screen as well
        // and the window can be moved.
        QCOMPARE(two->frameGeometry().topLeft(), available.topLeft());
        // Both windows hold edits. Deleting them skips the question that close() asks about
        // unsaved changes, which nothing here would answer.
        delete one;
        delete two;
    }

    // A save that fails stops the quit: the error is shown, the window stays open with its
    // edits, and the next window is not asked.
    void aFailedSaveStopsTheQuit()
    {
        // The first package has a folder of its own, so that taking that folder away leaves the
        // second package whole.
        const QString first = m_dir.filePath(QStringLiteral("fail/gone/First.kinora"));
        const QString second = m_dir.filePath(QStringLiteral("fail/Second.kinora"));
        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr, document_windows::standInWindow);
        QPointer<MainWindow> one = openEdited(windows, first, 24);
        QPointer<MainWindow> two = openEdited(windows, second, 30);
        QVERIFY(one && two);
        // The folder the first package lived in is now a file: its save cannot be written.
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("fail/gone"))).removeRecursively());
        // A plain file under the folder's name also stops the save from simply making the folder
        // again.
        QFile blocker(m_dir.filePath(QStringLiteral("fail/gone")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        // Two titles are expected, the question and then the error. Had the quit gone on, the
        // second window's question would be answered too and would show up as a third entry in
        // `asked`.
        document_windows::MessageBoxAnswers answers({{QStringLiteral("Unsaved Changes"), QStringLiteral("Save")},
                                   {QStringLiteral("Couldn't Save"), QStringLiteral("OK")}});
        windows.quit();
        QTRY_COMPARE_WITH_TIMEOUT(answers.asked.size(), 2, 20000);
        QVERIFY(answers.asked.at(0).startsWith(QStringLiteral("Unsaved Changes: ")));
        QVERIFY(answers.asked.at(1).startsWith(QStringLiteral("Couldn't Save: ")));
        // The quit has stopped by the time the error is answered: the second window was
        // never asked.
        QCOMPARE(answers.asked.size(), 2);
        QVERIFY(one && one->isVisible() && one->session().isEdited());
        QVERIFY(two && two->isVisible());
        // The rate it was first written with: the edit to 30 is still in the window and has not
        // reached the disk.
        QCOMPARE(fpsIn(second), 60);
    }

    // Opening a project from a new "Untitled" window nobody has changed puts the project in
    // that window's place; a window with an edit, even one undone, stays beside it.
    void anOpenedProjectTakesAnUntouchedWindowsPlace_data()
    {
        QTest::addColumn<bool>("edit");
        // Counts only together with `edit`, as the undo is made inside that branch.
        QTest::addColumn<bool>("undo");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("untouched") << false << false << true;
        QTest::newRow("edited") << true << false << false;
        QTest::newRow("edited and undone") << true << true << false;
    }
    void anOpenedProjectTakesAnUntouchedWindowsPlace()
    {
        QFETCH(bool, edit);
        QFETCH(bool, undo);
        QFETCH(bool, replaced);
        // The row's name is part of the path, as in "replace/edited and undone/Opened.kinora", so
        // each row opens a package of its own.
        const QString path = m_dir.filePath(QStringLiteral("replace/%1/Opened.kinora").arg(QTest::currentDataTag()));
        QCOMPARE(writePackage(path), QString());
        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr,
                                document_windows::standInWindow);
        QPointer<MainWindow> untitled = windows.newDocument();
        QVERIFY(untitled);
        // An unusual place and size, so that the opened window can hardly match them by chance.
        untitled->setGeometry(120, 90, 1100, 760);
        QVERIFY(untitled->session().isUntouched());
        if (edit) {
            // Undoing brings the project's contents back, but the session still counts as touched.
            // Work that could be redone would be lost if the window were replaced.
            addScene(untitled->controller());
            if (undo)
                QVERIFY(untitled->controller().undoManager()->undo());
            QVERIFY(!untitled->session().isUntouched());
        }
        // Read back from the window, as the window system may adjust what was asked for, and read
        // now, as the window may be gone after the next step.
        const QRect place = untitled->geometry();

        // Stands for choosing the project from Open Recent: the window just sends the request, and
        // DocumentWindows, which listens for it, opens the package.
        emit untitled->openRecentRequested(path);

        QList<MainWindow *> open;
        // The list is fetched anew on each try and kept in `open`, so the lines below work on the
        // very list that had the expected size.
        QTRY_COMPARE((open = windows.windows()).size(), replaced ? 1 : 2);
        MainWindow *opened = open.last();
        QCOMPARE(opened->session().packagePath(), std::optional<QString>(path));
        QCOMPARE(untitled.isNull(), replaced);
        if (replaced)
            QCOMPARE(opened->geometry(), place);
        // The windows go with `windows`, without asking about the edit.
    }

    // A package with values out of range and a linked "assets" folder opens, repaired, with
    // one alert that lists each change.
    void outOfRangeValuesAreSaidInOneAlert()
    {
        const QString path = m_dir.filePath(QStringLiteral("out-of-range/Crafted.kinora"));
        QCOMPARE(writePackage(path), QString());
        // Two values no project can have. They come back as 1920 and 60 below, and each has its
        // own line in the alert.
        QVERIFY(changeManifest(path, [](QJsonObject &manifest) {
            manifest.insert(QStringLiteral("width"), -1);
            manifest.insert(QStringLiteral("fps"), 0);
        }));
        // The package's own folder has to go first, since a link cannot be made where something
        // already exists. The link leads to a folder outside the package.
        QVERIFY(QDir(path + QStringLiteral("/assets")).removeRecursively());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("out-of-range/elsewhere"))));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("out-of-range/elsewhere")), path + QStringLiteral("/assets")));

        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr,
                                document_windows::standInWindow);
        QPointer<MainWindow> window = windows.openPackage(path);
        QVERIFY(window);
        QCOMPARE(window->controller().project().width(), 1920);
        QCOMPARE(window->controller().project().fps(), 60);

        QMessageBox *alert = nullptr;
        // The alert comes up without blocking openPackage(), so it is looked for by its object
        // name until it is visible. The pointer is assigned within the condition and holds the
        // alert found last.
        QTRY_VERIFY_WITH_TIMEOUT((alert = window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert"))) && alert->isVisible(), 60000);
        QCOMPARE(window->findChildren<QMessageBox *>(QStringLiteral("openNotesAlert")).size(), 1);
        const QString said = alert->informativeText();
        QVERIFY2(said.contains(QStringLiteral("width -1 is out of range")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("frame rate 0 is out of range")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("“assets” folder is a link")), qPrintable(said));
        alert->accept();
        // Waits for the box to be deleted and not just closed, so accepted alerts do not pile up
        // as children of the window.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert")) == nullptr, 60000);
    }

    // More changes than the screen has room for: the alert lists those that fit and says how
    // many more were made, and it stays on the screen with its button.
    void aLongListOfChangesKeepsTheAlertOnTheScreen()
    {
        const QString path = m_dir.filePath(QStringLiteral("many-changes/Crafted.kinora"));
        QCOMPARE(writePackage(path), QString());
        // Copies of one scene all carry the same id. The first keeps it and the other 399 are
        // given new ones, which makes 399 changes to report, far more than a screen has lines for.
        constexpr int kScenes = 400;
        QVERIFY(changeManifest(path, [](QJsonObject &manifest) {
            const QJsonValue scene = manifest.value(QStringLiteral("scenes")).toArray().first();
            QJsonArray scenes;
            for (int i = 0; i < kScenes; ++i)
                scenes.append(scene);
            manifest.insert(QStringLiteral("scenes"), scenes);
        }));

        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr,
                                document_windows::standInWindow);
        QPointer<MainWindow> window = windows.openPackage(path);
        QVERIFY(window);
        // The repair changes ids but drops no scene.
        QCOMPARE(window->controller().project().scenes().size(), kScenes);

        QMessageBox *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert"))) && alert->isVisible(), 60000);
        // The box fixes its size to its text.
        QTRY_COMPARE_WITH_TIMEOUT(alert->size(), alert->maximumSize(), 60000);
        const QRect screen = alert->screen()->availableGeometry();
        QAbstractButton *ok = alert->button(QMessageBox::Ok);
        // Checked with the frame, since a title bar beyond the edge would count as off the screen
        // too. On failure the message gives both rectangles.
        QVERIFY2(screen.contains(alert->frameGeometry()),
                 qPrintable(QStringLiteral("the alert's %1 × %2 at %3, %4 is not within the screen's %5 × %6")
                                .arg(alert->frameGeometry().width())
                                .arg(alert->frameGeometry().height())
                                .arg(alert->frameGeometry().x())
                                .arg(alert->frameGeometry().y())
                                .arg(screen.width())
                                .arg(screen.height())));
        QVERIFY(ok->isVisible());
        // The button's own coordinates start at its corner, so they are mapped to the screen's
        // before the comparison.
        QVERIFY(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));

        // Every change is either listed or counted.
        const QStringList lines = alert->informativeText().split(QLatin1Char('\n'));
        // The last line is the count of the rest, and each line before it is one change. With 20
        // listed, the last line has to say 399 - 20, "…and 379 more changes."
        const qsizetype listed = lines.size() - 1;
        QVERIFY2(listed > 0, qPrintable(alert->informativeText()));
        for (qsizetype i = 0; i < listed; ++i)
            QVERIFY2(lines.at(i).contains(QStringLiteral("had the id of an earlier scene")), qPrintable(lines.at(i)));
        QCOMPARE(lines.last(), QStringLiteral("…and %1 more changes.").arg(kScenes - 1 - listed));
        alert->accept();
    }

    // The alert naming the files a recovery could not take says why: the project's folder lost
    // them, or the copy records neither the folder at the project's place nor its files' bytes
    // (as copies were written before), so it can't tell them from another's and took nothing.
    void theFilesNotRecoveredAlertSaysWhy_data()
    {
        // Together the two columns tell what the copy can check the project's place by: the folder
        // it was opened from, the bytes of its files, both or neither.
        QTest::addColumn<bool>("recordsItsFolder");
        QTest::addColumn<bool>("recordsItsFilesBytes");
        QTest::newRow("the package lost the file") << true << true;
        QTest::newRow("a copy that does not record its folder") << false << false;
        QTest::newRow("a copy that records no folder, as a file system without birth times leaves it; the package "
                      "lost the file")
            << false << true;
    }
    void theFilesNotRecoveredAlertSaysWhy()
    {
        QFETCH(bool, recordsItsFolder);
        QFETCH(bool, recordsItsFilesBytes);
        const QString folder = m_dir.filePath(QStringLiteral("why/") + QLatin1String(QTest::currentDataTag()));
        const QString original = folder + QStringLiteral("/Why.kinora");
        // Each row has a store of its own, so start() finds the one crashed copy made for that
        // row.
        const RecoveryStore store(folder + QStringLiteral("/Recovery"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(leaveACopyThatLeavesAFileToThePackage(original, QStringLiteral("tone.mp3"), store));
        QFile info(store.folderOf(QStringLiteral("crashed")) + QStringLiteral("/info.json"));
        QVERIFY(info.open(QIODevice::ReadWrite));
        QJsonObject written = QJsonDocument::fromJson(info.readAll()).object();
        // take() removes the entry from the object in memory and proves that it was there. The
        // file on disk changes further down, and only for the rows without a folder record.
        QVERIFY(written.take(QStringLiteral("originalFolder")).isObject());
        // One of the two records is enough to recognise the project. The rows give true, false and
        // true, so the second row alone expects the other explanation.
        const bool placeChecked = recordsItsFolder || recordsItsFilesBytes;
        // Where the place can be checked, the file must really be missing to be named. In the
        // second row it stays in the package and is still not taken, because the copy cannot tell
        // whose it is.
        if (placeChecked)
            QVERIFY(QFile::remove(original + QStringLiteral("/assets/music.mp3")));
        // Emptied before writing, because the new text is shorter by the entry taken out and would
        // leave the end of the old one behind.
        if (!recordsItsFolder)
            QVERIFY(info.resize(0) && info.write(QJsonDocument(written).toJson()) > 0);
        // Closing writes out what is buffered, so the helper on the next line and the recovery
        // both read the finished file.
        info.close();
        QVERIFY(recordsItsFilesBytes || test::keepOnlyTheRecord(info.fileName()));
        DocumentWindows windows(store, nullptr, document_windows::standInWindow);
        document_windows::MessageBoxAnswers answers(
            {{QStringLiteral("Recover Unsaved Changes"), QStringLiteral("Recover")},
             {QStringLiteral("Some Files Couldn't Be Recovered"), QStringLiteral("OK")}});
        // Both boxes are shown and answered before start() returns, so the answers can be read
        // without waiting.
        windows.start({});
        const QString said = answers.shown.value(QStringLiteral("Some Files Couldn't Be Recovered"));
        QVERIFY2(said.contains(QStringLiteral("tone.mp3")), qPrintable(said));
        // The two explanations exclude each other: with this line and the next, exactly one of
        // them has to be in the alert.
        QCOMPARE(said.contains(QStringLiteral("The project was moved, or these files were deleted")), placeChecked);
        QCOMPARE(said.contains(QStringLiteral("does not record which folder the project was opened from")),
                 !placeChecked);
    }

    // Every alert, confirmation, label and tool tip that shows a name from a package, a file's
    // name or what the user typed shows it as it reads: no tag in it makes text bold, a link,
    // or a picture loaded from the file it names.
    void namesShowAsTheyRead_data()
    {
        QTest::addColumn<int>("place");
        // The index goes into the row, as a pointer to a member function would need registering as
        // a metatype first.
        for (qsizetype i = 0; i < places().size(); ++i)
            QTest::newRow(places().at(i).first) << int(i);
    }
    void namesShowAsTheyRead()
    {
        QFETCH(int, place);
        const QString folder = m_dir.filePath(QStringLiteral("names/%1").arg(place));
        QVERIFY(QDir().mkpath(folder));
        document_windows::Shown shown;
        (this->*places().at(place).second)(folder, shown);
        // A failed QVERIFY inside a place returns from that method alone. Without this check the
        // test would go on with what was never filled in.
        if (QTest::currentTestFailed())
            return;
        // With no names, the loop below would pass without having checked anything.
        QVERIFY(!shown.names.isEmpty());
        for (const QString &name : std::as_const(shown.names))
            QVERIFY2(shown.text.contains(name), qPrintable(QStringLiteral("“%1” is shown as:\n%2").arg(name, shown.text)));
    }

private:
    // ---- The places of namesShowAsTheyRead, each given names and saying what it showed.

    void openingAlert(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        const QString path = folder + QStringLiteral("/Crafted.kinora");
        QCOMPARE(writePackage(path), QString());
        // Three media without their files, named as a crafted package names them.
        const QStringList names{m_pictureName, kBoldName, kLinkName};
        // The entries name files that are not in the package, so opening it has something to
        // report, and the alert lists them by their original names.
        QVERIFY(changeManifest(path, [&names](QJsonObject &manifest) {
            QJsonArray assets;
            for (qsizetype i = 0; i < names.size(); ++i) {
                assets.append(QJsonObject{{QStringLiteral("filename"), QStringLiteral("take-%1.png").arg(i)},
                                          {QStringLiteral("originalName"), names.at(i)},
                                          {QStringLiteral("mediaType"), QStringLiteral("image/png")}});
            }
            // toObject() gives a copy. The list is put into that copy and the copy back into the
            // manifest, which keeps the other dependencies as they were.
            QJsonObject dependencies = manifest.value(QStringLiteral("dependencies")).toObject();
            dependencies.insert(QStringLiteral("assets"), assets);
            manifest.insert(QStringLiteral("dependencies"), dependencies);
        }));
        DocumentWindows windows(RecoveryStore(folder + QStringLiteral("/Recovery")), nullptr, standInWindow);
        QPointer<MainWindow> window = windows.openPackage(path);
        QVERIFY(window);
        QMessageBox *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert"))) && alert->isVisible(), 60000);
        shown = {shownByLabels(*alert), names};
    }

    void notAProjectAlert(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        DocumentWindows windows(RecoveryStore(folder + QStringLiteral("/Recovery")), nullptr, standInWindow);
        MessageBoxAnswers answers({{QStringLiteral("Couldn't Open"), QStringLiteral("OK")}});
        // The ending is not that of a project, and no window may come of it. The box is answered
        // inside this call, so its text is ready on the next line.
        QVERIFY(!windows.openPackage(folder + QLatin1Char('/') + kFileName + QStringLiteral(".txt")));
        shown = {answers.shown.value(QStringLiteral("Couldn't Open")), {kFileName}};
    }

    void unreadablePackageAlert(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        const QString path = folder + QLatin1Char('/') + kFileName + QStringLiteral(".kinora");
        // Starts from a sound package, so that the spoiled manifest is the one thing wrong with
        // it.
        QCOMPARE(writePackage(path), QString());
        QFile manifest(path + QStringLiteral("/project.json"));
        QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        manifest.write("not a manifest");
        // Closed before the package is opened, as the text might otherwise still be in the buffer.
        manifest.close();
        DocumentWindows windows(RecoveryStore(folder + QStringLiteral("/Recovery")), nullptr, standInWindow);
        MessageBoxAnswers answers({{QStringLiteral("Couldn't Open"), QStringLiteral("OK")}});
        QVERIFY(!windows.openPackage(path));
        shown = {answers.shown.value(QStringLiteral("Couldn't Open")), {kFileName}};
    }

    void unsavedChangesQuestion(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        DocumentWindows windows(RecoveryStore(folder + QStringLiteral("/Recovery")), nullptr, standInWindow);
        QPointer<MainWindow> window =
            openEdited(windows, folder + QLatin1Char('/') + kFileName + QStringLiteral(".kinora"), 24);
        QVERIFY(window);
        MessageBoxAnswers answers({{QStringLiteral("Unsaved Changes"), QStringLiteral("Cancel")}});
        // Cancel keeps the window open, and close() says so by returning false.
        QVERIFY(!window->close());
        shown = {answers.shown.value(QStringLiteral("Unsaved Changes")), {kFileName}};
    }

    void saveFailureAlert(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        DocumentWindows windows(RecoveryStore(folder + QStringLiteral("/Recovery")), nullptr, standInWindow);
        // The error names the folder the package lived in, which is now a file: the save
        // cannot be written.
        const QString gone = folder + QLatin1Char('/') + kFileName;
        // openEdited() makes the oddly named folder on its way, as it creates the folder around
        // the package before writing it.
        QPointer<MainWindow> window = openEdited(windows, gone + QStringLiteral("/Saved.kinora"), 24);
        QVERIFY(window);
        QVERIFY(QDir(gone).removeRecursively());
        QFile blocker(gone);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MessageBoxAnswers answers({{QStringLiteral("Couldn't Save"), QStringLiteral("OK")}});
        window->save();
        // The save's result comes after save() has returned, so the alert has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(answers.shown.contains(QStringLiteral("Couldn't Save")), 20000);
        shown = {answers.shown.value(QStringLiteral("Couldn't Save")), {kFileName}};
    }

    void replaceQuestion(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        const QString existing = folder + QLatin1Char('/') + kFileName + QStringLiteral(".kinora");
        QCOMPARE(writePackage(existing), QString());
        DocumentWindows windows(RecoveryStore(folder + QStringLiteral("/Recovery")), nullptr, standInWindow);
        QPointer<MainWindow> window = windows.newDocument();
        QVERIFY(window);
        // Two modal windows come one after the other: this timer answers the file dialog, and
        // `answers` the question about replacing the package. Each ignores the other's window.
        QTimer files;
        // Capturing by reference is sound here because the timer ends with this method, as the
        // path does.
        connect(&files, &QTimer::timeout, this, [&existing] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                kinora::testing::answerFileDialog(*dialog, existing);
        });
        files.start(10);
        MessageBoxAnswers answers({{QStringLiteral("Save Project"), QStringLiteral("Cancel")}});
        // Returns once both windows have been answered. Cancel leaves the existing package alone.
        window->saveAs();
        shown = {answers.shown.value(QStringLiteral("Save Project")), {kFileName}};
    }

    void recoveryCopyFailureAlert(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        // The recovery folder is to lie below this plain file, where no folder can be made, so
        // writing the copy has to fail.
        QFile blocker(folder + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The third argument is the name a document without a package goes by, and the alert shows
        // it.
        auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), std::nullopt, m_pictureName,
                                                         RecoveryStore(blocker.fileName() + QStringLiteral("/Recovery")));
        session->recoveryCopy().setDelay(std::chrono::milliseconds(20));
        const std::unique_ptr<MainWindow> window(standInWindow(std::move(session)));
        window->show();
        // The edit is what sets off the recovery copy, whose write then fails.
        window->controller().project().setFps(24);
        QMessageBox *alert = nullptr;
        // This box is found by its title instead of an object name, so all the boxes below the
        // window are gone through on each try.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
                if (box->windowTitle() == QLatin1String("No Recovery Copy") && box->isVisible())
                    alert = box;
            }
            return alert != nullptr;
        }(), 60000);
        shown = {shownByLabels(*alert), {m_pictureName}};
    }

    void recoveryOffer(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        const RecoveryStore store(folder + QStringLiteral("/Recovery"));
        {
            // The inner block ends this session before the store is used again. The offer is then
            // about the copy left under "crashed", which still carries the name given here.
            DocumentSession session(ProjectDocument::createNew(), std::nullopt, m_pictureName, store);
            QVERIFY(leaveCrashedCopy(session, store));
        }
        DocumentWindows windows(store, nullptr, standInWindow);
        MessageBoxAnswers answers({{QStringLiteral("Recover Unsaved Changes"), QStringLiteral("Not Now")}});
        windows.start({});
        shown = {answers.shown.value(QStringLiteral("Recover Unsaved Changes")), {m_pictureName}};
    }

    // A package at `original` with a large file, named `shownAs`, that the crashed copy in
    // `store` leaves to it.
    static bool leaveACopyThatLeavesAFileToThePackage(const QString &original, const QString &shownAs,
                                                      const RecoveryStore &store)
    {
        {
            // The size, 3145728 bytes, is what makes the recovery copy leave the file to the
            // package instead of holding its own. The inner block lets go of this document before
            // the package is opened again.
            std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
            if (!document->setAsset(QStringLiteral("music.mp3"), QByteArray(3 * 1024 * 1024, 'm'))
                || !document->appendAssetEntry(
                    {QStringLiteral("music.mp3"), shownAs, QStringLiteral("audio/mpeg"), {}, {}, {}})
                || !document->save(original))
                return false;
        }
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
        if (!opened)
            return false;
        // The session is given the package's path, so its recovery copy knows which project the
        // file was left to.
        DocumentSession session(std::move(opened).value(), original, QString(), store);
        return document_windows::leaveCrashedCopy(session, store);
    }

    void filesNotRecoveredAlert(const QString &folder, document_windows::Shown &shown)
    {
        using namespace document_windows;
        // A copy leaves a large file to the package it was opened from, which then loses it.
        const QString original = folder + QLatin1Char('/') + kFileName + QStringLiteral(".kinora");
        const RecoveryStore store(folder + QStringLiteral("/Recovery"));
        QVERIFY(leaveACopyThatLeavesAFileToThePackage(original, m_pictureName, store));
        // Removed after the copy was made and before the recovery, so that the copy counts on a
        // file that is no longer there.
        QVERIFY(QFile::remove(original + QStringLiteral("/assets/music.mp3")));
        DocumentWindows windows(store, nullptr, standInWindow);
        MessageBoxAnswers answers({{QStringLiteral("Recover Unsaved Changes"), QStringLiteral("Recover")},
                                   {QStringLiteral("Some Files Couldn't Be Recovered"), QStringLiteral("OK")}});
        windows.start({});
        // Two names are checked, since the alert tells both which project lost files and which
        // files they were.
        shown = {answers.shown.value(QStringLiteral("Some Files Couldn't Be Recovered")), {kFileName, m_pictureName}};
    }

    void importAlert(const QString &, document_windows::Shown &shown)
    {
        using namespace document_windows;
        const std::unique_ptr<MainWindow> window(standInWindow(std::make_unique<DocumentSession>(
            ProjectDocument::createNew(), std::nullopt, QStringLiteral("Untitled"),
            RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))))));
        window->show();
        // The error is set directly, as no real import is needed to see how the window shows its
        // text.
        window->controller().setMediaImportError(QStringLiteral("“%1” can't be imported.").arg(m_pictureName));
        QMessageBox *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = window->findChild<QMessageBox *>(QStringLiteral("mediaImportAlert"))) && alert->isVisible(), 60000);
        shown = {shownByLabels(*alert), {m_pictureName}};
    }

    void stillExportFailureAlert(const QString &, document_windows::Shown &shown)
    {
        using namespace document_windows;
        QWidget owner;
        owner.show();
        // An Err stands for a picture that could not be written, which makes the function raise
        // its alert as a child of `owner`.
        exporting::finishStillExport(
            &owner, Result<QString>(Err(QStringLiteral("“%1.png” couldn't be written.").arg(m_pictureName))));
        QMessageBox *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = owner.findChild<QMessageBox *>(QStringLiteral("stillExportFailure"))) && alert->isVisible(), 60000);
        shown = {shownByLabels(*alert), {m_pictureName}};
    }

    void deleteConfirmation(const QString &, document_windows::Shown &shown)
    {
        kinora::testing::OrganizerRig rig;
        QWidget host;
        organizer::OrganizerDialogs dialogs(host, rig.env);
        host.show();
        // The picture is shown in a scene the user named.
        rig.assets.scenes(1);
        rig.assets.scene(0)->setLabel(document_windows::kLinkName);
        rig.assets.asset(QStringLiteral("take.png"), QStringLiteral("image/png"));
        // Shown in a scene, the picture is in use, so the confirmation names that scene as well
        // and two names can be checked.
        rig.assets.show(rig.assets.scene(0), QStringLiteral("take.png"));
        library::OrganizerItem item = rig.item(QStringLiteral("take.png"));
        // `item` is a local value, so the name is changed in what is handed to the dialog.
        item.originalName = m_pictureName;
        // The dialog follows the state at once, which is why the next line checks without waiting.
        rig.state.setPendingDelete(item);
        QVERIFY(dialogs.deleteBox() && dialogs.deleteBox()->isVisible());
        shown = {document_windows::shownByLabels(*dialogs.deleteBox()), {m_pictureName, document_windows::kLinkName}};
    }

    void renameAlert(const QString &, document_windows::Shown &shown)
    {
        kinora::testing::OrganizerRig rig;
        QWidget host;
        organizer::OrganizerDialogs dialogs(host, rig.env);
        host.show();
        rig.assets.asset(QStringLiteral("take.png"), QStringLiteral("image/png"));
        library::OrganizerItem item = rig.item(QStringLiteral("take.png"));
        item.originalName = m_pictureName;
        // As with deleting, the request goes through the shared state, and the dialog is up when
        // the call returns.
        rig.state.requestRename(item);
        QVERIFY(dialogs.renameDialog() && dialogs.renameDialog()->isVisible());
        shown = {document_windows::shownByLabels(*dialogs.renameDialog()), {m_pictureName}};
    }

    void favoriteRemovalQuestion(const QString &, document_windows::Shown &shown)
    {
        kinora::testing::OrganizerRig rig;
        const QString name = m_pictureName + QStringLiteral(".png");
        const FavoriteItem favorite = rig.favorite(name, QStringLiteral("image/png"), "only copy");
        organizer::FavoriteItemRow row(favorite, false, rig.env);
        row.resize(320, organizer::FavoriteItemRow::kHeight);
        row.show();
        // The question is the title of the box, and MessageBoxAnswers finds its button by title,
        // so the text is built with the same function as the application's.
        const QString question = organizer::removeFavoriteQuestion(favorite);
        document_windows::MessageBoxAnswers answers({{question, QStringLiteral("Cancel")}});
        // The click does not return until the question is answered. Cancel leaves the favourite
        // where it is.
        QTest::mouseClick(row.favoriteButton(), Qt::LeftButton);
        shown = {answers.shown.value(question), {name}};
    }

    void colourCodeRefusal(const QString &, document_windows::Shown &shown)
    {
        widgets::HexColorPicker picker;
        picker.show();
        // Keyboard focus needs an active window, and the typing below depends on it.
        QVERIFY(kinora::testing::makeActive(picker));
        auto *code = picker.field()->findChild<QLineEdit *>();
        QVERIFY(code);
        code->setFocus();
        // With everything selected, the first key replaces the code that was there, so the field
        // holds the name alone.
        code->selectAll();
        QTest::keyClicks(code, m_pictureName);
        // Return hands in the text. The name is no colour code, so the picker shows its refusal,
        // which quotes what was typed.
        QTest::keyClick(code, Qt::Key_Return);
        auto *refusal = picker.findChild<QLabel *>(QStringLiteral("hexRefusal"));
        QTRY_VERIFY_WITH_TIMEOUT(refusal && refusal->isVisible(), 60000);
        shown = {document_windows::shownByLabels(*refusal), {m_pictureName}};
    }

    void mediaNameTip(const QString &, document_windows::Shown &shown)
    {
        kinora::testing::AssetFixture fixture;
        inspector::AssetThumbnails thumbnails(fixture.controller(), 1.0);
        inspector::ContentSummaryRow row(QStringLiteral("Content"), thumbnails);
        ScreenContent content;
        content.originalName = m_pictureName;
        row.showContent(content);
        // Qt takes a tool tip as rich text when it looks like it, as an auto-format label does, so
        // the same reading applies.
        shown = {document_windows::shownText(row.nameLabel()->toolTip(), Qt::AutoText), {m_pictureName}};
    }

    void backgroundPictureTip(const QString &, document_windows::Shown &shown)
    {
        kinora::testing::AssetFixture fixture;
        fixture.scenes(1);
        SceneBackgroundImage picture;
        picture.src = QStringLiteral("plinkwave-asset://backdrop.png");
        picture.originalName = m_pictureName;
        // Set before the section is built, as the tool tip is read straight after its
        // construction.
        fixture.scene(0)->setBackgroundImage(picture);
        inspector::BackgroundSection section(fixture.controller(), fixture.scene(0), {});
        shown = {document_windows::shownText(section.pictureName()->toolTip(), Qt::AutoText), {m_pictureName}};
    }

    void pickedElementTip(const QString &, document_windows::Shown &shown)
    {
        // The label is neither shown nor resized, so its tool tip has to be there from the
        // constructor on.
        const inspector::ElidedLinesLabel value(m_pictureName, 3);
        shown = {document_windows::shownText(value.toolTip(), Qt::AutoText), {m_pictureName}};
    }
};

const QList<std::pair<const char *, DocumentWindowsTest::Place>> &DocumentWindowsTest::places()
{
    // Made once, at the first call, and kept, so the references handed out stay valid. A place's
    // position here is its row's index and its folder's name, "names/0" for the first.
    static const QList<std::pair<const char *, Place>> list{
        {"opening alert", &DocumentWindowsTest::openingAlert},
        {"not a project", &DocumentWindowsTest::notAProjectAlert},
        {"unreadable package", &DocumentWindowsTest::unreadablePackageAlert},
        {"unsaved changes", &DocumentWindowsTest::unsavedChangesQuestion},
        {"save failure", &DocumentWindowsTest::saveFailureAlert},
        {"replace question", &DocumentWindowsTest::replaceQuestion},
        {"recovery copy failure", &DocumentWindowsTest::recoveryCopyFailureAlert},
        {"recovery offer", &DocumentWindowsTest::recoveryOffer},
        {"files not recovered", &DocumentWindowsTest::filesNotRecoveredAlert},
        {"import alert", &DocumentWindowsTest::importAlert},
        {"still export failure", &DocumentWindowsTest::stillExportFailureAlert},
        {"delete confirmation", &DocumentWindowsTest::deleteConfirmation},
        {"rename alert", &DocumentWindowsTest::renameAlert},
        {"favourite removal", &DocumentWindowsTest::favoriteRemovalQuestion},
        {"colour code refusal", &DocumentWindowsTest::colourCodeRefusal},
        {"media name tip", &DocumentWindowsTest::mediaNameTip},
        {"background picture tip", &DocumentWindowsTest::backgroundPictureTip},
        {"picked element tip", &DocumentWindowsTest::pickedElementTip},
    };
    return list;
}

// Supplies the program's main(). The moc file is included after the class, because a Q_OBJECT
// class declared in a source file needs its generated code compiled along with it.
KINORA_TEST_MAIN(DocumentWindowsTest)
#include "tst_document_windows.moc"
