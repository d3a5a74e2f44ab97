// The real application on a virtual display, driven through its keyboard as a person would:
// open a package named on the command line, edit, save, re-open; close with unsaved edits;
// crash after an edit and get the edit back at the next start.
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11TestKit.h"

#include "document/ProjectDocument.h"
#include "model/Project.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <memory>

using namespace kinora;

namespace {

constexpr uint32_t kAlt = 0xffe9, kControl = 0xffe3, kReturn = 0xff0d, kEscape = 0xff1b, kRight = 0xff53,
                   kUp = 0xff52;
constexpr uint32_t kKeyP = 'p', kKeyS = 's', kKeyW = 'w', kKeyD = 'd', kKeyE = 'e';

QString windowTree()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(5000))
        return {};
    return QString::fromUtf8(xwininfo.readAllStandardOutput());
}

bool hasWindow(const QString &title)
{
    return windowTree().contains(QLatin1Char('"') + title + QLatin1Char('"'));
}

// The waits below look at a steady pace until their deadline rather than as fast as
// QTest::qWaitFor would: back-to-back xwininfo helpers were seen to starve the application
// under test on a loaded machine.

// Waits until the window of that title holds the server's keyboard focus, so that keys typed
// next reach it.
bool waitForActive(x11::Connection &conn, const QString &title, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (testkit::keyboardFocusTitle(conn) != title) {
        if (deadline.hasExpired()) {
            qWarning().noquote() << "waited for" << title << "to have the keyboard; it is with"
                                 << testkit::keyboardFocusTitle(conn);
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

// Waits until a window of that title is on the screen (or gone, with `present` false).
bool waitForWindow(const QString &title, int timeoutMs, bool present = true)
{
    QDeadlineTimer deadline(timeoutMs);
    while (hasWindow(title) != present) {
        if (deadline.hasExpired()) {
            qWarning().noquote() << "waited for" << title << (present ? "to show" : "to go") << "; windows:\n"
                                 << windowTree();
            return false;
        }
        QTest::qWait(100);
    }
    return true;
}

int fpsSavedIn(const QString &package)
{
    Result<std::unique_ptr<ProjectDocument>, DocumentError> document = ProjectDocument::open(package);
    return document ? (*document)->project()->fps() : -1;
}

QSize sizeSavedIn(const QString &package)
{
    Result<std::unique_ptr<ProjectDocument>, DocumentError> document = ProjectDocument::open(package);
    return document ? QSize((*document)->project()->width(), (*document)->project()->height()) : QSize();
}

} // namespace

class AppDocumentsTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::shared_ptr<x11::Connection> m_conn;
    std::unique_ptr<testkit::WindowManager> m_windowManager;
    QString m_package;
    std::vector<std::unique_ptr<QProcess>> m_apps;

    // `display` adds to the environment; its output is then kept for the test to read.
    QProcess *launch(const QStringList &arguments, const QProcessEnvironment &display = {})
    {
        auto app = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(display);
        app->setProcessEnvironment(env);
        if (display.isEmpty())
            app->setStandardOutputFile(QProcess::nullDevice());
        app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app->start(QStringLiteral(KINORA_APP_BINARY), arguments);
        if (!app->waitForStarted(10000))
            return nullptr;
        m_apps.push_back(std::move(app));
        return m_apps.back().get();
    }

    bool press(uint32_t keysym, std::initializer_list<uint32_t> modifiers = {})
    {
        return testkit::fakeKeyStroke(*m_conn, keysym, modifiers);
    }

    // Project > Project Settings > the first frame rate ("24 fps"), from the keyboard, until the
    // window shows the edit. A loaded machine may still be handing the keyboard to the
    // window when the first keys come; choosing 24 fps again changes nothing, so the menu
    // is closed and the keys typed again.
    bool chooseFirstFrameRate(const QString &editedTitle)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!(press(kKeyP, {kAlt}) && press(kRight) && press(kReturn)))
                return false;
            if (waitForWindow(editedTitle, 10000))
                return true;
            press(kEscape);
            press(kEscape);
        }
        return false;
    }

    QString recoveryRoot() const
    {
        return m_home.filePath(QStringLiteral("data/com.plinkwave.kinora/Recovery"));
    }
    int recoveryCopies() const
    {
        int count = 0;
        QDirIterator it(recoveryRoot(), {QStringLiteral("info.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "this test runs under a virtual display");
        QVERIFY(m_home.isValid());
        // The welcome was accepted at an earlier launch, so no sheet takes the keystrokes.
        QSettings settings(m_home.filePath(QStringLiteral("config/com.plinkwave.kinora/Plinkwave Kinora.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("onboarding.version.seen"), 1);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        auto conn = x11::Connection::open();
        QVERIFY2(conn, conn ? "" : qPrintable(conn.error()));
        m_conn = *conn;
        m_windowManager = std::make_unique<testkit::WindowManager>(*m_conn);
        QVERIFY(m_windowManager->isRunning());
    }

    void init()
    {
        // A fresh two-scene package at 30 fps for each case.
        m_package = m_home.filePath(QStringLiteral("projects/Demo.kinora"));
        QDir(m_package).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(m_package).absolutePath()));
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(KINORA_FIXTURE_PACKAGE),
                                                         m_package}),
                 0);
        QCOMPARE(fpsSavedIn(m_package), 30);
        QDir(recoveryRoot()).removeRecursively();
    }

    void cleanup()
    {
        for (auto &app : m_apps) {
            if (app->state() != QProcess::NotRunning) {
                app->kill();
                app->waitForFinished(10000);
            }
        }
        m_apps.clear();
        // Every window of the application is gone before the next case starts.
        QDeadlineTimer deadline(10000);
        while (windowTree().contains(QLatin1String("Plinkwave Kinora")) && !deadline.hasExpired())
            QTest::qWait(100);
        QVERIFY(!deadline.hasExpired());
    }

    void editSaveAndReopen()
    {
        QProcess *app = launch({m_package});
        QVERIFY(app);
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Demo — Plinkwave Kinora"), 30000));

        QVERIFY(chooseFirstFrameRate(QStringLiteral("Demo* — Plinkwave Kinora")));
        QCOMPARE(fpsSavedIn(m_package), 30); // nothing written yet

        QVERIFY(press(kKeyS, {kControl}));
        QVERIFY(waitForWindow(QStringLiteral("Demo — Plinkwave Kinora"), 15000));
        QCOMPARE(fpsSavedIn(m_package), 24);
        QCOMPARE(recoveryCopies(), 0);

        // Closing a saved document asks nothing: the application ends with its last window.
        QVERIFY(press(kKeyW, {kControl}));
        QVERIFY(app->waitForFinished(15000));
        QCOMPARE(app->exitCode(), 0);

        // Opened again by the file inside the package, the edit is there.
        QProcess *again = launch({m_package + QStringLiteral("/project.json")});
        QVERIFY(again);
        QVERIFY(waitForWindow(QStringLiteral("Demo — Plinkwave Kinora"), 30000));
        QCOMPARE(fpsSavedIn(m_package), 24);
    }

    void closingWithUnsavedEditsAsks()
    {
        QProcess *app = launch({m_package});
        QVERIFY(app);
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Demo — Plinkwave Kinora"), 30000));
        QVERIFY(chooseFirstFrameRate(QStringLiteral("Demo* — Plinkwave Kinora")));

        QVERIFY(press(kKeyW, {kControl}));
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Unsaved Changes — Plinkwave Kinora"), 15000));
        QVERIFY(press(kEscape)); // Cancel: the window stays, edited
        QVERIFY(waitForWindow(QStringLiteral("Unsaved Changes — Plinkwave Kinora"), 15000, false));
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Demo* — Plinkwave Kinora")));
        QCOMPARE(app->state(), QProcess::Running);

        QVERIFY(press(kKeyW, {kControl}));
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Unsaved Changes — Plinkwave Kinora"), 15000));
        QVERIFY(press(kKeyD, {kAlt})); // Don't Save
        QVERIFY(app->waitForFinished(15000));
        QCOMPARE(fpsSavedIn(m_package), 30);
        QCOMPARE(recoveryCopies(), 0);
    }

    // A display that offers no OpenGL (Qt's GL integration off, as on an X server without
    // GLX): the window opens the project and edits, undoes and saves it; the preview only says
    // it cannot draw there.
    void withoutOpenGLAProjectOpensEditsAndSaves()
    {
        QProcessEnvironment noGL;
        noGL.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        QProcess *app = launch({m_package}, noGL);
        QVERIFY(app);
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Demo — Plinkwave Kinora"), 30000));
        QByteArray said;
        const auto running = [app] { return app->state() == QProcess::Running; };
        QVERIFY(QTest::qWaitFor([&] {
            said += app->readAllStandardOutput();
            return !running() || said.contains("The display offers no OpenGL");
        }, 60000));
        QVERIFY2(running(), qPrintable(QStringLiteral("the application ended (code %1, %2)")
                                           .arg(app->exitCode())
                                           .arg(app->exitStatus() == QProcess::CrashExit ? "crashed" : "exited")));

        // Project > Project Settings > the last size above "Custom" (1:1), an undoable edit;
        // then Edit > Undo takes the window back to the saved project.
        QVERIFY(press(kKeyP, {kAlt}) && press(kRight) && press(kUp) && press(kUp) && press(kReturn));
        QVERIFY(waitForWindow(QStringLiteral("Demo* — Plinkwave Kinora"), 15000));
        QVERIFY(press(kKeyE, {kAlt}) && press(kReturn));
        QVERIFY(waitForWindow(QStringLiteral("Demo — Plinkwave Kinora"), 15000));

        QVERIFY(chooseFirstFrameRate(QStringLiteral("Demo* — Plinkwave Kinora")));
        QVERIFY(press(kKeyS, {kControl}));
        QVERIFY(waitForWindow(QStringLiteral("Demo — Plinkwave Kinora"), 15000));
        QCOMPARE(fpsSavedIn(m_package), 24);
        QCOMPARE(sizeSavedIn(m_package), QSize(1280, 720));
        QVERIFY(running());
    }

    void aCrashAfterAnEditOffersTheRecoveryCopy()
    {
        QProcess *app = launch({m_package});
        QVERIFY(app);
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Demo — Plinkwave Kinora"), 30000));
        QVERIFY(chooseFirstFrameRate(QStringLiteral("Demo* — Plinkwave Kinora")));
        // The copy is written in the background a few seconds after the edit.
        QTRY_VERIFY_WITH_TIMEOUT(recoveryCopies() == 1, 30000);

        app->kill();
        QVERIFY(app->waitForFinished(10000));
        QCOMPARE(fpsSavedIn(m_package), 30);

        QProcess *restarted = launch({});
        QVERIFY(restarted);
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Recover Unsaved Changes — Plinkwave Kinora"), 30000));
        QVERIFY(press(kReturn)); // Recover
        QVERIFY(waitForActive(*m_conn, QStringLiteral("Demo* — Plinkwave Kinora"), 30000));
        // Only the recovered window: no new untitled document beside it.
        QVERIFY(!windowTree().contains(QLatin1String("Untitled")));

        // Saving puts the recovered edit into the original package and drops the copy.
        // As with the menu keys above, a loaded machine may still be handing the keyboard to
        // the recovered window when Ctrl+S comes: a save of a saved project changes nothing,
        // so the key is pressed again until the title shows the save.
        bool saved = false;
        for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
            QVERIFY(press(kKeyS, {kControl}));
            saved = waitForWindow(QStringLiteral("Demo — Plinkwave Kinora"), 15000);
        }
        QVERIFY(saved);
        QCOMPARE(fpsSavedIn(m_package), 24);
        QCOMPARE(recoveryCopies(), 0);
    }
};

KINORA_TEST_GUILESS_MAIN(AppDocumentsTest)
#include "tst_app_documents.moc"
