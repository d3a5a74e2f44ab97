// The lane's rules: the time scale, tile widths and places, the playhead and the scrub
// mapping, the timecode readout, the filmstrip cells and the media-end line.
#include "model/Project.h"
#include "strip/SceneLane.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::strip;

namespace {

// Builds one scene per duration, in order, all titled S. Each scene gets a new random id, so two
// calls with the same durations give scenes that don't match by id. A test that names a scene in a
// ResizePreview must therefore take the id from the very list it hands to the layout.
QList<ScenePtr> scenesLasting(const QList<double> &durations)
{
    QList<ScenePtr> scenes;
    for (double d : durations)
        scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), d);
    return scenes;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. The class holds no state and has no init or cleanup: every test builds its own layout, so
// rows can be added or reordered freely.
class SceneLaneTest : public QObject
{
    Q_OBJECT
private slots:
    // Without the floor a tile gets its share of the lane less a 3 px gap: 900 px over 9 s is 100
    // px a second, so 3 s gives 300 - 3 = 297 and the next tile starts at 300. A tile held at the
    // floor takes 20 + 3 = 23 px of the lane.
    void tileWidths_data()
    {
        QTest::addColumn<double>("laneWidth");
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<QList<double>>("xs");
        QTest::newRow("3 s and 6 s on 900") << 900.0 << QList<double>{3, 6} << QList<double>{297, 597}
                                            << QList<double>{0, 300};
        // A quarter second in a minute would be a third of a pixel: the floor holds it at 20.
        // The rest of the lane is the other's: the row ends at the lane's end, less the gap.
        QTest::newRow("floor") << 800.0 << QList<double>{0.25, 59.75} << QList<double>{20, 774}
                               << QList<double>{0, 23};
        // Held at the floor, the short scenes leave 400 - 69 px to the long one.
        QTest::newRow("three at the floor") << 400.0 << QList<double>{0.1, 0.2, 0.1, 10.0}
                                            << QList<double>{20, 20, 20, 328} << QList<double>{0, 23, 46, 69};
        // Holding the first at the floor narrows the rest until the second needs it too.
        QTest::newRow("one floor brings another") << 200.0 << QList<double>{1, 2.2, 20}
                                                  << QList<double>{20, 20, 151} << QList<double>{0, 23, 46};
        // Three tiles at the floor would need 3 * 23 = 69 px and the lane has 60, so the floor
        // gives way. Each tile gets an equal 20 px less the gap, whatever its duration.
        QTest::newRow("too many for the floor share it") << 60.0 << QList<double>{1, 1, 10}
                                                         << QList<double>{17, 17, 17} << QList<double>{0, 20, 40};
        // The gap is taken off the last tile too, even when it is the only one: 500 - 3 = 497.
        QTest::newRow("one scene fills the lane less the gap") << 500.0 << QList<double>{3} << QList<double>{497}
                                                               << QList<double>{0};
    }
    void tileWidths()
    {
        QFETCH(double, laneWidth);
        QFETCH(QList<double>, durations);
        QFETCH(QList<double>, widths);
        QFETCH(QList<double>, xs);
        const LaneLayout layout(scenesLasting(durations), std::nullopt, laneWidth);
        // A failed QCOMPARE returns from the test, so this check also keeps at(i) below within the
        // list.
        QCOMPARE(layout.tiles().size(), durations.size());
        for (qsizetype i = 0; i < durations.size(); ++i) {
            QCOMPARE(layout.tiles().at(i).width, widths.at(i));
            QCOMPARE(layout.tiles().at(i).x, xs.at(i));
        }
    }

    // Shorter: the scale (T = the committed total) stays, the later tiles move left; longer:
    // T grows and every other tile narrows.
    void resizePreviewKeepsOrShrinksTheScale_data()
    {
        // The middle one of three 3 s scenes is previewed at another length on 900 px. At 1 s the
        // total drops to 7, but the scale stays at 900 / 9 = 100 px a second, giving 97 px for the
        // middle tile. At 6 s the scale becomes 900 / 12 = 75, so the middle tile is 450 - 3 = 447
        // and its neighbours shrink to 222.
        QTest::addColumn<double>("previewed");
        QTest::addColumn<double>("displayTotal");
        QTest::addColumn<double>("previewedTotal");
        QTest::addColumn<QList<double>>("widths");
        QTest::newRow("shorter") << 1.0 << 9.0 << 7.0 << QList<double>{297, 97, 297};
        QTest::newRow("longer") << 6.0 << 12.0 << 12.0 << QList<double>{222, 447, 222};
        QTest::newRow("unchanged") << 3.0 << 9.0 << 9.0 << QList<double>{297, 297, 297};
    }
    void resizePreviewKeepsOrShrinksTheScale()
    {
        QFETCH(double, previewed);
        QFETCH(double, displayTotal);
        QFETCH(double, previewedTotal);
        QFETCH(QList<double>, widths);
        // The list is kept because the preview finds its scene by id.
        const QList<ScenePtr> scenes = scenesLasting({3, 3, 3});
        const LaneLayout layout(scenes, ResizePreview{scenes.at(1)->id(), previewed, false}, 900);
        // The committed total ignores the preview: it stays 9 in every row, while the other two
        // totals follow the row.
        QCOMPARE(layout.committedTotal(), 9.0);
        QCOMPARE(layout.previewedTotal(), previewedTotal);
        QCOMPARE(layout.displayTotal(), displayTotal);
        for (qsizetype i = 0; i < widths.size(); ++i)
            QCOMPARE(layout.tiles().at(i).width, widths.at(i));
        // The third tile lies after two widths and two gaps of 3 px: 297 + 97 + 6 = 400 when
        // shorter, 222 + 447 + 6 = 675 when longer.
        QCOMPARE(layout.tiles().at(2).x, widths.at(0) + widths.at(1) + 6);
    }

    // Time maps to x through the tiles: each scene's start lies on its tile's left edge, both
    // ways, and the project's end on the row's end, within the lane.
    void sceneStartsLieOnTileEdges_data()
    {
        // With a tile at the floor there is no single scale for the whole lane. For 0.1 s and 10 s
        // on 400 px the first scene spreads over 23 px and the second over 377, so the mapping has
        // to go tile by tile. One division by the total would put the second scene's start at
        // about 4 px instead of 23.
        QTest::addColumn<double>("laneWidth");
        QTest::addColumn<QList<double>>("durations");
        QTest::newRow("0.1 s and 10 s on 400") << 400.0 << QList<double>{0.1, 10};
        QTest::newRow("0.5, 0.5 and 20 s on 400") << 400.0 << QList<double>{0.5, 0.5, 20};
        QTest::newRow("no floor: 3 s and 6 s on 900") << 900.0 << QList<double>{3, 6};
        QTest::newRow("four on 640") << 640.0 << QList<double>{3, 3, 3, 26};
        QTest::newRow("too narrow for the floor") << 60.0 << QList<double>{1, 1, 10};
    }
    void sceneStartsLieOnTileEdges()
    {
        QFETCH(double, laneWidth);
        QFETCH(QList<double>, durations);
        const LaneLayout layout(scenesLasting(durations), std::nullopt, laneWidth);
        double start = 0;
        for (qsizetype i = 0; i < durations.size(); ++i) {
            const TileSpan &tile = layout.tiles().at(i);
            QCOMPARE(layout.playheadX(start), tile.x);
            // The tolerance is absolute because start is 0 for the first tile, where the relative
            // comparison in QCOMPARE leaves no room for rounding.
            QVERIFY(qAbs(layout.timeAt(tile.x) - start) < 1e-9);
            // Half-way through the scene is half-way across its tile and the gap after it.
            const double middle = tile.x + (tile.width + StripMetrics::tileSpacing) / 2;
            // In the first row the second scene starts at 0.1 s and x 23, so its middle is 5.1 s
            // at 23 + 377 / 2 = 211.5.
            QVERIFY(qAbs(layout.playheadX(start + durations.at(i) / 2) - middle) < 1e-9);
            QVERIFY(qAbs(layout.timeAt(middle) - (start + durations.at(i) / 2)) < 1e-9);
            start += durations.at(i);
        }
        // After the loop start holds the sum of all durations, which is the project's end. That
        // end maps to the lane's full width, 3 px past the last tile's right edge, because the gap
        // after the last tile still belongs to its scene: on 900 px the tile ends at 897.
        const TileSpan &last = layout.tiles().last();
        QVERIFY(last.x + last.width <= laneWidth);
        QCOMPARE(layout.playheadX(start), laneWidth);
        QCOMPARE(layout.timeAt(laneWidth), start);
    }

    void emptyProjectHasAPositiveScale()
    {
        // With no scenes the total is held at 0.01 s, so converting between x and time has no zero
        // to divide by. Half-way along the 600 px lane is then 0.005 s.
        const LaneLayout layout({}, std::nullopt, 600);
        QCOMPARE(layout.displayTotal(), 0.01);
        QVERIFY(layout.tiles().isEmpty());
        QCOMPARE(layout.timeAt(300), 0.005);
    }

    void playheadAndScrub_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("x");
        QTest::newRow("start") << 0.0 << 0.0;
        // 4.5 s is 1.5 s into the second scene, a quarter of its 600 px from x 300: 300 + 150 =
        // 450.
        QTest::newRow("middle") << 4.5 << 450.0;
        QTest::newRow("end") << 9.0 << 900.0;
        QTest::newRow("beyond the end stays at the edge") << 20.0 << 900.0;
    }
    void playheadAndScrub()
    {
        QFETCH(double, time);
        QFETCH(double, x);
        const LaneLayout layout(scenesLasting({3, 6}), std::nullopt, 900);
        QCOMPARE(layout.playheadX(time), x);
    }

    // An x outside the lane is clamped to its ends, so a drag that leaves the lane gives the start
    // or the end of the project.
    void scrubTime_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("time");
        QTest::newRow("left of the lane") << -50.0 << 0.0;
        QTest::newRow("inside") << 300.0 << 3.0;
        QTest::newRow("right of the lane") << 2000.0 << 9.0;
    }
    void scrubTime()
    {
        QFETCH(double, x);
        QFETCH(double, time);
        const LaneLayout layout(scenesLasting({3, 6}), std::nullopt, 900);
        QCOMPARE(layout.timeAt(x), time);
        // A growing preview makes the right end its previewed total.
        const QList<ScenePtr> scenes = scenesLasting({3, 6});
        // Growing the first scene from 3 s to 6 s makes the total 12, and an x past the lane stops
        // there rather than at the committed 9.
        const LaneLayout growing(scenes, ResizePreview{scenes.at(0)->id(), 6, false}, 900);
        QCOMPARE(growing.timeAt(2000), 12.0);
    }

    // The tiles cover 0 to 297 and 300 to 897. The gaps belong to no tile here, the one after the
    // last tile included, which is why 899 finds none. The time mapping differs: it counts a gap
    // as part of the scene before it.
    void tileUnderThePointer_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("tile"); // -1: none
        QTest::newRow("first") << 0.0 << 0;
        QTest::newRow("first's last pixel") << 296.5 << 0;
        QTest::newRow("gap") << 298.0 << -1;
        QTest::newRow("second") << 300.0 << 1;
        QTest::newRow("after the row") << 899.0 << -1;
        QTest::newRow("left of the row") << -1.0 << -1;
    }
    void tileUnderThePointer()
    {
        QFETCH(double, x);
        QFETCH(int, tile);
        const LaneLayout layout(scenesLasting({3, 6}), std::nullopt, 900);
        const std::optional<qsizetype> found = layout.tileAt(x);
        // Index 0 is a valid result, so the optional itself is tested and -1 stands for none.
        QCOMPARE(found ? int(*found) : -1, tile);
    }

    // The parts are minutes, seconds and frames, with no hours: 6000 s reads as 100 minutes. Part
    // frames are cut, not rounded: 59.99 s at 30 is 1799.7 frames, shown as frame 1799, or 59 s
    // and 29 frames, instead of jumping to the next minute.
    void timecode_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("text");
        QTest::newRow("75.5 s at 60") << 75.5 << 60 << "01:15:30";
        QTest::newRow("59.99 s at 30") << 59.99 << 30 << "00:59:29";
        QTest::newRow("frame part below 24") << 10.999 << 24 << "00:10:23";
        QTest::newRow("100 minutes") << 6000.0 << 60 << "100:00:00";
        QTest::newRow("zero") << 0.0 << 60 << "00:00:00";
        QTest::newRow("not a number") << std::nan("") << 60 << "00:00:00";
        // One frame after a scene's start, as a step from there puts it.
        QTest::newRow("5 s and a frame at 30") << 5.0 + 1.0 / 30 << 30 << "00:05:01";
        // A time computed as a whole number of frames can land a hair below it in floating point,
        // and plain cutting would then show the frame before. Here frame 76 at 30 must read as 2 s
        // and 16 frames.
        QTest::newRow("2.5 s and a frame at 30") << (75.0 + 1) / 30 << 30 << "00:02:16";
        QTest::newRow("12 s and a frame at 60") << 12.0 + 1.0 / 60 << 60 << "00:12:01";
        QTest::newRow("61 s and two frames at 24") << (61.0 * 24 + 2) / 24 << 24 << "01:01:02";
    }
    void timecode()
    {
        QFETCH(double, time);
        QFETCH(int, fps);
        QFETCH(QString, text);
        QCOMPARE(timecodeText(time, fps), text);
    }

    // Cells are 50 px high and as wide as the project's aspect ratio makes them, with 2 px between
    // them and 3 px around the row. On 297 px, 291 remain inside, and a 16:9 cell with its gap
    // takes about 90.9, so three fit.
    void filmstripCells_data()
    {
        QTest::addColumn<double>("tileWidth");
        QTest::addColumn<int>("projectWidth");
        QTest::addColumn<int>("projectHeight");
        QTest::addColumn<double>("cellWidth");
        QTest::addColumn<int>("count");
        QTest::newRow("16:9, 297 px") << 297.0 << 1920 << 1080 << 50 * 16.0 / 9 << 3;
        QTest::newRow("16:9, room for two") << 6 + 2 * (50 * 16.0 / 9 + 2) + 0.5 << 1920 << 1080 << 50 * 16.0 / 9 << 2;
        // Narrower than one cell: one cell all the same, cut off by the tile.
        QTest::newRow("narrow") << 20.0 << 1920 << 1080 << 50 * 16.0 / 9 << 1;
        QTest::newRow("9:16") << 100.0 << 1080 << 1920 << 50 * 1080 / 1920.0 << 3;
        // A height below 1 counts as 1 rather than dividing by zero.
        QTest::newRow("height 0") << 200.0 << 1 << 0 << 50.0 << 3;
        QTest::newRow("height -4") << 200.0 << 1 << -4 << 50.0 << 3;
    }
    void filmstripCells()
    {
        QFETCH(double, tileWidth);
        QFETCH(int, projectWidth);
        QFETCH(int, projectHeight);
        QFETCH(double, cellWidth);
        QFETCH(int, count);
        const FilmstripLayout layout = FilmstripLayout::of(tileWidth, StripMetrics::clipHeight, projectWidth, projectHeight);
        QCOMPARE(layout.cellHeight, 50.0);
        QCOMPARE(layout.cellWidth, cellWidth);
        QCOMPARE(layout.count, count);
        QCOMPARE(layout.cell(0), QRectF(3, 3, cellWidth, 50));
        // A cell's place follows from its index alone: this holds in the narrow row as well, where
        // count is 1 and there is no second cell to draw.
        QCOMPARE(layout.cell(1).x(), 3 + cellWidth + 2);
    }

    // The cells spread over the entries from first to last: the expected entry is k * (entries -
    // 1) / (cells - 1), rounded down. For 10 entries over 4 cells that is k * 9 / 3, or 0, 3, 6,
    // 9; for 2 over 5 it is k / 4, so only the last cell reaches entry 1. A single cell, where the
    // divisor would be 0, shows entry 0, and so does an empty strip.
    void filmstripEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("10 over 4") << 10 << 4 << QList<int>{0, 3, 6, 9};
        QTest::newRow("one cell") << 10 << 1 << QList<int>{0};
        QTest::newRow("one entry everywhere") << 1 << 3 << QList<int>{0, 0, 0};
        QTest::newRow("empty") << 0 << 2 << QList<int>{0, 0};
        QTest::newRow("more cells than entries") << 2 << 5 << QList<int>{0, 0, 0, 0, 1};
    }
    void filmstripEntries()
    {
        QFETCH(int, entries);
        QFETCH(int, cells);
        QFETCH(QList<int>, shown);
        QList<int> got;
        for (int k = 0; k < cells; ++k)
            got << filmstripEntry(k, cells, entries);
        QCOMPARE(got, shown);
    }

    // A slot's cell shows its own picture, and a placeholder while its slot is empty: never
    // the picture of another time.
    void emptySlotsShowNoOtherTime_data()
    {
        // Falling back to the nearest picture would turn the second row into "cccccc"; the
        // expected text keeps every empty slot empty.
        QTest::addColumn<QString>("taken"); // one letter per slot, '.' for an empty one
        QTest::addColumn<QString>("shown"); // what each slot's cell shows
        QTest::newRow("all taken") << "abc" << "abc";
        QTest::newRow("one taken after an edit") << "..c..." << "..c...";
        QTest::newRow("some taken") << "a...e." << "a...e.";
        QTest::newRow("none taken") << "...." << "....";
        QTest::newRow("no slots") << "" << "";
    }
    void emptySlotsShowNoOtherTime()
    {
        QFETCH(QString, taken);
        QFETCH(QString, shown);
        QHash<QChar, FilmstripImage> pictures;
        QList<FilmstripImage> filmstrip;
        // as_const keeps the loop from detaching the implicitly shared string.
        for (const QChar c : std::as_const(taken)) {
            if (c == QLatin1Char('.')) {
                filmstrip << FilmstripImage();
                continue;
            }
            // Each picture is its own allocation and is looked up by its pointer, so its size and
            // pixels don't matter.
            auto image = std::make_shared<const QImage>(2, 2, QImage::Format_RGB32);
            pictures.insert(c, image);
            filmstrip << image;
        }
        QString got;
        for (int entry = 0; entry < filmstrip.size(); ++entry) {
            const FilmstripImage image = shownFilmstripImage(filmstrip, entry);
            got += image ? pictures.key(image) : QLatin1Char('.');
        }
        QCOMPARE(got, shown);
    }

    // Times and places below 0 stand for none.
    void mediaEndLine_data()
    {
        // The line sits at the video's length rounded up to a quarter second, and at least one
        // quarter: 4.1 s becomes 4.25, at 300 * 4.25 / 6 = 212.5 px, and 0 s becomes 0.25, at 75
        // px. It shows only while the previewed length is greater than that, so a preview of
        // exactly 4.25 s has none.
        QTest::addColumn<double>("longest");
        QTest::addColumn<double>("preview");
        QTest::addColumn<double>("x");
        QTest::newRow("4.1 s video at 6 s") << 4.1 << 6.0 << 300 * 4.25 / 6;
        QTest::newRow("at the quarter") << 4.1 << 4.25 << -1.0;
        QTest::newRow("shorter") << 4.1 << 3.0 << -1.0;
        QTest::newRow("no video") << -1.0 << 6.0 << -1.0;
        QTest::newRow("empty video ticks at a quarter") << 0.0 << 1.0 << 300 * 0.25;
    }
    void mediaEndLine()
    {
        QFETCH(double, longest);
        QFETCH(double, preview);
        QFETCH(double, x);
        // Only values below 0 become nullopt. A length of 0 stays a real value, since an empty
        // video has a line and a missing one has not. Optionals are compared with ==, without the
        // tolerance QCOMPARE gives plain doubles, so an expected x must be exact.
        const auto optional = [](double v) { return v < 0 ? std::nullopt : std::optional<double>(v); };
        QCOMPARE(mediaEndLineX(300, optional(longest), preview), optional(x));
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the moc file has to be included here,
// after the class.
KINORA_TEST_MAIN(SceneLaneTest)
#include "tst_scene_lane.moc"
