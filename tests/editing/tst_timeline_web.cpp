// Scene timeline scripts in the real preview page: the page runs the scripts it was
// assembled with, a timeline lasts as long as its scene, an entrance hides its element
// before its start and shows it after, keyframed positions are where the keyframes say, a
// key holding quotes and backslashes animates its own element and no other, a rebuild
// replaces the previous tweens (even those of timing that is gone), a text box measures
// as wide as the page draws it, and words split for an entrance keep their spaces when
// their scene is built again.
#include "editing/SceneAnimation.h"
#include "editing/TextMeasure.h"
#include "model/ElementHelpers.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

#include <cmath>

using namespace kinora;
using namespace kinora::editing;
using kinora::preview::jsString;

namespace {

using preview::testkit::kPageHeight;
using preview::testkit::kPageWidth;
const QString kQuotedKey = QStringLiteral("pw-text-q'\"\\x");
const QString kDecoyKey = QStringLiteral("pw-text-q");
const QString kMediaKey = QStringLiteral("pw-media-k'1");

SceneElement textElement(const QString &key, const QString &content)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::text;
    e.key = key;
    e.text = content;
    e.fontSize = 40;
    e.fontWeight = 700;
    e.color = QStringLiteral("#FFFFFF");
    e.x = kPageWidth / 2.0;
    e.y = 40;
    return e;
}

// Fades in from 1.0 s to 2.0 s and fades out over the last 0.8 s of a 4 s scene.
SceneElement enteringText()
{
    SceneElement e = textElement(kQuotedKey, QStringLiteral("QUOTED"));
    e.y = 100;
    e.startTime = 1.0;
    e.entranceEffect = SceneElement::EntranceEffect::fadeIn;
    e.animation = makeEntranceKeyframes(SceneElement::EntranceEffect::fadeIn, 1.0, 4.0, 1.0, AnimationProps{});
    return e;
}

// Moves linearly from x = -0.1 at 0.5 s to x = 0.1 at 2.5 s.
SceneElement movingMedia()
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::media;
    e.key = kMediaKey;
    e.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("position.x"), 0,
                                                   {Keyframe{QUuid::createUuid(), 2.5, 0.1, QStringLiteral("none")},
                                                    Keyframe{QUuid::createUuid(), 0.5, -0.1, QStringLiteral("none")}}}}};
    return e;
}

} // namespace

class TimelineWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<preview::PreviewEngine> m_engine;
    QStringList m_lines;
    QList<ScenePtr> m_scenes;

    std::optional<bool> evalBool(const QString &script) { return preview::testkit::evalBool(*m_engine, script); }
    std::optional<double> evalNumber(const QString &script) { return preview::testkit::evalNumber(*m_engine, script); }

    // The value of `expression` once the project is seeked to `time`; NaN when the page gave none.
    double at(double time, const QString &expression)
    {
        return evalNumber(QStringLiteral("(() => { window.__seekProject(%1); return Number(%2); })()")
                              .arg(preview::jsNumber(time), expression))
            .value_or(std::nan(""));
    }

    static QString opacityOf(const QString &key)
    {
        return QStringLiteral("getComputedStyle(document.getElementById(%1)).opacity").arg(jsString(key));
    }

    static QString hiddenOf(const QString &key)
    {
        return QStringLiteral("(getComputedStyle(document.getElementById(%1)).visibility === 'hidden' ? 1 : 0)").arg(jsString(key));
    }

    void apply(const ScenePtr &scene)
    {
        bool done = false;
        applyAnimation(*m_engine, *scene, TimelineScriptContext{OutputSize{kPageWidth, kPageHeight}, {}}, [&done] { done = true; });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, preview::testkit::kAnswerTimeoutMs));
    }

    QString logText() const
    {
        QStringList entries;
        for (const JSLogEntry &entry : m_engine->jsLog())
            entries << entry.source + QStringLiteral(": ") + entry.errorMessage;
        return entries.join(QLatin1Char('\n'));
    }

    std::optional<double> childCount() { return evalNumber(QStringLiteral("window.__timelines['scene-0'].getChildren(false, true, true).length")); }

    // The scenes built again in place, as an edit of one of them does.
    void update()
    {
        for (const ScenePtr &scene : m_scenes)
            m_engine->rebuildCompositionOnNextUpdate(*scene->compositionID());
        const QString failure = preview::testkit::awaitLoad(
            *m_engine,
            [this](preview::LoadCompletion done) {
                m_engine->updateProject(m_scenes, kPageWidth, kPageHeight, false, std::move(done));
            },
            90000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The split words of a text as the page draws them, once their entrance is over: words
    // on one line joined by "_" where a space shows between them (at least a fifth of the
    // font size) and by "" where none does, lines by "|".
    QString drawnWords(const QString &key)
    {
        at(m_scenes[0]->duration() + 1.5, QStringLiteral("0"));
        const std::optional<QVariant> answer = preview::testkit::evalAwaited(
            *m_engine,
            QStringLiteral("(async () => { const el = document.getElementById(%1);"
                           " const size = parseFloat(getComputedStyle(el).fontSize);"
                           " const words = Array.from(el.querySelectorAll('div'));"
                           " let out = '', last = null;"
                           " for (const w of words) { const r = w.getBoundingClientRect();"
                           "   if (last) out += Math.abs(r.top - last.top) > size / 2 ? '|' : (r.left - last.right > size / 5 ? '_' : '');"
                           "   out += w.textContent; last = r; }"
                           " return out; })()")
                .arg(jsString(key)),
            std::chrono::seconds(10));
        return answer ? answer->toString() : QStringLiteral("(no answer)");
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<preview::PreviewEngine>();
        preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        m_engine->setSceneScriptProvider(timelineScriptProvider());

        m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 1"), 4.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 2"), 2.5);
        m_scenes[0]->setElements({textElement(kDecoyKey, QStringLiteral("Hello Kinora")), enteringText(), movingMedia()});
        m_scenes[1]->setElements({textElement(QStringLiteral("pw-text-2"), QStringLiteral("Still"))});

        const QString failure = preview::testkit::loadAndWait(*m_engine, m_scenes, QSize(kPageWidth, kPageHeight));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_scenes[0]->compositionID(), std::optional<QString>(QStringLiteral("scene-0")));
    }

    void cleanupTestCase() { m_engine.reset(); }

    void thePageRunsItsTimelineScripts()
    {
        QVERIFY(m_engine->isProjectLoaded());
        // Nothing failed, a text in the hidden second scene included.
        QVERIFY2(m_lines.filter(QStringLiteral("failed")).isEmpty() && m_lines.filter(QStringLiteral("Uncaught")).isEmpty(),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        QCOMPARE(evalBool(QStringLiteral("document.getElementById('pw-text-2').parentElement.getAttribute('data-composition-id') === 'scene-1'")),
                 true);
        QVERIFY2(m_engine->jsLog().isEmpty(), qPrintable(logText()));
        // Both scenes' timelines were built by their scripts, not left as placeholders.
        QCOMPARE(evalBool(QStringLiteral("['scene-0', 'scene-1'].every(id => Array.isArray(window.__timelines[id].__pwOwned)"
                                         " && window.__timelines[id].__pwOwned.length > 0)")),
                 true);
    }

    void timelinesLastAsLongAsTheirScenes()
    {
        QCOMPARE(evalNumber(QStringLiteral("window.__timelines['scene-0'].duration()")), 4.0);
        QCOMPARE(evalNumber(QStringLiteral("window.__timelines['scene-1'].duration()")), 2.5);
    }

    void entranceHidesBeforeItsStartAndShowsAfter()
    {
        QCOMPARE(at(0.5, opacityOf(kQuotedKey)), 0.0);
        QCOMPARE(at(0.5, hiddenOf(kQuotedKey)), 1.0);
        QCOMPARE(at(2.5, opacityOf(kQuotedKey)), 1.0);
        QCOMPARE(at(2.5, hiddenOf(kQuotedKey)), 0.0);
        // Halfway through the entrance, and late in the exit of the last 0.8 s (eased in).
        const double half = at(1.5, opacityOf(kQuotedKey));
        QVERIFY2(half > 0.2 && half < 0.95, qPrintable(QString::number(half)));
        const double leaving = at(3.9, opacityOf(kQuotedKey));
        QVERIFY2(leaving < 0.5, qPrintable(QString::number(leaving)));
        // And back again: seeking backwards restores the hidden start.
        QCOMPARE(at(0.2, opacityOf(kQuotedKey)), 0.0);
    }

    void theQuotedKeyAnimatesItsOwnElementOnly()
    {
        QCOMPARE(at(0.5, opacityOf(kDecoyKey)), 1.0);
        QCOMPARE(at(0.5, hiddenOf(kDecoyKey)), 0.0);
        QCOMPARE(at(3.9, opacityOf(kDecoyKey)), 1.0);
        QCOMPARE(evalBool(QStringLiteral("document.querySelectorAll('[data-pw-added]').length === 3")), true);
    }

    void keyframedPositionAtThreeTimes_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("x");
        QTest::newRow("before the first keyframe") << 0.2 << -0.1;
        QTest::newRow("halfway") << 1.5 << 0.0;
        QTest::newRow("after the last keyframe") << 3.0 << 0.1;
    }

    void keyframedPositionAtThreeTimes()
    {
        QFETCH(double, time);
        QFETCH(double, x);
        const QString position = QStringLiteral("window.__plinkwaveScenes['scene-0'].objects[%1].position.x").arg(jsString(kMediaKey));
        const double value = at(time, position);
        QVERIFY2(std::fabs(value - x) < 1e-9, qPrintable(QString::number(value)));
    }

    void textBoxesMeasureAsThePageDrawsThem()
    {
        const double drawn = at(2.5, QStringLiteral("document.getElementById(%1).getBoundingClientRect().width").arg(jsString(kDecoyKey)));
        QVERIFY2(drawn > 50, qPrintable(QString::number(drawn)));
        const double measured = measureTextWidth(m_scenes[0]->elements().first()).width;
        QVERIFY2(std::fabs(measured - drawn) < drawn * 0.03,
                 qPrintable(QStringLiteral("measured %1, drawn %2").arg(measured).arg(drawn)));
    }

    void rebuildingKeepsOneSetOfTweens()
    {
        const std::optional<double> before = childCount();
        QVERIFY(before && *before > 3);
        apply(m_scenes[0]);
        apply(m_scenes[0]);
        QCOMPARE(childCount(), before);
        QCOMPARE(evalNumber(QStringLiteral("(() => { const tl = window.__timelines['scene-0'];"
                                           " return tl.getChildren(false, true, false).filter(t => t.targets()[0] === tl.__pwCap).length; })()")),
                 1.0);
        QCOMPARE(evalNumber(QStringLiteral("window.__timelines['scene-0'].duration()")), 4.0);
        QCOMPARE(at(0.5, opacityOf(kQuotedKey)), 0.0);
    }

    // Timing and keyframes taken away: the rebuilt timeline leaves no trace of the old ones.
    void aRebuildUndoesTimingThatIsGone()
    {
        at(0.5, QStringLiteral("0"));
        QList<SceneElement> elements = m_scenes[0]->elements();
        elements[1].startTime.reset();
        elements[1].entranceEffect.reset();
        elements[1].animation.reset();
        elements[2].animation.reset();
        m_scenes[0]->setElements(elements);
        apply(m_scenes[0]);
        QCOMPARE(at(0.5, hiddenOf(kQuotedKey)), 0.0);
        QCOMPARE(at(0.5, opacityOf(kQuotedKey)), 1.0);
        QCOMPARE(at(3.9, opacityOf(kQuotedKey)), 1.0);
        // Only the end cap is left, and the text keeps its centring anchor.
        QCOMPARE(childCount(), 1.0);
        QCOMPARE(evalNumber(QStringLiteral("gsap.getProperty(document.getElementById(%1), 'xPercent')").arg(jsString(kQuotedKey))),
                 -50.0);
        QVERIFY2(m_engine->jsLog().isEmpty(), qPrintable(logText()));
    }

    // A word-by-word entrance splits its text into words; a scene built again (a text added,
    // which rebuilds the scene in place) splits it again, and the words keep the text's
    // spaces and line breaks as the first build drew them.
    void wordSplitKeepsItsSpacesWhenTheSceneIsBuiltAgain()
    {
        SceneElement words = textElement(QStringLiteral("pw-text-words"), QStringLiteral("Launch day\nEverything in one take"));
        words.y = 200;
        words.textMaxWidth = 1200;
        words.startTime = 0;
        words.entranceEffect = SceneElement::EntranceEffect::fadeUpWords;
        m_scenes[1]->setElements({words});
        update();
        const QString first = drawnWords(QStringLiteral("pw-text-words"));
        QCOMPARE(first, QStringLiteral("Launch_day|Everything_in_one_take"));

        SceneElement added = textElement(QStringLiteral("pw-text-new"), QStringLiteral("New Text"));
        added.y = 600;
        added.startTime = 0;
        added.entranceEffect = SceneElement::EntranceEffect::fadeUpWords;
        m_scenes[1]->setElements({words, added});
        update();
        QCOMPARE(drawnWords(QStringLiteral("pw-text-words")), first);
        QCOMPARE(drawnWords(QStringLiteral("pw-text-new")), QStringLiteral("New_Text"));
        apply(m_scenes[1]);
        QCOMPARE(drawnWords(QStringLiteral("pw-text-words")), first);
        QVERIFY2(m_engine->jsLog().isEmpty(), qPrintable(logText()));
    }
};

static int runTimelineWeb(int argc, char **argv)
{
    kinora::preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    TimelineWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runTimelineWeb)
#include "tst_timeline_web.moc"
