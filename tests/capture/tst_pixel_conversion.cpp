#include "capture/PixelConversion.h"

#include "platform/MediaConvert.h"

#include <QRandomGenerator>
#include <QTest>
#include "support/TestMain.h"

#include <vector>

using namespace kinora;
using namespace kinora::capture;

class TestPixelConversion : public QObject
{
    Q_OBJECT

private slots:
    void knownColours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        // BT.709 limited range.
        QTest::newRow("black") << QColor(0, 0, 0) << 16 << 128 << 128;
        QTest::newRow("white") << QColor(255, 255, 255) << 235 << 128 << 128;
        QTest::newRow("grey") << QColor(128, 128, 128) << 126 << 128 << 128;
        QTest::newRow("red") << QColor(255, 0, 0) << 63 << 102 << 240;
        QTest::newRow("green") << QColor(0, 255, 0) << 173 << 42 << 26;
        QTest::newRow("blue") << QColor(0, 0, 255) << 32 << 240 << 118;
    }

    void knownColours()
    {
        QFETCH(QColor, colour);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        const int w = 4, h = 2;
        std::vector<uint8_t> src(size_t(w) * h * 4);
        for (size_t i = 0; i < src.size(); i += 4) {
            src[i] = uint8_t(colour.blue());
            src[i + 1] = uint8_t(colour.green());
            src[i + 2] = uint8_t(colour.red());
            src[i + 3] = 0x5a;   // the X byte is ignored
        }
        std::vector<uint8_t> py(w * h), pu(w * h / 4), pv(w * h / 4);
        convertBgrxToI420(src.data(), w * 4, w, h, py.data(), w, pu.data(), w / 2, pv.data(), w / 2);
        for (uint8_t value : py)
            QVERIFY2(std::abs(value - y) <= 1, qPrintable(QString::number(value)));
        QVERIFY2(std::abs(pu[0] - u) <= 1, qPrintable(QString::number(pu[0])));
        QVERIFY2(std::abs(pv[0] - v) <= 1, qPrintable(QString::number(pv[0])));
    }

    void agreesWithTheScalerAndSplitsByRows()
    {
        const int w = 64, h = 48;
        media::Frame source = std::move(media::Frame::allocateVideo(w, h, AV_PIX_FMT_BGR0)).value();
        QRandomGenerator random(7);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w * 4; ++x)
                source->data[0][row * source->linesize[0] + x] = uint8_t(random.bounded(256));
        media::Frame expected = std::move(media::Frame::allocateVideo(w, h, AV_PIX_FMT_YUV420P)).value();
        auto scaler = media::Scaler::create({w, h, AV_PIX_FMT_BGR0},
                                            {w, h, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
                                            media::Scaler::Filter::bilinear);
        QVERIFY(scaler.ok());
        QVERIFY(scaler->scale(source.get(), expected).ok());

        std::vector<uint8_t> py(w * h), pu(w * h / 4), pv(w * h / 4);
        // In two halves, as two threads would.
        convertBgrxToI420(source->data[0], source->linesize[0], w, h, py.data(), w, pu.data(), w / 2, pv.data(),
                          w / 2, 0, h / 2);
        convertBgrxToI420(source->data[0], source->linesize[0], w, h, py.data(), w, pu.data(), w / 2, pv.data(),
                          w / 2, h / 2, h);
        int worstY = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                worstY = std::max(worstY, std::abs(py[row * w + x] - expected->data[0][row * expected->linesize[0] + x]));
        QVERIFY2(worstY <= 2, qPrintable(QString::number(worstY)));
        // The scaler's chroma filter differs from a plain 2x2 mean; compare averages.
        double sumU = 0, sumRefU = 0;
        for (int row = 0; row < h / 2; ++row)
            for (int x = 0; x < w / 2; ++x) {
                sumU += pu[row * w / 2 + x];
                sumRefU += expected->data[1][row * expected->linesize[1] + x];
            }
        QVERIFY(std::abs(sumU - sumRefU) / (w * h / 4) < 1.5);
    }
};

KINORA_TEST_GUILESS_MAIN(TestPixelConversion)
#include "tst_pixel_conversion.moc"
