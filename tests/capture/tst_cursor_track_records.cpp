#include "capture/CursorTrackRecords.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::capture;
using namespace kinora::media;

namespace {
constexpr std::uint64_t ms = 1'000'000;
constexpr std::uint64_t tick = CursorRecords::kSampleIntervalNanos;
constexpr std::uint64_t base = 5'000'000'000ull;   // an arbitrary clock origin
} // namespace

class TestCursorTrackRecords : public QObject
{
    Q_OBJECT

private slots:
    void stillPointerIsStoredOncePerSecond()
    {
        CursorRecords records;
        // 3.5 s without movement, sampled on the 120 Hz grid.
        for (std::uint64_t t = 0; t <= 3500 * ms; t += tick)
            records.addPointer(base + t, QPointF(10, 20));
        QList<double> times;
        for (const auto &s : records.samples)
            times << double(s.tNanos - base) / 1e9;
        QCOMPARE(times.size(), 4);   // at start, then each time more than 1 s has passed
        QCOMPARE(times[0], 0.0);
        for (int i = 1; i < times.size(); ++i) {
            QVERIFY(times[i] - times[i - 1] > 1.0);
            QVERIFY(times[i] - times[i - 1] < 1.0 + 0.01);
        }
    }

    void moveAfterRestAddsHoldSample_data()
    {
        QTest::addColumn<int>("restMs");
        QTest::addColumn<bool>("hold");
        QTest::newRow("500 ms rest") << 500 << true;
        QTest::newRow("25 ms rest") << 25 << true;
        QTest::newRow("20 ms rest") << 20 << false;
    }

    void moveAfterRestAddsHoldSample()
    {
        QFETCH(int, restMs);
        QFETCH(bool, hold);
        CursorRecords records;
        records.addPointer(base, QPointF(100, 100));
        records.addPointer(base + std::uint64_t(restMs) * ms, QPointF(150, 100));
        QCOMPARE(records.samples.size(), hold ? 3u : 2u);
        if (hold) {
            const auto &held = records.samples[1];
            QCOMPARE(held.location, QPointF(100, 100));
            QCOMPARE(held.tNanos, base + std::uint64_t(restMs) * ms - tick);
        }
        QCOMPARE(records.samples.back().location, QPointF(150, 100));
    }

    void tinyMovesAreNotMoves()
    {
        CursorRecords records;
        records.addPointer(base, QPointF(10, 10));
        records.addPointer(base + tick, QPointF(10.005, 10.01));
        QCOMPARE(records.samples.size(), 1u);
        records.addPointer(base + 2 * tick, QPointF(10.02, 10));
        QCOMPARE(records.samples.size(), 2u);
    }

    void buildIsRelativeToFirstFrameAndArea()
    {
        CursorRecords records;
        records.addShape(base - 200 * ms, QStringLiteral("c00000001"), CursorRecords::Image{"png1", 0.25, 0.5, 16, 16});
        records.addShape(base - 100 * ms, QStringLiteral("c00000002"), std::nullopt);   // no PNG
        records.addPointer(base - 50 * ms, QPointF(0, 0));     // before the first frame: dropped
        records.addButton(base - 10 * ms, 1, true);            // dropped
        records.addPointer(base + 100 * ms, QPointF(300, 250));
        records.addPointer(base + 110 * ms, QPointF(500, 50));
        records.addButton(base + 200 * ms, 2, true);
        records.addButton(base + 250 * ms, 2, false);
        records.addShape(base + 300 * ms, QStringLiteral("c00000001"), CursorRecords::Image{"other", 0, 0, 1, 1});

        const CursorSpace::Kind space = CursorSpace::Area{QRectF(1920, 0, 1920, 1080), QRectF(100, 50, 400, 200)};
        auto track = buildCursorTrack(records, space, base);
        QVERIFY(track.has_value());
        const CursorTrackFile &f = track->file;
        QCOMPARE(f.capW, 400.0);
        QCOMPARE(f.capH, 200.0);
        // The hold sample comes first (the pointer rested for 150 ms before moving).
        QCOMPARE(f.t, (QList<double>{0.0917, 0.1, 0.11}));
        // Outside the area the fractions leave 0...1; they are not clamped.
        QCOMPARE(f.x, (QList<double>{roundTo4Decimals(-2020.0 / 400), roundTo4Decimals(-1720.0 / 400), -1520.0 / 400}));
        QCOMPARE(f.y, (QList<double>{-0.25, 1.0, 0.0}));
        QCOMPARE(f.clicks, (QList<CursorTrackFile::Click>{{0.2, 2, true}, {0.25, 2, false}}));
        QCOMPARE(f.shapes, (QList<CursorTrackFile::Shape>{{0, QStringLiteral("c00000001")},
                                                          {0, QStringLiteral("c00000002")},
                                                          {0.3, QStringLiteral("c00000001")}}));
        QCOMPARE(f.cursors.keys(), QStringList{QStringLiteral("c00000001")});
        QCOMPARE(f.cursors.value(QStringLiteral("c00000001")),
                 (CursorTrackFile::CursorImage{QString(), 0.25, 0.5, 16, 16}));
        QCOMPARE(track->images.value(QStringLiteral("c00000001")), QByteArray("png1"));   // the first kept
    }

    void buildGivesNothing_data()
    {
        QTest::addColumn<std::uint64_t>("firstFrame");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("first frame after all samples") << base + 10'000 * ms << QRectF(0, 0, 100, 100);
        QTest::newRow("empty capture rectangle") << base << QRectF(0, 0, 0, 100);
    }

    void buildGivesNothing()
    {
        QFETCH(std::uint64_t, firstFrame);
        QFETCH(QRectF, bounds);
        CursorRecords records;
        records.addPointer(base, QPointF(1, 1));
        records.addPointer(base + 500 * ms, QPointF(2, 2));
        records.addPointer(base + 1000 * ms, QPointF(3, 3));
        QVERIFY(!buildCursorTrack(records, CursorSpace::Display{bounds}, firstFrame).has_value());
    }

    // How far a sample's time may be off is the largest of the samples the track keeps: one
    // before the first frame, or a reading not stored (the pointer did not move), counts not.
    void trackTellsHowUnsureItsTimesAre_data()
    {
        QTest::addColumn<QList<std::uint64_t>>("uncertaintiesMs");   // of readings at 0, 50, 60, 200 ms
        QTest::addColumn<std::uint64_t>("firstFrame");
        QTest::addColumn<double>("expected");
        QTest::newRow("prompt replies") << QList<std::uint64_t>{0, 0, 0, 0} << base << 0.0;
        QTest::newRow("one slow reply") << QList<std::uint64_t>{1, 40, 2, 3} << base << 0.04;
        QTest::newRow("slow before the first frame") << QList<std::uint64_t>{40, 2, 1, 3} << base + 10 * ms << 0.003;
        QTest::newRow("slow reading of a still pointer") << QList<std::uint64_t>{1, 2, 50, 3} << base << 0.003;
    }

    void trackTellsHowUnsureItsTimesAre()
    {
        QFETCH(QList<std::uint64_t>, uncertaintiesMs);
        QFETCH(std::uint64_t, firstFrame);
        QFETCH(double, expected);
        CursorRecords records;
        records.addPointer(base, QPointF(10, 10), std::nullopt, uncertaintiesMs[0] * ms);
        records.addPointer(base + 50 * ms, QPointF(200, 10), std::nullopt, uncertaintiesMs[1] * ms);
        records.addPointer(base + 60 * ms, QPointF(200, 10), std::nullopt, uncertaintiesMs[2] * ms);   // still
        records.addPointer(base + 200 * ms, QPointF(400, 300), std::nullopt, uncertaintiesMs[3] * ms);
        const auto track = buildCursorTrack(records, CursorSpace::Display{QRectF(0, 0, 1920, 1080)}, firstFrame);
        QVERIFY(track.has_value());
        QCOMPARE(track->timeUncertainty, expected);
    }

    void windowSpaceUsesTheFrameOfEachSample()
    {
        CursorRecords records;
        records.addPointer(base, QPointF(150, 150), QRectF(100, 100, 100, 100));
        records.addPointer(base + 100 * ms, QPointF(350, 150), QRectF(300, 100, 100, 100));   // window moved
        auto track = buildCursorTrack(records, CursorSpace::Window{7, QRectF(100, 100, 100, 100)}, base);
        QVERIFY(track.has_value());
        QCOMPARE(track->file.x.last(), 0.5);
        QCOMPARE(track->file.x.first(), 0.5);
    }

    void imageIdsAndRecords()
    {
        QImage arrow(16, 24, QImage::Format_ARGB32_Premultiplied);
        arrow.fill(qRgba(0, 0, 0, 255));
        QImage beam = arrow;
        beam.setPixel(3, 3, qRgba(255, 255, 255, 255));
        const QString a = cursorImageId(arrow);
        QCOMPARE(a.size(), 9);
        QVERIFY(a.startsWith(QLatin1Char('c')));
        QCOMPARE(a, a.toLower());
        QCOMPARE(cursorImageId(arrow.copy()), a);
        QVERIFY(cursorImageId(beam) != a);

        const auto record = cursorImageRecord(arrow, QPoint(4, 6));
        QVERIFY(record.has_value());
        QCOMPARE(record->hx, 0.25);
        QCOMPARE(record->hy, 0.25);
        QCOMPARE(record->w, 16.0);
        QCOMPARE(record->h, 24.0);
        QBuffer buffer(const_cast<QByteArray *>(&record->png));
        QImageReader reader(&buffer, "png");
        QCOMPARE(reader.read().size(), QSize(16, 24));
        QVERIFY(!cursorImageRecord(QImage(), QPoint()).has_value());
    }
};

KINORA_TEST_GUILESS_MAIN(TestCursorTrackRecords)
#include "tst_cursor_track_records.moc"
