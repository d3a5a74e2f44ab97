// While an export reads the project, every edit the window can start is refused: the project
// and its assets stay as they were, no undo step is filed and the page is sent nothing. Each
// case is first run without an export, to show that it does change something there.
#include "AssetFixture.h"

#include "controller/ElementEdits.h"
#include "controller/ElementStyles.h"
#include "controller/MediaImport.h"
#include "controller/PostProcessingEdits.h"
#include "controller/SceneBackgrounds.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "editing/AspectRelayout.h"
#include "editing/CalloutEdits.h"
#include "editing/CalloutRegionPicker.h"
#include "editing/CameraCommits.h"
#include "editing/CameraMotion.h"
#include "editing/ClipRetiming.h"
#include "editing/ClipSlicing.h"
#include "editing/ElementAnimation.h"
#include "editing/ElementClipboard.h"
#include "editing/MediaPlacement.h"
#include "editing/SceneFit.h"
#include "editing/SceneLayout.h"
#include "editing/TextInsertion.h"
#include "editing/ZoomEdits.h"
#include "editing/ZoomTargetPicker.h"
#include "library/AssetDeletion.h"
#include "library/AssetRename.h"
#include "library/AssetsIntoScenes.h"
#include "library/ImageReplacement.h"
#include "library/MusicCommands.h"
#include "library/MusicSession.h"
#include "support/TestPictures.h"
#include "ToneFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include "support/TestMain.h"

#include <cmath>
#include <functional>

using namespace kinora;
using namespace kinora::testing;

namespace {

// A project with something of everything an edit can touch, on a loaded fake page.
class ExportingFixture : public AssetFixture
{
public:
    // Runs the same edit calls the test rows use, so it must finish before an export is marked as
    // running. Order matters throughout: each id is read right after the add that made it, and the
    // last lines drain the page so that nothing left over from the setup is counted against a
    // case.
    ExportingFixture()
    {
        // These parts are installed before any content is added, so everything below is created
        // with them in place.
        ProjectController &c = controller();
        editing::installSceneAnimation(c);
        editing::installCameraMotion(c);
        editing::installMediaPlacement(c);
        editing::installSceneLayout(c);
        library::MusicSession::of(c);

        picturePath = files.filePath(QStringLiteral("picture.png"));
        writeFile(picturePath, pngBytes(64, 48));
        otherPicturePath = files.filePath(QStringLiteral("other.png"));
        // Has another size than the logo (20 by 20) and the scene image (64 by 48), so the rows
        // that swap a picture for this one bring in a really different image.
        writeFile(otherPicturePath, pngBytes(40, 40, QColor(10, 200, 30)));
        musicPath = files.filePath(QStringLiteral("tone.wav"));
        // Two seconds of a quiet 440 Hz sine, with 6.28 standing in for two pi. A non-empty result
        // is taken as a failure.
        if (!writeTone(musicPath, ToneFormat::wav, 2.0, [](double t) { return 0.2 * std::sin(6.28 * 440 * t); })
                 .isEmpty())
            qFatal("cannot write a tone");

        // Six seconds leave room for every time the rows use in this scene, such as the zoom added
        // at 4.5 and the callout edited to 3.5 and 5.0.
        first = project().scenes().first();
        first->setDuration(6);
        // The next line reads the scene at index 1, so this has to come first.
        scenes(2);
        second = project().scenes().at(1);
        second->setDuration(5); // longer than its clip

        const ScreenContent image = registerAsset(c, pngBytes(64, 48), QStringLiteral("png"), QStringLiteral("a.png"));
        // Keeps what follows the last slash of the asset's address, which is the name the library
        // looks items up by. Without a slash, lastIndexOf gives -1 and the whole text is kept,
        // since the cut then starts at 0.
        imageFile = image.src->mid(image.src->lastIndexOf(QLatin1Char('/')) + 1);
        addMediaElement(c, image, first);
        // The new element is expected at the end of the first scene's list. Its id has to be read
        // before the next add, which would put another element last.
        media = first->elements().last().id;
        editing::addText(c);
        text = first->elements().last().id;
        // Differs from the 0.5 and 2.0 of the setElementTiming row, so that row has a real change
        // to make.
        setElementTiming(c, element(text), 1.0, 3.0);
        const ScreenContent logoContent =
            registerAsset(c, pngBytes(20, 20), QStringLiteral("png"), QStringLiteral("logo.png"));
        addLogo(c, logoContent);
        logo = first->elements().last().id;

        // A recorded clip in the second scene.
        SceneElement clip = makeElement(SceneElement::Kind::media, QStringLiteral("clip"));
        // Size, frame count and rate are filled in by hand; nothing here reads them from the video
        // file.
        ScreenContent video;
        video.type = ScreenContent::Kind::video;
        video.src = library::assetUrl(asset(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4")).filename);
        video.width = 640;
        video.height = 360;
        // 90 frames at 30 per second make 3 seconds, while the scene lasts 5. That gap of 2
        // seconds is what gives fitSceneToMedia something to do.
        video.frameCount = 90;
        video.extractFps = 30;
        clip.content = video;
        second->updateElements([&](QList<SceneElement> &list) { list.append(clip); });
        // The local variable hides the member of the same name, hence the this pointer. The list
        // received a copy, but the copy carries the same id, so the stored id finds it.
        this->clip = clip.id;

        // Both this result and the callout's are dereferenced unchecked, so the adds must succeed.
        // The times are kept apart from those of the rows that add another: zooms at 1.0 and 4.5,
        // callouts at 4.0 and 1.5.
        zoom = editing::addZoomSegment(c, first, 1.0)->id;
        callout = editing::addCallout(c, *first, 4.0)->id;
        // Gives the gradient colour, noise and speed rows a gradient to alter.
        applyGradient(c, QStringLiteral("#112233"), QStringLiteral("#445566"));
        // The track is checked straight after the call, so the import has to be complete when it
        // returns.
        library::importMusicFile(c, musicPath);
        if (!project().musicTrack())
            qFatal("the music did not import");
        library::setMusicVolume(c, 0.8); // adding the same music again replaces it
        // No element refers to this asset, which leaves cleanUpUnusedFiles something to remove.
        asset(QStringLiteral("unused.png"), QStringLiteral("image/png"), pngBytes(4, 4));
        // Rows that pass no scene depend on the selection, so it is set explicitly once all
        // content exists.
        project().setSelectedSceneID(first->id());

        // Something to undo and redo.
        renameScene(c, second, QStringLiteral("Before"));
        // Ending the event between the renames keeps them as two steps. The undo below takes back
        // only the second, so the scene is called "Before", with one step left to undo and
        // "Undone" waiting to be redone. The undo and redo rows need both.
        endEvent();
        renameScene(c, second, QStringLiteral("Undone"));
        endEvent();
        undo->undo();

        // Brings the page up to date with the finished project and waits for the rebuild to end.
        // Scripts sent later would otherwise be mistaken for the work of the edit under test.
        c.previewSync().refresh();
        rig->finishNavigation();
        QTRY_VERIFY(!c.previewSync().isRebuilding());
        // Qualified because the fixture has a settle() of its own, which also waits for the thread
        // pool.
        ControllerRig::settle();
    }

    // A short write counts as a failure too. qFatal ends the whole run, because no case means
    // anything on a broken setup. The file is closed when the function returns, before anyone
    // reads it.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
    }

    // Looks through all scenes and returns a copy of the element as it is now. Changing the copy
    // leaves the project alone, and an unknown id ends the run instead of handing an edit an empty
    // element.
    SceneElement element(const QUuid &id) const
    {
        for (const ScenePtr &scene : document->project()->scenes())
            for (const SceneElement &e : scene->elements())
                if (e.id == id)
                    return e;
        qFatal("no such element");
    }

    // The file must belong to the project, as the lookup result is dereferenced unchecked.
    library::OrganizerItem item(const QString &filename) const
    {
        return *library::organizerItem(*document, filename);
    }

    // Everything a save would write, with the asset names and sizes.
    QByteArray state() const
    {
        const ProjectDocument::Snapshot snapshot = document->snapshot();
        QByteArray out = snapshot.manifestData;
        // Sorted so that the order in which the assets are stored cannot make two equal projects
        // look different. An asset a.png of 120 bytes adds the line "a.png 120".
        QStringList names = snapshot.assets.keys();
        names.sort();
        for (const QString &name : names)
            out += '\n' + name.toUtf8() + ' ' + QByteArray::number(snapshot.assets.value(name).size());
        return out;
    }

    // Lets what the edit started run out: background decodes, queued calls, page answers.
    void settle()
    {
        // One round is not enough: a finished background job may queue a call, and that call may
        // start another job or talk to the page. Each round waits for the pool first and then lets
        // the queued work run.
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            ControllerRig::settle();
        }
    }

    // Deleted together with the fixture, so the paths below are good only while it lives.
    QTemporaryDir files;
    QString picturePath;
    QString otherPicturePath;
    QString musicPath;
    ScenePtr first;
    ScenePtr second;
    QString imageFile;
    // Ids are kept instead of elements because an element is handled as a copy and goes stale
    // after an edit. The rows fetch the present one through element().
    QUuid media;
    QUuid text;
    QUuid logo;
    QUuid clip;
    QUuid zoom;
    QUuid callout;
};

using Edit = std::function<void(ExportingFixture &)>;

} // namespace

// Lets the test data table store a std::function as a column. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class EditsWhileExportingTest : public QObject
{
    Q_OBJECT

private:
    // Feeds both tests, so a row added here is checked with and without an export. A row must
    // therefore have a visible effect on the fixture as built, or the control fails.
    static void addEdits()
    {
        // The column name must match the variable name given to QFETCH in both tests.
        QTest::addColumn<Edit>("edit");
        using F = ExportingFixture;
        // The functions capture nothing and get everything from the fixture passed in, which is
        // built anew for each row.
        const auto row = [](const char *name, Edit edit) { QTest::newRow(name) << std::move(edit); };

        // The undo history.
        row("undo", [](F &f) { f.undo->undo(); });
        row("redo", [](F &f) { f.undo->redo(); });

        // Scenes and the project.
        row("renameScene", [](F &f) { renameScene(f.controller(), f.first, QStringLiteral("Renamed")); });
        row("setSceneDuration",
            [](F &f) { setSceneDuration(f.controller(), f.first, 8, SceneRefresh::rebuild); });
        row("addScene", [](F &f) { addScene(f.controller()); });
        row("duplicateScene", [](F &f) { duplicateScene(f.controller(), f.first); });
        row("deleteScene", [](F &f) { deleteScene(f.controller(), f.second); });
        row("moveScene", [](F &f) { moveScene(f.controller(), {1}, 0); });
        row("setAspectRatio", [](F &f) { setAspectRatio(f.controller(), 1080, 1920); });
        row("setFrameRate", [](F &f) { setFrameRate(f.controller(), 30); });
        row("relayoutForAspectRatio", [](F &f) { editing::relayoutForAspectRatio(f.controller(), 1080, 1920); });
        row("setPostProcessingEnabled",
            [](F &f) { setPostProcessingEnabled(f.controller(), QStringLiteral("bloom"), true); });
        row("setPostProcessingValue", [](F &f) {
            setPostProcessingValue(f.controller(), QStringLiteral("bloom"), QStringLiteral("strength"), 0.7);
        });

        // Backgrounds.
        row("setBackgroundColor", [](F &f) { setBackgroundColor(f.controller(), QStringLiteral("#ABCDEF")); });
        row("applyGradient",
            [](F &f) { applyGradient(f.controller(), QStringLiteral("#000000"), QStringLiteral("#FFFFFF")); });
        row("setGradientColor", [](F &f) { setGradientColor(f.controller(), QStringLiteral("#FF0000")); });
        row("setGradientNoise", [](F &f) { setGradientNoise(f.controller(), 0.9); });
        row("setGradientSpeed", [](F &f) { setGradientSpeed(f.controller(), 2.5); });
        row("setBackgroundImage", [](F &f) {
            setBackgroundImage(f.controller(), pngBytes(30, 20), QStringLiteral("b.png"), QStringLiteral("png"),
                               std::nullopt);
        });
        row("setBackgroundImageFromFile", [](F &f) { setBackgroundImageFromFile(f.controller(), f.picturePath); });

        // Elements.
        row("duplicateElement", [](F &f) { duplicateElement(f.controller(), f.element(f.text)); });
        row("deleteElement", [](F &f) { deleteElement(f.controller(), f.element(f.text)); });
        row("setElementTiming", [](F &f) { setElementTiming(f.controller(), f.element(f.text), 0.5, 2.0); });
        row("moveElement", [](F &f) { moveElement(f.controller(), f.element(f.text), 0.5); });
        row("renameElement", [](F &f) { renameElement(f.controller(), f.text, QStringLiteral("Title")); });
        row("commitElementEdit", [](F &f) {
            commitElementEdit(f.controller(), f.text, QStringLiteral("Change Color"),
                              [](SceneElement &e) { e.color = QStringLiteral("#00FF00"); });
        });
        row("commitLogoEdit", [](F &f) {
            commitLogoEdit(f.controller(), f.logo, QStringLiteral("Resize Logo"), [](SceneElement &e) { e.logoWidth = 77; });
        });
        row("setCursorStyle", [](F &f) {
            CursorSettings cursor;
            cursor.size = 2;
            setCursorStyle(f.controller(), f.media, cursor);
        });
        row("setCornerRadius", [](F &f) { setCornerRadius(f.controller(), f.media, 0.3); });
        row("changeMediaShadow", [](F &f) {
            changeMediaShadow(f.controller(), f.media, FrameDescriptor::ShadowPreset::intense);
        });
        row("changeCameraHardware", [](F &f) { changeCameraHardware(f.controller(), f.media, true); });
        row("applyDeviceFrame", [](F &f) {
            applyDeviceFrame(f.controller(), f.media, QStringLiteral("Frame"), std::nullopt, std::nullopt);
        });
        // Reuses the element's own content with only the original name changed. That is enough to
        // make the project differ, and no new asset is needed.
        row("replaceElementMedia", [](F &f) {
            ScreenContent content = *f.element(f.media).content;
            content.originalName = QStringLiteral("Other");
            replaceElementMedia(f.controller(), f.media, QStringLiteral("Replace Media"), content, std::nullopt);
        });
        row("setTextAlignment",
            [](F &f) { setTextAlignment(f.controller(), f.element(f.text), SceneElement::TextAlign::left); });
        // A preview need not touch the project or the undo history, which is one reason why both
        // tests also watch the scripts sent to the page.
        row("previewCornerRadius", [](F &f) { previewCornerRadius(f.controller(), f.element(f.media), 0.4); });
        row("previewCursorStyle", [](F &f) {
            CursorSettings cursor;
            cursor.size = 3;
            previewCursorStyle(f.controller(), f.element(f.media), cursor);
        });

        // Element animation.
        row("setElementOpacity", [](F &f) { editing::setElementOpacity(f.controller(), f.text, 0.4); });
        row("setEntranceEffect", [](F &f) {
            editing::setEntranceEffect(f.controller(), f.text, SceneElement::EntranceEffect::bounceIn);
        });
        // Asks for the opposite of the present setting, with an unset value read as on: unset
        // becomes true, so the row passes false.
        row("toggleExitAnimation", [](F &f) {
            editing::toggleExitAnimation(f.controller(), f.text, !f.element(f.text).exitEnabled.value_or(true));
        });
        row("addText", [](F &f) { editing::addText(f.controller()); });

        // Media and logos.
        row("importImage", [](F &f) { importImage(f.controller(), f.picturePath, {}); });
        row("importFile", [](F &f) { importFile(f.controller(), f.picturePath); });
        row("importFiles", [](F &f) { importFiles(f.controller(), {f.picturePath}); });
        row("importLogo", [](F &f) { importLogo(f.controller(), f.picturePath, {}); });
        row("addMediaToScene", [](F &f) { addMediaToScene(f.controller(), 3.0); });
        row("addMediaAsNewScene", [](F &f) { addMediaAsNewScene(f.controller(), 3.0); });
        row("addMediaElement",
            [](F &f) { addMediaElement(f.controller(), *f.element(f.media).content, f.second); });
        // The first scene already holds a logo, so the second is selected and the element
        // selection cleared. Both calls also run during the export test, so selecting must not
        // alter the snapshot, the undo counts, the change count or the scripts.
        row("addLogo", [](F &f) {
            f.project().setSelectedSceneID(f.second->id());
            f.controller().setSelection({});
            addLogo(f.controller(), *f.element(f.logo).content);
        });
        row("replaceLogoImage",
            [](F &f) { replaceLogoImage(f.controller(), f.element(f.logo), f.otherPicturePath); });
        row("replaceMedia", [](F &f) {
            ScreenContent content = *f.element(f.media).content;
            content.originalName = QStringLiteral("Replaced");
            editing::replaceMedia(f.controller(), f.element(f.media), content);
        });
        row("fitSceneToMedia", [](F &f) { editing::fitSceneToMedia(f.controller(), f.second); });
        row("resizeSceneToMedia",
            [](F &f) { editing::resizeSceneToMedia(f.controller(), f.element(f.clip), 2.0); });
        row("applyLayoutPreset",
            [](F &f) { editing::applyLayoutPreset(f.controller(), f.element(f.media), QStringLiteral("left-panel")); });
        row("reapplyMediaLayouts",
            [](F &f) { editing::reapplyMediaLayouts(f.controller(), f.first, QStringLiteral("left-panel")); });

        // Clips.
        row("retime", [](F &f) { editing::retime(f.controller(), f.clip, 2.0); });
        // The cut at 1.0 falls inside the 3 second clip.
        row("slice", [](F &f) { editing::slice(f.controller(), f.clip, 1.0); });

        // Zooms and the camera.
        row("addZoomSegment", [](F &f) { editing::addZoomSegment(f.controller(), f.first, 4.5); });
        row("editZoomSegment", [](F &f) { editing::editZoomSegment(f.controller(), f.first, f.zoom, 0.5, 2.5); });
        row("deleteZoomSegment", [](F &f) { editing::deleteZoomSegment(f.controller(), f.first, f.zoom); });
        row("setZoomLevel", [](F &f) { editing::setZoomLevel(f.controller(), f.first, f.zoom, 3.0); });
        row("setZoomFollowsCursor",
            [](F &f) { editing::setZoomFollowsCursor(f.controller(), f.first, f.zoom, false); });
        // Builds by hand the context a picker would supply. The half sizes agree with the visible
        // size, 2 / 2 = 1 and 1 / 2 = 0.5, and the level matches the one passed to the call.
        row("setZoomTarget", [](F &f) {
            ZoomTargetPickerContext context;
            context.segmentID = f.zoom;
            context.sceneID = f.first->id();
            context.level = 2.5;
            context.visibleWidth = 2;
            context.visibleHeight = 1;
            context.halfW = 1;
            context.halfH = 0.5;
            editing::setZoomTarget(f.controller(), context, QPointF(0.2, 0.3), 2.5);
        });
        row("previewZoomLevel", [](F &f) { editing::previewZoomLevel(f.controller(), f.first, f.zoom, 2.8); });
        row("rebuildCameraMotion", [](F &f) {
            editing::rebuildCameraMotion(f.controller(), f.first, QStringLiteral("orbit"), editing::CameraRefresh::page,
                                         QStringLiteral("Camera"));
        });
        row("setCameraAnimation", [](F &f) {
            editing::setCameraAnimation(f.controller(), f.first->id(), std::nullopt, std::nullopt,
                                        QStringLiteral("Camera"), editing::CameraRefresh::page);
        });

        // Callouts.
        row("addCallout", [](F &f) { editing::addCallout(f.controller(), *f.first, 1.5); });
        row("editCallout", [](F &f) { editing::editCallout(f.controller(), *f.first, f.callout, 3.5, 5.0); });
        row("deleteCallout", [](F &f) { editing::deleteCallout(f.controller(), *f.first, f.callout); });
        row("pokeCalloutProperty", [](F &f) {
            editing::pokeCalloutProperty(f.controller(), *f.first, QStringLiteral("dim"), 0.5);
        });

        // The library's assets and the music.
        row("renameAsset",
            [](F &f) { (void)library::renameAsset(f.controller(), f.imageFile, QStringLiteral("Renamed")); });
        row("deleteAsset", [](F &f) { library::deleteAsset(f.controller(), f.item(f.imageFile)); });
        row("cleanUpUnusedFiles",
            [](F &f) { library::cleanUpUnusedFiles(f.controller(), library::organizerItems(*f.document)); });
        row("addOrganizerItemAsNewScene",
            [](F &f) { library::addOrganizerItemAsNewScene(f.controller(), f.item(f.imageFile)); });
        // The image is already in the first scene, so the second is selected to receive it.
        row("addOrganizerItemToCurrentScene", [](F &f) {
            f.project().setSelectedSceneID(f.second->id());
            library::addOrganizerItemToCurrentScene(f.controller(), f.item(f.imageFile));
        });
        row("replaceSelectedSceneMedia",
            [](F &f) { library::replaceSelectedSceneMedia(f.controller(), f.item(f.imageFile)); });
        row("replaceImageFile",
            [](F &f) { library::replaceImageFile(f.controller(), f.item(f.imageFile), f.otherPicturePath); });
        row("setMusicVolume", [](F &f) { library::setMusicVolume(f.controller(), 0.3); });
        row("setMusicFade", [](F &f) { library::setMusicFade(f.controller(), 0.5, 0.5); });
        row("trimMusic", [](F &f) { library::trimMusic(f.controller(), 0.5); });
        row("renameMusic", [](F &f) { library::renameMusic(f.controller(), QStringLiteral("Song")); });
        row("importMusicFile", [](F &f) { library::importMusicFile(f.controller(), f.musicPath); });
        // The track can be dereferenced because the fixture stops the run if the music was not
        // imported.
        row("addMusic", [](F &f) {
            library::addMusic(f.controller(),
                              *library::musicCandidate(*f.document, f.project().musicTrack()->assetFilename));
        });
    }

private slots:
    // The control: without an export each case changes the project, files a step or talks
    // to the page.
    void actsWhenNotExporting_data() { addEdits(); }
    void actsWhenNotExporting()
    {
        QFETCH(Edit, edit);
        // A fresh project per row keeps one edit from hiding or causing the effect of another.
        ExportingFixture f;
        const QByteArray before = f.state();
        const int steps = f.undo->undoCount();
        const int redoSteps = f.undo->redoCount();
        const qsizetype scripts = f.rig->scripts.size();
        edit(f);
        f.settle();
        // One sign is enough, since edits show up in different places. The undo row, for instance,
        // lowers the undo count by one and raises the redo count, while a preview may show only as
        // a new script.
        const bool acted = f.state() != before || f.undo->undoCount() != steps || f.undo->redoCount() != redoSteps
                           || f.rig->scripts.size() != scripts;
        QVERIFY2(acted, "the case does nothing even without an export");
    }

    void refusedWhileExporting_data() { addEdits(); }
    void refusedWhileExporting()
    {
        QFETCH(Edit, edit);
        ExportingFixture f;
        // Set only after the fixture is complete, because its setup needs working edits. Settling
        // before the baseline is taken keeps whatever the flag itself sets off from being blamed
        // on the edit.
        f.controller().setIsExporting(true);
        f.settle();
        const QByteArray before = f.state();
        const int steps = f.undo->undoCount();
        const int redoSteps = f.undo->redoCount();
        const QStringList scriptsBefore = f.rig->scripts;
        // Catches what the comparison of states cannot: an edit that is made and then taken back
        // ends in the same state but may still have been counted as a change.
        const int changes = f.document->changeCount();
        edit(f);
        f.settle();
        // Compared as text so that a failure prints readable project data.
        QCOMPARE(QString::fromUtf8(f.state()), QString::fromUtf8(before));
        QCOMPARE(f.undo->undoCount(), steps);
        QCOMPARE(f.undo->redoCount(), redoSteps);
        QCOMPARE(f.document->changeCount(), changes);
        // Takes only the scripts added since the baseline: with 12 before and 13 now, the list
        // holds the one at index 12. Comparing lists instead of counts lets a failure show an
        // unexpected script itself.
        QCOMPARE(f.rig->scripts.mid(scriptsBefore.size()), QStringList());
    }
};

// The moc file included after this is needed because the Q_OBJECT class is declared in a source
// file, not in a header.
KINORA_TEST_MAIN(EditsWhileExportingTest)
#include "tst_edits_while_exporting.moc"
