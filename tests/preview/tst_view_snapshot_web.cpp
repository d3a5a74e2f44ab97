// Snapshots of a real page's view: each shows the page as it stood when it was asked for,
// however far the view lags behind, without the code it waited for; the view lets the
// page's transparency through once the switch to page elements alone has been awaited; a
// view that cannot show a new picture (hidden, its page replaced) answers none at once.
#include "model/VideoScene.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/ViewSnapshot.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

using namespace kinora;
using namespace kinora::preview;

namespace view_snapshot {

constexpr QSize kSize(640, 360);
const QColor kBackground(0x1E, 0x3A, 0x8A);
// Where the page's box lies, and a place it never reaches.
constexpr QPoint kInBox(320, 180);
constexpr QPoint kOutside(600, 20);

// A distinct colour for each step.
QColor stepColour(int step)
{
    return QColor::fromHsv((step * 47) % 360, 220, 90 + (step * 37) % 160);
}

bool nearColour(QRgb a, const QColor &b, int tolerance = 4)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QString rgbaText(QRgb value)
{
    return QString::number(value, 16).rightJustified(8, QLatin1Char('0'));
}

// The page's box in the step's colour, with a costly shadow to draw: the view takes a while
// to receive each new frame, as on a loaded machine.
QString boxScript(const QColor &colour)
{
    return QStringLiteral(
               "(function () { var box = document.getElementById('snapshot-box');"
               " if (!box) { box = document.createElement('div'); box.id = 'snapshot-box'; document.body.appendChild(box); }"
               " var shadows = []; for (var i = 0; i < 24; i++) shadows.push((i * 3) + 'px ' + (i * 2) + 'px ' + (40 + i * 6) + 'px rgba(0,0,0,0.05)');"
               " box.style.cssText = 'position:fixed;left:160px;top:90px;width:320px;height:180px;z-index:10;"
               "background:%1;box-shadow:' + shadows.join(',') + ';filter:blur(0.4px)';"
               " return true; })()")
        .arg(colour.name());
}

} // namespace view_snapshot

using namespace view_snapshot;

class ViewSnapshotWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;
    std::unique_ptr<PreviewEngine> m_engine;
    std::unique_ptr<PreviewCapture> m_capture;
    QList<ScenePtr> m_scenes;

    QString log() const { return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 40)).join(QLatin1Char('\n')); }

    // The snapshot's answer, and how long it took; nothing when none came within `limitMs`.
    std::optional<std::optional<QImage>> snapshot(qint64 *ms = nullptr, int limitMs = 60000)
    {
        std::optional<std::optional<QImage>> got;
        QElapsedTimer clock;
        clock.start();
        m_capture->takeSnapshot([&got](std::optional<QImage> image) { got = std::move(image); });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, limitMs))
            qWarning("the snapshot did not answer");
        if (ms)
            *ms = clock.elapsed();
        return got;
    }

    QString load()
    {
        return testkit::loadAndWait(*m_engine, m_scenes, kSize);
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, kSize);
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Navy"), 2.0);
        scene->setBackgroundColor(kBackground.name().toUpper());
        m_scenes << scene;
        const QString why = load();
        QVERIFY2(why.isEmpty(), qPrintable(why + QLatin1Char('\n') + log()));
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void eachPictureShowsThePageAsAsked()
    {
        // The page changes, and at once a picture is asked for: it shows the change.
        for (int step = 0; step < 30; ++step) {
            const QColor colour = stepColour(step);
            QCOMPARE(testkit::evalBool(*m_engine, boxScript(colour)), std::optional<bool>(true));
            const auto got = snapshot();
            QVERIFY2(got && *got, qPrintable(QStringLiteral("step %1: no picture").arg(step)));
            const QImage &picture = **got;
            QCOMPARE(picture.size(), kSize);
            QVERIFY2(nearColour(picture.pixel(kInBox), colour),
                     qPrintable(QStringLiteral("step %1: %2 instead of %3").arg(step).arg(rgbaText(picture.pixel(kInBox)), colour.name())));
            // The corner the code was painted in shows the page again.
            for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(7, 1), QPoint(3, 0)})
                QVERIFY2(nearColour(picture.pixel(at), kBackground, 8),
                         qPrintable(QStringLiteral("step %1 at (%2, %3): %4").arg(step).arg(at.x()).arg(at.y()).arg(rgbaText(picture.pixel(at)))));
        }
        // Nothing of the code stays on the page.
        QTRY_COMPARE_WITH_TIMEOUT(testkit::evalBool(*m_engine, QStringLiteral(
                                      "(function () { var m = document.getElementById('__pwPaintStamp');"
                                      " return !m || getComputedStyle(m).display === 'none'; })()")),
                                  std::optional<bool>(true), 20000);
    }

    void elementsAloneAreSeeThroughFromTheFirstPicture_data()
    {
        QTest::addColumn<QColor>("viewBackground");
        QTest::newRow("opaque view") << QColor(Qt::white);
        // As the preview panel keeps it from the start: the page's own background shows.
        QTest::newRow("see-through view") << QColor(Qt::transparent);
    }

    void elementsAloneAreSeeThroughFromTheFirstPicture()
    {
        QFETCH(QColor, viewBackground);
        auto *view = qobject_cast<QWebEngineView *>(m_engine->webView());
        QVERIFY(view);
        const auto restoreView = qScopeGuard([this, view] {
            view->page()->setBackgroundColor(Qt::white);
            QCOMPARE(load(), QString());
        });
        if (view->page()->backgroundColor() != viewBackground) {
            view->page()->setBackgroundColor(viewBackground);
            const QString why = load();
            QVERIFY2(why.isEmpty(), qPrintable(why + QLatin1Char('\n') + log()));
        }
        QCOMPARE(testkit::evalBool(*m_engine, boxScript(Qt::yellow)), std::optional<bool>(true));
        const auto shown = snapshot();
        QVERIFY2(shown && *shown, "no picture before the switch");
        QVERIFY2(nearColour((*shown)->pixel(kOutside), kBackground, 8), qPrintable(rgbaText((*shown)->pixel(kOutside))));
        bool began = false;
        m_capture->beginDomCapture([&began] { began = true; });
        QVERIFY(QTest::qWaitFor([&began] { return began; }, 60000));
        const auto got = snapshot();
        bool ended = false;
        m_capture->endDomCapture([&ended] { ended = true; });
        QVERIFY(QTest::qWaitFor([&ended] { return ended; }, 60000));
        QVERIFY2(got && *got, "no picture");
        // The first picture after the switch: the page's box, nothing where it has none.
        const QImage &picture = **got;
        QVERIFY2(qAlpha(picture.pixel(kOutside)) == 0, qPrintable(rgbaText(picture.pixel(kOutside))));
        QVERIFY2(qAlpha(picture.pixel(2, 2)) == 0, qPrintable(rgbaText(picture.pixel(2, 2))));
        QVERIFY2(nearColour(picture.pixel(kInBox), Qt::yellow) && qAlpha(picture.pixel(kInBox)) == 255,
                 qPrintable(rgbaText(picture.pixel(kInBox))));
        // The page's elements were shown again after the wait.
        QCOMPARE(testkit::evalBool(*m_engine, QStringLiteral("getComputedStyle(document.body).opacity === '1'")),
                 std::optional<bool>(true));

        // Back to the editing look.
        const auto after = snapshot();
        QVERIFY(after && *after);
        QVERIFY2(nearColour((*after)->pixel(kOutside), kBackground, 8), qPrintable(rgbaText((*after)->pixel(kOutside))));
    }

    void hiddenViewGivesNoPicture()
    {
        m_engine->webView()->hide();
        qint64 ms = 0;
        const auto got = snapshot(&ms);
        m_engine->webView()->show();
        QVERIFY2(got.has_value(), "no answer");
        QVERIFY(!got->has_value());
        // Told at once, not after the wait for a picture that cannot come: a busy machine may
        // slow the answer, but only a wait makes it take the whole time-out.
        QVERIFY2(ms < ViewSnapshot::timeout.count(), qPrintable(QString::number(ms)));

        QTRY_VERIFY_WITH_TIMEOUT(snapshot().value_or(std::nullopt).has_value(), 60000);
    }

    void pageReplacedWhileWaitingEndsTheSnapshot()
    {
        // The snapshot is asked for while a new page starts loading: it ends before its
        // time-out, with or without a picture, and the new page can be pictured.
        std::optional<std::optional<QImage>> got;
        QElapsedTimer clock;
        clock.start();
        m_capture->takeSnapshot([&got](std::optional<QImage> image) { got = std::move(image); });
        std::optional<LoadResult> loaded;
        m_engine->loadProject(m_scenes, kSize.width(), kSize.height(), false, [&loaded](const LoadResult &r) { loaded = r; });
        QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 60000));
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < ViewSnapshot::timeout.count(), qPrintable(QString::number(ms)));
        QVERIFY(QTest::qWaitFor([&loaded] { return loaded.has_value(); }, 120000));
        const QString why = testkit::awaitShownPage(*m_engine, *loaded, 120000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(m_engine->isProjectLoaded());
        const auto after = snapshot();
        QVERIFY(after && *after);
        QVERIFY2(nearColour((*after)->pixel(kOutside), kBackground, 8), qPrintable(rgbaText((*after)->pixel(kOutside))));
    }

    void askedWhileAPageLoadsIsAnswered()
    {
        // Asked for once the new page is on its way: the code may land in the page that goes
        // or in the one that comes; either way the answer comes before the time-out.
        std::optional<LoadResult> loaded;
        m_engine->loadProject(m_scenes, kSize.width(), kSize.height(), false, [&loaded](const LoadResult &r) { loaded = r; });
        QVERIFY(QTest::qWaitFor([this] { return m_engine->isLoading(); }, 60000));
        for (int i = 0; i < 3 && !loaded; ++i) {
            qint64 ms = 0;
            const auto got = snapshot(&ms);
            QVERIFY2(got.has_value(), "no answer");
            QVERIFY2(ms < ViewSnapshot::timeout.count(), qPrintable(QString::number(ms)));
        }
        QVERIFY(QTest::qWaitFor([&loaded] { return loaded.has_value(); }, 120000));
        const QString why = testkit::awaitShownPage(*m_engine, *loaded, 120000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(m_engine->isProjectLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(snapshot().value_or(std::nullopt).has_value(), 60000);
    }
};

static int runViewSnapshotWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    ViewSnapshotWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runViewSnapshotWeb)

#include "tst_view_snapshot_web.moc"
