// The page's draw calls as the web engine sees them. A draw whose vertex attribute 0 is not an
// array the program reads makes the engine emulate that attribute on every such call (on desktop
// GL, as here), a copy of a buffer per draw and a performance warning in the log; every draw of
// the view, of a capture at the drawn size and of one averaged down to the canvas (the export's)
// feeds attribute 0, full-screen passes included.
#include "model/SceneLook.h"
#include "model/FrameCatalog.h"
#include "model/VideoScene.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace draw_calls {

constexpr int kTimeoutMs = 150000; // a loaded machine builds scenes slowly
// The drawing size of the view and project. The averaged capture below must report exactly this
// width, so the engine, the scenes and that check have to share it.
constexpr QSize kSize(::kinora::preview::testkit::kPageWidth, ::kinora::preview::testkit::kPageHeight);

// Wraps every draw call of WebGL 2 and notes, by the program's vertex shader, each draw whose
// attribute 0 is not an enabled array the program reads.
constexpr auto kWatchDraws = R"JS(
(() => {
  if (window.__pwTestDraws) return true;
  const record = window.__pwTestDraws = { draws: 0, without: {} };
  const proto = WebGL2RenderingContext.prototype;
  const feedsAttributeZero = (gl) => {
    const program = gl.getParameter(gl.CURRENT_PROGRAM);
    if (!program || !gl.getVertexAttrib(0, gl.VERTEX_ATTRIB_ARRAY_ENABLED)) return [false, program];
    const count = gl.getProgramParameter(program, gl.ACTIVE_ATTRIBUTES);
    for (let k = 0; k < count; ++k) {
      const info = gl.getActiveAttrib(program, k);
      if (info && gl.getAttribLocation(program, info.name) === 0) return [true, program];
    }
    return [false, program];
  };
  const describe = (gl, program) => {
    if (!program) return 'no program';
    const shaders = gl.getAttachedShaders(program) || [];
    const vertex = shaders.find((s) => gl.getShaderParameter(s, gl.SHADER_TYPE) === gl.VERTEX_SHADER);
    const source = vertex ? gl.getShaderSource(vertex) : '';
    const inputs = source.split('\n').filter((line) => /\bin\b/.test(line) && /location|attribute/.test(line));
    const main = source.slice(source.indexOf('void main'), source.indexOf('void main') + 160).replace(/\s+/g, ' ');
    return '[' + inputs.join(' ').replace(/\s+/g, ' ') + '] ' + main;
  };
  for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'drawRangeElements']) {
    const original = proto[name];
    if (typeof original !== 'function') continue;
    proto[name] = function (...args) {
      record.draws += 1;
      const [feeds, program] = feedsAttributeZero(this);
      if (!feeds) {
        const key = describe(this, program);
        record.without[key] = (record.without[key] || 0) + 1;
      }
      return original.apply(this, args);
    };
  }
  return true;
})()
)JS";

// Builds a two-second scene. The length matters: everyDrawFeedsAttributeZero() finds a scene's
// middle by multiplying its index by two seconds.
ScenePtr sceneWith(const QString &label, const QList<SceneElement> &elements, const QStringList &effects = {})
{
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), label, 2.0);
    scene->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#20A020"), 0, 1, 1, 0, 0, 0});
    scene->setElements(elements);
    // Starts from the defaults and only switches effects on, so whatever the defaults enable stays
    // enabled in every scene, also in those that name no effect.
    VideoScene::EffectTable table = EffectConfig::defaults();
    for (const QString &effect : effects)
        table[effect].enabled = true;
    scene->setPostProcessing(table);
    return scene;
}

// The picture name has to be one the provider set in initTestCase() answers; every flat picture
// here shares that one yellow square.
SceneElement picture(const QString &key)
{
    return ::kinora::preview::testkit::flatPicture(key, QStringLiteral("yellow.png"), QSize(64, 64), 0.15);
}

// Takes the flat picture and puts it in a device frame, so the phone's screen shows the same
// yellow square.
SceneElement phone(const QString &key)
{
    SceneElement media = picture(key);
    media.frame = FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max")).value();
    // A fresh framing replaces the one the flat picture came with, so none of the flat plane's
    // values carry over to the phone.
    FramingState framing;
    framing.wrapperScale = 1.5;
    media.framing = framing;
    return media;
}

// A phone showing a 30 fps recording of 60 frames, each "rec_<n>.jpg".
SceneElement recording(const QString &key)
{
    // Replaces the phone's still content by a video. 60 frames at 30 fps last 2 seconds, the
    // length of the scene, so the seek to its middle lands inside the recording.
    SceneElement media = phone(key);
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    // Together with the frame number this gives the names the provider matches by their "rec_"
    // start and ".jpg" end.
    content.framesKey = QStringLiteral("rec");
    content.frameCount = 60;
    content.extractFps = 30;
    // The size must agree with the 64 x 128 JPEG served for each frame.
    content.width = 64;
    content.height = 128;
    media.content = content;
    return media;
}

SceneElement title(const QString &key)
{
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = key;
    text.text = QStringLiteral("HI");
    text.fontSize = 40;
    text.color = QStringLiteral("#FFFFFF");
    // Centred across the view and 60 from its origin in height, with a background colour so that
    // the text's box is drawn as well.
    text.x = kSize.width() / 2.0;
    text.y = 60;
    text.backgroundColor = QStringLiteral("#0000C0");
    return text;
}

// Loads all scenes once into one page, wraps the page's draw calls, then runs one data row after
// another on that same page. Each row clears the counters, draws its scene in three ways and reads
// back which draws left attribute 0 without an array.
class PageDrawCallsWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    // Built on the engine by reference, so it must be made after the engine and released before
    // it.
    std::unique_ptr<PreviewCapture> m_capture;
    // The page's log, handed to prepareEngine() to be filled. It is not cleared between rows, so
    // what is counted in it adds up over the whole run.
    QStringList m_lines;
    QList<ScenePtr> m_scenes;

    // The last 40 lines for failure messages. With 55 lines it starts at 15; with 12 the
    // difference is -28 and the bound keeps the start at 0.
    QString log() const { return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 40)).join(QLatin1Char('\n')); }

    // The page may be busy a long while drawing its hidden scenes off-screen: a call waits for
    // it with a bound a loaded machine meets, and one that gets no answer says so.
    static constexpr int kAnswerTimeoutMs = 70000;

    // Reads the page's record of draws. No answer gives nullopt, which keeps a silent page apart
    // from one that answered with an empty record. The plain object is wrapped in a promise
    // because evalAwaited() waits for one.
    std::optional<QVariantMap> draws()
    {
        const std::optional<QVariant> record = ::kinora::preview::testkit::evalAwaited(
            *m_engine, QStringLiteral("Promise.resolve(window.__pwTestDraws)"), 60s);
        return record ? std::optional<QVariantMap>(record->toMap()) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        ::kinora::preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, kSize);
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        const QByteArray yellow = ::kinora::preview::testkit::pngOf(QSize(64, 64), QColor(0xE0, 0xE0, 0));
        const QByteArray frame = ::kinora::preview::testkit::encoded(
            [] { QImage image(64, 128, QImage::Format_RGB32); image.fill(QColor(0, 90, 200)); return image; }(), "JPG", 90);
        // The bytes are captured by value because the provider is called long after this
        // function's locals are gone. One JPEG stands for all 60 frames, and any other name gets
        // nullopt.
        m_engine->assetSchemeHandler().setProvider([yellow, frame](const QString &name) -> std::optional<QByteArray> {
            if (name.compare(QLatin1String("yellow.png"), Qt::CaseInsensitive) == 0)
                return yellow;
            if (name.startsWith(QLatin1String("rec_")) && name.endsWith(QLatin1String(".jpg")))
                return frame;
            return std::nullopt;
        });
        // The order is fixed: the rows of everyDrawFeedsAttributeZero_data() name scenes by their
        // index here, and the seek time is computed from it. Add new scenes at the end.
        m_scenes << sceneWith(QStringLiteral("Picture"), {picture(QStringLiteral("pw-media-DRAWS1"))})
                 << sceneWith(QStringLiteral("Phone"), {phone(QStringLiteral("pw-media-DRAWS2"))})
                 << sceneWith(QStringLiteral("Text"), {title(QStringLiteral("pw-text-DRAWS3"))})
                 << sceneWith(QStringLiteral("Depth of field"), {phone(QStringLiteral("pw-media-DRAWS4"))}, {QStringLiteral("dof")})
                 << sceneWith(QStringLiteral("Motion blur"), {phone(QStringLiteral("pw-media-DRAWS5"))}, {QStringLiteral("motionBlur")})
                 << sceneWith(QStringLiteral("Other effects"), {phone(QStringLiteral("pw-media-DRAWS6"))},
                              {QStringLiteral("bloom"), QStringLiteral("gtao"), QStringLiteral("anamorphic")})
                 << sceneWith(QStringLiteral("Recording"), {recording(QStringLiteral("pw-media-DRAWS7"))});
        const QString why = ::kinora::preview::testkit::loadAndWait(*m_engine, m_scenes, kSize, kTimeoutMs);
        QVERIFY2(why.isEmpty(), qPrintable(why + QLatin1Char('\n') + log()));
        // Installed after loading, so draws made while the scenes were built are not counted.
        // Wrapping the prototype's methods also reaches the contexts the page has already created.
        QCOMPARE(::kinora::preview::testkit::evalBool(*m_engine, QString::fromLatin1(kWatchDraws)), true);
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void everyDrawFeedsAttributeZero_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<QString>("before"); // run in the page first, with `h` the scene's handle
        QTest::newRow("flat picture on a gradient") << 0 << QString();
        QTest::newRow("phone") << 1 << QString();
        // The page keeps this change, so the plain phone row, which uses the same scene, has to
        // stay before this one.
        QTest::newRow("callout on the phone") << 1 << QStringLiteral("Object.assign(h.objects['pw-callout'], {engagement: 1});");
        QTest::newRow("text") << 2 << QString();
        QTest::newRow("depth of field") << 3 << QString();
        QTest::newRow("motion blur") << 4 << QString();
        QTest::newRow("bloom, ambient occlusion, anamorphic") << 5 << QString();
        QTest::newRow("recording on the phone") << 6 << QString();
    }

    // Fails when even one draw of the scene lacks an array for attribute 0, and names the vertex
    // shaders concerned.
    void everyDrawFeedsAttributeZero()
    {
        QFETCH(int, scene);
        QFETCH(QString, before);
        const QString id = m_scenes.at(scene)->compositionID().value_or(QString());
        QVERIFY(!id.isEmpty());
        if (!before.isEmpty())
            QCOMPARE(::kinora::preview::testkit::evalBool(
                         *m_engine, QStringLiteral("(() => { const h = window.__plinkwaveScenes['%1']; %2 return true; })()").arg(id, before)),
                     true);
        // Clears the fields but keeps the record object: the wrapped calls hold a reference to it,
        // and a new object under the same name would stay empty. It comes after the row's own
        // script so that only what follows counts.
        QCOMPARE(::kinora::preview::testkit::evalBool(*m_engine,
                                                      QStringLiteral("window.__pwTestDraws.draws = 0;"
                                                                     " window.__pwTestDraws.without = {}; true"),
                                                      kAnswerTimeoutMs),
                 true);
        // The view drawn, a capture at the drawn size, and one averaged down to the canvas as an
        // export takes it.
        bool seeked = false;
        // The middle of the scene: scene 3 runs from 6 to 8 seconds, and 3 * 2.0 + 1.0 gives 7.
        m_engine->seekProject(scene * 2.0 + 1.0, [&seeked] { seeked = true; });
        QVERIFY(QTest::qWaitFor([&seeked] { return seeked; }, 30000));
        QVERIFY(::kinora::preview::testkit::evalAwaited(*m_engine, QStringLiteral("window.__pwShownPictureOut()"), 30s));
        QVERIFY2(!::kinora::preview::testkit::processedFrame(*m_capture, id).isNull(), qPrintable(log()));
        // Equal output and source widths prove that the pixels handed back have the canvas's
        // width; both uses of %2 are filled by the one width.
        const std::optional<QVariant> averaged = ::kinora::preview::testkit::evalAwaited(
            *m_engine,
            QStringLiteral("window.__plinkwaveScenes['%1'].readPixels({reduce: true})"
                           ".then(r => !!r && r.outWidth === %2 && r.srcWidth === %2)")
                .arg(id)
                .arg(kSize.width()),
            60s);
        // Fails both when the page gives no answer in time and when the picture is absent or has
        // another width.
        QVERIFY2(averaged && averaged->toBool(), qPrintable(log()));

        const std::optional<QVariantMap> answer = draws();
        QVERIFY2(answer, "the page did not tell its draws");
        const QVariantMap &record = *answer;
        // Without a single counted draw the check at the end would pass having measured nothing.
        QVERIFY2(record.value(QStringLiteral("draws")).toInt() > 0, qPrintable(log()));
        const QVariantMap without = record.value(QStringLiteral("without")).toMap();
        QStringList lines;
        int count = 0;
        // Each key describes a vertex shader and each value is its number of draws: entries of 3
        // and 2 give a count of 5 and two lines in the failure message.
        for (auto it = without.begin(); it != without.end(); ++it) {
            count += it.value().toInt();
            lines << QStringLiteral("%1 x %2").arg(it.value().toInt()).arg(it.key());
        }
        // The engine's own warnings are only reported beside the counts. They cover all rows up to
        // now, so they cannot decide on this one.
        const qsizetype warned = m_lines.filter(QStringLiteral("Attribute 0 is disabled")).size();
        qInfo("%d draws, %d without attribute 0, %lld warnings so far", record.value(QStringLiteral("draws")).toInt(), count,
              qlonglong(warned));
        QVERIFY2(without.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    }
};

} // namespace draw_calls

static int runPageDrawCallsWeb(int argc, char **argv)
{
    // Qt WebEngine accepts custom URL schemes only before the application object exists, so this
    // has to come first.
    registerPreviewSchemes();
    QApplication app(argc, argv);
    draw_calls::PageDrawCallsWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageDrawCallsWeb)

#include "tst_page_draw_calls_web.moc"
