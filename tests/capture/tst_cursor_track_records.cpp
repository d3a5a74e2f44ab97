#include "capture/CursorTrackRecords.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora::capture;
using namespace kinora::media;

namespace {
constexpr std::uint64_t ms = 1'000'000;
constexpr std::uint64_t tick = CursorRecords::kSampleIntervalNanos;
constexpr std::uint64_t base = 5'000'000'000ull;   // an arbitrary clock origin

// The pointer held at `at` from `fromMs` to `toMs` after the clock origin, read on the 120 Hz
// grid from `fromMs` and once more at `toMs`.
struct Held
{
    double fromMs = 0;
    double toMs = 0;
    QPointF at;
};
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
        records.addPointer(base - 50 * ms, QPointF(0, 0));     // before the first frame: at 0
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
        // The hold sample comes before the move (the pointer rested for 150 ms).
        QCOMPARE(f.t, (QList<double>{0, 0.0917, 0.1, 0.11}));
        // Outside the area the fractions leave 0...1; they are not clamped.
        const double left = roundTo4Decimals(-2020.0 / 400);
        QCOMPARE(f.x, (QList<double>{left, left, roundTo4Decimals(-1720.0 / 400), -1520.0 / 400}));
        QCOMPARE(f.y, (QList<double>{-0.25, -0.25, 1.0, 0.0}));
        QCOMPARE(f.clicks, (QList<CursorTrackFile::Click>{{0.2, 2, true}, {0.25, 2, false}}));
        QCOMPARE(f.shapes, (QList<CursorTrackFile::Shape>{{0, QStringLiteral("c00000001")},
                                                          {0, QStringLiteral("c00000002")},
                                                          {0.3, QStringLiteral("c00000001")}}));
        QCOMPARE(f.cursors.keys(), QStringList{QStringLiteral("c00000001")});
        QCOMPARE(f.cursors.value(QStringLiteral("c00000001")),
                 (CursorTrackFile::CursorImage{QString(), 0.25, 0.5, 16, 16}));
        QCOMPARE(track->images.value(QStringLiteral("c00000001")), QByteArray("png1"));   // the first kept
    }

    // However little the pointer moved, the track covers the take: the last reading before the
    // first frame stands at 0, the reading at the stop ends it. First frame at the origin;
    // positions in a 100 × 100 display, so fractions are hundredths.
    void trackCoversTheTake_data()
    {
        QTest::addColumn<QList<Held>>("readings");   // the last one at the stop
        QTest::addColumn<QList<double>>("t");
        QTest::addColumn<QList<QPointF>>("at");
        QTest::newRow("still pointer over a short take")
            << QList<Held>{{-300, 700, {10, 20}}} << QList<double>{0, 0.7} << QList<QPointF>{{0.1, 0.2}, {0.1, 0.2}};
        QTest::newRow("still pointer past a second")   // stored once a second still
            << QList<Held>{{-100, 1500, {10, 20}}} << QList<double>{0, 0.9083, 1.5}
            << QList<QPointF>{{0.1, 0.2}, {0.1, 0.2}, {0.1, 0.2}};
        QTest::newRow("reading before the first frame")
            << QList<Held>{{-50, -50, {10, 20}}, {100, 300, {50, 50}}} << QList<double>{0, 0.0917, 0.1, 0.3}
            << QList<QPointF>{{0.1, 0.2}, {0.1, 0.2}, {0.5, 0.5}, {0.5, 0.5}};
        QTest::newRow("sample at the first frame")
            << QList<Held>{{-50, -50, {10, 20}}, {0, 400, {30, 30}}} << QList<double>{0, 0.4}
            << QList<QPointF>{{0.3, 0.3}, {0.3, 0.3}};
        QTest::newRow("sample microseconds after the first frame")
            << QList<Held>{{-50, -50, {10, 20}}, {0.03, 0.03, {30, 30}}, {100, 100, {60, 60}}}
            << QList<double>{0, 0.0917, 0.1} << QList<QPointF>{{0.3, 0.3}, {0.3, 0.3}, {0.6, 0.6}};
        QTest::newRow("move at the stop")
            << QList<Held>{{-20, 500, {10, 20}}, {520, 520, {40, 40}}} << QList<double>{0, 0.5117, 0.52}
            << QList<QPointF>{{0.1, 0.2}, {0.1, 0.2}, {0.4, 0.4}};
        QTest::newRow("stop microseconds after a move")
            << QList<Held>{{-50, -50, {10, 20}}, {200, 200, {50, 50}}, {200.02, 200.02, {50, 50}}}
            << QList<double>{0, 0.1917, 0.2} << QList<QPointF>{{0.1, 0.2}, {0.1, 0.2}, {0.5, 0.5}};
    }

    void trackCoversTheTake()
    {
        QFETCH(QList<Held>, readings);
        QFETCH(QList<double>, t);
        QFETCH(QList<QPointF>, at);
        CursorRecords records;
        const auto nanos = [](double ms) { return std::uint64_t(std::int64_t(base) + std::llround(ms * 1e6)); };
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const Held &held = readings[i];
            for (double ms = held.fromMs; ms < held.toMs; ms += double(tick) / 1e6)
                records.addPointer(nanos(ms), held.at);
            if (i + 1 < readings.size())
                records.addPointer(nanos(held.toMs), held.at);
            else
                records.addLastPointer(nanos(held.toMs), held.at);
        }
        const auto track = buildCursorTrack(records, CursorSpace::Display{QRectF(0, 0, 100, 100)}, base);
        QVERIFY(track.has_value());
        const CursorTrackFile &f = track->file;
        for (qsizetype i = 1; i < f.t.size(); ++i)
            QVERIFY2(f.t[i] > f.t[i - 1], qPrintable(QStringLiteral("t[%1] = %2 after %3").arg(i).arg(f.t[i]).arg(f.t[i - 1])));
        QCOMPARE(f.t, t);
        QList<QPointF> positions;
        for (qsizetype i = 0; i < f.x.size() && i < f.y.size(); ++i)
            positions << QPointF(f.x[i], f.y[i]);
        QCOMPARE(positions, at);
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
