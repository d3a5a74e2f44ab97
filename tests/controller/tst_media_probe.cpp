/*
 * Checks what decides whether a picture or video is accepted, and the removal of files left by an
 * export. Still pictures are judged from bytes in memory, while videos are probed by path, so
 * those tests first write a clip into a temporary directory of their own. Refusals are expected to
 * come back as errors with a kind or a text. Names are tested without any file behind them, and
 * the clean-up is tested on real folders.
 */
#include "controller/MediaProbe.h"
#include "platform/ClipMaker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"
#include "support/TestPictures.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace kinora;

namespace {

// One flat colour is enough, since the tests look only at a picture's size and at whether it can
// be read.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// A 1 x 1 GIF with `frames` images.
QByteArray gif(int frames)
{
    QByteArray bytes = QByteArray::fromHex("474946383961" "01000100" "800000" "000000ffffff");
    // The opening bytes are written once, this block once per image and the closing byte last, so
    // gif(2) is a complete animation of two images.
    for (int i = 0; i < frames; ++i)
        bytes += QByteArray::fromHex("21f90400640000002c000000000100010000020244" "0100");
    return bytes + QByteArray::fromHex("3b");
}

} // namespace

class TestMediaProbe : public QObject
{
    Q_OBJECT

private slots:
    // Several tests feed broken files on purpose, and the libraries' own complaints would
    // otherwise fill the test output.
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    void notAPictureIsRefused()
    {
        const QByteArray text("just some text, no picture at all");
        QVERIFY(!checkStillImage(text));
        QCOMPARE(checkStillImage(text).error().kind, ImageRefusal::Kind::notAnImage);
    }

    // The refusal is passed as a number, with -1 for accepted pictures; stillCheck reads it only
    // for rows that are refused.
    void stillCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("refusal");
        const QByteArray png = kinora::testing::encodedImage(picture(64, 48), "png");
        QTest::newRow("png") << png << true << -1;
        QTest::newRow("animated gif is a still too") << gif(2) << true << -1;
        // Half the file still has an intact header with the picture's size, so the check has to go
        // on to the pixel data to refuse it.
        QTest::newRow("truncated png") << png.left(png.size() / 2) << false << int(ImageRefusal::Kind::notAnImage);
        // A PNG's signature and header chunk take 33 bytes, so 40 bytes still tell the size but
        // hold no complete picture.
        QTest::newRow("header only") << png.left(40) << false << int(ImageRefusal::Kind::notAnImage);
        // One pixel over the limit on one side and only 2 pixels high: the side alone is too long,
        // not the number of pixels.
        QTest::newRow("wider than the preview can show")
            << kinora::testing::encodedImage(picture(kLargestImportedSide + 1, 2), "png") << false << int(ImageRefusal::Kind::tooLarge);
    }
    void stillCheck()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QFETCH(int, refusal);
        const auto checked = checkStillImage(bytes);
        QCOMPARE(checked.ok(), accepted);
        if (!accepted)
            QCOMPARE(int(checked.error().kind), refusal);
    }

    // The turned clip has the same stored size as the other, 64 x 36; only its upright size is
    // swapped, to 36 x 64.
    void videoProbe_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("upright");
        QTest::newRow("h264") << "libx264" << false << 0 << QSize(64, 36);
        QTest::newRow("hevc, turned a quarter") << "libx265" << true << 90 << QSize(36, 64);
    }
    void videoProbe()
    {
        QFETCH(QString, codec);
        QFETCH(bool, turned);
        QFETCH(int, rotation);
        QFETCH(QSize, upright);
        QTemporaryDir dir;
        testing::ClipRecipe recipe;
        recipe.codec = codec;
        recipe.frames = 30;
        recipe.frameRate = {30, 1};
        // One tick per frame, so 30 frames last 30 x 1/30 = 1 s, the duration expected below
        // within 0.05 s.
        recipe.timeBase = {1, 30};
        if (turned)
            recipe.displayMatrix = media::DisplayMatrix{0, 1, -1, 0};
        const QString path = dir.filePath(QStringLiteral("clip.mov"));
        QCOMPARE(testing::writeClip(path, recipe), QString());
        const auto probe = probeVideoFile(path);
        // The error is asked for only when there is one, because the message may be built even
        // when the check passes.
        QVERIFY2(probe, qPrintable(probe ? QString() : probe.error()));
        QCOMPARE(probe->width, 64);
        QCOMPARE(probe->height, 36);
        QCOMPARE(probe->rotation, rotation);
        QCOMPARE(probe->uprightSize(), upright);
        QCOMPARE(probe->frameRate, 30.0);
        QVERIFY2(qAbs(probe->duration - 1.0) < 0.05, qPrintable(QString::number(probe->duration)));
    }

    // Each row is written under the same .mov name, so the refusal has to come from the content.
    // The audio row is readable media that just has no video in it.
    void videoProbeRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named .mov") << QByteArray("this is not a movie\n").repeated(50);
        QTest::newRow("audio only") << testing::makeAudioOnly();
        testing::ClipRecipe recipe;
        recipe.frames = 30;
        const QByteArray clip = testing::makeClip(recipe);
        QTest::newRow("truncated movie") << clip.left(clip.size() / 2);
    }
    void videoProbeRefuses()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("x.mov")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes; the probe opens the file by its path and could
        // otherwise find it incomplete.
        file.close();
        const auto probe = probeVideoFile(file.fileName());
        QVERIFY(!probe);
        QVERIFY(!probe.error().isEmpty());
    }

    // No such files exist, so the answer rests on the name alone, and capitals in the extension
    // make no difference.
    void movieNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("movie");
        QTest::newRow("mov") << "a.mov" << true;
        QTest::newRow("MP4 in capitals") << "B.MP4" << true;
        QTest::newRow("mkv") << "c.mkv" << true;
        QTest::newRow("webm") << "d.webm" << true;
        QTest::newRow("png") << "e.png" << false;
        QTest::newRow("unknown") << "f.xyz123" << false;
        QTest::newRow("no extension") << "movie" << false;
    }
    void movieNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, movie);
        QCOMPARE(isMovieFileName(name), movie);
    }

    void exportArtifacts()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        // The file is closed when the lambda returns, so it is complete on disk before the removal
        // runs.
        const auto touch = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
        };
        const QString a = folder + QStringLiteral("/a.mp4");
        const QString b = folder + QStringLiteral("/b-poster.png");
        QVERIFY(touch(a) && touch(b));
        // The list may name files that an export never got to write; they must not keep the others
        // or the folder from being removed.
        removeExportArtifacts(folder, {a, b, folder + QStringLiteral("/never-written.html")});
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(b));
        QVERIFY2(!QFileInfo::exists(folder), "the emptied folder is removed");

        // A folder that still holds anything stays, hidden files included.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(touch(a) && touch(folder + QStringLiteral("/.hidden")));
        // Only listed files are deleted, so the hidden one survives and keeps its folder.
        removeExportArtifacts(folder, {a});
        QVERIFY(!QFile::exists(a));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/.hidden")));

        // A folder that does not exist: nothing happens.
        removeExportArtifacts(dir.filePath(QStringLiteral("missing")), {});
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }
};

KINORA_TEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_media_probe.moc"
