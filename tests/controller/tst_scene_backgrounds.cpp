// Scene backgrounds: the three setters and the operations built on them, each run forward,
// undone and redone; the one page call a burst of changes ends in; pictures stored in the
// document (scaled, named, refused with a message).
#include "support/TestMain.h"
#include "EditFixture.h"

#include "controller/ImageProbe.h"
#include "controller/MediaProbe.h"
#include "controller/SceneBackgrounds.h"
#include "document/MimeTypes.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace kinora;
using namespace kinora::testing;

namespace {

// Starting state a row asks startFrom() for. Even plain gets a background colour; picture and
// gradient add one layer on top of it.
enum class Start { plain, picture, gradient };
// One value per user operation, so that a data row can name the operation and run() can carry it
// out later, once the fixture of that row exists.
enum class Op {
    colour,
    gradient,
    gradientColour,
    gradientFirstColour,
    gradientNoise,
    gradientSpeed,
    removeScenePicture,
    setPicture
};

// Describes a picture without storing any bytes for it, which is enough for tests of the scene's
// layers. Equal file names give equal values, and unchangedValuesDoNothing relies on that. The 800
// and 600 come back as imageW and imageH in payloadTexts.
SceneBackgroundImage picture(const QString &file = QStringLiteral("old.png"))
{
    SceneBackgroundImage p;
    p.src = QStringLiteral("plinkwave-asset://") + file;
    p.originalName = file;
    p.width = 800;
    p.height = 600;
    return p;
}

// A gradient with waves of its own, to see which values an edit keeps.
SceneBackgroundDynamic wavy()
{
    // Every value set below differs from what newGradient() gives (noise 0.4, speed 1, scale 1,
    // angle 0.55, phases 0, as payloadTexts spells out), so an edit that rebuilt the gradient
    // instead of changing it would fail the comparison.
    SceneBackgroundDynamic g = newGradient(QStringLiteral("#445566"));
    g.noise = 0.7;
    g.speed = 1.5;
    g.waveScale = 1.3;
    g.waveAngle = 2.0;
    g.wavePhaseX = 3;
    g.wavePhaseY = 4;
    return g;
}

// Takes the gradient by value, so the change lands on a copy and an expected value can be written
// inline in a data row.
SceneBackgroundDynamic with(SceneBackgroundDynamic g, const std::function<void(SceneBackgroundDynamic &)> &change)
{
    change(g);
    return g;
}

// The format has to be named because a QBuffer, unlike a file, has no suffix from which QImage
// could choose one.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One flat colour compresses very well, so even the 4000 x 3000 pictures stay small. The fill is
// required, since a new QImage starts with uninitialised pixels.
QByteArray pictureBytes(int width, int height, const char *format = "png")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    return encoded(image, format);
}

// A PNG whose picture data is large enough to cut in half after the header.
QByteArray noisyPng()
{
    // Neighbouring pixels differ, so the picture data compresses badly and takes up most of the
    // file. Half of the bytes then still hold the whole header but only part of the pixels.
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
    return encoded(image, "png");
}

// The checksum that PNG chunks carry, computed bit by bit without a table, which is fast enough
// for the few bytes used here.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // Without the cast a char of 0x80 or above could be sign-extended and flip the upper 24
        // bits as well.
        crc ^= quint8(byte);
        // The expression 0u - (crc & 1u) is all ones when the lowest bit is set and zero
        // otherwise, so the constant is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the most significant byte first. The shifts run 24, 16, 8, 0, so 2
// becomes the bytes 0, 0, 0, 2.
QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, 0);
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

// A PNG with an animation control chunk announcing `frames` frames (an APNG).
QByteArray animatedPng(quint32 frames)
{
    const QByteArray png = pictureBytes(16, 16);
    // Two 32-bit fields, the frame count and the play count, make 8 bytes. No further frames are
    // added to the file, so animatedPng(1) and animatedPng(2) differ only in the announced count
    // and the checksum over it.
    const QByteArray data = bigEndian(frames) + bigEndian(0);
    // The length field counts the data alone (8), while the checksum covers type and data but not
    // the length. A mismatch in either would make the chunk invalid.
    const QByteArray chunk = bigEndian(quint32(data.size())) + "acTL" + data + bigEndian(crc32("acTL" + data));
    // After the signature (8) and the header chunk (4 + 4 + 13 + 4).
    return png.left(33) + chunk + png.mid(33);
}

} // namespace

// The test's data tables keep their cells as meta types, so each custom column type has to be
// declared. The macro specialises a template and must stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<SceneBackgroundDynamic>)

class SceneBackgroundsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    // Lives as long as the test object, not just one row, so files stay until the end of the run.
    // Writing a name again replaces the earlier content.
    QTemporaryDir m_dir;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    // Looked up afresh on each call and means the first scene, not the selected one. Tests that
    // call a setter without a scene argument and then check scene() rely on the first scene being
    // selected. After removeScene() it returns what used to be the second scene.
    ScenePtr scene() { return project().scenes().first(); }
    // The list keeps growing until the rig's scripts are cleared, which is why the tests expect
    // sizes of 1, 2 and 3 in turn rather than 1 each time.
    QStringList sent() const { return f->rig->ranWith(QStringLiteral("__setSceneBackground")); }
    // Expected text for the first scene only, as its composition id is fixed here. Calls for the
    // second scene are spelled out where they are checked.
    QString call(const QString &argument) const
    {
        return QStringLiteral("window.__setSceneBackground?.(\"scene-0\",%1)").arg(argument);
    }

    // Writes to the scene directly instead of through the undoable setters, so it leaves no undo
    // step. Tests that count page calls from here on settle and clear the scripts first.
    void startFrom(Start start)
    {
        // No operation in run() writes this colour, so finding it afterwards proves that the
        // operation left the colour alone.
        scene()->setBackgroundColor(QStringLiteral("#112233"));
        if (start == Start::picture)
            scene()->setBackgroundImage(picture());
        if (start == Start::gradient)
            scene()->setBackgroundDynamic(wavy());
    }

    // Only setPicture uses the action name, since the other operations choose their own. For
    // those, the name in the data row is purely an expectation.
    void run(Op op, const QString &action)
    {
        switch (op) {
        case Op::colour: setBackgroundColor(controller(), QStringLiteral("#abcdef")); break;
        case Op::gradient: applyGradient(controller(), QStringLiteral("#111111"), QStringLiteral("#222222")); break;
        case Op::gradientColour: setGradientColor(controller(), QStringLiteral("#333333")); break;
        case Op::gradientFirstColour: setGradientFirstColor(controller(), QStringLiteral("#444444")); break;
        case Op::gradientNoise: setGradientNoise(controller(), 0.9); break;
        case Op::gradientSpeed: setGradientSpeed(controller(), 2.0); break;
        case Op::removeScenePicture: removeBackgroundImage(controller()); break;
        case Op::setPicture:
            // The one case that is handed its scene; the others act on the scene selected in the
            // project.
            setBackgroundImageWithUndo(controller(), scene(), picture(QStringLiteral("new.png")), action);
            break;
        }
    }

    // Returns the full path. The file is closed, and so flushed, when the local QFile goes out of
    // scope, before the caller can read it. Failure ends the run with qFatal because QVERIFY
    // contains a bare return and cannot be used in a function that returns a value.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }

    // Waits for a picture import to end in a new picture or a message.
    bool importEnded(const std::optional<SceneBackgroundImage> &before)
    {
        // Runs the event loop until either outcome shows, for at most 30 seconds. A message left
        // from earlier would end the wait at once, so it must be cleared before the import starts.
        // True means only that the import ended; callers check the message to learn how.
        return QTest::qWaitFor(
            [&] { return scene()->backgroundImage() != before || controller().backgroundImportError(); }, 30000);
    }

private slots:
    // Runs before every test function and every data row, so each starts with a new project of two
    // scenes. Clearing the scripts drops what the setup sent, and sent() begins empty.
    void init()
    {
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 4});
        f->rig->scripts.clear();
    }
    // Destroys the old fixture before the next init(). Without this, init() would build the new
    // fixture while the old one was still alive.
    void cleanup() { f.reset(); }

    // The table serves two tests: editsUndoAndRedo compares the resulting layers, and
    // eachChangedLayerIsAStep uses the step count. A new row must therefore be right for both.
    void editsUndoAndRedo_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<QString>>("colour");
        QTest::addColumn<bool>("hasPicture");
        QTest::addColumn<std::optional<SceneBackgroundDynamic>>("gradient");
        QTest::addColumn<int>("steps"); // registrations of the one user action
        const QString colourName = QStringLiteral("Change Background Color");
        const QString gradientName = QStringLiteral("Apply Gradient");
        // The colour startFrom() sets, expected wherever an operation must not touch it.
        const std::optional<QString> same(QStringLiteral("#112233"));
        const std::optional<QString> picked(QStringLiteral("#abcdef"));
        const std::optional<QString> first(QStringLiteral("#111111"));
        const std::optional<SceneBackgroundDynamic> none;
        QTest::newRow("colour") << Start::plain << Op::colour << colourName << picked << false << none << 1;
        // Two steps: the picture is taken away and the colour is written. On a plain scene the
        // same operation takes one.
        QTest::newRow("colour clears the picture")
            << Start::picture << Op::colour << colourName << picked << false << none << 2;
        QTest::newRow("colour clears the gradient")
            << Start::gradient << Op::colour << colourName << picked << false << none << 2;
        // The first colour of a gradient is the scene's background colour and only the second is
        // kept in the gradient itself, so applying one writes two layers.
        QTest::newRow("new gradient") << Start::plain << Op::gradient << gradientName << first << false
                                      << std::optional(newGradient(QStringLiteral("#222222"))) << 2;
        // An existing gradient is edited rather than replaced: only color2 changes, while noise,
        // speed and waves stay as wavy() set them.
        QTest::newRow("gradient keeps its waves")
            << Start::gradient << Op::gradient << gradientName << first << false
            << std::optional(with(wavy(), [](auto &g) { g.color2 = QStringLiteral("#222222"); })) << 2;
        // The longest case, with three steps: colour, picture removed, gradient added.
        QTest::newRow("gradient clears the picture") << Start::picture << Op::gradient << gradientName << first
                                                     << false << std::optional(newGradient(QStringLiteral("#222222")))
                                                     << 3;
        QTest::newRow("gradient colour")
            << Start::gradient << Op::gradientColour << "Change Gradient Color" << same << false
            << std::optional(with(wavy(), [](auto &g) { g.color2 = QStringLiteral("#333333"); })) << 1;
        // Writes the same layer under the same action name as a plain colour change, but the
        // gradient survives, whereas Op::colour would clear it. Hence one step instead of two.
        QTest::newRow("gradient's first colour keeps the gradient")
            << Start::gradient << Op::gradientFirstColour << colourName << std::optional(QStringLiteral("#444444"))
            << false << std::optional(wavy()) << 1;
        QTest::newRow("gradient noise") << Start::gradient << Op::gradientNoise << "Change Gradient Noise" << same
                                        << false << std::optional(with(wavy(), [](auto &g) { g.noise = 0.9; })) << 1;
        QTest::newRow("gradient speed") << Start::gradient << Op::gradientSpeed << "Change Gradient Speed" << same
                                        << false << std::optional(with(wavy(), [](auto &g) { g.speed = 2.0; })) << 1;
        QTest::newRow("the scene's picture removed")
            << Start::picture << Op::removeScenePicture << "Remove Background Image" << same << false << none << 1;
        // Picture and gradient exclude each other, so setting one clears the other (two steps),
        // while the colour beneath remains.
        QTest::newRow("picture clears the gradient, keeps the colour")
            << Start::gradient << Op::setPicture << "Set Background Image" << same << true << none << 2;
    }
    void editsUndoAndRedo()
    {
        QFETCH(Start, start);
        QFETCH(Op, op);
        QFETCH(QString, action);
        QFETCH(std::optional<QString>, colour);
        QFETCH(bool, hasPicture);
        QFETCH(std::optional<SceneBackgroundDynamic>, gradient);
        startFrom(start);
        // Lets any call caused by the starting state go out first, so that clearing the scripts
        // removes it and the counts below belong to the edit alone.
        ControllerRig::settle();
        f->rig->scripts.clear();

        // A failing comparison inside the lambda returns from the lambda only. The test is still
        // marked as failed, but the lines after the round trip run as well.
        f->roundTrip(
            [&] {
                run(op, action);
                QCOMPARE(scene()->backgroundColor(), colour);
                QCOMPARE(scene()->backgroundImage().has_value(), hasPicture);
                QCOMPARE(scene()->backgroundDynamic(), gradient);
            },
            action);
        // Forward, undo and redo in one turn: one call with the final state.
        QTRY_COMPARE(sent().size(), 1);
        // Kept as the reference: the call after undo must differ from it, and the call after redo
        // must match it character for character.
        const QString after = sent().first();
        // Undo and redo in turns of their own: a call each, with the state of the time.
        QVERIFY(f->undo.undo());
        QTRY_COMPARE(sent().size(), 2);
        QVERIFY(sent().at(1) != after);
        QVERIFY(f->undo.redo());
        QTRY_COMPARE(sent().size(), 3);
        QCOMPARE(sent().at(2), after);
        QCOMPARE(f->rig->loadCount(), 1); // never a rebuild
    }

    // The new wave values are random and cannot be written down in advance, so the test pins
    // everything around them instead.
    void randomizingMovesOnlyTheWaves()
    {
        // Without a gradient there is nothing to randomize.
        randomizeGradient(controller());
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), 0);

        startFrom(Start::gradient);
        f->roundTrip([&] { randomizeGradient(controller()); }, QStringLiteral("Randomize Gradient"));
        const SceneBackgroundDynamic now = *scene()->backgroundDynamic();
        const SceneBackgroundDynamic old = wavy();
        QCOMPARE(now.color2, old.color2);
        QCOMPARE(now.noise, old.noise);
        QCOMPARE(now.speed, old.speed);
        // Copies the new wave values into the old gradient and compares the whole. Any other field
        // that moved, including one added to the type later, makes the two differ. The three
        // comparisons above merely give a clearer failure for the likeliest fields.
        QCOMPARE(now, with(old, [&now](SceneBackgroundDynamic &g) {
                     g.waveScale = now.waveScale;
                     g.waveAngle = now.waveAngle;
                     g.wavePhaseX = now.wavePhaseX;
                     g.wavePhaseY = now.wavePhaseY;
                 }));
    }

    void removingThePictureClearsTheImportMessage()
    {
        startFrom(Start::picture);
        // Stands in for an earlier import that failed, without having to run one.
        controller().setBackgroundImportError(QStringLiteral("Couldn't read that image."));
        removeBackgroundImage(controller());
        QVERIFY(!scene()->backgroundImage());
        QCOMPARE(controller().backgroundImportError(), std::nullopt);
    }

    // Each layer an operation changes is a step of its own: without an undo manager each
    // marks the document once.
    void eachChangedLayerIsAStep_data() { editsUndoAndRedo_data(); }
    // Reuses the rows of editsUndoAndRedo but reads only the steps. A gradient applied over a
    // picture, for example, must raise the change count by 3.
    void eachChangedLayerIsAStep()
    {
        QFETCH(Start, start);
        QFETCH(Op, op);
        QFETCH(QString, action);
        QFETCH(int, steps);
        startFrom(start);
        controller().setUndoManager(nullptr);
        // Taken after startFrom(), so that changes made by the setup are not counted as steps of
        // the operation.
        const int count = f->document->changeCount();
        run(op, action);
        QCOMPARE(f->document->changeCount(), count + steps);
    }

    // What the page receives: sorted keys, absent fields left out, null for no background.
    void payloadTexts_data()
    {
        QTest::addColumn<int>("layers"); // 0 nothing, 1 colour, 2 colour + gradient, 3 colour + picture
        QTest::addColumn<QString>("argument");
        QTest::newRow("nothing") << 0 << "null";
        QTest::newRow("colour alone") << 1 << R"({"color":"#112233"})";
        // The page's key names differ from the fields: wavePhaseX is sent as phaseX. Whole numbers
        // are written without a fraction, so a speed of 1.0 appears as 1.
        QTest::newRow("colour and gradient")
            << 2
            << R"({"color":"#112233","dynamic":{"color2":"#222222","noise":0.4,"phaseX":0,"phaseY":0,"speed":1,"waveAngle":0.55,"waveScale":1}})";
        // The original file name is not part of the payload. The fit value is a default of the
        // type, as picture() does not set it.
        QTest::newRow("colour and picture")
            << 3
            << R"({"color":"#112233","fit":"cover","image":"plinkwave-asset://old.png","imageH":600,"imageW":800,"opacity":0.5})";
    }
    void payloadTexts()
    {
        QFETCH(int, layers);
        QFETCH(QString, argument);
        const QString name = QStringLiteral("Edit");
        // Differs from both values written next. Otherwise the setter would see no change and send
        // nothing, and the wait for a call would fail.
        scene()->setBackgroundColor(QStringLiteral("#000000"));
        setBackgroundColorWithUndo(controller(), scene(),
                                   layers == 0 ? std::nullopt : std::optional(QStringLiteral("#112233")), name);
        if (layers == 2)
            setBackgroundDynamicWithUndo(controller(), scene(), newGradient(QStringLiteral("#222222")), name);
        if (layers == 3) {
            SceneBackgroundImage p = picture();
            p.opacity = 0.5;
            setBackgroundImageWithUndo(controller(), scene(), p, name);
        }
        // With a gradient or picture two layers have been written by now, but within one turn, so
        // a single call is expected in every row.
        QTRY_COMPARE(sent().size(), 1);
        QCOMPARE(sent().first(), call(argument));
    }

    // Values equal to the scene's change nothing, register nothing and send nothing; so do
    // gradient edits on a scene without a gradient.
    void unchangedValuesDoNothing()
    {
        // A picture start covers all three setters: an equal colour, an equal picture built anew,
        // and no gradient where there is none.
        startFrom(Start::picture);
        ControllerRig::settle();
        f->rig->scripts.clear();
        const int steps = f->undo.undoCount();
        setBackgroundColorWithUndo(controller(), scene(), QStringLiteral("#112233"), QStringLiteral("Edit"));
        setBackgroundImageWithUndo(controller(), scene(), picture(), QStringLiteral("Edit"));
        setBackgroundDynamicWithUndo(controller(), scene(), std::nullopt, QStringLiteral("Edit"));
        setGradientColor(controller(), QStringLiteral("#333333"));
        setGradientNoise(controller(), 0.9);
        setGradientSpeed(controller(), 2.0);
        // Gives a wrongly scheduled call the chance to go out; without it the empty list below
        // would prove nothing.
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps);
        QVERIFY(sent().isEmpty());
        QVERIFY(!scene()->backgroundDynamic());
    }

    // A colour stored in upper case is the same colour as its lower-case spelling: writing that
    // (the marked swatch of a new scene) registers no step and sends nothing.
    void colourComparedIgnoringCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("changes");
        QTest::newRow("upper stored, lower written") << "#F9D54B" << "#f9d54b" << false;
        QTest::newRow("lower stored, upper written") << "#abcdef" << "#ABCDEF" << false;
        QTest::newRow("another colour") << "#F9D54B" << "#f9d54c" << true;
    }
    void colourComparedIgnoringCase()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QFETCH(bool, changes);
        scene()->setBackgroundColor(stored);
        ControllerRig::settle();
        f->rig->scripts.clear();
        const int steps = f->undo.undoCount();
        // The group is opened by hand so that it also exists when the setter does nothing. In the
        // rows without a change it closes empty, and the undo count must then stay the same.
        f->undo.beginGroup();
        setBackgroundColor(controller(), written);
        f->undo.endGroup();
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps + (changes ? 1 : 0));
        // When only the case differs, the stored spelling stays and is not rewritten to the new
        // one.
        QCOMPARE(scene()->backgroundColor(), std::optional(changes ? written : stored));
        QCOMPARE(sent().isEmpty(), !changes);
    }

    // Changes made in one turn reach the page as one call with the final state; each scene
    // gets its own call.
    void oneCallPerSceneAndTurn()
    {
        const ScenePtr other = project().scenes().at(1);
        setBackgroundColorWithUndo(controller(), scene(), QStringLiteral("#010101"), QStringLiteral("Edit"));
        setBackgroundColorWithUndo(controller(), scene(), QStringLiteral("#020202"), QStringLiteral("Edit"));
        setBackgroundDynamicWithUndo(controller(), scene(), newGradient(QStringLiteral("#030303")), QStringLiteral("Edit"));
        setBackgroundColorWithUndo(controller(), other, QStringLiteral("#040404"), QStringLiteral("Edit"));
        // Four edits give two calls: three edits of the first scene collapse into one, and the
        // second scene has its own.
        QTRY_COMPARE(sent().size(), 2);
        // A second look after settling, to catch a surplus call that arrives late.
        ControllerRig::settle();
        QCOMPARE(sent().size(), 2);
        // call() appends a closing bracket, which chopped(1) takes off again to leave a prefix.
        // The prefix shows that the later colour (#020202, not #010101) went out together with the
        // gradient.
        const QString first = call(QStringLiteral("{\"color\":\"#020202\",\"dynamic\":{\"color2\":\"#030303\""));
        QVERIFY2(sent().at(0).startsWith(first.chopped(1)), qPrintable(sent().at(0)));
        const QString second = QStringLiteral("window.__setSceneBackground?.(\"scene-1\",{\"color\":\"#040404\"})");
        QCOMPARE(sent().at(1), second);
        // A change after the call went out is a call of its own.
        setBackgroundColorWithUndo(controller(), other, QStringLiteral("#050505"), QStringLiteral("Edit"));
        QTRY_COMPARE(sent().size(), 3);
    }

    // A scene the page does not hold changes in the model only: no call, no filmstrip refresh.
    void sceneOutsideThePage()
    {
        // Without a composition id the page has no element to address, though the edit must still
        // reach the model and the undo stack.
        scene()->setCompositionID(std::nullopt);
        QSignalSpy thumbnails(&controller(), &ProjectController::thumbnailRefreshTaskChanged);
        setBackgroundColor(controller(), QStringLiteral("#abcdef"));
        ControllerRig::settle();
        QCOMPARE(scene()->backgroundColor(), std::optional<QString>(QStringLiteral("#abcdef")));
        QCOMPARE(f->undo.undoCount(), 1);
        QVERIFY(sent().isEmpty());
        QCOMPARE(thumbnails.count(), 0);

        // A scene in the page has its filmstrip refreshed.
        project().setSelectedSceneID(project().scenes().at(1)->id());
        setBackgroundColor(controller(), QStringLiteral("#abcdef"));
        // Checked without settling, so the refresh has to be announced during the setter call
        // itself.
        QVERIFY(thumbnails.count() > 0);
    }

    void nothingWithoutASelectedScene()
    {
        project().setSelectedSceneID(std::nullopt);
        setBackgroundColor(controller(), QStringLiteral("#abcdef"));
        applyGradient(controller(), QStringLiteral("#111111"), QStringLiteral("#222222"));
        // The import must not even begin: no undo step, no page call and no stored asset may
        // follow, and there is no scene to which a picture could go.
        setBackgroundImage(controller(), pictureBytes(10, 10), QStringLiteral("a.png"), QStringLiteral("png"),
                           std::nullopt);
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), 0);
        QVERIFY(sent().isEmpty());
        QVERIFY(f->document->assetEntries().isEmpty());
    }

    // A crafted colour or composition id cannot end the script: both arrive as the same text.
    void textsReachThePageIntact()
    {
        // Combines both quote characters, a backslash, a closing script tag, a comment opener and
        // U+2028, a line separator that older JavaScript engines treat as the end of a line inside
        // a string.
        const QString crafted = QStringLiteral("#'\"\\</script><!--\u2028");
        scene()->setCompositionID(QStringLiteral("scene-'\"\\</script>"));
        setBackgroundColorWithUndo(controller(), scene(), crafted, QStringLiteral("Edit"));
        QTRY_COMPARE(sent().size(), 1);
        // Compares the decoded literals in the order they appear: the scene's id, the key, the
        // value. Only the colour was set, so there is just one key.
        QCOMPARE(ControllerRig::jsStringLiterals(sent().first()),
                 (QStringList{*scene()->compositionID(), QStringLiteral("color"), crafted}));
        // Goes through everything the port ran, not only the background calls. The tag is searched
        // for without regard to case because HTML matches tag names that way.
        for (const QString &script : f->rig->port->ran) {
            QVERIFY(!script.contains(QLatin1String("</script"), Qt::CaseInsensitive));
            QVERIFY(!script.contains(QChar(0x2028)));
        }
    }

    // Catalogue pictures and picked files are stored under a new name, scaled down to twice
    // the project's larger side (3840 here), and kept byte for byte when they fit.
    void picturesAreStored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("unchanged");
        // The limit of 3840 applies to the larger side and the other follows in proportion: 3840 /
        // 4000 = 0.96, and 3000 * 0.96 = 2880.
        QTest::newRow("large png") << pictureBytes(4000, 3000) << "big.png" << false << QSize(3840, 2880) << "png"
                                   << false;
        // A picture that is encoded again gets the usual extension of its format, jpg; the fitting
        // jpeg below is stored as it came and keeps jpeg.
        QTest::newRow("large jpeg") << pictureBytes(4000, 3000, "jpeg") << "photo.jpeg" << false << QSize(3840, 2880)
                                    << "jpg" << false;
        QTest::newRow("fitting png") << pictureBytes(3000, 2000) << "fits.png" << false << QSize(3000, 2000) << "png"
                                     << true;
        QTest::newRow("fitting jpeg keeps its extension")
            << pictureBytes(1000, 800, "jpeg") << "small.jpeg" << false << QSize(1000, 800) << "jpeg" << true;
        // The stored extension is in lower case, while the original name keeps its capitals.
        QTest::newRow("file named in capitals") << pictureBytes(100, 50) << "PIC.PNG" << true << QSize(100, 50) << "png"
                                                << true;
    }
    void picturesAreStored()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(bool, fromFile);
        QFETCH(QSize, stored);
        QFETCH(QString, extension);
        QFETCH(bool, unchanged);
        startFrom(Start::gradient);
        const std::optional<SceneBackgroundImage> before = scene()->backgroundImage();
        // Puts an old message in place to show that the file route removes it as soon as it
        // starts.
        controller().setBackgroundImportError(QStringLiteral("earlier"));
        if (fromFile) {
            setBackgroundImageFromFile(controller(), writeFile(name, bytes));
            QVERIFY(!controller().backgroundImportError()); // cleared at once
        } else {
            // Cleared by hand for this route, or importEnded() would take the old message for the
            // end of the import.
            controller().setBackgroundImportError(std::nullopt);
            setBackgroundImage(controller(), bytes, name, pathExtension(name), QStringLiteral("catalog"));
        }
        QVERIFY(importEnded(before));
        QCOMPARE(controller().backgroundImportError(), std::optional<QString>());

        QCOMPARE(f->document->assetEntries().size(), 1);
        const ProjectDocument::AssetEntry entry = f->document->assetEntries().first();
        // Group 1 is the repeated four-digit part of the name, so the extension is group 2.
        static const QRegularExpression uuidName(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.(\\w+)$"));
        const QRegularExpressionMatch match = uuidName.match(entry.filename);
        QVERIFY2(match.hasMatch(), qPrintable(entry.filename));
        QCOMPARE(match.captured(2), extension);
        QCOMPARE(entry.originalName, name);
        QCOMPARE(entry.mediaType, mimeTypeForPathExtension(extension));
        QCOMPARE(entry.origin, fromFile ? std::optional<QString>() : std::optional(QStringLiteral("catalog")));
        QVERIFY(entry.addedAt);
        const auto storedBytes = f->document->assets().value(entry.filename).readAll();
        QVERIFY(storedBytes);
        if (unchanged)
            QCOMPARE(*storedBytes, bytes);
        // Reads the size back from the stored bytes, so the recorded width and height are checked
        // against the real picture.
        QCOMPARE(imagePixelSize(*storedBytes), std::optional(stored));

        // Fields not set here keep their defaults, so the comparison also shows that an import
        // leaves fit and opacity at theirs. Width and height are those of the stored copy, not of
        // the picture handed in.
        SceneBackgroundImage expected;
        expected.src = QStringLiteral("plinkwave-asset://") + entry.filename;
        expected.originalName = name;
        expected.width = stored.width();
        expected.height = stored.height();
        QCOMPARE(scene()->backgroundImage(), std::optional(expected));
        QVERIFY(!scene()->backgroundDynamic());
        QCOMPARE(scene()->backgroundColor(), std::optional<QString>(QStringLiteral("#112233")));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Set Background Image"));

        // Undo gives the scene its old layers back; the stored file stays in the document.
        QVERIFY(f->undo.undo());
        QCOMPARE(scene()->backgroundImage(), before);
        QCOMPARE(scene()->backgroundDynamic(), std::optional(wavy()));
        // Redo would bring back a picture whose src names this file, so undo must not remove it.
        QVERIFY(f->document->assets().contains(entry.filename));
    }

    // A catalogue background applied again, to another scene or to the same one after another
    // background, uses the copy the document holds; a different picture is stored anew.
    void theSameCataloguePictureIsStoredOnce()
    {
        const MediaCatalog::Background background = MediaCatalog::shared().backgrounds.first();
        const ScenePtr other = project().scenes().at(1);
        // Selects the target, because the catalogue setter works on the selected scene, then waits
        // for its picture to change. Applying the background a scene already shows would change
        // nothing and run into the timeout.
        const auto apply = [this, &background](const ScenePtr &target) {
            project().setSelectedSceneID(target->id());
            const std::optional<SceneBackgroundImage> before = target->backgroundImage();
            setCatalogBackground(controller(), background);
            return QTest::qWaitFor(
                [&] { return target->backgroundImage() != before || controller().backgroundImportError(); }, 30000);
        };
        QVERIFY(apply(scene()));
        QVERIFY(apply(other));
        project().setSelectedSceneID(scene()->id());
        // Replaces the picture with a colour, so that the third application is a visible change
        // for apply() to wait for.
        setBackgroundColor(controller(), QStringLiteral("#445566"));
        QVERIFY(!scene()->backgroundImage());
        QVERIFY(apply(scene()));
        QCOMPARE(controller().backgroundImportError(), std::optional<QString>());
        // Three applications, one stored copy, to which both scenes refer by the same src.
        QCOMPARE(f->document->assetEntries().size(), 1);
        QCOMPARE(f->document->assets().size(), 1);
        const QString src = QStringLiteral("plinkwave-asset://") + f->document->assetEntries().first().filename;
        QCOMPARE(scene()->backgroundImage()->src, src);
        QCOMPARE(other->backgroundImage()->src, src);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Set Background Image"));

        // Other bytes under the same name are another picture.
        setBackgroundImage(controller(), pictureBytes(20, 10), background.name + QStringLiteral(".png"),
                           QStringLiteral("png"), QStringLiteral("catalog"));
        QTRY_VERIFY(scene()->backgroundImage()->src != src);
        QCOMPARE(f->document->assetEntries().size(), 2);
    }

    // A picture that cannot be used leaves the scene and the document as they were.
    void picturesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: no such file
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QString>("message");
        const QString unreadable = kUnreadableImageMessage;
        QTest::newRow("not a picture") << QByteArray("plain text, not a picture") << false << unreadable;
        QTest::newRow("not a picture, file") << QByteArray("plain text, not a picture") << true << unreadable;
        const QByteArray noisy = noisyPng();
        // The header survives the cut, so the size can still be read; the refusal has to come from
        // decoding the pixels.
        QTest::newRow("header only") << noisy.left(noisy.size() / 2) << false << unreadable;
        QTest::newRow("no such file") << QByteArray() << true << unreadable;
        QTest::newRow("animated file") << animatedPng(2) << true << QString(kAnimatedImageMessage);
        // One pixel over the limit on one side only, with the other side at 2 to keep the test
        // picture small.
        QTest::newRow("too wide") << pictureBytes(kLargestImportedSide + 1, 2) << false << QString(kOversizedImageMessage);
        QTest::newRow("too tall, file") << pictureBytes(2, kLargestImportedSide + 1) << true
                                        << QString(kOversizedImageMessage);
    }
    void picturesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fromFile);
        QFETCH(QString, message);
        startFrom(Start::plain);
        const int count = f->document->changeCount();
        if (fromFile) {
            // The null check tells the missing file apart from a file with content: only a
            // default-constructed QByteArray is null.
            const QString path = bytes.isNull() ? m_dir.filePath(QStringLiteral("missing.png"))
                                                : writeFile(QStringLiteral("refused.png"), bytes);
            setBackgroundImageFromFile(controller(), path);
        } else {
            setBackgroundImage(controller(), bytes, QStringLiteral("refused.png"), QStringLiteral("png"), std::nullopt);
        }
        // The scene has no picture to begin with, so the wait ends on the message, or on a picture
        // that the checks below then reject.
        QVERIFY(importEnded(std::nullopt));
        QCOMPARE(controller().backgroundImportError(), std::optional(message));
        QVERIFY(!scene()->backgroundImage());
        QVERIFY(f->document->assetEntries().isEmpty());
        QVERIFY(f->document->assets().isEmpty());
        QCOMPARE(f->document->changeCount(), count);
        QCOMPARE(f->undo.undoCount(), 0);
    }

    // An APNG with a single frame is a still picture.
    void singleFrameAnimationIsAStill()
    {
        // Same file layout as the refused animation, but announcing one frame: the count decides,
        // not the presence of the chunk.
        setBackgroundImageFromFile(controller(), writeFile(QStringLiteral("still.png"), animatedPng(1)));
        QVERIFY(importEnded(std::nullopt));
        QCOMPARE(controller().backgroundImportError(), std::optional<QString>());
        QCOMPARE(scene()->backgroundImage()->width, std::optional<qint64>(16));
    }

    // A newer picture replaces one still being read; a scene deleted meanwhile gets nothing.
    void pendingPicturesGiveWay()
    {
        // The large picture takes longer to read, and the second request follows in the same turn,
        // before the first could deliver its result.
        setBackgroundImage(controller(), pictureBytes(4000, 3000), QStringLiteral("first.png"), QStringLiteral("png"),
                           std::nullopt);
        setBackgroundImage(controller(), pictureBytes(20, 10), QStringLiteral("second.png"), QStringLiteral("png"),
                           std::nullopt);
        QVERIFY(importEnded(std::nullopt));
        // Waits for the worker of the replaced picture to finish too, then lets its result arrive.
        // Checking earlier could pass simply because the first picture was not ready yet.
        QThreadPool::globalInstance()->waitForDone();
        ControllerRig::settle();
        QCOMPARE(f->document->assetEntries().size(), 1);
        QCOMPARE(scene()->backgroundImage()->originalName, std::optional<QString>(QStringLiteral("second.png")));

        setBackgroundImage(controller(), pictureBytes(20, 10), QStringLiteral("third.png"), QStringLiteral("png"),
                           std::nullopt);
        // Removed before control returns to the event loop, so the import ends after its scene has
        // gone. It must then store nothing and report nothing.
        project().removeScene(*scene());
        QThreadPool::globalInstance()->waitForDone();
        ControllerRig::settle();
        QCOMPARE(f->document->assetEntries().size(), 1);
        QVERIFY(!controller().backgroundImportError());
    }
};

// The moc file is included after this because a class with Q_OBJECT that is defined in a source
// file needs its generated code compiled into that same file.
KINORA_TEST_MAIN(SceneBackgroundsTest)
#include "tst_scene_backgrounds.moc"
