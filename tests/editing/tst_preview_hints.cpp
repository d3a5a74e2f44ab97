// The hints over the preview: the drag hint's text after what is selected, the layout buttons
// and the preset a press applies, and the timing of "Drag media to adjust".
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "editing/PreviewHints.h"
#include "editing/SceneGeometry.h"
#include "editing/SceneLayout.h"
#include "editing/WorldPlane.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// Media with a framing also takes the x and y solved with it, so its position agrees with the
// layout. Without one it has only its content, which stands for media that was never laid out.
SceneElement recording(bool framed)
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-rec"));
    ScreenContent content;
    content.width = 1920;
    content.height = 1080;
    e.content = content;
    if (framed) {
        FramingSpec spec = PlacementPreset::preset(QStringLiteral("right-panel"))->spec;
        // The layout's name is set on the spec explicitly, because the tests read it back as the
        // active layout.
        spec.presetID = QStringLiteral("right-panel");
        const PlaneGeometry geometry = elementPlaneGeometry(content, std::nullopt, spec, std::nullopt, {1920, 1080});
        e.framing = geometry.framing;
        e.x = geometry.x;
        e.y = geometry.y;
    }
    return e;
}

SceneElement element(SceneElement::Kind kind, const QString &key)
{
    SceneElement e = makeElement(kind, key);
    if (kind == SceneElement::Kind::text) {
        e.text = QStringLiteral("Hello");
        e.x = 700;
        e.y = 400;
    }
    return e;
}

} // namespace

// Each row gets its own fixture with one 5 s scene, so selection, export state and undo steps
// never carry over from one row to the next. The expectations go through the controller, as the
// hints depend on its selection and export state.
class PreviewHintsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<EditFixture> f;
    ScenePtr scene() { return f->project().scenes().first(); }

private slots:
    void initTestCase()
    {
        // The path must be set before init creates the first QSettings, because setPath has no
        // effect on objects that already exist.
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }
    void init()
    {
        // Settings outlive the fixture, so they are emptied here; a value stored by one row could
        // otherwise change the next.
        QSettings().clear();
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A")}, {5});
        installSceneLayout(f->controller());
    }
    void cleanup() { f.reset(); }

    void hints_data()
    {
        QTest::addColumn<QString>("contents"); // M media (m: without framing), T text, L logo, 3 model
        QTest::addColumn<int>("selected");     // index into contents, -1 none
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<QString>("dragHint");
        QTest::addColumn<bool>("buttons");
        const QString move = QStringLiteral("Drag to reposition");
        const QString moveOrEdit = QStringLiteral("Drag to reposition, double-click to edit");
        QTest::newRow("nothing selected") << "MT" << -1 << false << "" << false;
        QTest::newRow("text") << "MT" << 1 << false << moveOrEdit << true;
        // The drag hint needs only the selected text, but the layout buttons need media to lay
        // out, so the two answers part here.
        QTest::newRow("text, no media") << "T" << 0 << false << moveOrEdit << false;
        QTest::newRow("logo") << "ML" << 1 << false << move << true;
        QTest::newRow("laid-out media beside a text") << "MT" << 0 << false << move << true;
        // Media by itself gets neither, although it has a layout: compare the row above, where a
        // text beside it brings both.
        QTest::newRow("media alone") << "M" << 0 << false << "" << false;
        // Without a framing there is no layout position to drag, so the hint is empty. The buttons
        // still show, since pressing one could give the media a layout.
        QTest::newRow("media without a layout") << "mT" << 0 << false << "" << true;
        QTest::newRow("3D model") << "MT3" << 2 << false << "" << true;
        // The same contents and selection as the row "text"; exporting alone takes away both the
        // hint and the buttons.
        QTest::newRow("text while exporting") << "MT" << 1 << true << "" << false;
    }
    void hints()
    {
        QFETCH(QString, contents);
        QFETCH(int, selected);
        QFETCH(bool, exporting);
        QFETCH(QString, dragHint);
        QFETCH(bool, buttons);
        QList<SceneElement> elements;
        // Elements are added in the order of the letters, so the selected index of a row points at
        // the matching element.
        for (const QChar c : contents) {
            if (c == u'M' || c == u'm')
                elements << recording(c == u'M');
            else if (c == u'T')
                elements << element(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
            else if (c == u'L')
                elements << element(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
            else
                elements << element(SceneElement::Kind::model3D, QStringLiteral("pw-model-1"));
        }
        scene()->setElements(elements);
        // Selection goes by id, so it uses the same list the scene was just given. A negative
        // index becomes an empty selection, not a lookup.
        f->controller().setSelection(selected < 0 ? SelectedItem() : SelectedItem::element(elements.at(selected).id));
        f->controller().setIsExporting(exporting);

        const PreviewHints hints = previewHints(f->controller());
        QCOMPARE(hints.dragHint, dragHint);
        QCOMPARE(hints.layoutButtons, buttons);
        // A layout is reported as active only while the buttons show and the media has a framing.
        // "MT" with the text selected gives right-panel, "mT" gives none, and "M" alone gives none
        // because its buttons are hidden.
        QCOMPARE(hints.activeLayout,
                 buttons && contents.startsWith(u'M') ? std::optional(QStringLiteral("right-panel")) : std::nullopt);
    }

    void layoutToApply_data()
    {
        QTest::addColumn<QString>("active"); // "" none
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("applied");
        QTest::newRow("another layout") << "right-panel" << "fill" << "fill";
        // Pressing the active layout switches it off, which means going to the centre.
        QTest::newRow("the active layout again") << "right-panel" << "right-panel" << "centered";
        // Centred is where switching off leads, so pressing it again stays there.
        QTest::newRow("centered again") << "centered" << "centered" << "centered";
        QTest::newRow("no layout yet") << "" << "left-panel" << "left-panel";
    }
    void layoutToApply()
    {
        QFETCH(QString, active);
        QFETCH(QString, pressed);
        QFETCH(QString, applied);
        // The namespace is needed: inside this class the plain name would find the test slot and
        // not the function under test.
        QCOMPARE(editing::layoutToApply(active.isEmpty() ? std::nullopt : std::optional(active), pressed), applied);
    }

    // A press lays out every media element of the selected scene; pressing it again centres.
    void pressingLayoutButtons()
    {
        SceneElement second = recording(true);
        second.key = QStringLiteral("pw-media-two");
        // The text sits between the two media, so laying out only the first element, or stopping
        // at the first one that is not media, would be noticed.
        scene()->setElements({recording(true), element(SceneElement::Kind::text, QStringLiteral("pw-text-1")), second});
        f->roundTrip([&] { pressLayoutButton(f->controller(), QStringLiteral("fill")); },
                     QStringLiteral("Change Layout"));
        for (const qsizetype i : {0, 2})
            QCOMPARE(scene()->elements().at(i).framing->spec->presetID, std::optional(QStringLiteral("fill")));
        // Two media changed, but one press must be one undo step.
        QCOMPARE(f->undo.undoCount(), 1);
        // "fill" is active now, so the same press takes the switch-off path and centres.
        pressLayoutButton(f->controller(), QStringLiteral("fill"));
        QCOMPARE(scene()->heroLayoutPresetID(), std::optional(QStringLiteral("centered")));

        // Without a selected scene nothing changes.
        f->project().setSelectedSceneID(std::nullopt);
        const QJsonObject before = f->state();
        pressLayoutButton(f->controller(), QStringLiteral("fill"));
        QCOMPARE(f->state(), before);
    }

    void bannerFollowsPulses()
    {
        // A short time passed in for the test. The later checks accept nine tenths of it, 540 ms,
        // as a full showing.
        constexpr std::chrono::milliseconds shownFor{600};
        LayoutHintBanner banner(f->controller(), shownFor);
        QSignalSpy changes(&banner, &LayoutHintBanner::shownChanged);
        QVERIFY(!banner.isShown());

        QElapsedTimer clock;
        clock.start();
        f->controller().setLayoutHintPulse(1);
        QVERIFY(banner.isShown());
        // The 30 s are only a limit for slow machines; the check goes on as soon as the banner
        // hides.
        QTRY_VERIFY_WITH_TIMEOUT(!banner.isShown(), 30000);
        // Timers may fire a little early; never much.
        QVERIFY2(clock.elapsed() >= shownFor.count() * 9 / 10, qPrintable(QString::number(clock.elapsed())));
        // One signal for showing and one for hiding; a repeated signal without a change would
        // raise the count.
        QCOMPARE(changes.size(), 2);

        // A pulse while shown starts the while again: hidden only `shownFor` after the last one.
        f->controller().setLayoutHintPulse(2);
        QVERIFY(banner.isShown());
        clock.restart();
        // Lets about 300 ms pass before the next pulse. If that pulse did not restart the timer,
        // the banner would hide some 300 ms after it, well under the 540 ms asked for below.
        QVERIFY(QTest::qWaitFor([&] { return clock.elapsed() >= shownFor.count() / 2; }, 30000));
        QElapsedTimer sinceLast;
        f->controller().setLayoutHintPulse(3);
        // Started after the pulse, so time spent before it cannot make the showing look longer
        // than it was.
        sinceLast.start();
        QVERIFY(banner.isShown());
        QTRY_VERIFY_WITH_TIMEOUT(!banner.isShown(), 30000);
        QVERIFY2(sinceLast.elapsed() >= shownFor.count() * 9 / 10, qPrintable(QString::number(sinceLast.elapsed())));

        // Not while exporting, and an export hides it at once.
        f->controller().setIsExporting(true);
        f->controller().setLayoutHintPulse(4);
        QVERIFY(!banner.isShown());
        f->controller().setIsExporting(false);
        // The pulse gets a new number once more, as each pulse in this test does, and now that the
        // export is over it shows the banner.
        f->controller().setLayoutHintPulse(5);
        QVERIFY(banner.isShown());
        f->controller().setIsExporting(true);
        // Checked with no event loop run in between, so the export has to hide the banner directly
        // and not through its timer.
        QVERIFY(!banner.isShown());
    }
};

KINORA_TEST_MAIN(PreviewHintsTest)
#include "tst_preview_hints.moc"
