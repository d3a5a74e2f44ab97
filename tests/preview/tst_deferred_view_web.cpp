// The preview panel on an engine whose web view is made late: the panel, and a sheet opened over
// it, are drawn once before the web engine sets its view up, and what was sent to the page in
// that gap reaches the page.
#include "model/Project.h"
#include "preview/GLComposition.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#if KINORA_GL_SWITCH_BUILT
#include <qpa/qplatformbackingstore.h>
#endif
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

namespace {

const QColor kSceneYellow(0xF9, 0xD5, 0x4B);

bool composedThroughGL(const QWidget &window)
{
#if KINORA_GL_SWITCH_BUILT
    const QBackingStore *store = window.backingStore();
    return store && store->handle() && store->handle()->rhi();
#else
    Q_UNUSED(window);
    return false;
#endif
}

// Notes, at the panel's first paint, whether the engine had its web view then.
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(PreviewEngine &engine, QWidget &panel) : m_engine(engine) { panel.installEventFilter(this); }

    std::optional<bool> viewAtFirstPaint;
    std::optional<bool> placeholderAtFirstPaint;
    std::optional<bool> composedThroughGLAtFirstPaint;
    QPointer<QWindow> windowAtFirstPaint;
    WId nativeWindowAtFirstPaint = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !viewAtFirstPaint) {
            viewAtFirstPaint = m_engine.webView() != nullptr;
            auto *widget = static_cast<QWidget *>(watched);
            const auto *placeholder = widget->findChild<QWidget *>(QStringLiteral("previewPlaceholder"));
            placeholderAtFirstPaint = placeholder && placeholder->isVisible();
            composedThroughGLAtFirstPaint = composedThroughGL(*widget->window());
            windowAtFirstPaint = widget->window()->windowHandle();
            nativeWindowAtFirstPaint = widget->window()->winId();
        }
        return false;
    }

private:
    PreviewEngine &m_engine;
};

// Runs an action once, at the first event of a type its object receives.
class OnFirstEvent final : public QObject
{
public:
    OnFirstEvent(QObject &target, QEvent::Type type, std::function<void()> action)
        : m_type(type), m_action(std::move(action))
    {
        target.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type && m_action)
            std::exchange(m_action, nullptr)();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_action;
};

} // namespace

class DeferredViewWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;

    // A panel on a new engine with a deferred view, shown; `beforeShow` runs before that.
    struct Shown
    {
        std::unique_ptr<PreviewEngine> engine;
        std::unique_ptr<Project> project;
        std::unique_ptr<PreviewPanel> panel;
        std::unique_ptr<FirstPaintWatch> watch;
    };
    Shown showPanel(const std::function<void(PreviewEngine &, Project &)> &beforeShow)
    {
        Shown shown;
        shown.engine = PreviewEngine::withDeferredView();
        shown.engine->setPreviewTempBase(m_temp.path());
        shown.engine->setPrinter([this](const QString &line) { m_lines << line; });
        shown.project = std::make_unique<Project>();
        shown.project->addScene(QStringLiteral("Scene 1"), 3.0)->setBackgroundColor(QStringLiteral("#F9D54B"));
        beforeShow(*shown.engine, *shown.project);
        shown.panel = std::make_unique<PreviewPanel>(*shown.engine, *shown.project);
        shown.watch = std::make_unique<FirstPaintWatch>(*shown.engine, *shown.panel);
        shown.panel->resize(800, 500);
        shown.panel->show();
        return shown;
    }

private slots:
    // The application's constructor leaves the GL share context to the web engine's start;
    // on the plain path the web engine made it there.
    void initTestCase()
    {
        QVERIFY(QOpenGLContext::globalShareContext());
        QCOMPARE(QOpenGLContext::globalShareContext()->isValid(), !turnsToGLInPlace());
    }

    void thePanelIsDrawnBeforeTheViewAndACallFromThatGapIsAnswered()
    {
        std::optional<PageCallResult> early;
        Shown shown = showPanel([&early](PreviewEngine &engine, Project &) {
            QVERIFY(!engine.hasView());
            QVERIFY(engine.webView() == nullptr);
            engine.pageCalls().call(QStringLiteral("6 * 7"), [&early](const PageCallResult &result) { early = result; });
        });
        PreviewEngine &engine = *shown.engine;
        PreviewPanel &panel = *shown.panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(shown.watch->viewAtFirstPaint.has_value(), 10000);
        QCOMPARE(*shown.watch->viewAtFirstPaint, false);
        QCOMPARE(*shown.watch->placeholderAtFirstPaint, true);
        const QWidget *placeholder = panel.findChild<QWidget *>(QStringLiteral("previewPlaceholder"));
        QVERIFY(placeholder);
        QCOMPARE(placeholder->geometry(), panel.currentFit().rect.toAlignedRect());

        // Right after that paint the view is made and joins the panel; until its page's first
        // picture the placeholder's look stays in its place.
        QTRY_VERIFY_WITH_TIMEOUT(engine.hasView(), 10000);
        QVERIFY(engine.webView());
        QCOMPARE(engine.webView()->parentWidget(), &panel);
        QCOMPARE(engine.webView()->size(), panel.currentFit().rect.toAlignedRect().size());
        QVERIFY(engine.webView()->isVisible());
        QVERIFY(!placeholder->isVisible());
        QVERIFY(panel.showsHeldPicture());

        QTRY_VERIFY_WITH_TIMEOUT(early.has_value(), 30000);
        QVERIFY2(early->ok, qPrintable(early->error));
        QCOMPARE(early->value.toInt(), 42);
    }

    // The window is drawn on the raster path, before the GL driver is loaded; when the view
    // arrives, the window turns to GL composition in the same native window: it neither
    // vanishes nor comes back blank.
    void theWindowIsFirstDrawnWithoutGLAndKeptWhenTheViewArrives()
    {
        if (!turnsToGLInPlace())
            QSKIP("on the plain path Qt makes the native window again when the view arrives");
        Shown shown = showPanel([](PreviewEngine &, Project &) {});
        PreviewEngine &engine = *shown.engine;
        PreviewPanel &panel = *shown.panel;
        QTRY_VERIFY_WITH_TIMEOUT(shown.watch->viewAtFirstPaint.has_value(), 10000);
        QCOMPARE(*shown.watch->composedThroughGLAtFirstPaint, false);
        QCOMPARE(panel.windowHandle()->surfaceType(), QSurface::OpenGLSurface);

        QTRY_VERIFY_WITH_TIMEOUT(engine.hasView(), 10000);
        QVERIFY(composedThroughGL(panel));
        QVERIFY(QOpenGLContext::globalShareContext()->isValid());
        QVERIFY(shown.watch->windowAtFirstPaint);
        QCOMPARE(panel.windowHandle(), shown.watch->windowAtFirstPaint.data());
        QCOMPARE(panel.winId(), shown.watch->nativeWindowAtFirstPaint);
        QVERIFY(panel.windowHandle()->isExposed());
    }

    // A sheet opened over the window as the window is first drawn (the welcome sheet of a first
    // start) is drawn before the view is made: that holds the GUI thread for a while, and the
    // sheet would stay black meanwhile.
    void aSheetOpenedAtTheFirstPaintIsDrawnBeforeTheView()
    {
        Shown shown = showPanel([](PreviewEngine &, Project &) {});
        PreviewEngine &engine = *shown.engine;
        QDialog sheet;
        sheet.resize(300, 200);
        sheet.setModal(true);
        std::optional<bool> viewAtSheetPaint;
        OnFirstEvent sheetPainted(sheet, QEvent::Paint, [&] { viewAtSheetPaint = engine.hasView(); });
        OnFirstEvent panelPainted(*shown.panel, QEvent::Paint, [&] { sheet.show(); });

        QTRY_VERIFY_WITH_TIMEOUT(viewAtSheetPaint.has_value(), 10000);
        QCOMPARE(*shown.watch->viewAtFirstPaint, false);
        QCOMPARE(*viewAtSheetPaint, false);
        // Then the view is made, the sheet still open.
        QTRY_VERIFY_WITH_TIMEOUT(engine.hasView(), 10000);
        QVERIFY(sheet.isVisible());
        QCOMPARE(engine.webView()->parentWidget(), shown.panel.get());
    }

    void aProjectLoadFromThatGapShowsTheProject()
    {
        std::optional<LoadResult> loaded;
        Shown shown = showPanel([&loaded](PreviewEngine &engine, Project &project) {
            engine.loadProject(project.scenes(), project.width(), project.height(), false,
                               [&loaded](const LoadResult &result) { loaded = result; });
        });
        PreviewPanel &panel = *shown.panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.has_value(), 120000);
        const QString why = preview::testkit::awaitShownPage(*shown.engine, *loaded, 120000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(*shown.watch->viewAtFirstPaint, false);

        const QRect preview = panel.currentFit().rect.toAlignedRect().adjusted(12, 12, -12, -12);
        const auto yellowShare = [&] {
            return double(preview::testkit::countNear(preview::testkit::screenOf(panel), preview, kSceneYellow, 12))
                / (preview.width() * preview.height());
        };
        QTRY_VERIFY_WITH_TIMEOUT(yellowShare() > 0.8, 60000);
    }

    // From the panel's first picture until the page's, the preview's place never shows black:
    // the placeholder stays over the view until the page's first picture is on screen, also when
    // the view is made before the first load starts (on a loaded machine the project's media is
    // often still prepared then).
    void thePreviewShowsNoBlackUntilThePagesFirstPicture_data()
    {
        QTest::addColumn<bool>("viewFirst");
        QTest::newRow("the load before the view") << false;
        QTest::newRow("the view before the load") << true;
    }
    void thePreviewShowsNoBlackUntilThePagesFirstPicture()
    {
        QFETCH(bool, viewFirst);
        bool loadStarted = false;
        const auto load = [&loadStarted](PreviewEngine &engine, Project &project) {
            loadStarted = true;
            engine.loadProject(project.scenes(), project.width(), project.height(), false, [](const LoadResult &) {});
        };
        Shown shown = showPanel([&](PreviewEngine &engine, Project &project) {
            if (!viewFirst)
                load(engine, project);
        });
        PreviewPanel &panel = *shown.panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel, 10000));
        const QRect fitted = panel.currentFit().rect.toAlignedRect();
        const QRect preview = fitted.adjusted(12, 12, -12, -12);
        // The panel's own background above the preview.
        const QRect around(8, 4, panel.width() - 16, fitted.top() - 8);
        const auto share = [](const QImage &screen, const QRect &area, const auto &counts) {
            int n = 0;
            int all = 0;
            for (int y = area.top(); y <= area.bottom(); y += 4) {
                for (int x = area.left(); x <= area.right(); x += 4) {
                    n += counts(screen.pixelColor(x, y));
                    ++all;
                }
            }
            return double(n) / std::max(all, 1);
        };
        const auto dark = [](const QColor &c) { return c.red() < 24 && c.green() < 24 && c.blue() < 24; };
        const auto yellow = [](const QColor &c) {
            return std::abs(c.red() - kSceneYellow.red()) < 12 && std::abs(c.green() - kSceneYellow.green()) < 12
                   && std::abs(c.blue() - kSceneYellow.blue()) < 12;
        };
        // The panel's first picture is on screen ...
        QVERIFY(QTest::qWaitFor([&] { return share(preview::testkit::screenOf(panel), preview, dark) < 0.05; }, 10000));
        // ... and from then on, until the scene's yellow shows, the preview is never dark. A look at
        // a window not drawn at all (on the plain path its native window is made again when the
        // view first shows a page; the application has the X server fill it with its colour) says
        // nothing of the preview.
        double darkest = 0;
        QElapsedTimer watched;
        watched.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!loadStarted && shown.engine->hasView())
                    load(*shown.engine, *shown.project);
                const QImage screen = preview::testkit::screenOf(panel);
                if (share(screen, around, dark) < 0.5)
                    darkest = std::max(darkest, share(screen, preview, dark));
                return share(screen, preview, yellow) > 0.8;
            },
            120000));
        QVERIFY(shown.engine->hasView());
        QVERIFY2(darkest < 0.05, qPrintable(QStringLiteral("%1 % of the preview was dark at its darkest, within %2 s")
                                                 .arg(darkest * 100, 0, 'f', 1)
                                                 .arg(watched.elapsed() / 1000.0)));
    }
};

static int runDeferredViewWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    // As in the application: the GL share context is made when the web engine starts.
    deferShareContext();
    QApplication app(argc, argv);
    DeferredViewWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runDeferredViewWeb)
#include "tst_deferred_view_web.moc"
