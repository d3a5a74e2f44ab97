/*
 * Shows the inspector column and swaps its content as the selection moves. Signals from the
 * project, the selected scene, the controller and the preview engine lead to updateChoice, which
 * asks for the current choice and calls rebuild only when its identity differs from the one shown.
 * rebuild makes a fresh content widget, fills it with the empty state, the scene's stack or the
 * selected item's section, and then puts it in place of the old one. sections and section read the
 * result back from the widget tree, so no separate list has to be kept in step.
 */
#include "inspector/InspectorPanel.h"

#include "controller/ProjectController.h"
#include "inspector/BackgroundSection.h"
#include "inspector/ElidedLines.h"
#include "inspector/EffectsSection.h"
#include "inspector/LogoInspectorSection.h"
#include "inspector/MediaInspectorSection.h"
#include "inspector/PresetSections.h"
#include "inspector/SegmentSections.h"
#include "inspector/TextInspectorSection.h"
#include "model/SceneWatch.h"
#include "platform/ui/Symbols.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kinora::inspector {
namespace {

constexpr int kInspectorPanelMargin = 12;
// Also the space left above and below a control that is scrolled into sight.
constexpr int kInspectorSectionGap = 14;

QLabel *inspectorCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A section of a later part of the inspector, shown by its title alone until it is built.
QWidget *inspectorPlaceholder(const QString &title, QWidget *parent)
{
    auto *placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("placeholder:") + title);
    return placeholder;
}

// The picked page element's rows: the label left, the value right.
QWidget *pageElementRowsWidget(const InspectedElement &element, QWidget *parent)
{
    auto *rows = new QWidget(parent);
    rows->setObjectName(QStringLiteral("pageElementSection"));
    auto *form = new QFormLayout(rows);
    form->setContentsMargins(0, 0, 0, 0);
    for (const LabelledRow &row : pageElementRows(element)) {
        // At most three lines; the rest is cut at the tail with an ellipsis.
        auto *value = new ElidedLinesLabel(row.value, 3, rows);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        value->setObjectName(QStringLiteral("row:") + row.label);
        form->addRow(row.label, value);
    }
    return rows;
}

} // namespace

// Takes over the content whatever parent it came with, so callers may pass a widget without one;
// it is deleted together with the section.
InspectorSection::InspectorSection(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("section:") + title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QLabel(title, this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setTextFormat(Qt::PlainText);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    column->addWidget(header);
    content->setParent(this);
    column->addWidget(content);
}

QString InspectorSection::title() const
{
    // Looks at direct children only, since the content may hold sections whose headers carry the
    // same object name.
    return findChild<QLabel *>(QStringLiteral("sectionHeader"), Qt::FindDirectChildrenOnly)->text();
}

InspectorPanel::InspectorPanel(ProjectController &controller, InspectorTipHook tips, QWidget *parent)
    : QScrollArea(parent), m_controller(&controller), m_tips(std::move(tips))
{
    setObjectName(QStringLiteral("inspectorPanel"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(220);
    setMaximumWidth(320);

    Project &project = controller.project();
    const auto changed = [this] { updateChoice(); };
    // The selected element, zoom or callout may have gone with an edit of the scene.
    auto *sceneWatch = new SceneWatch(project, SceneWatch::Follow::selectedScene, this);
    sceneWatch->onSceneSignals(
        {&VideoScene::elementsChanged, &VideoScene::zoomSegmentsChanged, &VideoScene::calloutSegmentsChanged}, changed);
    sceneWatch->onScenesChanged(changed);
    connect(&project, &Project::musicTrackChanged, this, changed);
    connect(&controller, &ProjectController::selectionChanged, this, changed);
    connect(&controller.engine(), &preview::PreviewEngine::selectedElementChanged, this, changed);
    // A control the keyboard moves to is scrolled into sight. Not one a press focuses: the
    // scroll would move it from under the pointer before the release.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // focusChanged reports the whole application, so now may be null or belong to another
        // window or panel; only a descendant of the current content counts.
        if (now && widget() && widget()->isAncestorOf(now) && QGuiApplication::mouseButtons() == Qt::NoButton)
            ensureWidgetVisible(now, 0, kInspectorSectionGap);
    });
    // Builds the first content, before the owner has had a chance to set a picture chooser or
    // connect to rebuilt.
    updateChoice();
}

void InspectorPanel::updateChoice()
{
    if (!m_controller)
        return;
    const InspectorChoice choice = chooseInspectorContent(inspectorSelection(*m_controller));
    // Comparing identities alone lets edits of the shown item pass without a rebuild, which would
    // drop the focus and the state of its controls. m_built lets the first call through whatever
    // the choice.
    if (m_built && choice.identity == m_choice.identity)
        return;
    // Stored first, because rebuild and addSelectionSection read m_choice.
    m_choice = choice;
    rebuild();
}

void InspectorPanel::rebuild()
{
    m_built = true;
    ++m_rebuilds;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("inspectorContent"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(kInspectorPanelMargin, kInspectorPanelMargin, kInspectorPanelMargin, kInspectorPanelMargin);
    list->setSpacing(kInspectorSectionGap);
    if (m_choice.content == InspectorContent::empty) {
        list->addWidget(makeEmptyState(), 1);
    } else if (m_choice.content == InspectorContent::scene) {
        // The scene exists here: this content is chosen only when selectedScene gave one, and
        // updateChoice calls rebuild right after choosing.
        addSceneSections(list, m_controller->project().selectedScene());
        list->addStretch(1);
    } else {
        addSelectionSection(list);
        list->addStretch(1);
    }
    // The old content may be in the middle of handling a click (a control whose edit moved the
    // selection): it goes once that is over.
    if (QWidget *old = takeWidget()) {
        // takeWidget has passed ownership to this function, so setWidget below finds no old widget
        // to delete at once; deleteLater waits for the event loop.
        old->hide();
        old->deleteLater();
    }
    // QScrollArea needs the content's layout in place before this call, or the content may not
    // show.
    setWidget(content);
    emit rebuilt();
}

QWidget *InspectorPanel::makeEmptyState()
{
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(empty);
    column->addStretch(1);
    auto *symbol = new QLabel(empty);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    symbol->setPixmap(ui::symbolIcon(u"film.stack", secondary).pixmap(QSize(36, 36), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    column->addWidget(symbol);
    auto *title = new QLabel(QStringLiteral("No Scene"), empty);
    title->setObjectName(QStringLiteral("emptyTitle"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QLabel *description = inspectorCaption(QStringLiteral("Add a scene to get started."), empty);
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addStretch(1);
    return empty;
}

void InspectorPanel::addSceneSections(QVBoxLayout *list, const ScenePtr &scene)
{
    QWidget *content = list->parentWidget();
    ProjectController &controller = *m_controller;
    list->addWidget(new InspectorSection(QStringLiteral("Scene"), new SceneSection(controller, scene, m_tips), content));
    // The chooser is looked up when the callback runs, not when the section is made, so one set
    // later through setBackgroundPictureChooser still works; without one the call does nothing.
    list->addWidget(new InspectorSection(
        QStringLiteral("Background"),
        new BackgroundSection(controller, scene, [this] { if (m_chooseBackgroundPicture) m_chooseBackgroundPicture(); },
                              content),
        content));
    auto *layout = new InspectorSection(QStringLiteral("Layout"), new LayoutSection(controller, scene), content);
    auto *camera = new InspectorSection(QStringLiteral("Camera Motion"), new CameraMotionSection(controller, scene), content);
    list->addWidget(layout);
    list->addWidget(camera);
    list->addWidget(new InspectorSection(QStringLiteral("Effects"), new EffectsSection(controller, scene, content), content));
    // Which optional sections show follows the scene's elements without making the stack anew.
    const auto showOptional = [scene, layout, camera] {
        const SceneSectionsShown shown = sceneSectionsShown(*scene);
        layout->setVisible(shown.layout);
        camera->setVisible(shown.cameraMotion);
    };
    // The content as context ends the connection when the stack is deleted, so the lambda cannot
    // reach layout and camera after they are gone.
    connect(scene.get(), &VideoScene::elementsChanged, content, showOptional);
    // Sets the first state, since the signal reports later changes only.
    showOptional();
}

// Tries the page element, then the text, media and logo sections, then the segment sections, and
// returns at the first match; a choice that none of them serves gets a placeholder under its
// title.
void InspectorPanel::addSelectionSection(QVBoxLayout *list)
{
    QWidget *content = list->parentWidget();
    const QString title = inspectorSectionTitle(m_choice.content);
    if (m_choice.content == InspectorContent::pageElement) {
        if (const std::optional<InspectedElement> &picked = m_controller->engine().selectedElement()) {
            list->addWidget(new InspectorSection(title, pageElementRowsWidget(*picked, content), content));
            return;
        }
    }
    if (const std::optional<QUuid> &id = m_controller->selectedElementID()) {
        if (m_choice.content == InspectorContent::text) {
            // Goes into the list without an InspectorSection wrapper, as the media and logo
            // sections do.
            list->addWidget(new TextInspectorSection(*m_controller, *id, m_tips, content));
            return;
        }
        if (m_choice.content == InspectorContent::media) {
            list->addWidget(new MediaInspectorSection(*m_controller, *id, m_tips, content));
            return;
        }
        if (m_choice.content == InspectorContent::logo) {
            list->addWidget(new LogoInspectorSection(*m_controller, *id, m_tips, content));
            return;
        }
    }
    if (QWidget *segment = makeSegmentSection(*m_controller, m_choice.content, m_tips)) {
        list->addWidget(new InspectorSection(title, segment, content));
        return;
    }
    // The sections of single items arrive one by one; until then each shows its title.
    list->addWidget(new InspectorSection(title, inspectorPlaceholder(title, content), content));
}

QList<InspectorSection *> InspectorPanel::sections() const
{
    if (!widget())
        return {};
    QList<InspectorSection *> shown;
    // An item's content may group several sections of its own.
    for (InspectorSection *section : widget()->findChildren<InspectorSection *>()) {
        // isHidden, unlike !isVisible, does not count a section that is merely inside a window not
        // yet shown, so the list is right before the panel appears.
        if (!section->isHidden())
            shown.append(section);
    }
    return shown;
}

InspectorSection *InspectorPanel::section(const QString &title) const
{
    for (InspectorSection *shown : sections()) {
        // The first match in order wins; an optional section that is hidden is not found, so
        // "Layout" gives null while the scene has no media.
        if (shown->title() == title)
            return shown;
    }
    return nullptr;
}

} // namespace kinora::inspector
