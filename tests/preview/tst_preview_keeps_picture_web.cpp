// What the preview panel shows while the page changes a composition in place (a layout or a
// background applied): the old picture until the new one is on screen, never the page's bare
// background in between.
#include "model/Project.h"
#include "model/VideoScene.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

namespace keeps_picture {

constexpr int kTimeoutMs = 120000; // a loaded machine builds scenes slowly
constexpr QSize kSize(::kinora::preview::testkit::kPageWidth, ::kinora::preview::testkit::kPageHeight);
const QColor kOld(0xC0, 0x20, 0x20);
const QColor kNew(0x20, 0x20, 0xC0);
constexpr double kShownAt = 1.5; // in the second scene

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
}

class PreviewKeepsPictureWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    std::unique_ptr<Project> m_project;
    std::unique_ptr<PreviewPanel> m_panel;
    QStringList m_lines;

    QString log() const { return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 40)).join(QLatin1Char('\n')); }

    // The colour in the middle of the preview, as the panel shows it.
    QColor shownCentre() const
    {
        const QRect preview = m_panel->currentFit().rect.toAlignedRect();
        return m_panel->grab(QRect(preview.center(), QSize(1, 1))).toImage().pixelColor(0, 0);
    }

    bool seekTo(double time)
    {
        bool seeked = false;
        m_engine->seekProject(time, [&seeked] { seeked = true; });
        return QTest::qWaitFor([&seeked] { return seeked; }, 30000);
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        ::kinora::preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, kSize);
        m_project = std::make_unique<Project>();
        m_project->setWidth(kSize.width());
        m_project->setHeight(kSize.height());
        // The scene that changes is not the first: the page's one canvas then leaves it while
        // it is built again.
        const ScenePtr first = VideoScene::create(QUuid::createUuid(), QStringLiteral("First"), 1.0);
        first->setBackgroundColor(QStringLiteral("#808080"));
        const ScenePtr shown = VideoScene::create(QUuid::createUuid(), QStringLiteral("Shown"), 1.0);
        shown->setBackgroundColor(kOld.name());
        m_project->setScenes({first, shown});
        m_panel = std::make_unique<PreviewPanel>(*m_engine, *m_project);
        m_panel->resize(kSize + QSize(2 * int(PreviewPanel::kPadding), 2 * int(PreviewPanel::kPadding)));
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        const QString why = ::kinora::preview::testkit::awaitLoad(
            *m_engine,
            [this](LoadCompletion done) {
                m_engine->loadProject(m_project->scenes(), kSize.width(), kSize.height(), false, std::move(done));
            },
            kTimeoutMs);
        QVERIFY2(why.isEmpty(), qPrintable(why + QLatin1Char('\n') + log()));
        QVERIFY(seekTo(kShownAt));
        QTRY_VERIFY_WITH_TIMEOUT(near(shownCentre(), kOld), 30000);
        // The first load holds the placeholder until the page's first picture is out; the
        // change below starts from the view in its place.
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->holdsPicture() && !m_panel->showsHeldPicture(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(near(shownCentre(), kOld), 30000);
    }

    void cleanupTestCase()
    {
        m_panel.reset();
        m_engine.reset();
    }

    // The scene is built again with a new background and then sought to, as a rebuild does;
    // the panel is looked at all along.
    void aChangeInPlaceShowsTheOldPictureUntilTheNewOne()
    {
        QList<QColor> seen;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] { seen << shownCentre(); });
        look.start();

        m_project->scenes().last()->setBackgroundColor(kNew.name());
        bool updated = false;
        bool seeked = false;
        m_engine->updateProject(m_project->scenes(), kSize.width(), kSize.height(), false,
                                [this, &updated, &seeked](const LoadResult &result) {
                                    updated = true;
                                    QVERIFY(result.ok());
                                    m_engine->seekProject(kShownAt, [&seeked] { seeked = true; });
                                });
        QVERIFY2(QTest::qWaitFor([&] { return seeked; }, kTimeoutMs), qPrintable(log()));
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() && near(seen.last(), kNew) && !m_panel->showsHeldPicture(), 30000);
        look.stop();
        // The new picture stays once shown.
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->holdsPicture(), 30000);
        QVERIFY(near(shownCentre(), kNew));

        QStringList others;
        bool turned = false;
        for (const QColor &colour : std::as_const(seen)) {
            turned = turned || near(colour, kNew);
            if (!near(colour, turned ? kNew : kOld))
                others << colour.name();
        }
        qInfo("%lld looks at the panel", qlonglong(seen.size()));
        QVERIFY2(others.isEmpty(), qPrintable(QStringLiteral("the panel showed %1 between the two pictures")
                                                  .arg(others.mid(0, 8).join(QLatin1String(", ")))));
    }
};

} // namespace keeps_picture

static int runPreviewKeepsPictureWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    keeps_picture::PreviewKeepsPictureWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPreviewKeepsPictureWeb)

#include "tst_preview_keeps_picture_web.moc"
