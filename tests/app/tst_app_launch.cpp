// Starts the real application binary and looks for its window on the X display.
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include "support/TestMain.h"

class AppLaunchTest : public QObject
{
    Q_OBJECT
private:
    static QString windowTree()
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!xwininfo.waitForFinished(5000))
            return {};
        return QString::fromUtf8(xwininfo.readAllStandardOutput());
    }

private slots:
    void opensItsDocumentWindow()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "this test runs under a virtual display");
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(KINORA_APP_BINARY), {});
        QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));

        // A top-level window titled with the application's name, at the default
        // document size for the 1920 x 1080 virtual screen (0.85 of it).
        const QRegularExpression window(
            QStringLiteral(R"("Untitled . Plinkwave Kinora".*\s(\d+)x(\d+)\+)"));
        // One look at a time: a tree listed while the web engine makes or drops its own
        // windows can come out partial, so a look that matched is kept.
        QRegularExpressionMatch match;
        QDeadlineTimer deadline(30000);
        while (!(match = window.match(windowTree())).hasMatch() && !deadline.hasExpired())
            QTest::qWait(100);
        QVERIFY2(match.hasMatch(), qPrintable(windowTree()));
        QCOMPARE(match.captured(1).toInt(), 1632);
        QCOMPARE(match.captured(2).toInt(), 918);
        QCOMPARE(app.state(), QProcess::Running);

        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }

    void refusesToStartWithoutDisplay()
    {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(KINORA_APP_BINARY), {});
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.exitCode() != 0);
        QCOMPARE(QString::fromUtf8(app.readAllStandardError()).trimmed(),
                 QStringLiteral("needs an X display: try xvfb-run make run"));
    }
};

KINORA_TEST_GUILESS_MAIN(AppLaunchTest)
#include "tst_app_launch.moc"
