// A live project page changed in place after structural edits (a scene added, an element
// changed, scenes moved, a scene deleted) shows what a full reload of the same project shows:
// every composition's processed frame and the view are compared, pixel by pixel, between the
// two. Only the compositions that changed are built again; a change in place that fails
// gives way to a full reload.
#include "model/VideoScene.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QWidget>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace page_replace {

// Drives one live page through a chain of scene edits and judges the outcome by marks set in the
// page's JavaScript, by a structure string and by pictures. The tests share an engine, a capture
// object and a scene list, and each one starts from the scenes its predecessor left, so their
// order matters. inPlaceMatchesReload() ties the helpers together: it marks the page, updates it,
// checks which marks survived, takes pictures, then reloads and takes them again. The last two
// tests also look at when background preparation starts and at what happens when the page's
// replace function throws.
constexpr int kTimeoutMs = 150000; // a loaded machine builds scenes slowly
constexpr QSize kSize(::kinora::preview::testkit::kPageWidth, ::kinora::preview::testkit::kPageHeight);

// Builds a centred text element on a coloured box. Each call makes a new id, so setting the result
// on a scene again under the same key replaces the element rather than editing it.
SceneElement boxedText(const QString &key, const QString &box)
{
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = key;
    text.text = QStringLiteral("HI");
    text.fontSize = 40;
    text.fontWeight = 900;
    text.color = QStringLiteral("#FFFFFF");
    text.x = kSize.width() / 2.0;
    text.y = 60;
    text.backgroundColor = box;
    text.backgroundPadLeft = 30;
    text.backgroundPadRight = 30;
    text.backgroundPadY = 10;
    return text;
}

// Makes a scene one second long; the seek times in the tests (0.5 for the first scene) rely on
// that length.
ScenePtr coloured(const QString &label, const QString &colour)
{
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), label, 1.0);
    scene->setBackgroundColor(colour);
    return scene;
}

// What the page shows, composition by composition: its processed frame and the view.
struct PagePictures
{
    // The three lists run in parallel: index i in each belongs to the same scene, in project
    // order.
    QStringList ids;
    QList<QImage> frames;
    QList<QImage> views;
};

} // namespace page_replace

using namespace page_replace;

class PageReplaceWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    // Declared before the capture object that is built on it, so members are destroyed in the
    // right order even if cleanup does not run.
    std::unique_ptr<PreviewEngine> m_engine;
    std::unique_ptr<PreviewCapture> m_capture;
    QStringList m_lines;
    // The project as the tests have edited it so far. Update and reload both read this list, so a
    // test changes it first and then calls one of them.
    QList<ScenePtr> m_scenes;

    // An empty result means the page gave no answer; compared with true or false it matches
    // neither, so a failed evaluation fails the check.
    std::optional<bool> evalBool(const QString &script) { return ::kinora::preview::testkit::evalBool(*m_engine, script); }

    // The last 40 log lines for failure messages: with 100 lines it starts at index 60, and with
    // fewer than 40 the max() keeps the start at 0.
    QString log() const { return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 40)).join(QLatin1Char('\n')); }

    // Waits for a load to finish and turns the outcome into a bool: an empty text in *why means
    // success, otherwise it holds the reason.
    bool run(const std::function<void(LoadCompletion)> &start, QString *why)
    {
        *why = ::kinora::preview::testkit::awaitLoad(*m_engine, start, kTimeoutMs);
        return why->isEmpty();
    }

    // Passes the engine the same arguments as reload(), so a difference between the two results
    // comes from the way the page was changed.
    bool update(QString *why)
    {
        return run([this](LoadCompletion done) { m_engine->updateProject(m_scenes, kSize.width(), kSize.height(), false, std::move(done)); },
                   why);
    }

    bool reload(QString *why)
    {
        return run([this](LoadCompletion done) { m_engine->loadProject(m_scenes, kSize.width(), kSize.height(), false, std::move(done)); },
                   why);
    }

    // Turns the callback-based snapshot into a blocking call. Gives nothing if no picture arrives
    // within 30 seconds or the capture reports none.
    std::optional<QImage> snapshot()
    {
        std::optional<QImage> shot;
        bool done = false;
        m_capture->takeSnapshot([&](std::optional<QImage> image) {
            shot = std::move(image);
            done = true;
        });
        if (!QTest::qWaitFor([&done] { return done; }, 30000) || !shot)
            return std::nullopt;
        // One fixed format without alpha lets settledView() compare two snapshots with ==.
        return shot->convertToFormat(QImage::Format_RGB32);
    }

    // The view once two snapshots in a row agree: the page has drawn what it was asked to.
    QImage settledView()
    {
        std::optional<QImage> previous = snapshot();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const std::optional<QImage> next = snapshot();
            // Both snapshots must exist: two failed ones in a row would otherwise count as
            // agreement.
            if (next && previous && *next == *previous)
                return *next;
            previous = next;
        }
        // After 30 seconds without agreement the last snapshot is returned as it is, or a null
        // image if that one failed.
        return previous.value_or(QImage());
    }

    // Visits the scenes in project order and waits for each to settle before going on, since the
    // view shows the scene at the current time.
    PagePictures pictures()
    {
        PagePictures out;
        double start = 0;
        for (const ScenePtr &scene : m_scenes) {
            const QString id = scene->compositionID().value_or(QString());
            // The middle of a scene keeps clear of its boundaries with the neighbours: scenes of 1
            // s are visited at 0.5, 1.5, 2.5 and so on.
            const double middle = start + scene->duration() / 2;
            start += scene->duration();
            bool seeked = false;
            m_engine->seekProject(middle, [&seeked] { seeked = true; });
            if (!QTest::qWaitFor([&seeked] { return seeked; }, 30000))
                qWarning("seek did not end");
            out.ids << id;
            out.frames << ::kinora::preview::testkit::settledProcessedFrame(*m_capture, id);
            out.views << settledView();
        }
        return out;
    }

    // Marks the page and every stage it has: a reload drops the marks, a stage built again
    // has none.
    void markPage()
    {
        QCOMPARE(evalBool(QStringLiteral("window.__pwTestPage = true;"
                                         "Object.values(window.__plinkwaveScenes).forEach(h => { h.__pwTestKept = true; }); true")),
                 true);
    }

    // Lists the stages that still carry the mark from markPage(). The names are sorted as strings,
    // so expected lists must be sorted the same way.
    QStringList keptStages()
    {
        const auto kept = ::kinora::preview::testkit::evalAwaited(
            *m_engine,
            QStringLiteral("Promise.resolve(Object.keys(window.__plinkwaveScenes)"
                           ".filter(id => window.__plinkwaveScenes[id].__pwTestKept === true).sort().join(','))"),
            10s);
        // The "?" stands for a page that did not answer. An empty list would be mistaken for a
        // page that kept no stage.
        return kept ? kept->toString().split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList{QStringLiteral("?")};
    }

    QString structure() { return ::kinora::preview::testkit::pageStructure(*m_engine); }

    // Changes the page in place, takes its pictures, reloads it whole and compares.
    void inPlaceMatchesReload(const QStringList &expectKept)
    {
        // The marks have to be in place before the update, as they are the only evidence of what
        // survived it.
        markPage();
        QString why;
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(update(&why), qPrintable(why + QLatin1Char('\n') + log()));
        // Read before the pictures are taken, so the time covers the update alone.
        const qint64 inPlaceMs = clock.elapsed();
        QCOMPARE(evalBool(QStringLiteral("window.__pwTestPage === true")), true); // not reloaded
        QCOMPARE(keptStages(), expectKept);
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY(!m_engine->isLoading());
        // Structure and pictures must be collected now; the reload below throws this page away.
        const QString inPlaceStructure = structure();
        const PagePictures inPlace = pictures();

        clock.restart();
        QVERIFY2(reload(&why), qPrintable(why + QLatin1Char('\n') + log()));
        qInfo("changed in place in %lld ms, reloaded in %lld ms", inPlaceMs, clock.elapsed());
        // The mark must be gone, or the pictures that follow would compare the changed page with
        // itself.
        QCOMPARE(evalBool(QStringLiteral("window.__pwTestPage === true")), false);
        QCOMPARE(inPlaceStructure, structure());
        const PagePictures reloaded = pictures();

        QCOMPARE(inPlace.ids, reloaded.ids);
        for (qsizetype i = 0; i < inPlace.ids.size(); ++i) {
            // Null pictures are refused first, so that a page that drew nothing cannot pass as a
            // match.
            QVERIFY2(!reloaded.frames[i].isNull() && !reloaded.views[i].isNull(), qPrintable(inPlace.ids[i]));
            const double frames = ::kinora::preview::testkit::differingShare(inPlace.frames[i], reloaded.frames[i]);
            const double views = ::kinora::preview::testkit::differingShare(inPlace.views[i], reloaded.views[i]);
            // Half a percent of the pixels may differ: 50 in a picture of 10,000. Beyond that,
            // both versions are saved for a look if the environment variable names a folder.
            if ((frames > 0.005 || views > 0.005) && qEnvironmentVariableIsSet("KINORA_TEST_PICTURES")) {
                const QString folder = qEnvironmentVariable("KINORA_TEST_PICTURES");
                inPlace.frames[i].save(folder + QStringLiteral("/in-place-frame-%1.png").arg(i));
                reloaded.frames[i].save(folder + QStringLiteral("/reloaded-frame-%1.png").arg(i));
                inPlace.views[i].save(folder + QStringLiteral("/in-place-view-%1.png").arg(i));
                reloaded.views[i].save(folder + QStringLiteral("/reloaded-view-%1.png").arg(i));
            }
            QVERIFY2(frames <= 0.005, qPrintable(QStringLiteral("%1: frame differs in %2 of its pixels").arg(inPlace.ids[i]).arg(frames)));
            QVERIFY2(views <= 0.005, qPrintable(QStringLiteral("%1: view differs in %2 of its pixels").arg(inPlace.ids[i]).arg(views)));
        }
    }

private slots:
    // Loads four scenes in full: plain with boxed text, with a picture, with a gradient, and
    // plain. They become scene-0 to scene-3, the names the tests below expect.
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        ::kinora::preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, kSize);
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        ::kinora::preview::testkit::servePicture(*m_engine, QStringLiteral("yellow.png"), ::kinora::preview::testkit::pngOf(QSize(64, 64), QColor(0xE0, 0xE0, 0)));

        m_scenes << coloured(QStringLiteral("Red"), QStringLiteral("#C02020"))
                 << coloured(QStringLiteral("Picture"), QStringLiteral("#2020C0"))
                 << coloured(QStringLiteral("Gradient"), QStringLiteral("#20A020"))
                 << coloured(QStringLiteral("Grey"), QStringLiteral("#808080"));
        m_scenes[0]->setElements({boxedText(QStringLiteral("pw-text-REPLACE1"), QStringLiteral("#00C000"))});
        m_scenes[1]->setElements({::kinora::preview::testkit::flatPicture(QStringLiteral("pw-media-REPLACE2"), QStringLiteral("yellow.png"),
                                                       QSize(64, 64), 0.15)});
        m_scenes[2]->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#20A020"), 0, 1, 1, 0, 0, 0});
        QString why;
        QVERIFY2(reload(&why), qPrintable(why + QLatin1Char('\n') + log()));
    }

    void cleanupTestCase()
    {
        // The capture object was built on the engine, so it goes first.
        m_capture.reset();
        m_engine.reset();
    }

    // The four older stages must keep their marks; the new scene-4 is missing from the list
    // because it was built after the marking.
    void addedSceneIsBuiltAlone()
    {
        const ScenePtr added = coloured(QStringLiteral("Yellow"), QStringLiteral("#E0E000"));
        added->setElements({boxedText(QStringLiteral("pw-text-REPLACE3"), QStringLiteral("#0000C0"))});
        m_scenes << added;
        inPlaceMatchesReload({"scene-0", "scene-1", "scene-2", "scene-3"});
    }

    void changedElementRebuildsItsScene()
    {
        // The key stays and the box colour changes, which must cost scene-0 its stage and no other
        // scene.
        m_scenes[0]->setElements({boxedText(QStringLiteral("pw-text-REPLACE1"), QStringLiteral("#C000C0"))});
        inPlaceMatchesReload({"scene-1", "scene-2", "scene-3", "scene-4"});
    }

    void movedScenesKeepTheirStages()
    {
        // From 0, 1, 2, 3, 4 the first move gives 3, 0, 1, 2, 4 and the second 3, 0, 2, 4, 1. The
        // order changes but no scene's content does, so all five stages are expected to stay.
        m_scenes.move(3, 0);
        m_scenes.move(2, 4);
        inPlaceMatchesReload({"scene-0", "scene-1", "scene-2", "scene-3", "scene-4"});
    }

    void deletedScenesLeaveNothingBehind()
    {
        // The picture scene goes, and so does the first one, which holds the shared canvas.
        bool seeked = false;
        // Brings the first scene, scene-3 after the moves, on screen, so the scene being shown is
        // among those deleted.
        m_engine->seekProject(0.5, [&seeked] { seeked = true; });
        QVERIFY(QTest::qWaitFor([&seeked] { return seeked; }, 30000));
        const QString shown = *m_scenes[0]->compositionID();
        const QString picture = QStringLiteral("scene-1");
        // The two deletions must hit different scenes; the size check below expects five to become
        // three.
        QVERIFY(shown != picture);
        m_scenes.erase(std::remove_if(m_scenes.begin(), m_scenes.end(),
                                      [&](const ScenePtr &s) { return s->compositionID() == picture; }),
                       m_scenes.end());
        m_scenes.removeFirst();
        QCOMPARE(m_scenes.size(), 3);
        QStringList kept;
        for (const ScenePtr &scene : m_scenes)
            kept << *scene->compositionID();
        // The project order is not the order of names, and keptStages() answers in name order.
        kept.sort();
        inPlaceMatchesReload(kept);
        QVERIFY(!structure().contains(picture));
        QVERIFY(!structure().contains(shown + QLatin1Char('|')));
    }

    // A scene added in place is prepared off-screen (its first visit made quick) only once the
    // page has had no edit for a second: edits that keep coming while it is built and after (here
    // a live style every 200 ms for 3 s) never find that work started ahead of them.
    void editsGoBeforeTheAddedScenesPreparation()
    {
        // Wraps the page's scene registration so that each scene registered from now on notes when
        // its __prepare runs; the guard prevents wrapping twice. The first edit is made at once,
        // so a later preparation has an edit before it to be measured from. The timer then adds
        // one every 200 ms until there are 16, about 3 s in all.
        QCOMPARE(evalBool(QStringLiteral(
                     "window.__pwTestPrepares = [];"
                     "if (!window.__pwTestRegister) {"
                     "  window.__pwTestRegister = window.__registerScene;"
                     "  window.__registerScene = async (id, options) => {"
                     "    const handle = await window.__pwTestRegister(id, options);"
                     "    const prepare = handle.__prepare;"
                     "    handle.__prepare = function () { window.__pwTestPrepares.push([id, performance.now()]);"
                     "      return prepare.apply(this, arguments); };"
                     "    return handle; };"
                     "}"
                     "window.__pwTestEdits = [];"
                     "const edit = () => { window.__pwTestEdits.push(performance.now());"
                     "  window.__pwPreviewStyle('pw-text-REPLACE1', { opacity: 1 }); };"
                     "edit();"
                     "const timer = setInterval(() => { edit(); if (window.__pwTestEdits.length >= 16) clearInterval(timer); }, 200);"
                     "true")),
                 true);
        const ScenePtr added = coloured(QStringLiteral("Teal"), QStringLiteral("#008080"));
        m_scenes << added;
        QString why;
        QVERIFY2(update(&why), qPrintable(why + QLatin1Char('\n') + log()));
        // Nothing in the test sets an ID on the new scene, so it is read only after the update.
        const QString id = *added->compositionID();
        // Waits for both the last edit and the added scene's preparation; checking sooner could
        // miss a preparation that has yet to start.
        QTRY_VERIFY_WITH_TIMEOUT(evalBool(QStringLiteral("window.__pwTestEdits.length >= 16"
                                                         " && window.__pwTestPrepares.some(p => p[0] === '%1')")
                                              .arg(id))
                                     .value_or(false),
                                 60000);
        // Each preparation began a second or more after the last edit before it.
        const auto early = ::kinora::preview::testkit::evalAwaited(
            *m_engine,
            QStringLiteral("Promise.resolve(window.__pwTestPrepares.map(([id, at]) => {"
                           "  const before = window.__pwTestEdits.filter(e => e <= at);"
                           "  const gap = at - before[before.length - 1];"
                           "  return gap < 1000 ? id + ' ' + gap.toFixed(0) + ' ms after an edit' : '';"
                           "}).filter(s => s).join(', '))"),
            10s);
        // No answer is a failure of its own; an empty text is the good result. With edits at 0,
        // 200, ... 3000 ms, a preparation at 2300 has a gap of 100 and is reported, while one at
        // 4100 has 1100 and is not.
        QVERIFY(early);
        QVERIFY2(early->toString().isEmpty(), qPrintable(early->toString()));
    }

    // A page whose change in place fails is loaded again, and shows the change.
    void aFailedChangeReloadsThePage()
    {
        // The override lives in the page's window object, so it lasts only until the page is
        // reloaded.
        QCOMPARE(evalBool(QStringLiteral("window.__pwReplaceCompositions = () => { throw new Error('broken on purpose'); }; true")),
                 true);
        markPage();
        m_scenes[0]->setBackgroundColor(QStringLiteral("#00E0E0"));
        QString why;
        QVERIFY2(update(&why), qPrintable(why + QLatin1Char('\n') + log()));
        // The page's own error text must turn up in the log, which shows that the fallback was
        // taken because of this error and not for another reason.
        QVERIFY2(!m_lines.filter(QStringLiteral("changing the page in place failed (broken on purpose)")).isEmpty(),
                 qPrintable(log()));
        QCOMPARE(evalBool(QStringLiteral("window.__pwTestPage === true")), false);
        QVERIFY(m_engine->isProjectLoaded());
        const PagePictures shown = pictures();
        // A point near the corner shows the scene's background, away from the centred text box.
        const QColor corner = shown.views.first().pixelColor(4, 4);
        // Allows for small colour shifts, yet the old background #C02020 fails clearly: its red is
        // 192 where less than 40 is wanted.
        QVERIFY2(std::abs(corner.red() - 0) < 40 && std::abs(corner.green() - 0xE0) < 40 && std::abs(corner.blue() - 0xE0) < 40,
                 qPrintable(corner.name()));
        // The reloaded page changes in place again.
        m_scenes[0]->setBackgroundColor(QStringLiteral("#E000E0"));
        // Only the first scene changes, so the others are expected to keep their stages. This also
        // shows that the throwing override went with the old page.
        QStringList kept;
        for (const ScenePtr &scene : m_scenes.mid(1))
            kept << *scene->compositionID();
        kept.sort();
        inPlaceMatchesReload(kept);
    }
};

static int runPageReplaceWeb(int argc, char **argv)
{
    // Custom URL schemes have to be registered before the web engine starts, hence before the
    // application object is created.
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PageReplaceWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageReplaceWeb)

#include "tst_page_replace_web.moc"
