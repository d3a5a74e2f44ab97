// A project page that has drawn what it was asked to and is left alone does nothing: it asks
// for no animation frames and sets no timers, so neither it nor the view's compositor wakes up.
#include "model/FrameCatalog.h"
#include "model/VideoScene.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace page_idle {

constexpr int kTimeoutMs = 150000; // a loaded machine builds scenes slowly
constexpr QSize kSize(::kinora::preview::testkit::kPageWidth, ::kinora::preview::testkit::kPageHeight);

// Counts, for `ms` milliseconds of the page's clock, the animation frames and timers the page
// asks for, each by where it was asked from.
constexpr auto kWatchIdle = R"JS(
new Promise((resolve) => {
  const asked = {};
  const note = (kind) => {
    const stack = (new Error().stack || '').split('\n').slice(2, 5).map((l) => l.trim()).join(' < ');
    const key = kind + ' ' + stack;
    asked[key] = (asked[key] || 0) + 1;
  };
  const raf = window.requestAnimationFrame, timeout = window.setTimeout, interval = window.setInterval;
  window.requestAnimationFrame = function (...args) { note('frame'); return raf.apply(window, args); };
  window.setTimeout = function (...args) { note('timeout'); return timeout.apply(window, args); };
  window.setInterval = function (...args) { note('interval'); return interval.apply(window, args); };
  timeout.call(window, () => {
    window.requestAnimationFrame = raf;
    window.setTimeout = timeout;
    window.setInterval = interval;
    resolve(asked);
  }, %1);
})
)JS";

class PageIdleWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;
    QList<ScenePtr> m_scenes;

    QString log() const { return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 40)).join(QLatin1Char('\n')); }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        ::kinora::preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, kSize);
        ::kinora::preview::testkit::servePicture(*m_engine, QStringLiteral("yellow.png"),
                                                 ::kinora::preview::testkit::pngOf(QSize(64, 64), QColor(0xE0, 0xE0, 0)));
        const ScenePtr title = VideoScene::create(QUuid::createUuid(), QStringLiteral("Title"), 2.0);
        title->setBackgroundColor(QStringLiteral("#203040"));
        SceneElement text;
        text.id = QUuid::createUuid();
        text.kind = SceneElement::Kind::text;
        text.key = QStringLiteral("pw-text-IDLE0001");
        text.text = QStringLiteral("Idle");
        text.fontSize = 40;
        text.color = QStringLiteral("#FFFFFF");
        text.x = kSize.width() / 2.0;
        text.y = 60;
        title->setElements({text});
        const ScenePtr phone = VideoScene::create(QUuid::createUuid(), QStringLiteral("Phone"), 2.0);
        phone->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#20A020"), 0, 1, 1, 0, 0, 0});
        SceneElement media = ::kinora::preview::testkit::flatPicture(QStringLiteral("pw-media-IDLE0002"), QStringLiteral("yellow.png"),
                                                                     QSize(64, 64), 0.15);
        media.frame = FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max")).value();
        phone->setElements({media});
        m_scenes << title << phone;
        const QString why = ::kinora::preview::testkit::loadAndWait(*m_engine, m_scenes, kSize, kTimeoutMs);
        QVERIFY2(why.isEmpty(), qPrintable(why + QLatin1Char('\n') + log()));
    }

    void cleanupTestCase() { m_engine.reset(); }

    void anIdlePageAsksForNothing_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("a title") << 1.0;
        QTest::newRow("a phone on a gradient") << 3.0;
    }

    void anIdlePageAsksForNothing()
    {
        QFETCH(double, time);
        bool seeked = false;
        m_engine->seekProject(time, [&seeked] { seeked = true; });
        QVERIFY(QTest::qWaitFor([&seeked] { return seeked; }, 30000));
        // Drawn, on screen, and the page's background work (hidden scenes made ready) done.
        QVERIFY(::kinora::preview::testkit::evalAwaited(*m_engine, QStringLiteral("window.__pwShownPictureOut()"), 30s));
        QVERIFY(::kinora::preview::testkit::evalAwaited(
            *m_engine, QStringLiteral("Promise.resolve(window.__pwPreparing).then(() => true)"), 60s));
        // Once the page has settled, a look at it finds it asking for nothing; on a page that keeps
        // asking, every look finds something.
        QString asked;
        const auto quiet = [&] {
            const std::optional<QVariant> answer =
                ::kinora::preview::testkit::evalAwaited(*m_engine, QString::fromLatin1(kWatchIdle).arg(1500), 30s);
            if (!answer)
                return false;
            const QVariantMap counts = answer->toMap();
            QStringList lines;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                lines << QStringLiteral("%1 x %2").arg(it.value().toInt()).arg(it.key());
            asked = lines.join(QLatin1Char('\n'));
            return counts.isEmpty();
        };
        QVERIFY2(QTest::qWaitFor(quiet, 20000), qPrintable(asked));
    }
};

} // namespace page_idle

static int runPageIdleWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    page_idle::PageIdleWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageIdleWeb)

#include "tst_page_idle_web.moc"
