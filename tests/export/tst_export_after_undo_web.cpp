// Undo and redo of element edits on a real page: edits restyle their element in place, and
// after their undo the page and a still export show the project as it was before the edit,
// after their redo as it was after it. One scene holds a text with a background, a logo and a
// picture in a flat frame with rounded corners.
#include "export/support/ExportWebKit.h"

#include "controller/ElementStyles.h"
#include "controller/Playhead.h"
#include "controller/UndoManager.h"
#include "controller/support/PreviewRebuildKit.h"
#include "editing/ElementAnimation.h"
#include "export/ExportStill.h"

#include <QImage>

#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::exporting;

namespace {

// Builds one small project, loads it into the page once and takes it through a table of edits, one
// per data row. A row reads the page's state and exports a still before the edit, after it, after
// its undo and after its redo, and compares the pairs. Controller, undo manager and page are
// shared by the rows and not reset between them: a row ends with its redo, so the next one starts
// from the edited project. Edits must reach the page without a rebuild, undo and redo through one,
// hence the two ways of waiting.
constexpr int kUndoLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
constexpr int kUndoWidth = 320;
constexpr int kUndoHeight = 180;

// Fixed keys instead of generated ones, because initTestCase looks for kMedia by name in the text
// that pageState() returns.
const QString kText = QStringLiteral("pw-text-UNDO0001");
const QString kLogo = QStringLiteral("pw-logo-UNDO0001");
const QString kMedia = QStringLiteral("pw-media-UNDO0001");

// What the page shows of the scene's elements: each page node with its inline style, and the
// corner radius each screen is drawn with.
const QString kPageStateScript = QStringLiteral(
    "Promise.resolve((() => {"
    "  const out = [];"
    "  for (const n of document.querySelectorAll('[data-composition-id=\"scene-0\"] [data-pw-added]'))"
    "    out.push(n.id + ' {' + n.style.cssText + '}');"
    "  const stage = window.__plinkwaveScenes && window.__plinkwaveScenes['scene-0'];"
    "  const objects = stage ? stage.objects : {};"
    "  for (const key of Object.keys(objects).sort()) {"
    "    const object = objects[key];"
    "    if (!object || typeof object.traverse !== 'function') continue;"
    "    object.traverse((node) => {"
    "      if (!node.isMesh || String(node.name).toLowerCase() !== 'display') return;"
    "      const m = Array.isArray(node.material) ? node.material[0] : node.material;"
    "      out.push(key + ' radius ' + (m && m.roundedRadiusUniform ? m.roundedRadiusUniform.value : 'none'));"
    "    });"
    "  }"
    "  return out.join(' ; ');"
    "})())");

} // namespace

class ExportAfterUndoWebTest : public testing::ExportWebFixture
{
    Q_OBJECT

    UndoManager m_undo;
    // The edits address the elements by these ids; the keys above only serve to find them in the
    // page.
    QUuid m_textID;
    QUuid m_logoID;
    QUuid m_mediaID;
    // Counted up before each export, so a full row writes four files of its own, the first one
    // still-1.png to still-4.png, and a failed export can't be mistaken for the picture of an
    // earlier one.
    int m_stills = 0;

    // Runs the script in the page and waits up to ten seconds for its promise. No answer gives an
    // empty string, the same as a page without elements, so a caller must check for emptiness
    // before it compares two states.
    QString pageState()
    {
        using namespace std::chrono_literals;
        const auto state = preview::testkit::evalAwaited(m_controller->engine(), kPageStateScript, 10s);
        return state ? state->toString() : QString();
    }

    // A still export of the frame under the playhead; null when it failed.
    QImage still()
    {
        const QString path = m_temp.filePath(QStringLiteral("still-%1.png").arg(++m_stills));
        // The answer may come after the wait gave up: it lands in state it shares, not in ours.
        auto result = std::make_shared<preview::testkit::LateAnswer<std::optional<Result<QString>>>>();
        exportStill(*m_controller, path, [result](Result<QString> written) { result->give(std::move(written)); });
        // No answer within two minutes, an answer without a value and a failed export all end in a
        // null image.
        if (!QTest::qWaitFor([result] { return result->arrived; }, 120000) || !result->value || !result->value->ok())
            return {};
        // One format without alpha for all stills, so that two of them are compared by colour
        // alone.
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    bool waitForRebuild(QSignalSpy &finished)
    {
        return testing::waitForShownRebuild(finished, *m_controller, kUndoLoadTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        m_document = ProjectDocument::createNew();
        m_project = m_document->project();
        m_project->setWidth(kUndoWidth);
        m_project->setHeight(kUndoHeight);
        // Stores a picture of one flat colour under its file name, which is also how the elements
        // below refer to it: the logo through its src, the media through flatPicture.
        const auto store = [this](const QString &name, const QColor &colour, QSize size) {
            ProjectDocument::AssetEntry entry;
            entry.filename = name;
            entry.originalName = name;
            entry.mediaType = QStringLiteral("image/png");
            QVERIFY(m_document->addAsset(entry, preview::testkit::pngOf(size, colour)).ok());
        };
        store(QStringLiteral("logo.png"), QColor(0xFF, 0xC0, 0x00), QSize(64, 32));
        store(QStringLiteral("picture.png"), QColor(0x20, 0xC0, 0x60), QSize(160, 90));

        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Dark"), 1.0);
        scene->setBackgroundColor(QStringLiteral("#102030"));
        SceneElement text;
        text.id = m_textID = QUuid::createUuid();
        text.kind = SceneElement::Kind::text;
        text.key = kText;
        text.name = QStringLiteral("Title");
        text.text = QStringLiteral("Hi all");
        text.fontSize = 28;
        text.textMaxWidth = 300;
        text.x = 90;
        text.y = 20;
        text.color = QStringLiteral("#FFFFFF");
        // The padding row changes nothing but the padding, which can only show in a still because
        // the text has a background from the start.
        text.backgroundColor = QStringLiteral("#202020");
        text.backgroundPadLeft = 8;
        text.backgroundPadRight = 8;
        text.backgroundPadY = 6;
        SceneElement logo;
        logo.id = m_logoID = QUuid::createUuid();
        logo.kind = SceneElement::Kind::logo;
        logo.key = kLogo;
        logo.name = QStringLiteral("Logo");
        ScreenContent picture;
        picture.type = ScreenContent::Kind::image;
        picture.src = QStringLiteral("plinkwave-asset://logo.png");
        logo.content = picture;
        logo.x = 240;
        logo.y = 130;
        logo.logoWidth = 48;
        SceneElement media = preview::testkit::flatPicture(kMedia, QStringLiteral("picture.png"), QSize(160, 90), 0.15);
        // flatPicture gives the element its id, so it is read back here instead of being set as
        // for the text and the logo.
        m_mediaID = media.id;
        // Not zero, so that the wait at the end of the setup has a value to look for and the row
        // that sets the radius to 0 really changes something.
        media.frame->cornerRadius = 0.2;
        scene->setElements({media, text, logo});
        m_project->setScenes({scene});
        m_project->setSelectedSceneID(scene->id());

        m_controller = std::make_unique<ProjectController>(*m_project, m_document.get());
        editing::installSceneAnimation(*m_controller);
        m_controller->setUndoManager(&m_undo);
        QVERIFY2(testing::startPreview(*m_controller, m_temp.path(), m_lines, QSize(kUndoWidth, kUndoHeight),
                                       kUndoLoadTimeoutMs),
                 qPrintable(log()));
        // The middle of the one second scene. No row moves the playhead, so all stills show this
        // same moment.
        seek(*m_controller, 0.5);
        // The radius appears in the state only once the picture's display mesh exists. Without
        // this wait the first row could take a page still lacking the picture as its state before
        // the edit.
        QTRY_VERIFY_WITH_TIMEOUT(pageState().contains(kMedia + QStringLiteral(" radius 0.2")), 30000);
    }

    void cleanupTestCase()
    {
        // The controller goes first, since it was built on the document and its project. It also
        // has to go before m_undo, which it points to and which the destructor would destroy ahead
        // of the fixture's members.
        m_controller.reset();
        m_document.reset();
    }

    // The order of the rows matters, because each leaves its edit in the project. The corner
    // radius goes from 0.2 to 0 in one row and from that 0 to 0.4 in the next; run alone, the
    // second would start from 0.2.
    void undoAndRedoShowTheProject_data()
    {
        // Index into the edits array of the test: a new row needs its entry at the same position
        // there.
        QTest::addColumn<int>("edit");
        QTest::newRow("text size") << 0;
        QTest::newRow("letter spacing") << 1;
        QTest::newRow("font") << 2;
        QTest::newRow("text background colour") << 3;
        QTest::newRow("text background padding") << 4;
        QTest::newRow("logo x") << 5;
        QTest::newRow("logo width") << 6;
        QTest::newRow("media corner radius to 0 %") << 7;
        QTest::newRow("media corner radius from 0 %") << 8;
        QTest::newRow("text colour") << 9;
        QTest::newRow("line height") << 10;
    }

    // Each edit changes the page in place; its undo brings back the page and the still of
    // before it, and its redo those of after it.
    void undoAndRedoShowTheProject()
    {
        QFETCH(int, edit);
        const auto style = [this](const QString &action, std::function<void(SceneElement &)> change) {
            commitElementEdit(*m_controller, m_textID, action, change);
        };
        const std::function<void()> edits[] = {
            [&] { style(QStringLiteral("Change Size"), [](SceneElement &e) { e.fontSize = 44; }); },
            [&] { style(QStringLiteral("Change Letter Spacing"), [](SceneElement &e) { e.letterSpacing = 6; }); },
            [&] { style(QStringLiteral("Change Font"), [](SceneElement &e) { e.fontFamily = QStringLiteral("DejaVu Serif"); }); },
            [&] { style(QStringLiteral("Change Background Color"), [](SceneElement &e) { e.backgroundColor = QStringLiteral("#000080"); }); },
            [&] {
                // Both sides change in one commit, from 8 to 30, because the test expects exactly
                // one undo step per row.
                style(QStringLiteral("Change Background Padding"), [](SceneElement &e) {
                    e.backgroundPadLeft = 30;
                    e.backgroundPadRight = 30;
                });
            },
            [&] { setLogoPosition(*m_controller, m_logoID, &SceneElement::x, 150); },
            [&] { setLogoWidth(*m_controller, m_logoID, 90); },
            [&] { setCornerRadius(*m_controller, m_mediaID, 0); },
            [&] { setCornerRadius(*m_controller, m_mediaID, 0.4); },
            [&] { style(QStringLiteral("Change Text Color"), [](SceneElement &e) { e.color = QStringLiteral("#FF4040"); }); },
            [&] { style(QStringLiteral("Change Line Height"), [](SceneElement &e) { e.lineHeight = 2.5; }); },
        };
        // Nothing of an earlier row is still being built.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->previewSync().isRebuilding(), kUndoLoadTimeoutMs);
        const QString before = pageState();
        // An empty state would mean the script gave no answer, and the comparisons with it below
        // would prove nothing.
        QVERIFY2(!before.isEmpty(), qPrintable(log()));
        const QImage stillBefore = still();
        QVERIFY2(!stillBefore.isNull(), qPrintable(log()));

        // Steps of earlier rows stay on the stack, so the count is compared with this one and not
        // with zero: the third row of a full run finds 2 and waits for 3.
        const int steps = m_undo.undoCount();
        edits[edit]();
        QTRY_VERIFY_WITH_TIMEOUT(pageState() != before, 30000);
        QVERIFY(!m_controller->previewSync().isRebuilding()); // restyled in place
        // The step may be recorded later than the page changes. Undoing before it is there would
        // take back the edit of an earlier row.
        QTRY_COMPARE_WITH_TIMEOUT(m_undo.undoCount(), steps + 1, 60000);
        const QString edited = pageState();
        const QImage stillEdited = still();
        // One differing pixel is enough. An edit that left the still unchanged would let the
        // comparisons after undo and redo pass without showing anything.
        QVERIFY2(preview::testkit::differingShare(stillBefore, stillEdited) > 0, "the edit shows in no still");

        // The spy has to exist before the undo, or a rebuild that finishes quickly would go
        // uncounted and the wait would run into its timeout.
        QSignalSpy undone(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        QVERIFY(m_undo.undo());
        QVERIFY2(waitForRebuild(undone), qPrintable(log()));
        // The whole text must match, inline styles included, so a property left behind by the edit
        // fails here even if it shows in no pixel.
        QTRY_COMPARE_WITH_TIMEOUT(pageState(), before, 10000);
        const double afterUndo = preview::testkit::differingShare(still(), stillBefore);
        // Leaves room for small differences in drawing: in a picture of 320 × 180, which has 57600
        // pixels, up to 288 may differ.
        QVERIFY2(afterUndo <= 0.005, qPrintable(QStringLiteral("the still after undo differs in %1 of its pixels").arg(afterUndo)));

        // A new spy, because the first has already counted the rebuild of the undo and would end
        // this wait at once.
        QSignalSpy redone(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        QVERIFY(m_undo.redo());
        QVERIFY2(waitForRebuild(redone), qPrintable(log()));
        QTRY_COMPARE_WITH_TIMEOUT(pageState(), edited, 10000);
        const double afterRedo = preview::testkit::differingShare(still(), stillEdited);
        QVERIFY2(afterRedo <= 0.005, qPrintable(QStringLiteral("the still after redo differs in %1 of its pixels").arg(afterRedo)));
        // A rebuild that failed and was followed by a good one would pass the checks above; the
        // collected log lines still tell of it.
        QVERIFY(testing::failedRebuilds(m_lines).isEmpty());
    }
};

static int runExportAfterUndoWeb(int argc, char **argv)
{
    return testing::runExportWebTest<ExportAfterUndoWebTest>(argc, argv, QStringLiteral("export-after-undo-web"));
}
KINORA_TEST_ENTRY(runExportAfterUndoWeb)

#include "tst_export_after_undo_web.moc"
