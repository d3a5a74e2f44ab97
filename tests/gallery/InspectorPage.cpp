// The inspector panel over a small project: the scene stack of a scene with a video and a title
// (a layout and a camera move chosen, the video longer than the scene so "Match Media Length"
// shows), the empty state without a scene, a selected text, plain and with its background and
// entrance rows, the video flat and in a device frame, a recording with its cursor, a logo, a
// selected manual zoom over a recording (its Mode row and info glyphs), a selected callout and
// the selected music track (with an import error).
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "controller/ElementStyles.h"
#include "controller/ProjectController.h"
#include "editing/WorldPlane.h"
#include "inspector/InspectorPanel.h"
#include "model/FrameCatalog.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"

#include <QHBoxLayout>
#include <QLabel>

#include <memory>

namespace kinora::gallery {
namespace {

// The fixture with the title the "A text selected" panel selects.
class InspectorGalleryFixture : public GalleryProjectFixture
{
public:
    // A copy, used for its id. Changes made later to the scene's own title don't reach it.
    SceneElement title;
};

// Makes the video that is longer than its scene: 1230 frames at 100 per second are 12.3 s, against
// the 10 s of the scene in inspectorGalleryProject. Lowering the frame count below 1000 would take
// away the case the first panel is there to show.
SceneElement inspectorGalleryVideo()
{
    SceneElement media;
    media.id = QUuid::createUuid();
    media.kind = SceneElement::Kind::media;
    media.key = QStringLiteral("pw-media-demo");
    media.name = QStringLiteral("Recording");
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://demo.mov");
    content.framesKey = QStringLiteral("frames-demo");
    content.frameCount = 1230;
    content.extractFps = 100;
    content.width = 1920;
    content.height = 1080;
    media.content = content;
    // A copy, so setting presetID below leaves the catalogue's entry alone. The lookup is used
    // without a check, so the id must name an existing preset.
    FramingSpec spec = PlacementPreset::preset(QStringLiteral("right-panel"))->spec;
    spec.presetID = QStringLiteral("right-panel");
    const editing::PlaneGeometry geometry =
        editing::elementPlaneGeometry(content, std::nullopt, spec, std::nullopt, {1920, 1080});
    // Framing, x and y come from one calculation and belong together; changing one by hand would
    // no longer match the preset.
    media.framing = geometry.framing;
    media.x = geometry.x;
    media.y = geometry.y;
    return media;
}

std::unique_ptr<InspectorGalleryFixture> inspectorGalleryProject()
{
    auto fixture = std::make_unique<InspectorGalleryFixture>();
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Launch day"), 10);
    SceneElement title;
    title.id = QUuid::createUuid();
    title.kind = SceneElement::Kind::text;
    title.key = QStringLiteral("pw-text-title");
    title.name = QStringLiteral("Title");
    title.text = QStringLiteral("Ship faster");
    // The video has to stay first: inspectorGalleryMedia and the media and zoom entries reach it
    // with first(), not by id. The title is looked up by id.
    scene->setElements({inspectorGalleryVideo(), title});
    scene->setCameraPreset(QStringLiteral("slow-push"));
    // Copied after its fields are filled, so it carries the same id as the element in the scene.
    fixture->title = title;
    fixture->project->setScenes({scene});
    fixture->project->setSelectedSceneID(scene->id());
    return fixture;
}

QWidget *inspectorGalleryPanel(const std::function<void(InspectorGalleryFixture &)> &state)
{
    std::unique_ptr<InspectorGalleryFixture> fixture = inspectorGalleryProject();
    // The state is arranged before the panel exists, so the panel is built over the final
    // selection and needs no later update.
    state(*fixture);
    auto *panel = new inspector::InspectorPanel(*fixture->controller);
    panel->setFixedSize(300, 780);
    // Done after the panel is built, handing the fixture from the unique_ptr to the panel so that
    // the controller lives as long as the view using it.
    fixture.release()->setParent(panel);
    return panel;
}

// The fixture's video changed by `change`, and selected.
void inspectorGalleryMedia(InspectorGalleryFixture &f, const std::function<void(SceneElement &)> &change)
{
    ScenePtr scene = f.project->scenes().first();
    // Edits the scene's own element in place. The elements can't be empty here, as first() needs
    // one, and the project builder puts the video there.
    scene->updateElements([&change](QList<SceneElement> &list) { change(list.first()); });
    f.controller->setSelection(SelectedItem::element(scene->elements().first().id));
}

// The selections the page offers (--select), each with the state it sets up.
struct InspectorGallerySelection
{
    // The word matched against --select, compared exactly and with case. Two entries sharing a
    // name would both be shown.
    const char *name;
    const char *title;
    // A plain function pointer, so the lambdas in the table can't capture anything; all they need
    // has to come through the fixture.
    void (*arrange)(InspectorGalleryFixture &);
};

// The panels appear in this order. Each entry starts from a fresh project, so what one arranges is
// not seen by the next. The "none" entry keeps the scene in the project and clears just the choice
// of it.
const InspectorGallerySelection kInspectorGallerySelections[] = {
    {"scene", "A scene with a video and a title", [](InspectorGalleryFixture &) {}},
    {"none", "No scene", [](InspectorGalleryFixture &f) { f.project->setSelectedSceneID(std::nullopt); }},
    {"text", "A text selected", [](InspectorGalleryFixture &f) { f.controller->setSelection(SelectedItem::element(f.title.id)); }},
    {"styledText", "A text with a background and an entrance",
     [](InspectorGalleryFixture &f) {
         f.project->scenes().first()->updateElements([&f](QList<SceneElement> &list) {
             for (SceneElement &e : list) {
                 // Found by id, so the video in the same list is passed over.
                 if (e.id != f.title.id)
                     continue;
                 turnTextBackgroundOn(e);
                 e.entranceEffect = SceneElement::EntranceEffect::fadeIn;
                 e.entranceSpeed = 1.5;
                 e.lineHeight = 1.25;
                 e.italic = true;
             }
         });
         f.controller->setSelection(SelectedItem::element(f.title.id));
     }},
    {"media", "The video selected",
     [](InspectorGalleryFixture &f) {
         f.controller->setSelection(SelectedItem::element(f.project->scenes().first()->elements().first().id));
     }},
    {"deviceMedia", "The video in a device frame", [](InspectorGalleryFixture &f) {
         inspectorGalleryMedia(f, [](SceneElement &media) {
             // The frame must be assigned before the lines below reach into it with ->, and the id
             // has to be one that FrameCatalog knows.
             media.frame = FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max"));
             media.frame->colorwayID = QStringLiteral("silver");
             media.frame->showsCameraHardware = true;
         });
     }},
    {"recording", "A recording with its cursor", [](InspectorGalleryFixture &f) {
         inspectorGalleryMedia(f, [](SceneElement &media) {
             // Writing through content-> relies on inspectorGalleryVideo having given the element
             // a content.
             media.content->cursorSrc = QStringLiteral("plinkwave-asset://demo.cursor.json");
             media.content->cursor = CursorSettings{true, 1.6, 0.65, CursorStyle::touch};
             media.frame = FrameCatalog::descriptor(QStringLiteral("flat"));
             media.frame->cornerRadius = 0.12;
         });
     }},
    {"logo", "A logo selected", [](InspectorGalleryFixture &f) {
         SceneElement logo;
         logo.id = QUuid::createUuid();
         logo.kind = SceneElement::Kind::logo;
         logo.key = QStringLiteral("pw-logo-brand");
         logo.name = QStringLiteral("Brand mark");
         logo.x = 1620;
         logo.y = 90;
         logo.logoWidth = 300;
         ScreenContent content;
         content.type = ScreenContent::Kind::image;
         content.src = QStringLiteral("plinkwave-asset://brand.png");
         content.originalName = QStringLiteral("brand-mark-wide.png");
         content.width = 1200;
         // With 1200 by 400 the picture is three times as wide as high, so a logoWidth of 300
         // means a height of 100 at the same proportions.
         content.height = 400;
         logo.content = content;
         ScenePtr scene = f.project->scenes().first();
         // Appended at the end, which keeps the video first.
         scene->setElements(scene->elements() + QList<SceneElement>{logo});
         // No import takes place; the message is put straight into the controller so the panel can
         // show it.
         f.controller->setMediaImportError(QStringLiteral("That image is animated. Logos must be a single still frame."));
         f.controller->setSelection(SelectedItem::element(logo.id));
     }},
    {"zoom", "A manual zoom over a recording with its cursor",
     [](InspectorGalleryFixture &f) {
         // The recorded cursor lets the zoom follow it: the Mode row shows.
         f.project->scenes().first()->updateElements([](QList<SceneElement> &list) {
             list.first().content->cursorSrc = QStringLiteral("plinkwave-asset://demo.cursor.json");
         });
         // Lasts 2.5 s, inside the 10 s scene. The last three values are the optional ones, given
         // here to make the zoom a manual one.
         const ZoomSegment zoom{QUuid::createUuid(), 2, 4.5, 1.75, false, 0.3, 0.4};
         f.project->scenes().first()->setZoomSegments({zoom});
         f.controller->setSelection(SelectedItem::zoomSegment(zoom.id));
     }},
    {"callout", "A callout selected",
     [](InspectorGalleryFixture &f) {
         // The values go by position, and most are plain numbers, so a field added or moved inside
         // CalloutSegment could shift them without a compile error.
         const CalloutSegment callout{QUuid::createUuid(), 5, 7, 0.2, 0.25, 0.6, 0.55, CalloutStyle::trace, 1.25,
                                      0.45, 0.3, 0.08};
         f.project->scenes().first()->setCalloutSegments({callout});
         f.controller->setSelection(SelectedItem::calloutSegment(callout.id));
     }},
    {"music", "The music track selected",
     [](InspectorGalleryFixture &f) {
         MusicTrack track;
         track.assetFilename = QStringLiteral("song.m4a");
         track.originalName = QStringLiteral("Sunrise over the bay (extended mix).m4a");
         // The file is 185 s long and the track 30 s, so only part of it is used. Fades of 1.5 and
         // 3 leave 25.5 s between them.
         track.sourceDuration = 185;
         track.duration = 30;
         track.volume = 0.8;
         track.fadeIn = 1.5;
         track.fadeOut = 3;
         // The music belongs to the project, not to a scene, and its selection carries no id.
         f.project->setMusicTrack(track);
         f.controller->setMusicImportError(QStringLiteral("\"notes.txt\" is not an audio file."));
         f.controller->setSelection(SelectedItem::music());
     }},
};

} // namespace

// Every selection side by side, or the one named by --select.
QWidget *make_inspector_GalleryPage(const GalleryContext &context)
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(18);
    QStringList offered;
    for (const InspectorGallerySelection &selection : kInspectorGallerySelections) {
        // Collected before the filter below, so the message for an unknown name lists every choice
        // and not just the matches.
        offered << QLatin1String(selection.name);
        // An empty selection lets each entry through; otherwise the panels that don't match are
        // never built.
        if (!context.selection.isEmpty() && context.selection != QLatin1String(selection.name))
            continue;
        row->addWidget(gallerySection(QLatin1String(selection.title), inspectorGalleryPanel(selection.arrange)));
    }
    // Zero only when the name matched nothing. The check has to stay before addStretch, because a
    // stretch is a layout item too and would make the count 1. Both texts go through one arg()
    // call, so a "%2" typed into the selection is shown as it is and not replaced.
    if (row->count() == 0)
        row->addWidget(new QLabel(QStringLiteral("No selection \"%1\"; the page offers: %2")
                                      .arg(context.selection, offered.join(QStringLiteral(", ")))));
    row->addStretch(1);
    return page;
}

} // namespace kinora::gallery
