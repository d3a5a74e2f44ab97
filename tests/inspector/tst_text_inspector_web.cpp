// The text section over a real preview page under a virtual display: an X drag moves the
// text's node in the page while the pointer is still held, and the commit at release keeps it
// where the drag left it; a family picked from the font list is the one the page draws.
#include "support/TestMain.h"
#include "widgets/inputs/InputTestKit.h"

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "controller/support/PreviewRebuildKit.h"
#include "inspector/TextInspectorSection.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"
#include "widgets/inputs/ScrubField.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace kinora;
using namespace kinora::testing;

namespace {

constexpr int kTextWebLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
const QString kTextWebKey = QStringLiteral("pw-text-WEB00002");

} // namespace

class TextInspectorWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;
    std::unique_ptr<Project> m_project;
    std::unique_ptr<UndoManager> m_undo;
    std::unique_ptr<ProjectController> m_controller;
    QUuid m_textID;

    // A script over the text's node `n`, answering `expression` as a Boolean.
    static QString nodeScript(const QString &expression)
    {
        return QStringLiteral("(function(){var n=document.querySelector('[data-pw-added=\"%1\"]');return !!(%2);})()")
            .arg(kTextWebKey, expression);
    }
    // The inline left of the text's node in the page, in pixels.
    std::optional<double> nodeLeft()
    {
        return preview::testkit::evalNumber(
            m_controller->engine(),
            QStringLiteral("parseFloat(document.querySelector('[data-pw-added=\"%1\"]').style.left)").arg(kTextWebKey));
    }
    std::optional<QString> storedFamily() const
    {
        for (const SceneElement &e : m_project->scenes().first()->elements()) {
            if (e.id == m_textID)
                return e.fontFamily;
        }
        return std::nullopt;
    }
    double storedX() const
    {
        for (const SceneElement &e : m_project->scenes().first()->elements()) {
            if (e.id == m_textID)
                return e.x.value_or(760);
        }
        return qQNaN();
    }

private slots:
    void initTestCase()
    {
        m_project = std::make_unique<Project>();
        m_project->setWidth(320);
        m_project->setHeight(180);
        const ScenePtr scene = m_project->addScene(QStringLiteral("Title"), 2.0);
        SceneElement text;
        text.id = m_textID = QUuid::createUuid();
        text.kind = SceneElement::Kind::text;
        text.key = kTextWebKey;
        text.name = QStringLiteral("Title");
        text.text = QStringLiteral("Hi");
        text.fontSize = 40;
        text.x = 100;
        text.y = 60;
        scene->setElements({text});
        m_project->setSelectedSceneID(scene->id());
        m_undo = std::make_unique<UndoManager>();
        m_controller = std::make_unique<ProjectController>(*m_project, nullptr);
        m_controller->setUndoManager(m_undo.get());
        preview::testkit::prepareEngine(m_controller->engine(), m_temp.path(), m_lines, QSize(320, 180));
        m_controller->previewSync().setPrinter([this](const QString &line) { m_lines << line; });
        QSignalSpy finished(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        m_controller->previewSync().attachAssetProvider();
        QVERIFY2(testing::waitForShownRebuild(finished, *m_controller, kTextWebLoadTimeoutMs),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        m_controller.reset();
        m_undo.reset();
        m_project.reset();
    }

    void xDragMovesTheNodeBeforeRelease()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *section = new inspector::TextInspectorSection(*m_controller, m_textID, {});
        column->addWidget(section);
        window.resize(320, 900);
        window.show();
        QCursor::setPos(window.screen()->geometry().center()); // away from the edges a scrub wraps at
        QTRY_VERIFY_WITH_TIMEOUT(nodeLeft().has_value(), 30000);
        const double before = *nodeLeft();

        QWidget *handle = section->xField()->findChild<QWidget *>(QStringLiteral("scrubHandle"));
        QVERIFY(handle);
        InputPointer pointer(handle, handle->mapToGlobal(QPointF(handle->rect().center())));
        pointer.press();
        pointer.moveBy(QPointF(3, 0));
        pointer.moveBy(QPointF(40, 0));
        // Still held: the model has not moved, the page has.
        QCOMPARE(storedX(), 100.0);
        QCOMPARE(section->xField()->value(), 140.0);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(nodeLeft().value_or(before) - before - 40) < 0.5, 30000);
        // A mark in the node's inline style that a restyle from the model wipes.
        QCOMPARE(preview::testkit::evalBool(m_controller->engine(), nodeScript(QStringLiteral("n.style.outlineColor = 'rgb(1, 2, 3)'"))),
                 std::optional<bool>(true));
        pointer.release();
        QCOMPARE(storedX(), 140.0);
        QTRY_COMPARE_WITH_TIMEOUT(m_undo->undoActionName(), QStringLiteral("Change Position"), 60000);
        // The commit restyles the node from the model: it stays where the drag left it.
        QTRY_COMPARE_WITH_TIMEOUT(preview::testkit::evalBool(m_controller->engine(),
                                                             nodeScript(QStringLiteral("n.style.outlineColor === ''"))),
                                  std::optional<bool>(true), 30000);
        QVERIFY(!m_controller->previewSync().isRebuilding());
        QCOMPARE(nodeLeft(), std::optional<double>(before + 40));
    }

    // A family two makers installed (C059, of fonts-urw-base35) is listed by the name the page
    // knows: picked from the list, the project keeps that name and the preview draws the text
    // in it, where a name the page does not know draws the page's default font.
    void aFamilyOfTwoMakersIsDrawnInItself()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *section = new inspector::TextInspectorSection(*m_controller, m_textID, {});
        column->addWidget(section);
        window.resize(320, 900);
        window.show();
        auto *font = section->findChild<QComboBox *>(QStringLiteral("Font"));
        QVERIFY(font);
        int row = -1;
        for (int i = 1; i < font->count() && row < 0; ++i) {
            if (font->itemText(i).startsWith(QLatin1String("C059")))
                row = i;
        }
        QVERIFY2(row > 0, "C059 is not installed (fonts-urw-base35)");

        preview::PreviewEngine &engine = m_controller->engine();
        QImage before;
        bool atRest = false;
        preview::testkit::viewWhen(engine, [&before, &atRest](const QImage &shown) {
            atRest = std::exchange(before, shown) == shown; // two pictures alike
            return atRest;
        });
        QVERIFY2(atRest, qPrintable(m_lines.join(QLatin1Char('\n'))));

        font->showPopup();
        QAbstractItemView *list = font->view();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 60000);
        const QModelIndex chosen = list->model()->index(row, 0);
        list->scrollTo(chosen);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(chosen).center());
        QTRY_COMPARE_WITH_TIMEOUT(storedFamily(), std::optional<QString>(QStringLiteral("C059")), 60000);

        const QImage after = preview::testkit::viewWhen(
            engine, [&before](const QImage &shown) { return preview::testkit::differingShare(before, shown) > 0; });
        QVERIFY2(preview::testkit::differingShare(before, after) > 0,
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
    }
};

// The page's schemes are registered before the application exists.
static int runTextInspectorWeb(int argc, char **argv)
{
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    TextInspectorWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runTextInspectorWeb)
#include "tst_text_inspector_web.moc"
