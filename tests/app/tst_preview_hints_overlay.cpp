// The hints over the preview as widgets: what shows for a selection, where it sits, what a
// press on a layout button does, and the bottom hint after a layout was applied.
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "app/PreviewHintsOverlay.h"
#include "editing/SceneLayout.h"

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

using namespace kinora;
using namespace kinora::app;
using namespace kinora::testing;

namespace {

// Drives a hints overlay through the edit controller and reads its widgets back. Each test puts a
// media and a text element into the fixture's one scene, selects one by id, then checks
// visibility, text and geometry straight away. Pressing a layout button goes the other way: the
// widget changes the scene, and the undo stack takes it back. The element order, media at 0 and
// text at 1, is shared by the data rows and both tests.
SceneElement title()
{
    SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
    e.text = QStringLiteral("Hello");
    e.x = 700;
    e.y = 400;
    return e;
}

SceneElement media()
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1"));
    ScreenContent content;
    content.width = 1920;
    content.height = 1080;
    e.content = content;
    return e;
}

} // namespace

class PreviewHintsOverlayTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<EditFixture> f;
    std::unique_ptr<QWidget> panel;
    // Never deleted here, and stale between cleanup() and the next init().
    PreviewHintsOverlay *overlay = nullptr;
    // Inside the 840 by 460 panel this leaves 100 at the left and right and 50 above and below, so
    // positions taken from the preview differ from those taken from the panel.
    const QRectF preview{100, 50, 640, 360};
    ScenePtr scene() { return f->project().scenes().first(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Has to come before the first QSettings is made, since the path does not affect existing
        // objects; init() clears the settings, which must not be the user's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }
    // Qt Test runs this before each data row too, so no selection, export state or setting carries
    // over from one row to the next.
    void init()
    {
        QSettings().clear();
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A")}, {5});
        editing::installSceneLayout(f->controller());
        panel = std::make_unique<QWidget>();
        panel->resize(840, 460);
        overlay = new PreviewHintsOverlay(f->controller(), *panel, [this] { return preview; });
        panel->show();
    }
    void cleanup()
    {
        // The overlay was built on the controller of f, so the panel goes first, while that
        // controller still exists.
        panel.reset();
        f.reset();
    }

    void selectionDecidesWhatShows_data()
    {
        QTest::addColumn<int>("selected"); // -1 none, 0 media, 1 text
        QTest::addColumn<QString>("dragHint");
        QTest::addColumn<bool>("buttons");
        QTest::newRow("nothing selected") << -1 << "" << false;
        QTest::newRow("text") << 1 << "Drag to reposition, double-click to edit" << true;
        QTest::newRow("media without a layout") << 0 << "" << true;
    }
    void selectionDecidesWhatShows()
    {
        QFETCH(int, selected);
        QFETCH(QString, dragHint);
        QFETCH(bool, buttons);
        scene()->setElements({media(), title()});
        // The row's number is an index into the list set just above; -1 must not reach at(), so it
        // becomes an empty selection.
        f->controller().setSelection(selected < 0 ? SelectedItem()
                                                  : SelectedItem::element(scene()->elements().at(selected).id));
        QCOMPARE(overlay->dragHint()->isVisible(), !dragHint.isEmpty());
        QCOMPARE(overlay->dragHint()->text(), dragHint);
        QCOMPARE(overlay->layoutRow()->isVisible(), buttons);
        // Holds in the row without a selection too: the buttons exist even while their row is
        // hidden.
        QCOMPARE(overlay->layoutButtons().size(), PlacementPreset::all().size());
        QCOMPARE(overlay->layoutButtons().first()->toolTip(), QStringLiteral("Centered"));

        // At the preview's top-right corner, the drag hint above the buttons.
        const int right = int(preview.right()) - PreviewHintsOverlay::kCornerInset;
        // Without a drag hint the button row itself takes the corner.
        QWidget *top = dragHint.isEmpty() ? static_cast<QWidget *>(overlay->layoutRow()) : overlay->dragHint();
        if (top->isVisible()) {
            // QRect::right() is x + width - 1, hence the added 1; QRectF::right() has no such
            // offset, so the preview's edge is 100 + 640 = 740 before the inset.
            QCOMPARE(top->geometry().right() + 1, right);
            QCOMPARE(top->y(), int(preview.top()) + PreviewHintsOverlay::kCornerInset);
        }
        if (!dragHint.isEmpty() && buttons)
            QVERIFY(overlay->layoutRow()->y() > overlay->dragHint()->geometry().bottom());

        // Nothing while an export runs.
        f->controller().setIsExporting(true);
        QVERIFY(!overlay->dragHint()->isVisible());
        QVERIFY(!overlay->layoutRow()->isVisible());
    }

    void layoutButtonsApplyAndShowTheActiveLayout()
    {
        scene()->setElements({media(), title()});
        f->controller().setSelection(SelectedItem::element(scene()->elements().at(1).id));
        // Buttons are found by object name, which is the preset's id.
        QToolButton *textLeft = panel->findChild<QToolButton *>(QStringLiteral("right-panel"));
        QVERIFY(textLeft);
        QVERIFY(!textLeft->isChecked());
        QVERIFY(!overlay->banner()->isVisible());

        textLeft->click();
        QCOMPARE(scene()->heroLayoutPresetID(), std::optional(QStringLiteral("right-panel")));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Layout"));
        QVERIFY(textLeft->isChecked());
        // The user never dragged media: the hint near the bottom shows, then goes.
        QVERIFY(overlay->banner()->isVisible());
        QCOMPARE(overlay->banner()->text(), QStringLiteral("Drag media to adjust"));
        // Measured from the panel's height of 460, not from the preview's bottom at 410.
        QCOMPARE(overlay->banner()->geometry().bottom() + 1, panel->height() - PreviewHintsOverlay::kBottomInset);
        // Polls and goes on as soon as the banner hides; the minute is only the limit.
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->banner()->isVisible(), 60000);

        // The active layout pressed again centres the media.
        textLeft->click();
        QCOMPARE(scene()->heroLayoutPresetID(), std::optional(QStringLiteral("centered")));
        QVERIFY(!textLeft->isChecked());
        QVERIFY(panel->findChild<QToolButton *>(QStringLiteral("centered"))->isChecked());

        // The row follows the scene: undo back to the layout before.
        QVERIFY(f->undo.undo());
        // One undo takes back only the second press, so each press is its own undo step.
        QVERIFY(textLeft->isChecked());
    }
};

KINORA_TEST_MAIN(PreviewHintsOverlayTest)
#include "tst_preview_hints_overlay.moc"
