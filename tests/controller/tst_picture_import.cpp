// Pictures entering a project are read off the GUI thread and decoded straight to the size
// the project uses them at, under a pixel budget: a tiny file of a huge picture neither blocks
// the window nor balloons in memory, and a normal picture is stored exactly as it came.
#include "ControllerRig.h"

#include "controller/MediaImport.h"
#include "controller/PictureDecode.h"
#include "controller/UndoManager.h"
#include "document/ProjectDocument.h"
#include "editing/MediaPlacement.h"
#include "support/TestPictures.h"
#include "support/CpuClock.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;

namespace {

// A picture like the one users reported: 16000 x 16000 pixels at one bit each (a quarter black,
// in stepped stripes), some tens of KB as PNG and 1 GiB as RGBA.
const QByteArray &hugeOneBitPng()
{
    static const QByteArray bytes = [] {
        QImage image(16000, 16000, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (int b = 0; b < image.bytesPerLine(); ++b)
                line[b] = (b / 4 + y / 64) % 4 == 0 ? 0xFF : 0x00;
        }
        return encodedImage(image, "png");
    }();
    return bytes;
}

// Smooth detail (gradients and soft rings) that any good scaler renders alike.
QImage gradientPicture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double r = std::hypot(x - width / 2.0, y - height / 2.0);
            const int ring = int(127.5 + 127.5 * std::sin(r / 90.0));
            line[x] = qRgba(255 * x / width, 255 * y / height, ring, alpha ? 255 * (width - x) / width : 255);
        }
    }
    return image;
}

// Mean absolute difference of two pictures of one size per channel, 0...255.
double pictureDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col])) + std::abs(qAlpha(p[col]) - qAlpha(q[col]));
        }
    }
    return sum / (4.0 * x.width() * x.height());
}

// The process's peak resident memory in KiB since resetPeakMemory().
qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

class PictureFixture
{
public:
    PictureFixture()
        : document(ProjectDocument::createNew()),
          rig(std::make_unique<ControllerRig>(*document->project(), document.get()))
    {
        document->project()->setWidth(1920);
        document->project()->setHeight(1080);
        controller().setUndoManager(&undo);
        editing::installMediaPlacement(controller());
    }

    ProjectController &controller() { return *rig->controller; }
    Project &project() { return *document->project(); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning() << "cannot write" << path;
        return path;
    }

    QByteArray assetBytes(const ScreenContent &content) const
    {
        const QString name = content.src->mid(kAssetUrlPrefix.size());
        const auto found = document->assets().find(name);
        return found == document->assets().end() ? QByteArray() : found->readAll().valueOr(QByteArray());
    }

    std::unique_ptr<ProjectDocument> document;
    UndoManager undo;
    std::unique_ptr<ControllerRig> rig;
    QTemporaryDir files;
};

// Counts the longest stretch in which the GUI thread did not turn its event loop: in wall time,
// and in the GUI thread's own processor time, which a busy machine's other work leaves alone.
class GuiHeartbeat
{
public:
    GuiHeartbeat()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceLast.restart());
            const qint64 cpu = threadCpuNanos();
            m_longestCpuNanos = std::max(m_longestCpuNanos, cpu - m_lastCpuNanos);
            m_lastCpuNanos = cpu;
            ++m_beats;
        });
        m_sinceLast.start();
        m_lastCpuNanos = threadCpuNanos();
        m_timer.start();
    }
    qint64 longestGapMs()
    {
        return std::max(m_longest, m_sinceLast.elapsed());
    }
    qint64 longestBusyNanos() const { return m_longestCpuNanos; }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
    qint64 m_lastCpuNanos = 0;
    qint64 m_longestCpuNanos = 0;
    int m_beats = 0;
};

} // namespace

class TestPictureImport : public QObject
{
    Q_OBJECT

private slots:
    void fittedSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("useSide");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("fits") << QSize(1600, 900) << 3840 << QSize(1600, 900);
        QTest::newRow("exactly the use side") << QSize(3840, 2160) << 3840 << QSize(3840, 2160);
        QTest::newRow("long side to the use side") << QSize(16000, 4000) << 3840 << QSize(3840, 960);
        QTest::newRow("square: use side within the budget") << QSize(16000, 16000) << 3840 << QSize(3840, 3840);
        QTest::newRow("no use side: the budget") << QSize(16000, 16000) << 0 << QSize(4096, 4096);
        QTest::newRow("use side above the budget") << QSize(16000, 9000) << 7680 << QSize(5461, 3072);
        QTest::newRow("tall") << QSize(1000, 9000) << 3840 << QSize(426, 3840);
    }
    void fittedSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(int, useSide);
        QFETCH(QSize, fitted);
        const QSize got = fittedPictureSize(picture, useSide);
        QCOMPARE(got, fitted);
        QVERIFY(qint64(got.width()) * got.height() <= kPicturePixelBudget);
    }

    // The case: accepted, but without blocking the window and without a 1 GiB image.
    void hugeOneBitPictureNeitherBlocksNorBalloons()
    {
        const QByteArray png = hugeOneBitPng();
        QVERIFY2(png.size() < 128 * 1024, qPrintable(QString::number(png.size())));
        PictureFixture f;
        const QString path = f.write(QStringLiteral("Stripes.png"), png);
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        double lastProgress = 0;
        QObject::connect(&f.controller(), &ProjectController::mediaExtractionProgressChanged, &f.controller(),
                         [&] { lastProgress = std::max(lastProgress, f.controller().mediaExtractionProgress()); });
        QVERIFY(resetPeakMemory());
        const qint64 peakBefore = peakMemoryKiB();

        GuiHeartbeat heartbeat;
        QElapsedTimer took;
        took.start();
        const qint64 cpuBefore = processCpuNanos();
        auto result = std::make_shared<std::optional<std::optional<ScreenContent>>>();
        importFile(f.controller(), path, std::nullopt,
                   [result](const std::optional<ScreenContent> &content) { *result = content; });
        QVERIFY(QTest::qWaitFor([&] { return result->has_value(); }, 120000));
        const qint64 importMs = took.elapsed();
        const qint64 importCpuMs = (processCpuNanos() - cpuBefore) / 1'000'000;
        const qint64 gapMs = heartbeat.longestGapMs();
        const qint64 busyMs = heartbeat.longestBusyNanos() / 1'000'000;
        const qint64 grewKiB = peakMemoryKiB() - peakBefore;

        // The window kept turning: the longest the GUI thread worked without turning is a small
        // share of the import's work (before, the whole import ran on the GUI thread and that
        // stretch was the import). Judged in processor time: on a busy machine the GUI thread
        // also waits its turn for a core, which stretches its pauses but is no work of its own.
        qInfo("import %lld ms (%lld ms of processor time), longest GUI pause %lld ms (%lld ms busy), %d heartbeats, "
              "peak memory grew %lld MiB",
              importMs, importCpuMs, gapMs, busyMs, heartbeat.beats(), grewKiB / 1024);
        QVERIFY2(busyMs * 5 < importCpuMs,
                 qPrintable(QStringLiteral("the GUI thread worked %1 ms at a stretch of the import's %2 ms of processor time")
                                .arg(busyMs)
                                .arg(importCpuMs)));
        // The 32 MB one-bit picture, a band of rows and the result; never 1 GiB of RGBA.
        QVERIFY2(grewKiB < 256 * 1024, qPrintable(QStringLiteral("peak memory grew %1 MiB").arg(grewKiB / 1024)));
        QVERIFY(**result);
        const ScreenContent content = ***result;
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        // Stored at the size it is used at: twice the project's larger side, within the budget.
        QCOMPARE(content.width, std::optional<qint64>(3840));
        QCOMPARE(content.height, std::optional<qint64>(3840));
        const QImage stored = QImage::fromData(f.assetBytes(content));
        QCOMPARE(stored.size(), QSize(3840, 3840));
        QVERIFY(qint64(stored.width()) * stored.height() <= kPicturePixelBudget);
        // A quarter of the stripes is black: the average of the stored picture keeps that.
        const QImage small = stored.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double grey = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                grey += qGray(small.pixel(x, y));
        grey /= 64.0 * 64.0;
        QVERIFY2(std::abs(grey - 0.75 * 255) < 8, qPrintable(QString::number(grey)));

        // The wait was shown with its progress.
        QVERIFY(extracting.count() >= 2);
        QVERIFY(!f.controller().isExtractingMedia());
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Image"));
        QVERIFY2(lastProgress > 0.5, qPrintable(QString::number(lastProgress)));
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Media"));
    }

    // The overlay's Cancel stops a long picture: nothing stored, nothing said.
    void cancellingALongPictureStoresNothing()
    {
        PictureFixture f;
        const QString path = f.write(QStringLiteral("Stripes.png"), hugeOneBitPng());
        const int entries = int(f.document->assetEntries().size());
        auto result = std::make_shared<std::optional<std::optional<ScreenContent>>>();
        importFile(f.controller(), path, std::nullopt,
                   [result](const std::optional<ScreenContent> &content) { *result = content; });
        QTRY_VERIFY_WITH_TIMEOUT(f.controller().isExtractingMedia(), 60000);
        QVERIFY(f.controller().canCancelMediaExtraction());
        f.controller().cancelMediaExtractions();
        QVERIFY(result->has_value());
        QCOMPARE(**result, std::nullopt);
        QVERIFY(!f.controller().isExtractingMedia());
        // The worker's end changes nothing either.
        QTRY_VERIFY_WITH_TIMEOUT(f.controller().findChildren<QFutureWatcherBase *>().isEmpty(), 60000);
        QCOMPARE(int(f.document->assetEntries().size()), entries);
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.undo.undoCount(), 0);
    }

    // A picture within its use is stored byte for byte; a larger one is scaled as well as a
    // smooth scaler would, transparency and all.
    void picturesKeepTheirQuality_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("PNG within its use") << QSize(1600, 900) << false << QByteArray("png") << QSize(1600, 900);
        QTest::newRow("JPEG within its use") << QSize(1600, 900) << false << QByteArray("jpeg") << QSize(1600, 900);
        QTest::newRow("large PNG") << QSize(6000, 2000) << false << QByteArray("png") << QSize(3840, 1280);
        QTest::newRow("large PNG with alpha") << QSize(5000, 1000) << true << QByteArray("png") << QSize(3840, 768);
        QTest::newRow("large JPEG") << QSize(6000, 2000) << false << QByteArray("jpeg") << QSize(3840, 1280);
    }
    void picturesKeepTheirQuality()
    {
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QFETCH(QByteArray, format);
        QFETCH(QSize, stored);
        const QImage original = gradientPicture(size.width(), size.height(), alpha);
        const QByteArray bytes = encodedImage(original, format.constData());
        PictureRequest request;
        request.bytes = bytes;
        request.extension = QString::fromLatin1(format);
        request.useSide = pictureUseSide(1920, 1080);
        const PictureOutcome outcome = preparePicture(request);
        QVERIFY(outcome.picture);
        QCOMPARE(outcome.picture->size, stored);
        QCOMPARE(outcome.picture->sourceSize, size);
        if (stored == size) {
            QCOMPARE(outcome.picture->bytes, bytes);
            QCOMPARE(outcome.picture->extension, QString::fromLatin1(format));
            return;
        }
        QCOMPARE(outcome.picture->extension, format == "png" ? QStringLiteral("png") : QStringLiteral("jpg"));
        const QImage got = QImage::fromData(outcome.picture->bytes);
        QCOMPARE(got.size(), stored);
        QCOMPARE(got.hasAlphaChannel(), alpha);
        const QImage reference = QImage::fromData(bytes).scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double difference = pictureDifference(got, reference);
        qInfo("mean difference from a smooth scale: %.2f of 255", difference);
        QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
    }

    // A flat picture redrawn as PNG (scaled down, or pasted in another format) is stored
    // deflated: a few kilobytes, not its raw pixels.
    void redrawnPngPicturesStayCompressed_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("PNG larger than its use")
            << QSize(6000, 2000) << QByteArray("png") << int(PictureEncoding::keep) << QSize(3840, 1280);
        QTest::newRow("JPEG stored as PNG")
            << QSize(1600, 900) << QByteArray("jpeg") << int(PictureEncoding::png) << QSize(1600, 900);
        QTest::newRow("TIFF stored as PNG")
            << QSize(1600, 900) << QByteArray("tiff") << int(PictureEncoding::png) << QSize(1600, 900);
    }
    void redrawnPngPicturesStayCompressed()
    {
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(int, encoding);
        QFETCH(QSize, stored);
        PictureRequest request;
        request.bytes = encodedPicture(size.width(), size.height(), format.constData());
        request.extension = QString::fromLatin1(format);
        request.useSide = pictureUseSide(1920, 1080);
        request.encoding = PictureEncoding(encoding);
        const PictureOutcome outcome = preparePicture(request);
        QVERIFY(outcome.picture);
        QCOMPARE(outcome.picture->extension, QStringLiteral("png"));
        QCOMPARE(QImage::fromData(outcome.picture->bytes).size(), stored);
        const qint64 rawBytes = qint64(stored.width()) * stored.height() * 3;
        qInfo("stored %lld bytes for %lld bytes of pixels", qint64(outcome.picture->bytes.size()), rawBytes);
        QVERIFY2(outcome.picture->bytes.size() * 100 < rawBytes, qPrintable(QString::number(outcome.picture->bytes.size())));
    }

    // Refusals of the one place every picture passes.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("kind");
        const QByteArray png = pngBytes(64, 48);
        QTest::newRow("not a picture") << QByteArray("plain text").repeated(50) << int(PictureFrames::any)
                                       << int(PictureProblem::Kind::notAPicture);
        QTest::newRow("data cut short") << png.left(png.size() / 2) << int(PictureFrames::any)
                                        << int(PictureProblem::Kind::notAPicture);
        QTest::newRow("too wide") << pngBytes(16385, 2) << int(PictureFrames::any)
                                  << int(PictureProblem::Kind::tooLarge);
        QTest::newRow("animated for a still") << animatedGif() << int(PictureFrames::stillOnly)
                                              << int(PictureProblem::Kind::animated);
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, frames);
        QFETCH(int, kind);
        PictureRequest request;
        request.bytes = bytes;
        request.extension = QStringLiteral("png");
        request.frames = PictureFrames(frames);
        const PictureOutcome outcome = preparePicture(request);
        QVERIFY(!outcome.picture);
        QCOMPARE(int(outcome.problem.kind), kind);
    }
};

KINORA_TEST_MAIN(TestPictureImport)
#include "tst_picture_import.moc"
