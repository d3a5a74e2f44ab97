/*
 * Checks what each export preset stands for: its raw name, the container and codec settings of its
 * format, the output size and bit rate, and the HTML embed snippet of the web set. A preset maps
 * to a VideoFormat, and settings, bit rate and file type are looked up by that format, while the
 * output size depends on the preset itself. The snippet tests compare exact text, so a change in
 * its wording or line order shows up here. The tests share no state and write no files.
 */
#include "export/ExportPreset.h"
#include "media/VideoFormat.h"

#include <QRegularExpression>
#include <QTest>
#include "media/ExportMetaTypes.h"
#include "support/TestMain.h"

using namespace kinora::exporting;
using namespace kinora::media;

// Lets addColumn and QFETCH carry ExportPreset values, and has to come before their first use with
// that type.
Q_DECLARE_METATYPE(ExportPreset)

class TestExportPresets : public QObject
{
    Q_OBJECT

private slots:
    void rawValuesRoundTrip();
    void presetsMapToFormats();
    void outputSize_data();
    void outputSize();
    void bitRates_data();
    void bitRates();
    void settingsPerFormat();
    void audioSettingsPerFormat();
    void snippetLayout();
    void snippetEscapesTheName();
    void hostileNameIsInert();
};

void TestExportPresets::rawValuesRoundTrip()
{
    for (ExportPreset preset : kAllExportPresets)
        QCOMPARE(exportPresetFromRaw(rawValue(preset)), preset);
    for (VideoFormat format : kAllVideoFormats)
        QCOMPARE(videoFormatFromRaw(rawValue(format)), format);
    // The loops would pass with any consistent set of names, so these two lines pin the exact
    // text.
    QCOMPARE(rawValue(ExportPreset::h264Social), QStringLiteral("h264Social"));
    QCOMPARE(rawValue(VideoFormat::h264Web), QStringLiteral("h264Web"));
    // Lookup is exact: another case or an empty text gives no value, and neither does hevc, which
    // is a format but not a preset.
    QVERIFY(!exportPresetFromRaw(u"hevc"));
    QVERIFY(!exportPresetFromRaw(u"H264"));
    QVERIFY(!exportPresetFromRaw(u""));
    QVERIFY(!videoFormatFromRaw(u"web"));
    QVERIFY(!videoFormatFromRaw(u"ProRes4444"));
}

void TestExportPresets::presetsMapToFormats()
{
    QCOMPARE(videoFormat(ExportPreset::proRes4444), VideoFormat::proRes4444);
    QCOMPARE(videoFormat(ExportPreset::h264), VideoFormat::h264);
    QCOMPARE(videoFormat(ExportPreset::hevcAlpha), VideoFormat::hevcAlpha);
    QCOMPARE(videoFormat(ExportPreset::web), VideoFormat::h264Web);
    QCOMPARE(videoFormat(ExportPreset::h264Social), VideoFormat::h264Social);
    QVERIFY(takesTransparentChoice(ExportPreset::web) && takesTransparentChoice(ExportPreset::hevcAlpha));
    // False for proRes4444 does not mean that its alpha is dropped: planExport keeps transparency
    // for that preset when asked.
    QVERIFY(!takesTransparentChoice(ExportPreset::proRes4444) && !takesTransparentChoice(ExportPreset::h264Social));
    QVERIFY(!carriesMusic(ExportPreset::web) && carriesMusic(ExportPreset::h264));
    QCOMPARE(fileExtension(fileType(VideoFormat::proRes4444)), QStringLiteral("mov"));
    QCOMPARE(fileExtension(fileType(VideoFormat::hevcAlpha)), QStringLiteral("mov"));
    QCOMPARE(fileExtension(fileType(VideoFormat::h264Web)), QStringLiteral("mp4"));
}

void TestExportPresets::outputSize_data()
{
    QTest::addColumn<ExportPreset>("preset");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("outWidth");
    QTest::addColumn<qint64>("outHeight");
    const auto row = [](const char *name, ExportPreset p, qint64 w, qint64 h, qint64 ow, qint64 oh) {
        QTest::newRow(name) << p << w << h << ow << oh;
    };
    // The limit is on the short side, 720 for social and 1080 for web, and the long side follows
    // in proportion: 1920 * 720 / 1080 = 1280. Smaller pictures are not enlarged, and the other
    // presets keep their size.
    row("social landscape", ExportPreset::h264Social, 1920, 1080, 1280, 720);
    row("social portrait", ExportPreset::h264Social, 1080, 1920, 720, 1280);
    row("social square", ExportPreset::h264Social, 1080, 1080, 720, 720);
    row("social 1366x768", ExportPreset::h264Social, 1366, 768, 1280, 720);
    // 1000 * 720 / 721 is 998.6 and gives 998, not the nearest whole number 999.
    row("social rounds the long side", ExportPreset::h264Social, 1000, 721, 998, 720);
    row("social keeps a short side of 720", ExportPreset::h264Social, 1281, 720, 1281, 720);
    row("social keeps odd small sizes", ExportPreset::h264Social, 641, 359, 641, 359);
    row("web 2560x1440", ExportPreset::web, 2560, 1440, 1920, 1080);
    row("web keeps 1920x1080", ExportPreset::web, 1920, 1080, 1920, 1080);
    row("web square 2000", ExportPreset::web, 2000, 2000, 1080, 1080);
    row("social square 2000", ExportPreset::h264Social, 2000, 2000, 720, 720);
    // 1000000000 * 1080 is about 1.08e12, beyond 32 bits. The exact quotient is 999074930.6, which
    // gives 999074930.
    row("web huge long side", ExportPreset::web, 1000000000, 1081, 999074930, 1080);
    row("proRes keeps odd", ExportPreset::proRes4444, 1921, 1081, 1921, 1081);
    row("h264 keeps", ExportPreset::h264, 4000, 3000, 4000, 3000);
    row("hevcAlpha keeps", ExportPreset::hevcAlpha, 3840, 2160, 3840, 2160);
    // The long side is above the limit, but the short side of 0 would be the divisor of the scale,
    // so the size has to come back unchanged. The next row does the same with -5.
    row("zero width is not divided by", ExportPreset::web, 0, 2000, 0, 2000);
    row("negative height is not divided by", ExportPreset::h264Social, 2000, -5, 2000, -5);
}

void TestExportPresets::outputSize()
{
    QFETCH(ExportPreset, preset);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(qint64, outWidth);
    QFETCH(qint64, outHeight);
    // The full name is needed: inside the class, outputSize alone finds the test slot, which hides
    // the free function.
    const PixelSize size = kinora::exporting::outputSize(preset, width, height);
    QCOMPARE(size.width, outWidth);
    QCOMPARE(size.height, outHeight);
}

void TestExportPresets::bitRates_data()
{
    QTest::addColumn<VideoFormat>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("bitRate");
    // The expected rates are width * height * fps times a factor per format: 0.16 for h264, 0.12
    // for h264Social, 0.03 for h264Web and 0.1 for hevc. Here that is 124416000 * 0.16 = 19906560.
    QTest::newRow("h264 1080p60") << VideoFormat::h264 << 1920 << 1080 << 60 << qint64(19906560);
    QTest::newRow("social 720p60") << VideoFormat::h264Social << 1280 << 720 << 60 << qint64(6635520);
    // The height is that of the stacked frame, 2 * 1080 + 8 = 2168, so the matte rows count toward
    // the rate.
    QTest::newRow("web stacked 1080p60") << VideoFormat::h264Web << 1920 << 2168 << 60 << qint64(7492608);
    QTest::newRow("hevc 1080p30") << VideoFormat::hevc << 1920 << 1080 << 30 << qint64(6220800);
    // 7680 x 4320 x 240 does not fit 32 bits; the product is taken in 64.
    QTest::newRow("h264 8K240") << VideoFormat::h264 << 7680 << 4320 << 240 << qint64(1274019840);
}

void TestExportPresets::bitRates()
{
    QFETCH(VideoFormat, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(qint64, bitRate);
    QCOMPARE(averageBitRate(format, width, height, fps), std::optional<std::int64_t>(bitRate));
}

void TestExportPresets::settingsPerFormat()
{
    const VideoSettings proRes = videoSettings(VideoFormat::proRes4444, 1920, 1080, 60);
    QCOMPARE(proRes.codec, VideoCodec::proRes4444);
    QVERIFY(!proRes.compression); // codec, size and colour only
    QVERIFY(!averageBitRate(VideoFormat::proRes4444, 1920, 1080, 60));

    const VideoSettings alpha = videoSettings(VideoFormat::hevcAlpha, 1920, 1080, 30);
    QCOMPARE(alpha.codec, VideoCodec::hevcWithAlpha);
    // QVERIFY leaves the test on failure, so the lines after it do not read an empty compression.
    QVERIFY(alpha.compression);
    QVERIFY(!alpha.compression->profileLevel);
    QCOMPARE(alpha.compression->alphaQuality, std::optional<double>(0.75));

    const VideoSettings hevc = videoSettings(VideoFormat::hevc, 1920, 1080, 60);
    QCOMPARE(hevc.compression->profileLevel, std::optional(ProfileLevel::hevcMain10AutoLevel));
    QVERIFY(!hevc.compression->alphaQuality);
    // The key frame interval is two seconds of frames: 120 at 60 fps, and 60 at 30 fps below.
    QCOMPARE(hevc.compression->maxKeyFrameInterval, 120);
    QCOMPARE(hevc.compression->expectedSourceFrameRate, 60);
    QCOMPARE(videoSettings(VideoFormat::h264, 1280, 720, 30).compression->maxKeyFrameInterval, 60);
    QCOMPARE(videoSettings(VideoFormat::h264Web, 1280, 720, 30).compression->profileLevel,
             std::optional(ProfileLevel::h264HighAutoLevel));
}

void TestExportPresets::audioSettingsPerFormat()
{
    // Bit depth and encoder bit rate exclude each other: PCM has the first, the AAC formats the
    // second.
    const AudioSettings pcm = audioSettings(VideoFormat::proRes4444);
    QCOMPARE(pcm.codec, AudioCodec::pcmS16LittleEndian);
    QCOMPARE(pcm.bitDepth, std::optional<int>(16));
    QVERIFY(!pcm.encoderBitRate);
    for (VideoFormat format : kAllVideoFormats) {
        const AudioSettings a = audioSettings(format);
        QCOMPARE(a.sampleRate, 48000);
        QCOMPARE(a.channels, 2);
        if (format != VideoFormat::proRes4444) {
            QCOMPARE(a.codec, AudioCodec::aac);
            QCOMPARE(a.encoderBitRate, std::optional<int>(256000));
            QVERIFY(!a.bitDepth);
        }
    }
}

void TestExportPresets::snippetLayout()
{
    // The height passed in is that of the visible picture, 720, not of the stacked video. Lines
    // are compared by index, so one added near the top shifts the later checks.
    const QString s = embedSnippet(QStringLiteral("launch"), 1280, 720, 8);
    const QStringList lines = s.split(QLatin1Char('\n'));
    QCOMPARE(lines[0], QStringLiteral("<!-- Plinkwave Kinora transparent video embed — \"launch\""));
    QCOMPARE(lines[1], QStringLiteral("     The mp4 is double-height: color on top, its alpha matte below a 8px"));
    QCOMPARE(lines[6], QStringLiteral("     file directly from disk (file://) may show only the poster. -->"));
    QCOMPARE(lines[7], QStringLiteral("<div class=\"pwk-embed\" style=\"position:relative;line-height:0\">"));
    QCOMPARE(lines[8], QStringLiteral("  <canvas style=\"width:100%;height:auto;aspect-ratio:1280/720;display:block\"></canvas>"));
    QCOMPARE(lines[9], QStringLiteral("  <img src=\"launch-poster.png\" alt=\"\" style=\"position:absolute;inset:0;width:100%;"
                                      "height:auto;pointer-events:none\">"));
    QCOMPARE(lines[10], QStringLiteral("  <video src=\"launch.mp4\" crossorigin=\"anonymous\" muted playsinline autoplay loop"));
    QCOMPARE(lines[11], QStringLiteral("         preload=\"metadata\" style=\"display:none\"></video>"));
    QCOMPARE(lines[12], QStringLiteral("</div>"));
    QCOMPARE(lines[13], QStringLiteral("<script>"));
    QVERIFY(s.contains(QStringLiteral("const W = 1280, H = 720, GAP = 8;")));
    // ch = 720 / 1448 and ao = 728 / 1448 follow from these.
    QVERIFY(s.contains(QStringLiteral("const totalH = 2 * H + GAP;")));
    QVERIFY(s.contains(QStringLiteral("H / totalH")) && s.contains(QStringLiteral("(H + GAP) / totalH")));
    // Alpha is the red value of the matte: v.y from 0 to 1 runs from ao = 728 / 1448 to ao + ch =
    // 1448 / 1448, the part below the colour picture and the gap.
    QVERIFY(s.contains(QStringLiteral("\"float a=texture2D(t,vec2(v.x,ao+v.y*ch)).r;\"")));
    QVERIFY(s.contains(QStringLiteral("(e.g. run “python3 -m http.server” in it, then open the printed address). ")));
    QVERIFY(s.endsWith(QStringLiteral("})();\n</script>\n")));
}

void TestExportPresets::snippetEscapesTheName()
{
    // The name goes into two places with different escapes: HTML entities in the comment, percent
    // codes in the src URLs. A space stays plain in the first and is %20 in the second.
    const QString s = embedSnippet(QStringLiteral("R&D's \"best\" <cut>"), 640, 360, 8);
    QVERIFY(s.startsWith(QStringLiteral(
        "<!-- Plinkwave Kinora transparent video embed — \"R&amp;D&#39;s &quot;best&quot; &lt;cut&gt;\"\n")));
    QVERIFY(s.contains(QStringLiteral("src=\"R%26D%27s%20%22best%22%20%3Ccut%3E-poster.png\"")));
    QVERIFY(s.contains(QStringLiteral("src=\"R%26D%27s%20%22best%22%20%3Ccut%3E.mp4\"")));
    // Input that already looks like an entity is escaped again, so it stays distinct from a name
    // with a plain ampersand.
    QVERIFY(embedSnippet(QStringLiteral("a&amp;b"), 2, 2, 8).contains(QStringLiteral("\"a&amp;amp;b\"")));
    // Names outside ASCII stay readable in the comment and are UTF-8 in the URLs.
    const QString accented = embedSnippet(QStringLiteral("Démo"), 2, 2, 8);
    QVERIFY(accented.contains(QStringLiteral("\"Démo\"")));
    QVERIFY(accented.contains(QStringLiteral("src=\"D%C3%A9mo.mp4\"")));
}

void TestExportPresets::hostileNameIsInert()
{
    const QString hostile = QStringLiteral("a\"b<c>#?%-->");
    const QString s = embedSnippet(hostile, 1920, 1080, 8);
    const QString plain = embedSnippet(QStringLiteral("NAME"), 1920, 1080, 8);

    // The comment closes exactly once, where it should, and the markup outside the name is
    // the same as for a harmless name.
    QCOMPARE(s.count(QStringLiteral("-->")), 1);
    QVERIFY(s.indexOf(QStringLiteral("-->")) > s.indexOf(QStringLiteral("show only the poster.")));
    // Both escaped forms of the name are swapped for NAME, after which the two snippets must match
    // character for character. The comment form leaves #, ? and % as they are, while the URL form
    // encodes them.
    QString masked = s;
    masked.replace(QStringLiteral("a&quot;b&lt;c&gt;#?%--&gt;"), QStringLiteral("NAME"));
    masked.replace(QStringLiteral("a%22b%3Cc%3E%23%3F%25--%3E"), QStringLiteral("NAME"));
    QCOMPARE(masked, plain);
    for (const QChar c : {QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('"')})
        QCOMPARE(s.count(c), plain.count(c));
    // The file the browser asks for is the file on disk: "#", "?" and "%" stay in the name.
    const QUrl base(QStringLiteral("https://example.com/set/page.html"));
    const QRegularExpression src(QStringLiteral("<video src=\"([^\"]*)\""));
    const auto match = src.match(s);
    QVERIFY(match.hasMatch());
    // Resolving against a page address does what a browser does with a relative src. path()
    // decodes the percent codes, so %23 comes back as # and the result can be compared with the
    // raw name.
    const QUrl resolved = base.resolved(QUrl(match.captured(1)));
    QCOMPARE(resolved.path(), QStringLiteral("/set/") + hostile + QStringLiteral(".mp4"));
    // A raw ? or # in the src would start a query or a fragment and cut the file name there.
    QVERIFY(!resolved.hasQuery() && !resolved.hasFragment());
}

KINORA_TEST_GUILESS_MAIN(TestExportPresets)
#include "tst_export_presets.moc"
