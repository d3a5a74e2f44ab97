// A web engine that gives the page no WebGL 2 (software GL, which the engine's GPU blocklist
// refuses, as for an engine started without the application's switches): the page says so,
// the engine does not reload in vain, and the preview panel tells the user why instead of
// reporting a lost GPU process.
#include "model/Project.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

class WebGLRefusalWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;

private slots:
    void aPageWithoutWebGL2SaysWhy()
    {
        PreviewEngine engine;
        kinora::preview::testkit::prepareEngine(engine, m_temp.path(), m_lines, QSize(320, 180));
        int reloads = 0;
        engine.onEngineFatal = [&reloads] { ++reloads; };
        Project project;
        project.addScene(QStringLiteral("Scene 1"), 3.0);
        PreviewPanel panel(engine, project);
        panel.resize(800, 500);
        panel.show();

        // The load itself may end either way; what matters is what the page reports.
        engine.loadProject(project.scenes(), 320, 180, false, [](const LoadResult &) {});
        QTRY_VERIFY_WITH_TIMEOUT(engine.webGL2Refusal().has_value(), 90000);
        QVERIFY2(!engine.webGL2Refusal()->isEmpty(), "the engine's own reason");
        QVERIFY(engine.needsManualReload());
        QCOMPARE(reloads, 0);
        QVERIFY(!m_lines.filter(QStringLiteral("WebGPU lost")).size());

        QVERIFY(panel.showsStoppedPreview());
        auto *detail = panel.findChild<QLabel *>(QStringLiteral("stoppedPreviewDetail"));
        QVERIFY(detail);
        QVERIFY2(detail->text().startsWith(QLatin1String("WebGL 2 is not available on this system")),
                 qPrintable(detail->text()));
        QVERIFY(detail->text().contains(*engine.webGL2Refusal()));
    }
};

static int runWebGLRefusalWeb(int argc, char **argv)
{
    // The wrapper's switches without the one that lets WebGL 2 past the GPU blocklist.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    registerPreviewSchemes();
    QApplication app(argc, argv);
    WebGLRefusalWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runWebGLRefusalWeb)

#include "tst_webgl_refusal_web.moc"
