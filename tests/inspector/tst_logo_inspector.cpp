// The logo's section offscreen on a real controller and a fake page: what it shows, the
// previews of dragged fields, which releases commit, the height caption, the import's error,
// and the scene thumbnail a move or resize refreshes.
#include "SectionTestRig.h"
#include "support/TestMain.h"
#include "widgets/inputs/InputTestKit.h"

#include "controller/PreviewSync.h"
#include "inspector/ContentSummaryRow.h"
#include "inspector/ElementNameRow.h"
#include "inspector/LogoInspectorModel.h"
#include "inspector/LogoInspectorSection.h"
#include "inspector/TextInspectorRules.h"
#include "preview/PageCommands.h"
#include "widgets/inputs/ScrubField.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::testing;

namespace {

// Builds the logo the tests show: image content with a source, and no width, position, opacity or
// frame of its own added here. A picture size of 0 leaves that content field unset instead of
// storing 0, which is how a test gets a logo whose aspect is unknown.
SceneElement logoInspectorElement(int pictureWidth, int pictureHeight)
{
    SceneElement e = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-a"));
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://logo.png");
    if (pictureWidth)
        content.width = pictureWidth;
    if (pictureHeight)
        content.height = pictureHeight;
    e.content = content;
    return e;
}

} // namespace

// Each test hands an element to show(), works the section's widgets as a user would, then reads
// the outcome from three sides: stored() for the element in the document, steps() for the undo
// steps and previews() for the scripts sent to the page.
class LogoInspectorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionTestRig> r;
    // Borrowed from r, which owns it: init() sets it anew for each test, and it must not be used
    // once cleanup() has reset the rig.
    EditFixture *f = nullptr;

    ProjectController &controller() { return r->controller(); }
    ScenePtr scene() { return r->scene(); }
    SceneElement stored() { return r->stored(); }
    int steps() { return r->steps(); }
    QStringList previews() { return r->previews(); }

    // The factory holds `element` by reference, and callers often pass a temporary, so the lambda
    // is valid only while this call runs.
    LogoInspectorSection &show(const SceneElement &element)
    {
        return r->show<LogoInspectorSection>(element, {}, [this, &element] {
            return new LogoInspectorSection(controller(), element.id, {});
        }, QSize(320, 700));
    }

    // Each entry in `moves` is a distance in pixels from the last position, not a target. The
    // opening 3 px get the drag going and don't count towards the value: {20} on a width of 240 is
    // expected to give 260, not 263.
    static void scrub(widgets::ScrubField *field, const QList<double> &moves)
    {
        QWidget *handle = field->findChild<QWidget *>(QStringLiteral("scrubHandle"));
        // On failure this returns from scrub() alone; the calling test is marked as failed but
        // runs on.
        QVERIFY(handle);
        InputPointer pointer(handle, handle->mapToGlobal(QPointF(handle->rect().center())));
        pointer.press();
        pointer.moveBy(QPointF(3, 0));
        for (double dx : moves)
            pointer.moveBy(QPointF(dx, 0));
        pointer.release();
    }

private slots:
    void init()
    {
        r = std::make_unique<SectionTestRig>();
        f = r->f.get();
    }
    void cleanup() { r.reset(); }

    void showsTheLogo()
    {
        // Neither a width nor a position nor an opacity is stored, so the values below are the
        // ones the section falls back to: 0, 0, 240 and 100.
        SceneElement logo = logoInspectorElement(1200, 400);
        logo.content->originalName.reset();
        LogoInspectorSection &s = show(logo);
        QCOMPARE(s.nameRow()->field()->text(), QStringLiteral("pw-logo-a"));
        QCOMPARE(s.xField()->value(), 0.0);
        QCOMPARE(s.yField()->value(), 0.0);
        QCOMPARE(s.widthField()->value(), 240.0);
        QCOMPARE(s.opacityField()->value(), 100.0);
        QCOMPARE(s.contentRow()->nameLabel()->text(), QStringLiteral("None"));
        QCOMPARE(s.contentRow()->nameLabel()->foregroundRole(), QPalette::WindowText); // content without a name
        QCOMPARE(s.contentRow()->symbol(), QStringLiteral("photo")); // no bytes stored
        QVERIFY(s.errorLabel()->isHidden());
    }

    void heightCaption_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<QString>("caption"); // empty: none shown
        // 300 × 400 / 1200 is exactly 100.
        QTest::newRow("300 of 1200×400") << 300.0 << 1200 << 400 << QStringLiteral("Height 100px: follows the image's aspect");
        // 301 × 2 / 3 is 200.67, so the caption must round to 201 and not cut down to 200.
        QTest::newRow("301 of 3×2") << 301.0 << 3 << 2 << QStringLiteral("Height 201px: follows the image's aspect");
        // Without both picture dimensions there is no aspect to work from, so the caption is
        // hidden.
        QTest::newRow("no picture size") << 300.0 << 0 << 0 << QString();
    }
    void heightCaption()
    {
        QFETCH(double, width);
        QFETCH(int, pictureWidth);
        QFETCH(int, pictureHeight);
        QFETCH(QString, caption);
        SceneElement logo = logoInspectorElement(pictureWidth, pictureHeight);
        logo.logoWidth = width;
        LogoInspectorSection &s = show(logo);
        QCOMPARE(s.heightCaption()->isHidden(), caption.isEmpty());
        if (!caption.isEmpty())
            QCOMPARE(s.heightCaption()->text(), caption);
    }

    // A field released at the value shown commits it when the logo has none stored.
    void releasesCommit_data()
    {
        QTest::addColumn<bool>("widthStored");
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("width");
        // The drag ends on the 240 it started from, but 240 was only a fallback, so the release
        // still stores it as one step.
        QTest::newRow("absent, back to 240") << false << QList<double>{20, -20} << 1 << 240.0;
        // The same drag over a stored 240 changes nothing and must leave no undo step.
        QTest::newRow("240 stored, back to 240") << true << QList<double>{20, -20} << 0 << 240.0;
        QTest::newRow("to 260") << true << QList<double>{20} << 1 << 260.0;
    }
    void releasesCommit()
    {
        QFETCH(bool, widthStored);
        QFETCH(QList<double>, moves);
        QFETCH(int, steps);
        QFETCH(double, width);
        SceneElement logo = logoInspectorElement(1200, 400);
        if (widthStored)
            logo.logoWidth = 240;
        LogoInspectorSection &s = show(logo);
        scrub(s.widthField(), moves);
        // The fetched `steps` hides the method of that name, hence this->.
        QCOMPARE(this->steps(), steps);
        QCOMPARE(stored().logoWidth.has_value(), widthStored || steps > 0);
        QCOMPARE(stored().logoWidth.value_or(240), width);
        preview::LiveStyle last;
        last.width = width;
        // The page must end on the final width even in the row that commits nothing. Only width is
        // set in the expected style, so a preview that carried other properties too would fail.
        QCOMPARE(previews().last(), preview::previewStyleScript(QStringLiteral("pw-logo-a"), last));
        if (steps)
            QCOMPARE(f->undo.undoActionName(), QStringLiteral("Resize Logo"));
    }

    // X is committed at 0 when the logo has no x; the scene's thumbnail is captured again.
    void moveRefreshesTheSceneThumbnail()
    {
        LogoInspectorSection &s = show(logoInspectorElement(1200, 400));
        // The spy has to exist before the drag, or a reset emitted during the release would be
        // missed.
        QSignalSpy reset(&controller().previewSync(), &PreviewSync::thumbnailsReset);
        scrub(s.xField(), {15, -15});
        QCOMPARE(stored().x, std::optional<double>(0));
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Position"));
        // The reset may arrive after the release has returned, so the test waits for it before it
        // reads the scene ids from the first argument.
        QTRY_VERIFY(!reset.isEmpty());
        QVERIFY(reset.first().first().value<QList<QUuid>>().contains(scene()->id()));
        // Undo: the field follows, no new preview.
        const qsizetype sent = previews().size();
        // One move of 30 sends one preview. The count is therefore sent + 1 before the undo, and
        // still the same after it.
        scrub(s.xField(), {30});
        QCOMPARE(stored().x, std::optional<double>(30));
        QVERIFY(f->undo.undo());
        // The undo goes back to the 0 committed by the first drag.
        QCOMPARE(s.xField()->value(), 0.0);
        QCOMPARE(previews().size(), sent + 1);
    }

    void opacityWithoutPropertyIsStored()
    {
        LogoInspectorSection &s = show(logoInspectorElement(1200, 400));
        // From the fallback of 100, −20 gives 80 in the field, which is stored and previewed as
        // the fraction 0.8.
        scrub(s.opacityField(), {-20});
        QCOMPARE(inspectorOpacity(stored()), 0.8);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Opacity"));
        preview::LiveStyle last;
        last.opacity = 0.8;
        QCOMPARE(previews().last(), preview::previewStyleScript(QStringLiteral("pw-logo-a"), last));
    }

    void opacityLockedByKeyframes()
    {
        SceneElement logo = logoInspectorElement(1200, 400);
        AnimationProps animation;
        AnimatedProperty opacity;
        opacity.name = QStringLiteral("opacity");
        // The list is deliberately out of order: the entry with 0.2 comes second, and its 0.4 is
        // what the locked field shows as 40. Taking the first entry listed would show 90.
        opacity.keyframes = {Keyframe{QUuid::createUuid(), 0.5, 0.9, {}}, Keyframe{QUuid::createUuid(), 0.2, 0.4, {}}};
        animation.properties = {opacity};
        logo.animation = animation;
        LogoInspectorSection &s = show(logo);
        QVERIFY(!s.opacityField()->isEnabled());
        QCOMPARE(s.opacityField()->value(), 40.0);
        QCOMPARE(s.opacityField()->toolTip(), QStringLiteral("Opacity is controlled by keyframes in the timeline"));
    }

    void importErrorsShowInRed_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("animated") << QStringLiteral("That image is animated. Logos must be a single still frame.");
        QTest::newRow("unreadable") << QStringLiteral("Couldn't read that image.");
    }
    void importErrorsShowInRed()
    {
        QFETCH(QString, message);
        QList<QUuid> asked;
        // The hook sets the error inside the click itself, so the label can be checked straight
        // afterwards without waiting. It captures locals by reference and is valid only while this
        // test runs.
        controller().hooks().replaceImage = [&](const SceneElement &e) {
            asked << e.id;
            controller().setMediaImportError(message);
        };
        LogoInspectorSection &s = show(logoInspectorElement(1200, 400));
        QTest::mouseClick(s.replaceButton(), Qt::LeftButton);
        QCOMPARE(asked, QList<QUuid>{r->id});
        QVERIFY(!s.errorLabel()->isHidden());
        QCOMPARE(s.errorLabel()->text(), message);
        QCOMPARE(s.errorLabel()->palette().color(s.errorLabel()->foregroundRole()), QColor(0xff, 0x3b, 0x30));
        // Clearing the error on the controller is enough to hide the label; the section needs no
        // further click.
        controller().setMediaImportError(std::nullopt);
        QVERIFY(s.errorLabel()->isHidden());
    }

    void renameTrimsAndUndoes()
    {
        LogoInspectorSection &s = show(logoInspectorElement(1200, 400));
        QLineEdit *name = s.nameRow()->field();
        // With the old name selected, the typed text replaces it instead of being added to it. The
        // space and the tab around "Brand" must not reach the stored name.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral(" Brand\t"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(stored().name, QStringLiteral("Brand"));
        QCOMPARE(steps(), 1);
        QTest::keyClick(name, Qt::Key_Return); // nothing changes: no step
        QCOMPARE(steps(), 1);
        QVERIFY(f->undo.undo());
        QCOMPARE(name->text(), QStringLiteral("pw-logo-a"));
    }
};

// The class has Q_OBJECT and is defined in this source file, so its moc output has to be included
// below, after the class.
KINORA_TEST_MAIN(LogoInspectorTest)
#include "tst_logo_inspector.moc"
