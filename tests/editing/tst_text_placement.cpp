// Text placement around laid-out media: the band the texts move into, the block centred
// between the media's edge and the frame's, the stacking that keeps the old gaps, texts left
// in place beside media that leaves no band, and the writing of the plan into the scene.
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "controller/Selection.h"
#include "editing/SceneLayout.h"
#include "editing/TextInsertion.h"
#include "editing/TextMeasure.h"
#include "editing/TextPlacement.h"

#include <QSignalSpy>

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

const OutputSize kFrame{1920, 1080};

SceneElement textEl(const QString &key, const QString &words, double size, std::optional<double> x,
                  std::optional<double> y)
{
    SceneElement e = makeElement(SceneElement::Kind::text, key);
    e.text = words;
    e.fontSize = size;
    e.x = x;
    e.y = y;
    return e;
}

FramingSpec presetSpec(const QString &id)
{
    FramingSpec spec = PlacementPreset::preset(id)->spec;
    spec.presetID = id;
    return spec;
}

// A 16:9 recording on the layout `presetID`.
SceneElement media(const QString &presetID)
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-rec"));
    ScreenContent content;
    content.width = 1920;
    content.height = 1080;
    e.content = content;
    const PlaneGeometry geometry = elementPlaneGeometry(content, std::nullopt, presetSpec(presetID), std::nullopt, kFrame);
    e.framing = geometry.framing;
    e.x = geometry.x;
    e.y = geometry.y;
    return e;
}

std::shared_ptr<VideoScene> sceneWith(const QList<SceneElement> &elements)
{
    auto scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 5);
    scene->setElements(elements);
    return scene;
}

double heightOf(const SceneElement &e)
{
    return measureTextWidth(e).height;
}

} // namespace

class TextPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void noTextNoPlan()
    {
        auto scene = sceneWith({media(QStringLiteral("right-panel"))});
        QVERIFY(!planTextPlacements(*scene, presetSpec(QStringLiteral("right-panel")), kFrame));
        QSignalSpy changed(scene.get(), &VideoScene::elementsChanged);
        QVERIFY(!applyTextPlacements(*scene, presetSpec(QStringLiteral("right-panel")), kFrame));
        QCOMPARE(changed.count(), 0);
    }

    // Beside media that leaves no band the texts keep their places (760, 480 when absent)
    // and only take the new width.
    void centeredKeepsPlaces()
    {
        auto scene = sceneWith({media(QStringLiteral("centered")),
                                textEl(QStringLiteral("a"), QStringLiteral("A"), 96, 300, 700),
                                textEl(QStringLiteral("b"), QStringLiteral("B"), 96, std::nullopt, std::nullopt)});
        const auto plan = planTextPlacements(*scene, presetSpec(QStringLiteral("centered")), kFrame);
        QVERIFY(plan);
        const QList<PlannedTextPlacement> expected{{1, QStringLiteral("a"), 300, 700, 1728},
                                                   {2, QStringLiteral("b"), 760, 480, 1728}};
        QCOMPARE(*plan, expected);
    }

    // One centre-aligned text lands with the middle of its box on the block centre.
    void blockCentre_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("withMedia");
        QTest::addColumn<double>("cu");
        QTest::addColumn<double>("cv");
        QTest::addColumn<double>("width");
        // The media on "Text Left" fills the right half inside its margin (0.028125 of the
        // width at 16:9): its left edge is at 0.528125 of the frame, and the text centres
        // between the frame's left edge and the media's. Above and below, the media is 0.4 of
        // the frame high and its near edge at 0.55 (0.45).
        QTest::newRow("text left") << "right-panel" << true << 0.2640625 << 0.5 << 916.8;
        QTest::newRow("text right") << "left-panel" << true << 1 - 0.2640625 << 0.5 << 916.8;
        QTest::newRow("text top") << "bottom-panel" << true << 0.5 << 0.275 << 1728.0;
        QTest::newRow("text bottom") << "top-panel" << true << 0.5 << 1 - 0.275 << 1728.0;
        QTest::newRow("overlay") << "fill" << true << 0.5 << 0.5 << 1728.0;
        // Without media beside it the block stays in the band's centre.
        QTest::newRow("band without media") << "right-panel" << false << 0.25 << 0.5 << 916.8;
    }
    void blockCentre()
    {
        QFETCH(QString, preset);
        QFETCH(bool, withMedia);
        QFETCH(double, cu);
        QFETCH(double, cv);
        QFETCH(double, width);
        QList<SceneElement> elements{textEl(QStringLiteral("t"), QStringLiteral("Hello"), 80, 1500, 900)};
        if (withMedia)
            elements.prepend(media(preset));
        auto scene = sceneWith(elements);
        const auto plan = planTextPlacements(*scene, presetSpec(preset), kFrame);
        QVERIFY(plan && plan->size() == 1);
        const PlannedTextPlacement &p = plan->first();
        QCOMPARE(p.sceneIndex, withMedia ? 1 : 0);
        QCOMPARE(p.width, width);
        QVERIFY2(std::abs(p.x - cu * 1920) < 1e-6, qPrintable(QString::number(p.x)));
        QVERIFY2(std::abs(p.y - (cv * 1080 - 96 / 2.0)) < 1e-6, qPrintable(QString::number(p.y)));
    }

    // A block too tall for the space above the media stays half its height from the region.
    void blockKeepsClearOfTheRegion()
    {
        auto scene = sceneWith({media(QStringLiteral("bottom-panel")),
                                textEl(QStringLiteral("t"), QStringLiteral("A\nB\nC\nD\nE"), 96, 960, 100)});
        const auto plan = planTextPlacements(*scene, presetSpec(QStringLiteral("bottom-panel")), kFrame);
        QVERIFY(plan);
        // 5 lines of 115.2 px: half the block is 0.2667 of the frame, so the centre comes no
        // lower than 0.5 - 0.2667, above the 0.275 between the frame's top and the media's.
        const double height = 5 * 96 * 1.2;
        const double cv = 0.5 - height / 2 / 1080;
        QVERIFY2(std::abs(plan->first().y - (cv * 1080 - height / 2)) < 1e-6, qPrintable(QString::number(plan->first().y)));
    }

    // Left-aligned text: the block's middle, not the anchor, lands on the centre.
    void alignmentMovesTheAnchor()
    {
        SceneElement left = textEl(QStringLiteral("t"), QStringLiteral("Hello"), 80, 100, 900);
        left.textAlign = SceneElement::TextAlign::left;
        auto scene = sceneWith({left});
        const auto plan = planTextPlacements(*scene, presetSpec(QStringLiteral("fill")), kFrame);
        QVERIFY(plan);
        SceneElement rewrapped = left;
        rewrapped.textMaxWidth = 1728;
        const double width = measureTextWidth(rewrapped).width;
        QVERIFY(width > 0);
        QVERIFY(std::abs(plan->first().x - (960 - width / 2)) < 1e-6);
    }

    // Texts are stacked from the top (equal tops in list order) with the old gaps, while a
    // text that wraps in its new column grows.
    void stackingKeepsGaps()
    {
        const QString longWords = QStringLiteral("A long line of words that wraps in a narrow column");
        SceneElement first = textEl(QStringLiteral("first"), longWords, 48, 960, 100);
        first.textMaxWidth = 5000;
        const SceneElement third = textEl(QStringLiteral("third"), QStringLiteral("C"), 48, 960, 500);
        const SceneElement second = textEl(QStringLiteral("second"), QStringLiteral("B"), 48, 960, 300);
        const SceneElement tied = textEl(QStringLiteral("tied"), QStringLiteral("D"), 48, 960, 500);
        auto scene = sceneWith({third, media(QStringLiteral("right-panel")), first, second, tied});
        const FramingSpec spec = presetSpec(QStringLiteral("right-panel"));
        const auto plan = planTextPlacements(*scene, spec, kFrame);
        QVERIFY(plan);
        QStringList keys;
        QList<qsizetype> indexes;
        for (const PlannedTextPlacement &p : *plan) {
            keys << p.key;
            indexes << p.sceneIndex;
        }
        QCOMPARE(keys, (QStringList{"first", "second", "third", "tied"}));
        QCOMPARE(indexes, (QList<qsizetype>{2, 3, 0, 4}));

        SceneElement narrowed = first;
        narrowed.textMaxWidth = 916.8;
        const double grown = heightOf(narrowed);
        const double line = 48 * 1.2;
        QVERIFY2(grown > line * 1.5, "the long text should wrap in the column");
        const double gap = 300 - (100 + line);
        const QList<double> offsets{0, grown + gap, grown + gap + line + gap, grown + gap + line + gap};
        const double blockHeight = offsets.last() + line;
        const double top = (*plan)[0].y;
        for (qsizetype i = 0; i < plan->size(); ++i)
            QVERIFY2(std::abs((*plan)[i].y - top - offsets[i]) < 1e-6, qPrintable(keys[i]));
        QVERIFY(std::abs(top + blockHeight / 2 - 540) < 1e-6);
    }

    // The plan is written into the scene's texts; a second run changes nothing and does not
    // notify.
    void applyWritesThePlan()
    {
        auto scene = sceneWith({media(QStringLiteral("right-panel")),
                                textEl(QStringLiteral("t"), QStringLiteral("Hello"), 80, std::nullopt, std::nullopt)});
        const FramingSpec spec = presetSpec(QStringLiteral("right-panel"));
        const PlannedTextPlacement planned = planTextPlacements(*scene, spec, kFrame)->first();
        const SceneElement mediaBefore = scene->elements().first();
        QSignalSpy changed(scene.get(), &VideoScene::elementsChanged);
        QVERIFY(applyTextPlacements(*scene, spec, kFrame));
        QCOMPARE(changed.count(), 1);
        const SceneElement &placed = scene->elements().at(1);
        QCOMPARE(placed.x, std::optional(planned.x));
        QCOMPARE(placed.y, std::optional(planned.y));
        QCOMPARE(placed.textMaxWidth, std::optional(916.8));
        QCOMPARE(scene->elements().first(), mediaBefore);
        QVERIFY(!applyTextPlacements(*scene, spec, kFrame));
        QCOMPARE(changed.count(), 1);
    }

    // Through the controller: a text added beside laid-out media is placed in the band with
    // the scene's other texts, and one undo takes back the text and the placement.
    void controllerPlacesAddedText()
    {
        EditFixture f;
        f.scenes({QStringLiteral("A")}, {5});
        installSceneLayout(f.controller());
        const ScenePtr scene = f.project().scenes().first();
        scene->setElements({media(QStringLiteral("right-panel")),
                            textEl(QStringLiteral("title"), QStringLiteral("Title"), 80, 1500, 200)});
        f.roundTrip([&] { addText(f.controller()); }, QStringLiteral("Add Text"));
        const QList<SceneElement> &elements = scene->elements();
        QCOMPARE(elements.size(), 3);
        for (qsizetype i : {1, 2}) {
            QCOMPARE(elements.at(i).textMaxWidth, std::optional(916.8));
            QVERIFY2(std::abs(*elements.at(i).x - 0.2640625 * 1920) < 1e-6, qPrintable(QString::number(*elements.at(i).x)));
        }
        QVERIFY(*elements.at(1).y < *elements.at(2).y);
        QVERIFY(f.undo.undo());
        QCOMPARE(scene->elements().size(), 2);
        QCOMPARE(scene->elements().at(1).x, std::optional<double>(1500));
    }
};

KINORA_TEST_MAIN(TextPlacementTest)
#include "tst_text_placement.moc"
