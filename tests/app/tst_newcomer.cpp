// The first start of a new user: the real binary with a fresh profile and none of the web
// engine switches the test wrapper sets, as whatever user runs the tests (root in containers),
// on a virtual display with a window manager. The user agrees to the welcome sheet and must
// then see the first scene drawn in the preview: its yellow background.
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11TestKit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <unistd.h>

#include <memory>

using namespace kinora;

namespace {

constexpr uint32_t kNewcomerReturnKey = 0xff0d;
// The background of a new project's first scene, #F9D54B.
const QColor kFirstSceneYellow(0xF9, 0xD5, 0x4B);

QString newcomerRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString newcomerWindowTree()
{
    return newcomerRun(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
}

// Pixels of the whole screen within `tolerance` of `colour` on every channel.
int newcomerPixelsNear(const QImage &image, const QColor &colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qRed(row[x]) - colour.red()) <= tolerance && std::abs(qGreen(row[x]) - colour.green()) <= tolerance
                && std::abs(qBlue(row[x]) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace

class NewcomerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::shared_ptr<x11::Connection> m_conn;
    std::unique_ptr<testkit::WindowManager> m_windowManager;
    QProcess m_app;
    QByteArray m_errors;

    QImage screen() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "this test runs under a virtual display");
        QVERIFY(m_home.isValid());
        auto conn = x11::Connection::open();
        QVERIFY2(conn, conn ? "" : qPrintable(conn.error()));
        m_conn = *conn;
        m_windowManager = std::make_unique<testkit::WindowManager>(*m_conn);
        QVERIFY(m_windowManager->isRunning());
    }

    void cleanupTestCase()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(10000);
        }
    }

    void firstStartShowsTheFirstScene()
    {
        // A new user: an empty profile, and the web engine as the application sets it up.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        m_app.setProcessEnvironment(env);
        m_app.setStandardOutputFile(QProcess::nullDevice());
        connect(&m_app, &QProcess::readyReadStandardError, this, [this] { m_errors += m_app.readAllStandardError(); });
        QElapsedTimer started;
        started.start();
        m_app.start(QStringLiteral(KINORA_APP_BINARY), {});
        QVERIFY2(m_app.waitForStarted(10000), qPrintable(m_app.errorString()));

        // The welcome sheet comes first; the user agrees ("Continue" is its default button).
        const QString welcome = QStringLiteral("Welcome to Plinkwave Kinora");
        const auto ended = [this] { return m_app.state() != QProcess::Running; };
        QVERIFY2(QTest::qWaitFor([&] { return ended() || testkit::keyboardFocusTitle(*m_conn).startsWith(welcome); }, 60000),
                 qPrintable(newcomerWindowTree()));
        QVERIFY2(!ended(), qPrintable(QStringLiteral("the application ended (code %1) before its welcome showed:\n%2")
                                          .arg(m_app.exitCode())
                                          .arg(QString::fromLocal8Bit(m_errors))));
        QVERIFY(testkit::fakeKeyStroke(*m_conn, kNewcomerReturnKey));
        QVERIFY2(QTest::qWaitFor([&] { return !newcomerWindowTree().contains(welcome); }, 30000),
                 "the welcome sheet stayed after Continue");

        // The preview draws the first scene: a large area of its yellow.
        constexpr int kTolerance = 12;
        constexpr int kPreviewPixels = 150000; // the preview is about 1000 x 560 at this size
        int yellow = 0;
        const bool shown = QTest::qWaitFor(
            [&] {
                yellow = newcomerPixelsNear(screen(), kFirstSceneYellow, kTolerance);
                return ended() || yellow >= kPreviewPixels;
            },
            120000);
        QVERIFY2(!ended(), qPrintable(QString::fromLocal8Bit(m_errors)));
        if (!shown) {
            const QString shot = QDir::temp().filePath(QStringLiteral("newcomer-screen.png"));
            screen().save(shot);
            QFAIL(qPrintable(QStringLiteral("%1 yellow pixels on screen (see %2); the application said:\n%3")
                                 .arg(yellow)
                                 .arg(shot, QString::fromLocal8Bit(m_errors))));
        }
        qInfo("the first scene showed %.1f s after the start", started.elapsed() / 1000.0);

        // As root the user is told, once, why the web engine runs without its sandbox.
        m_errors += m_app.readAllStandardError();
        QCOMPARE(int(m_errors.count("running as root, so the web engine's sandbox is off")), ::geteuid() == 0 ? 1 : 0);
    }
};

KINORA_TEST_MAIN(NewcomerTest)
#include "tst_newcomer.moc"
