// Proves the stack the preview stands on, end to end in a real web engine:
// a private URL scheme registered before the application exists serves a page,
// three.js (WebGPU build) and GSAP from the installed npm packages; three.js falls
// back to its WebGL2 backend and renders a solid colour that is read back; one
// message goes page -> application -> page over a web channel.
#include "platform/AppPaths.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

// The handler and the registration both use this name, while the address loaded in the test spells
// it out; a change here must be made there too.
const QByteArray kScheme = "kinora-stack";

// A file that cannot be opened gives an empty array, just as an empty file does, so a missing page
// or script shows up later, as a page that never reports.
QByteArray dataFile(const QString &name)
{
    QFile file(QStringLiteral(KINORA_TEST_DATA_DIR "/web_stack/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StackSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QString path = job->requestUrl().path();
        if (path == QLatin1String("/page.html")) {
            reply(job, "text/html", dataFile(QStringLiteral("page.html")));
            return;
        }
        const QDir modules(kinora::paths::pageLibrariesDir());
        QString file;
        // The prefix is cut off and the rest looked up in the package's build folder:
        // "/three/three.webgpu.js" loses its first 7 characters and becomes
        // three/build/three.webgpu.js. "/gsap/" has 6.
        if (path.startsWith(QLatin1String("/three/")))
            file = modules.filePath(QStringLiteral("three/build/") + path.mid(7));
        else if (path.startsWith(QLatin1String("/gsap/")))
            file = modules.filePath(QStringLiteral("gsap/dist/") + path.mid(6));
        QFile source(file);
        // A path under neither prefix leaves `file` empty. It fails here, as does one containing
        // "..", before any attempt to open it.
        if (file.isEmpty() || path.contains(QLatin1String("..")) || !source.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        reply(job, "text/javascript", source.readAll());
    }

private:
    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &mime, const QByteArray &body)
    {
        // The buffer has to live as long as the job reads from it, so the job is its parent and
        // deletes it.
        auto *buffer = new QBuffer(job);
        buffer->setData(body);
        job->reply(mime, buffer);
    }
};

class Bridge : public QObject
{
    Q_OBJECT
public slots:
    // The page calls this slot through the channel, its object arriving as a map; passing it on as
    // a signal lets a QSignalSpy record it.
    void postMessage(const QVariantMap &message) { emit received(message); }
signals:
    void received(const QVariantMap &message);
};

} // namespace

class WebStackTest : public QObject
{
    Q_OBJECT
private slots:
    void rendersAndTalksThroughTheStack()
    {
        QVERIFY2(QFileInfo::exists(kinora::paths::pageLibrariesDir() + "/three/build/three.webgpu.js"),
                 "page libraries are installed by npm ci");

        // Locals go in reverse order, so the page is destroyed before the profile it uses, as Qt
        // requires.
        QWebEngineProfile profile;
        StackSchemeHandler handler;
        profile.installUrlSchemeHandler(kScheme, &handler);

        QWebEnginePage page(&profile);
        Bridge bridge;
        QWebChannel channel;
        channel.registerObject(QStringLiteral("bridge"), &bridge);
        page.setWebChannel(&channel);

        QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QVERIFY(channelScript.open(QIODevice::ReadOnly));
        QWebEngineScript bootstrap;
        bootstrap.setName(QStringLiteral("bridge"));
        // Runs before the page's own scripts, and in their world, so that they find what it
        // defines. The channel library comes first in the source because bridge.js follows on from
        // it.
        bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bootstrap.setWorldId(QWebEngineScript::MainWorld);
        bootstrap.setSourceCode(QString::fromUtf8(channelScript.readAll() + dataFile(QStringLiteral("bridge.js"))));
        page.scripts().insert(bootstrap);

        QWebEngineView view;
        view.setPage(&page);
        view.resize(320, 240);
        view.show();

        // Listening starts before the load, so even the earliest message is recorded.
        QSignalSpy messages(&bridge, &Bridge::received);
        page.load(QUrl(QStringLiteral("kinora-stack://app/page.html")));

        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 60000);
        // Taking the message out empties the spy again; the wait for the echo below relies on
        // that.
        const QVariantMap ready = messages.takeFirst().at(0).toMap();
        QVERIFY2(ready.value("type") == QLatin1String("stackReady"),
                 qPrintable(ready.value("message").toString()));
        QCOMPARE(ready.value("backend").toString(), QStringLiteral("webgl2"));
        QVERIFY(ready.value("gsapVersion").toString().startsWith(QLatin1String("3.15.")));
        QCOMPARE(ready.value("tweenedValue").toDouble(), 5.0);

        const QVariantList pixel = ready.value("pixel").toList();
        QCOMPARE(pixel.size(), 4);
        // Red, green, blue and alpha, each allowed to be off by 2 for rounding: red 0x33 is 51, so
        // 49 to 53 pass.
        const int expected[4] = {0x33, 0x66, 0x99, 0xFF};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(pixel.at(i).toInt() - expected[i]) <= 2,
                     qPrintable(QStringLiteral("channel %1 is %2").arg(i).arg(pixel.at(i).toInt())));

        // The added "!" in the answer shows that the page handled the text.
        page.runJavaScript(QStringLiteral("window.__reply('pong')"));
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
        const QVariantMap echo = messages.takeFirst().at(0).toMap();
        QCOMPARE(echo.value("type").toString(), QStringLiteral("echo"));
        QCOMPARE(echo.value("value").toString(), QStringLiteral("pong!"));
    }
};

static int runWebStack(int argc, char **argv)
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure scheme gives the page a secure context; the CORS flag allows cross-origin requests
    // to the scheme.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);

    QApplication app(argc, argv);
    WebStackTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runWebStack)

#include "tst_web_stack.moc"
