// The preview panel in a real window with a real page: the element menu opened by a right
// click over the preview leaves the preview showing its scene.
#include "model/Project.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11TestKit.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

namespace {

const QColor kMenuTestYellow(0xF9, 0xD5, 0x4B);

} // namespace

// One test drives a real X11 window from end to end. It measures how much of the preview rectangle
// is yellow on screen, first with no popup and then repeatedly while the element menu is open.
class PanelMenuWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;

private slots:
    void theElementMenuLeavesThePreviewShowing()
    {
        auto conn = x11::Connection::open();
        QVERIFY2(conn, conn ? "" : qPrintable(conn.error()));
        kinora::testkit::WindowManager windowManager(**conn);
        QVERIFY(windowManager.isRunning());
        PreviewEngine engine;
        preview::testkit::prepareEngine(engine, m_temp.path(), m_lines, QSize(320, 180));
        Project project;
        project.addScene(QStringLiteral("Scene 1"), 3.0)->setBackgroundColor(QStringLiteral("#F9D54B"));
        PreviewPanel panel(engine, project);
        panel.resize(800, 500);
        panel.move(100, 100);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 10000));
        const QString loaded = preview::testkit::loadAndWait(engine, project.scenes(), QSize(project.width(), project.height()));
        QVERIFY2(loaded.isEmpty(), qPrintable(loaded));

        // toAlignedRect rounds outward to whole pixels. The rectangle is taken once, so the panel
        // must keep its size for the rest of the test.
        const QRect preview = panel.currentFit().rect.toAlignedRect();
        const int wholePreview = preview.width() * preview.height();
        // Counts yellow pixels inside a 12 pixel inset but divides by the whole preview, so a
        // fully yellow preview stays below 1. At 640 by 360 that is 616 * 336 / 230400, about 0.9.
        const auto yellowShare = [&] {
            const QImage screen = preview::testkit::screenOf(panel);
            return double(preview::testkit::countNear(screen, preview.adjusted(12, 12, -12, -12), kMenuTestYellow, 12))
                / wholePreview;
        };
        // Each retry grabs the screen again. Starting from a preview known to be painted ties a
        // later drop to the open menu.
        QTRY_VERIFY_WITH_TIMEOUT(yellowShare() > 0.8, 60000);

        // A right click over the preview opens the element menu.
        kinora::testkit::fakeMotion(**conn, panel.mapToGlobal(preview.center()));
        kinora::testkit::settle(**conn);
        kinora::testkit::fakeButton(**conn, 3, true);
        kinora::testkit::fakeButton(**conn, 3, false);
        kinora::testkit::settle(**conn);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()), 10000);
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(QTest::qWaitForWindowExposed(menu, 10000));

        // While the menu is open the page draws on: after each of its next frames the
        // preview still shows its scene.
        for (int look = 0; look < 5; ++look) {
            // The inner callback runs one frame after the outer one, so each look waits for two
            // page frames, ten over the loop.
            const auto drawn = preview::testkit::evalAwaited(
                engine, QStringLiteral("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))"),
                std::chrono::seconds(20));
            QVERIFY2(drawn, qPrintable(m_lines.join(QLatin1Char('\n'))));
            // The share means something only while this same menu is still up.
            QVERIFY(QApplication::activePopupWidget() == menu);
            // Read once, so the failure message reports the value that was checked. The limit is
            // 0.6, not 0.8, because the menu itself covers part of the yellow.
            const double share = yellowShare();
            QVERIFY2(share > 0.6, qPrintable(QStringLiteral("%1 of the preview yellow after %2 page frames with the menu open")
                                                 .arg(share)
                                                 .arg(2 * (look + 1))));
        }
        menu->close();
    }
};

// Has its own entry function because the schemes are registered before the QApplication is
// constructed.
static int runPanelMenuWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PanelMenuWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPanelMenuWeb)

#include "tst_panel_menu_web.moc"
