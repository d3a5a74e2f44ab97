// The media element's section offscreen on a real controller and a fake page: its sections by
// content, the extraction's progress, the thumbnail and its failures, the frame rows, the
// corner radius and cursor size drags (previews while held, at most one step at release) and
// the cursor modes, with undo.
#include "support/TestMain.h"
#include "SectionTestRig.h"
#include "editing/RigFixtures.h"

#include "controller/ProjectController.h"
#include "editing/SceneLayout.h"
#include "inspector/AssetThumbnails.h"
#include "inspector/ContentSummaryRow.h"
#include "inspector/ElementNameRow.h"
#include "inspector/InspectorPanel.h"
#include "inspector/MediaInspectorModel.h"
#include "inspector/MediaInspectorSection.h"
#include "inspector/MotionTile.h"
#include "inspector/PresetSections.h"
#include "widgets/DoubleSlider.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::testing;

namespace {

// Builds a media element with named content and no frame or cursor settings. Many tests pass an
// empty src because they need no asset; that is still a src that is set, unlike the absent one the
// thumbnail test makes with reset().
SceneElement mediaInspectorElement(ScreenContent::Kind kind, const QString &src)
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-a"));
    ScreenContent content;
    content.type = kind;
    content.src = src;
    content.originalName = QStringLiteral("Launch take.mov");
    e.content = content;
    return e;
}

// Encodes a plain red picture in memory. The buffer writes straight into `bytes`, so the PNG is
// complete there once save() returns.
QByteArray mediaInspectorPng(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Collects the titles at any depth below `root`, in the order of the child tree. Callers compare
// the whole list, so a section that is extra, missing or out of place fails the test.
QStringList mediaInspectorTitles(const QWidget *root)
{
    QStringList titles;
    for (InspectorSection *section : root->findChildren<InspectorSection *>()) {
        // isHidden() is true only for a widget that was itself hidden, so the result doesn't
        // depend on whether its parents are on screen.
        if (!section->isHidden())
            titles << section->title();
    }
    return titles;
}

// Returns a list and not a single name so that a comparison with one name also fails when no tile
// or more than one tile is marked.
QStringList mediaInspectorMarked(PresetGrid *grid)
{
    QStringList marked;
    for (MotionTile *tile : grid->tiles()) {
        if (tile->isSelectedTile())
            marked << tile->name();
    }
    return marked;
}

// Returns null when no tile has that name. The tests pass the result straight to a mouse click, so
// the name must match the tile's exactly.
MotionTile *mediaInspectorTile(PresetGrid *grid, const QString &name)
{
    for (MotionTile *tile : grid->tiles()) {
        if (tile->name() == name)
            return tile;
    }
    return nullptr;
}

} // namespace

// Tests set up an element, open its section with show(), and click tiles or drag sliders. They
// then compare the widgets with the stored element, the undo steps and the scripts the fake page
// received. Where a change can be undone, undoShows() also checks that the widgets follow the
// document back.
class MediaInspectorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionTestRig> r;
    // Points into the rig that r owns, so it is valid from init() to cleanup() and no longer.
    EditFixture *f = nullptr;

    ProjectController &controller() { return r->controller(); }
    ScenePtr scene() { return r->scene(); }
    SceneElement stored() { return r->stored(); }
    int steps() { return r->steps(); }
    // The list grows for as long as the rig lives, and opening a section may add to it. Tests take
    // its size before a drag and compare against that, not against a fixed count.
    QStringList radiusCalls() const { return f->rig->ranWith(QStringLiteral("__setMediaCornerRadius")); }
    QStringList cursorCalls() const { return f->rig->ranWith(QStringLiteral("__setMediaCursor")); }

    // The factory refers to `element` without copying it, so it may only be used during this call;
    // callers pass temporaries.
    MediaInspectorSection &show(const SceneElement &element)
    {
        return r->show<MediaInspectorSection>(element, {}, [this, &element] {
            return new MediaInspectorSection(controller(), element.id, {});
        }, QSize(320, 1000));
    }

    // A press on the slider's groove at `from`, moves through `to`, a release.
    static void dragSlider(widgets::DoubleSlider *slider, double from, const QList<double> &to)
    {
        QSlider *groove = slider->slider();
        // Finds the pixel whose value is nearest to the one wanted by trying each x across the
        // groove. The strict comparison keeps the leftmost of equal pixels. The slider can only be
        // as exact as its pixels, so a drag to 0.3 may land slightly beside it, and tests compare
        // with a tolerance.
        const auto xOf = [slider, groove](double value) {
            int best = 0;
            for (int x = 0; x < groove->width(); ++x) {
                if (std::abs(slider->valueAtX(x) - value) < std::abs(slider->valueAtX(best) - value))
                    best = x;
            }
            return best;
        };
        const int y = groove->height() / 2;
        // The press goes to the pixel of `from`. For a click on the handle, `from` has to be the
        // value the slider shows at that moment.
        QTest::mousePress(groove, Qt::LeftButton, {}, QPoint(xOf(from), y));
        for (double value : to) {
            // The move event is built by hand to carry the left button as held down. As in any
            // move, no button is named as its cause.
            QMouseEvent move(QEvent::MouseMove, QPointF(xOf(value), y), groove->mapToGlobal(QPointF(xOf(value), y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(groove, &move);
        }
        // With an empty `to` the release lands on the pixel of the press, which makes the call a
        // click without movement.
        QTest::mouseRelease(groove, Qt::LeftButton, {}, QPoint(xOf(to.isEmpty() ? from : to.last()), y));
    }

    // Undoes one step and runs the caller's checks at once, without waiting for events, so the
    // widgets must have followed by the time undo() returns. The step count is compared last and
    // must have dropped by exactly one.
    void undoShows(const std::function<void()> &shownBefore)
    {
        const int before = steps();
        QVERIFY(f->undo.undo());
        shownBefore();
        QCOMPARE(steps(), before - 1);
    }

private slots:
    void init()
    {
        r = std::make_unique<SectionTestRig>();
        f = r->f.get();
        // The controller is new for each test, so the layout is installed again here, before a
        // section is built on it.
        editing::installSceneLayout(controller());
    }
    void cleanup() { r.reset(); }

    // ---- Media

    void sectionsByContent_data()
    {
        QTest::addColumn<bool>("track");
        QTest::addColumn<QStringList>("titles");
        // The rows differ only in content.cursorSrc, and that reference is what brings in the
        // Cursor section.
        QTest::newRow("recording with a cursor track") << true << QStringList{"Media", "Frame", "Cursor"};
        QTest::newRow("video without one") << false << QStringList{"Media", "Frame"};
    }
    void sectionsByContent()
    {
        QFETCH(bool, track);
        QFETCH(QStringList, titles);
        // The film symbol expected below goes with the video kind; image content shows the photo
        // symbol instead.
        SceneElement media = mediaInspectorElement(ScreenContent::Kind::video, QStringLiteral("plinkwave-asset://a.mov"));
        if (track)
            media.content->cursorSrc = QStringLiteral("plinkwave-asset://") + kTrackName;
        MediaInspectorSection &s = show(media);
        QCOMPARE(mediaInspectorTitles(&s), titles);
        QCOMPARE(s.contentRow()->symbol(), QStringLiteral("film"));
        QCOMPARE(s.contentRow()->nameLabel()->text(), QStringLiteral("Launch take.mov"));
        QCOMPARE(s.contentRow()->nameLabel()->foregroundRole(), QPalette::WindowText);
    }

    void panelShowsTheSection()
    {
        const SceneElement media = mediaInspectorElement(ScreenContent::Kind::video, QStringLiteral("plinkwave-asset://a.mov"));
        // This test goes round show(): the element is put in the scene first, then the panel is
        // built, and only then is the element selected. The panel must therefore react to the
        // change of selection, not just read it when constructed.
        scene()->setElements({media});
        InspectorPanel panel(controller());
        controller().setSelection(SelectedItem::element(media.id));
        QVERIFY(panel.findChild<MediaInspectorSection *>());
        QVERIFY(panel.section(QStringLiteral("Frame")));
    }

    void extractionProgress()
    {
        MediaInspectorSection &s = show(mediaInspectorElement(ScreenContent::Kind::video, QString()));
        QVERIFY(s.replaceButton()->isVisible());
        QVERIFY(s.progressRow()->isHidden());
        controller().setIsExtractingMedia(true);
        // A progress of 0 shows the bare caption, without "0%".
        controller().setMediaExtractionProgress(0);
        QVERIFY(s.replaceButton()->isHidden());
        QCOMPARE(s.progressCaption()->text(), QStringLiteral("Extracting…"));
        // 42.7 percent is shown as 42: the fraction is cut off, not rounded up to 43.
        controller().setMediaExtractionProgress(0.427);
        QCOMPARE(s.progressCaption()->text(), QStringLiteral("Extracting… 42%"));
        // Ending the extraction must bring the button back and hide the progress row, although the
        // last progress value is still set.
        controller().setIsExtractingMedia(false);
        QVERIFY(s.replaceButton()->isVisible());
        QVERIFY(s.progressRow()->isHidden());
    }

    void replaceAsksTheController()
    {
        QList<QUuid> asked;
        // The section only passes the request on through this hook. One click must give one call,
        // with the id of the element shown.
        controller().hooks().presentAddMediaPanel = [&asked](const SceneElement &e) { asked << e.id; };
        MediaInspectorSection &s = show(mediaInspectorElement(ScreenContent::Kind::video, QString()));
        QTest::mouseClick(s.replaceButton(), Qt::LeftButton);
        QCOMPARE(asked, QList<QUuid>{r->id});
    }

    void thumbnail_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("asset"); // stored under this name; empty: nothing stored
        QTest::addColumn<bool>("picture");  // the bytes are a PNG
        QTest::addColumn<bool>("shown");
        QTest::newRow("a picture") << QStringLiteral("plinkwave-asset://logo.png") << QStringLiteral("logo.png") << true << true;
        // The src is percent-encoded while the asset's name is not, so the lookup has to decode it
        // first.
        QTest::newRow("%20 is a space") << QStringLiteral("plinkwave-asset://my%20logo.png") << QStringLiteral("my logo.png") << true << true;
        QTest::newRow("no src") << QString() << QStringLiteral("logo.png") << true << false;
        // "%zz" is not a valid escape. The asset is stored under that very text, so a lookup that
        // fell back to the raw name would find it and fail this row.
        QTest::newRow("%zz") << QStringLiteral("plinkwave-asset://logo%zz.png") << QStringLiteral("logo%zz.png") << true << false;
        QTest::newRow("missing bytes") << QStringLiteral("plinkwave-asset://logo.png") << QString() << true << false;
        QTest::newRow("not an image") << QStringLiteral("plinkwave-asset://logo.png") << QStringLiteral("logo.png") << false << false;
    }
    void thumbnail()
    {
        QFETCH(QString, src);
        QFETCH(QString, asset);
        QFETCH(bool, picture);
        QFETCH(bool, shown);
        // The bytes are stored before the section is built, so they are already there when it asks
        // for the picture.
        if (!asset.isEmpty())
            QVERIFY(f->document->setAsset(asset, picture ? mediaInspectorPng({400, 100}) : QByteArray("not a picture")).ok());
        SceneElement media = mediaInspectorElement(ScreenContent::Kind::image, src);
        // An absent src is not the same as an empty one, so the field is reset here instead of
        // being left as an empty string.
        if (src.isEmpty())
            media.content->src.reset();
        MediaInspectorSection &s = show(media);
        if (shown) {
            // The picture arrives after the section is shown, and an empty symbol is the sign that
            // it has replaced the placeholder.
            QTRY_VERIFY(s.contentRow()->symbol().isEmpty());
            const QPixmap pixmap = s.contentRow()->thumbnail()->pixmap();
            // 400×100 scaled to a width of 32 gives a height of 8. The size is compared in
            // device-independent units so that the screen's scale factor doesn't matter.
            QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(32, 8)); // fitted, aspect kept
            QCOMPARE(s.thumbnails().count(), qsizetype(1));
        } else {
            // Decoding ends (or never starts) without a picture: the symbol stays.
            QTRY_VERIFY(s.thumbnails().count() == (src.isEmpty() || src.contains(QLatin1String("%zz")) ? 0 : 1));
            // The count awaited above is 0 when the src gives no usable name and 1 when a name was
            // looked up, even if that failed. The symbol is checked only once the count is right.
            QVERIFY(!s.contentRow()->symbol().isEmpty());
            QCOMPARE(s.contentRow()->symbol(), QStringLiteral("photo"));
        }
    }

    void noContentShowsNone()
    {
        SceneElement media = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-a"));
        MediaInspectorSection &s = show(media);
        QCOMPARE(s.contentRow()->nameLabel()->text(), QStringLiteral("None"));
        // An element without content gets the placeholder colour. Content that merely lacks a name
        // also reads "None", but in the normal text colour.
        QCOMPARE(s.contentRow()->nameLabel()->foregroundRole(), QPalette::PlaceholderText);
        QCOMPARE(s.contentRow()->symbol(), QStringLiteral("photo"));
    }

    void renameAndUndo()
    {
        MediaInspectorSection &s = show(mediaInspectorElement(ScreenContent::Kind::video, QString()));
        QLineEdit *name = s.nameRow()->field();
        QCOMPARE(name->text(), QStringLiteral("pw-media-a"));
        // Selecting everything makes the typed text replace the old name. The spaces and the tab
        // are there to be trimmed.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("  Demo\t"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(stored().name, QStringLiteral("Demo"));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Rename"));
        // After the commit the field itself must show the trimmed name, not the text as it was
        // typed.
        QCOMPARE(name->text(), QStringLiteral("Demo"));
        undoShows([&] { QCOMPARE(name->text(), QStringLiteral("pw-media-a")); });
    }

    // ---- Frame

    void frameTiles()
    {
        MediaInspectorSection &s = show(mediaInspectorElement(ScreenContent::Kind::video, QString()));
        // No frame is stored, yet the flat tile is marked, because the section shows a missing
        // frame as the flat one.
        QCOMPARE(mediaInspectorMarked(s.frameGrid()), QStringList{"Flat rectangle"});
        QVERIFY(!s.flatRows()->isHidden());
        QVERIFY(s.finishRow()->isHidden());
        QVERIFY(s.hardwareSwitch()->isHidden());
        // Clicking the tile already marked must store nothing, even though the element has no
        // frame yet.
        QTest::mouseClick(mediaInspectorTile(s.frameGrid(), QStringLiteral("Flat rectangle")), Qt::LeftButton);
        QCOMPARE(steps(), 0);
        QTest::mouseClick(mediaInspectorTile(s.frameGrid(), QStringLiteral("iPhone 17 Pro Max")), Qt::LeftButton);
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Frame"));
        QCOMPARE(stored().frame->catalogID, std::optional<QString>(QStringLiteral("iphone-17-pro-max")));
        QCOMPARE(mediaInspectorMarked(s.frameGrid()), QStringList{"iPhone 17 Pro Max"});
        // The two sets of rows exclude each other: the flat frame has its own, while a device
        // shows the finish and the camera hardware switch.
        QVERIFY(s.flatRows()->isHidden());
        QVERIFY(!s.finishRow()->isHidden());
        // The new frame starts with the realistic finish, the hardware switch off and the first
        // swatch ringed.
        QVERIFY(s.finishButton(int(FrameDescriptor::Finish::realistic))->isChecked());
        QCOMPARE(s.hardwareSwitch()->text(), QStringLiteral("Show Dynamic Island"));
        QVERIFY(!s.hardwareSwitch()->isChecked());
        QCOMPARE(s.swatches().size(), qsizetype(6));
        QVERIFY(s.swatches().first()->isChecked());

        // Clay: the clay colours, the first ringed.
        QTest::mouseClick(s.finishButton(int(FrameDescriptor::Finish::clay)), Qt::LeftButton);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Finish"));
        QCOMPARE(steps(), 2);
        // The swatches are replaced after the change of finish, possibly later than the click, so
        // the test waits for the first one to carry the clay colour's id.
        QTRY_COMPARE(s.swatches().first()->colorwayID(), QStringLiteral("white"));
        QVERIFY(s.swatches().first()->isChecked());
        QCOMPARE(s.swatches().first()->accessibleName(), QStringLiteral("White"));

        // Another swatch stores its id; the first again stores none; the ringed one nothing.
        QTest::mouseClick(s.swatches().at(1), Qt::LeftButton);
        QCOMPARE(stored().frame->colorwayID, std::optional<QString>(QStringLiteral("light-gray")));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Frame Color"));
        QVERIFY(s.swatches().at(1)->isChecked());
        // This swatch is already ringed, so the count stays at 3: one step each for the frame, the
        // finish and the first colour.
        QTest::mouseClick(s.swatches().at(1), Qt::LeftButton);
        QCOMPARE(steps(), 3);
        QTest::mouseClick(s.swatches().first(), Qt::LeftButton);
        // The first swatch stands for the default and is stored as no id at all. Since
        // "light-gray" was stored before, clearing it is a real edit and makes the fourth step.
        QCOMPARE(stored().frame->colorwayID, std::optional<QString>());
        QCOMPARE(steps(), 4);

        QTest::mouseClick(s.hardwareSwitch(), Qt::LeftButton);
        QCOMPARE(stored().frame->showsCameraHardware, std::optional<bool>(true));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Show Dynamic Island"));
        // Only the switch goes back; the frame, finish and colour chosen before are separate
        // steps.
        undoShows([&] { QVERIFY(!s.hardwareSwitch()->isChecked()); });
    }

    void shadowOnAFramelessElementGivesItTheFlatFrame()
    {
        MediaInspectorSection &s = show(mediaInspectorElement(ScreenContent::Kind::video, QString()));
        QCOMPARE(mediaInspectorMarked(s.shadowGrid()), QStringList{"No shadow"});
        // Without a frame the element already counts as having no shadow, so this click must
        // neither add a step nor create a frame.
        QTest::mouseClick(mediaInspectorTile(s.shadowGrid(), QStringLiteral("No shadow")), Qt::LeftButton);
        QCOMPARE(steps(), 0);
        QTest::mouseClick(mediaInspectorTile(s.shadowGrid(), QStringLiteral("Subtle")), Qt::LeftButton);
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Shadow"));
        // Checked first because the lines below read through the optional frame.
        QVERIFY(stored().frame);
        QCOMPARE(stored().frame->catalogID, std::optional<QString>(QStringLiteral("flat")));
        QCOMPARE(stored().frame->shadow, std::optional(FrameDescriptor::ShadowPreset::subtle));
        QCOMPARE(mediaInspectorMarked(s.shadowGrid()), QStringList{"Subtle"});
        // The flat frame and its shadow were stored together as one step, so a single undo is
        // enough to mark "No shadow" again.
        undoShows([&] { QCOMPARE(mediaInspectorMarked(s.shadowGrid()), QStringList{"No shadow"}); });
    }

    void radiusDragPreviewsThenCommitsOnce()
    {
        MediaInspectorSection &s = show(mediaInspectorElement(ScreenContent::Kind::video, QString()));
        QCOMPARE(s.radiusCaption()->text(), QStringLiteral("Corner Radius: 0%"));
        const qsizetype before = radiusCalls().size();
        // The three moves each send a preview, and the release sends the committed value: at least
        // four calls in all, but one undo step.
        dragSlider(s.radiusSlider(), 0, {0.1, 0.2, 0.3});
        QTRY_VERIFY(radiusCalls().size() >= before + 4); // three previews and the commit's
        const double committed = *stored().frame->cornerRadius;
        // The drag lands on the nearest pixel, so the stored value may be slightly off 0.3. The
        // caption rounds to whole percent and still reads 30%.
        QVERIFY2(std::abs(committed - 0.3) < 0.01, qPrintable(QString::number(committed)));
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Corner Radius"));
        QCOMPARE(s.radiusCaption()->text(), QStringLiteral("Corner Radius: 30%"));
        undoShows([&] {
            QCOMPARE(s.radiusSlider()->value(), 0.0);
            QCOMPARE(s.radiusCaption()->text(), QStringLiteral("Corner Radius: 0%"));
        });
    }

    // A click on the handle without moving it is no edit: no step, the document unedited, and
    // the page is given the stored radius back.
    void radiusClickWithoutMovementIsNoEdit()
    {
        // A frame with a radius of 0.2 is stored first, so there is a known value for the page to
        // be given back.
        SceneElement media = mediaInspectorElement(ScreenContent::Kind::video, QString());
        media.frame = FrameCatalog::descriptor(QStringLiteral("flat"));
        media.frame->cornerRadius = 0.2;
        MediaInspectorSection &s = show(media);
        // The change count is compared as well as the steps, so an edit that left no undo step
        // would still be noticed.
        const int changes = f->document->changeCount();
        const qsizetype before = radiusCalls().size();
        dragSlider(s.radiusSlider(), 0.2, {});
        QCOMPARE(steps(), 0);
        QCOMPARE(f->document->changeCount(), changes);
        QTRY_VERIFY(radiusCalls().size() > before);
        // The closing bracket makes this the exact end of the last call. A radius taken from the
        // clicked pixel, such as 0.203, would not match; the stored 0.2 does.
        QVERIFY2(radiusCalls().last().contains(QLatin1String("0.2)")), qPrintable(radiusCalls().last()));
        QCOMPARE(stored().frame->cornerRadius, std::optional<double>(0.2));
    }

    // ---- Cursor

    void cursorModes_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("touch");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("marked");
        QTest::newRow("pointer → hidden") << true << false << QStringLiteral("Hidden") << 1 << QStringLiteral("Hidden");
        // Clicking the mode already in force is no edit. The pointer row below checks the same for
        // a visible cursor.
        QTest::newRow("hidden → hidden") << false << false << QStringLiteral("Hidden") << 0 << QStringLiteral("Hidden");
        QTest::newRow("pointer → pointer") << true << false << QStringLiteral("Pointer") << 0 << QStringLiteral("Pointer");
        QTest::newRow("pointer → touch") << true << false << QStringLiteral("Touch Circle") << 1 << QStringLiteral("Touch Circle");
        // The touch style is stored but the cursor is hidden, so Hidden is the tile marked at
        // first. Choosing Pointer must both show the cursor and drop the style.
        QTest::newRow("hidden touch → pointer") << false << true << QStringLiteral("Pointer") << 1 << QStringLiteral("Pointer");
    }
    void cursorModes()
    {
        QFETCH(bool, visible);
        QFETCH(bool, touch);
        QFETCH(QString, clicked);
        QFETCH(int, steps);
        QFETCH(QString, marked);
        SceneElement media = mediaInspectorElement(ScreenContent::Kind::video, QString());
        media.content->cursorSrc = QStringLiteral("plinkwave-asset://") + kTrackName;
        CursorSettings cursor;
        cursor.visible = visible;
        // A value that differs from the 0.65 used when no settings are stored, so the check below
        // can tell a kept value from a default.
        cursor.smoothing = 0.4;
        if (touch)
            cursor.style = CursorStyle::touch;
        media.content->cursor = cursor;
        MediaInspectorSection &s = show(media);
        QTest::mouseClick(mediaInspectorTile(s.cursorGrid(), clicked), Qt::LeftButton);
        // `steps` here is the expected number from the row; the actual one comes from the method
        // it hides.
        QCOMPARE(this->steps(), steps);
        QCOMPARE(mediaInspectorMarked(s.cursorGrid()), QStringList{marked});
        // The size rows have a meaning only while a cursor is drawn, so they go away with the
        // Hidden tile.
        QCOMPARE(s.cursorSizeRows()->isHidden(), marked == QLatin1String("Hidden"));
        // Rows without a step have nothing to undo and no action name to compare.
        if (steps == 0)
            return;
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Cursor"));
        const CursorSettings now = *stored().content->cursor;
        QCOMPARE(now.visible, marked != QLatin1String("Hidden"));
        QCOMPARE(now.smoothing, 0.4); // no control: sent back as it was
        // Pointer is stored as no style at all and touch as an explicit one. Hiding the cursor
        // leaves the style as it was.
        QCOMPARE(now.style.has_value(), marked == QLatin1String("Touch Circle") || (marked == QLatin1String("Hidden") && touch));
        // Undo while idle: the tiles and the rows follow at once.
        const QString before = visible ? (touch ? "Touch Circle" : "Pointer") : "Hidden";
        undoShows([&] { QCOMPARE(mediaInspectorMarked(s.cursorGrid()), QStringList{before}); });
    }

    void touchHint_data()
    {
        QTest::addColumn<QList<double>>("presses");
        QTest::addColumn<bool>("hint");
        // The rows differ only in the presses recorded in the track: the hint appears when there
        // are none for the touch circle to show.
        QTest::newRow("no clicks") << QList<double>{} << true;
        QTest::newRow("clicks") << QList<double>{0.5} << false;
    }
    void touchHint()
    {
        QFETCH(QList<double>, presses);
        QFETCH(bool, hint);
        // The pointer rests in the centre throughout. The track is stored before the section is
        // built because the hint depends on what it contains.
        QVERIFY(f->document->setAsset(kTrackName, cursorTrackJson(2, [](double) { return QPointF(0.5, 0.5); }, presses)).ok());
        SceneElement media = mediaInspectorElement(ScreenContent::Kind::video, QString());
        media.content->cursorSrc = QStringLiteral("plinkwave-asset://") + kTrackName;
        MediaInspectorSection &s = show(media);
        // Whatever the track holds, the hint stays hidden until the touch circle is chosen.
        QVERIFY(s.touchHint()->isHidden());
        QCOMPARE(s.cursorSizeLabel()->text(), QStringLiteral("Size: 1.0×"));
        QTest::mouseClick(mediaInspectorTile(s.cursorGrid(), QStringLiteral("Touch Circle")), Qt::LeftButton);
        QCOMPARE(stored().content->cursor->style, std::optional(CursorStyle::touch));
        // No cursor settings were stored, so the first choice writes a full set, with the default
        // smoothing of 0.65.
        QCOMPARE(stored().content->cursor->smoothing, 0.65);
        QCOMPARE(s.touchHint()->isHidden(), !hint);
    }

    void cursorSizeDragAndClick()
    {
        SceneElement media = mediaInspectorElement(ScreenContent::Kind::video, QString());
        media.content->cursorSrc = QStringLiteral("plinkwave-asset://") + kTrackName;
        MediaInspectorSection &s = show(media);
        const qsizetype before = cursorCalls().size();
        // The drag starts from 1.0, the size shown when none is stored. As with the radius, three
        // previews and the commit make at least four calls.
        dragSlider(s.cursorSizeSlider(), 1.0, {1.5, 2.0, 2.4});
        QTRY_VERIFY(cursorCalls().size() >= before + 4);
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Cursor"));
        // The tolerance covers the distance to the nearest pixel; the label rounds it away to one
        // decimal.
        QVERIFY(std::abs(stored().content->cursor->size - 2.4) < 0.02);
        QCOMPARE(s.cursorSizeLabel()->text(), QStringLiteral("Size: 2.4×"));
        // A click on the handle where it is: no step.
        dragSlider(s.cursorSizeSlider(), s.cursorSizeSlider()->value(), {});
        // Still the one step from the drag: pressing and releasing at the current size commits
        // nothing, even if the pixel's value isn't exactly the stored one.
        QCOMPARE(steps(), 1);
    }
};

KINORA_TEST_MAIN(MediaInspectorTest)
#include "tst_media_inspector.moc"
