// The application's document windows on stand-in pages: Quit asks every window in turn
// and waits for the saves the user asked for.
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/DocumentSession.h"
#include "app/DocumentWindows.h"
#include "app/MainWindow.h"
#include "app/RecoveryStore.h"
#include "controller/SceneEdits.h"
#include "document/ProjectDocument.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::app;

namespace document_windows {

// Answers every message box that shows with the button named for its title, and keeps
// what it was asked.
class MessageBoxAnswers : public QObject
{
public:
    explicit MessageBoxAnswers(QHash<QString, QString> buttonForTitle) : m_buttons(std::move(buttonForTitle))
    {
        connect(&m_poll, &QTimer::timeout, this, &MessageBoxAnswers::answer);
        m_poll.start(10);
    }
    QStringList asked; // "title: text"

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QString choice = m_buttons.value(box->windowTitle());
        for (QAbstractButton *button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == choice) {
                asked << box->windowTitle() + QStringLiteral(": ") + box->text();
                button->click();
                return;
            }
        }
    }

    QHash<QString, QString> m_buttons;
    QTimer m_poll;
};

MainWindow *standInWindow(std::unique_ptr<DocumentSession> session)
{
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
    return new MainWindow(std::move(session), std::move(services));
}

} // namespace document_windows


class DocumentWindowsTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString writePackage(const QString &path)
    {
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
        QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        change(manifest);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(manifest).toJson()) > 0;
    }

    static int fpsIn(const QString &path)
    {
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(path);
        return opened ? (*opened)->project()->fps() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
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
        QPointer<MainWindow> one = openEdited(windows, first, 24);
        QPointer<MainWindow> two = openEdited(windows, second, 30);
        QVERIFY(one && two);

        document_windows::MessageBoxAnswers answers({{QStringLiteral("Unsaved Changes"), QStringLiteral("Save")}});
        windows.quit();
        QTRY_VERIFY_WITH_TIMEOUT(one.isNull() && two.isNull(), 20000);
        QCOMPARE(answers.asked.size(), 2);
        QVERIFY(answers.asked.at(0).contains(QStringLiteral("“First”")));
        QVERIFY(answers.asked.at(1).contains(QStringLiteral("“Second”")));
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
        const QRect available = one->screen()->availableGeometry();
        QVERIFY(available.contains(one->geometry().topLeft()));
        one->move(available.right() - 40, available.bottom() - 40);
        QPointer<MainWindow> two = openEdited(windows, m_dir.filePath(QStringLiteral("place/Second.kinora")), 30);
        QVERIFY(two);
        QCOMPARE(two->frameGeometry().topLeft(), available.topLeft());
        delete one;
        delete two;
    }

    // A save that fails stops the quit: the error is shown, the window stays open with its
    // edits, and the next window is not asked.
    void aFailedSaveStopsTheQuit()
    {
        const QString first = m_dir.filePath(QStringLiteral("fail/gone/First.kinora"));
        const QString second = m_dir.filePath(QStringLiteral("fail/Second.kinora"));
        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr, document_windows::standInWindow);
        QPointer<MainWindow> one = openEdited(windows, first, 24);
        QPointer<MainWindow> two = openEdited(windows, second, 30);
        QVERIFY(one && two);
        // The folder the first package lived in is now a file: its save cannot be written.
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("fail/gone"))).removeRecursively());
        QFile blocker(m_dir.filePath(QStringLiteral("fail/gone")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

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
        QCOMPARE(fpsIn(second), 60);
    }

    // Opening a project from a new "Untitled" window nobody has changed puts the project in
    // that window's place; a window with an edit, even one undone, stays beside it.
    void anOpenedProjectTakesAnUntouchedWindowsPlace_data()
    {
        QTest::addColumn<bool>("edit");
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
        const QString path = m_dir.filePath(QStringLiteral("replace/%1/Opened.kinora").arg(QTest::currentDataTag()));
        QCOMPARE(writePackage(path), QString());
        DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr,
                                document_windows::standInWindow);
        QPointer<MainWindow> untitled = windows.newDocument();
        QVERIFY(untitled);
        untitled->setGeometry(120, 90, 1100, 760);
        QVERIFY(untitled->session().isUntouched());
        if (edit) {
            addScene(untitled->controller());
            if (undo)
                QVERIFY(untitled->controller().undoManager()->undo());
            QVERIFY(!untitled->session().isUntouched());
        }
        const QRect place = untitled->geometry();

        emit untitled->openRecentRequested(path);

        QList<MainWindow *> open;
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
        QVERIFY(changeManifest(path, [](QJsonObject &manifest) {
            manifest.insert(QStringLiteral("width"), -1);
            manifest.insert(QStringLiteral("fps"), 0);
        }));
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
        QTRY_VERIFY((alert = window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert"))) && alert->isVisible());
        QCOMPARE(window->findChildren<QMessageBox *>(QStringLiteral("openNotesAlert")).size(), 1);
        const QString said = alert->informativeText();
        QVERIFY2(said.contains(QStringLiteral("width -1 is out of range")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("frame rate 0 is out of range")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("“assets” folder is a link")), qPrintable(said));
        alert->accept();
        QTRY_VERIFY(window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert")) == nullptr);
    }

    // More changes than the screen has room for: the alert lists those that fit and says how
    // many more were made, and it stays on the screen with its button.
    void aLongListOfChangesKeepsTheAlertOnTheScreen()
    {
        const QString path = m_dir.filePath(QStringLiteral("many-changes/Crafted.kinora"));
        QCOMPARE(writePackage(path), QString());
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
        QCOMPARE(window->controller().project().scenes().size(), kScenes);

        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert"))) && alert->isVisible());
        // The box fixes its size to its text.
        QTRY_COMPARE(alert->size(), alert->maximumSize());
        const QRect screen = alert->screen()->availableGeometry();
        QAbstractButton *ok = alert->button(QMessageBox::Ok);
        QVERIFY2(screen.contains(alert->frameGeometry()),
                 qPrintable(QStringLiteral("the alert's %1 × %2 at %3, %4 is not within the screen's %5 × %6")
                                .arg(alert->frameGeometry().width())
                                .arg(alert->frameGeometry().height())
                                .arg(alert->frameGeometry().x())
                                .arg(alert->frameGeometry().y())
                                .arg(screen.width())
                                .arg(screen.height())));
        QVERIFY(ok->isVisible());
        QVERIFY(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));

        // Every change is either listed or counted.
        const QStringList lines = alert->informativeText().split(QLatin1Char('\n'));
        const qsizetype listed = lines.size() - 1;
        QVERIFY2(listed > 0, qPrintable(alert->informativeText()));
        for (qsizetype i = 0; i < listed; ++i)
            QVERIFY2(lines.at(i).contains(QStringLiteral("had the id of an earlier scene")), qPrintable(lines.at(i)));
        QCOMPARE(lines.last(), QStringLiteral("…and %1 more changes.").arg(kScenes - 1 - listed));
        alert->accept();
    }
};

KINORA_TEST_MAIN(DocumentWindowsTest)
#include "tst_document_windows.moc"
