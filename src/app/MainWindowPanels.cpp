/*
 * Builds the window's panels and joins them through the window and the organizer card state rather
 * than directly to each other. A request for a bucket from the sidebar, the timeline or the strip
 * goes to the card state, whose change signal updates the sidebar and the floating card; the
 * selected tile's position takes the same way from the strip to the timeline frame. The session
 * and controller must exist before buildLayout runs, and its order matters, since later steps use
 * widgets made by earlier ones. The timeline panel's height lives in QSettings and is limited
 * whenever it is read.
 */
#include "app/MainWindow.h"
#include "app/InspectorTipBridge.h"

#include "app/MediaPanels.h"
#include "app/RichTips.h"
#include "app/TimelinePanelFrame.h"
#include "app/WindowSizing.h"
#include "controller/Selection.h"
#include "app/DocumentSession.h"
#include "document/FavoritesStore.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"
#include "editing/LayoutDrag.h"
#include "inspector/InspectorPanel.h"
#include "library/OrganizerDrag.h"
#include "model/Project.h"
#include "organizer/FloatingOrganizerHost.h"
#include "organizer/FloatingOrganizerSidebar.h"
#include "organizer/OrganizerBuckets.h"
#include "app/PreviewHintsOverlay.h"
#include "controller/PreviewSync.h"
#include "preview/PreviewPanel.h"
#include "strip/SceneStripView.h"
#include "timeline/actionbar/TimelineActionBar.h"
#include "timeline/panel/TimelineView.h"

#include <QDockWidget>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

// The window's panels: the preview, the timeline panel under it (action bar, timeline, scene
// strip), the organizer and the inspector. Each panel's wiring has a build function here.

namespace kinora::app {

// The divider above the timeline panel: drag it up to make the panel taller.
class TimelineDivider : public QWidget
{
public:
    // The divider stores no height: it asks for the current one and hands over the new one, so
    // where the value is kept stays the window's affair.
    explicit TimelineDivider(std::function<double()> height, std::function<void(double)> setHeight,
                             QWidget *parent = nullptr)
        : QWidget(parent), m_height(std::move(height)), m_setHeight(std::move(setHeight))
    {
        setObjectName(QStringLiteral("timelineDivider"));
        // The whole 10 px strip can be grabbed, though only a thin line is painted across its
        // middle.
        setFixedHeight(10);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(tr("Timeline height"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, height() / 2, width(), height() / 2);
    }
    // Global coordinates are needed because the divider itself moves as the panel's height
    // changes; a y relative to the divider would shift during the drag.
    void mousePressEvent(QMouseEvent *event) override { m_pressY = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Screen y grows downwards, so dragging up is negative: a press at 500 with the pointer
        // now at 470 gives -30.
        const double dy = event->globalPosition().y() - m_pressY;
        // Less than a pixel of movement does not start a drag. Once one is running the test no
        // longer applies, so the pointer can return to where it was pressed and the height follows
        // it back.
        if (!m_drag.isDragging() && std::abs(dy) < 1)
            return;
        // dy is the whole distance since the press, while m_height() already includes the earlier
        // moves of this drag. Adding the two on each move would count the same distance
        // repeatedly, which is why m_drag stands between them.
        m_setHeight(m_drag.moved(m_height(), dy));
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_drag.ended(); }

private:
    std::function<double()> m_height;
    std::function<void(double)> m_setHeight;
    TimelineHeightDrag m_drag;
    double m_pressY = 0;
};

// The action bar stands above the timeline while a scene is selected: 8 px below the panel's
// top edge and 6 px above the timeline (the panel's own top margin is then 6).
void MainWindow::buildActionBar(QVBoxLayout *panel)
{
    // The bar sits in a wrapper that carries its margins, so hiding the wrapper takes the bar and
    // the space around it out of the layout together.
    auto *slot = new QWidget(m_timelinePanel);
    slot->setObjectName(QStringLiteral("actionBarSlot"));
    auto *slotLayout = new QVBoxLayout(slot);
    // With the constants 8 and 6 this leaves 2 px above the bar and 6 px below it.
    slotLayout->setContentsMargins(0, kTimelineTopPadding - kTimelineTopPaddingWithScene, 0,
                                   kTimelineTopPaddingWithScene);
    m_actionBar = new timeline::TimelineActionBar(*m_controller, 10, slot);
    m_actionBar->setTipAttacher([](QWidget *site, const timeline::ActionTip &tip) {
        attachRichTip(site, RichTipContent{tip.title, tip.message, std::nullopt, tip.shortcut, false, tip.suppressed});
    });
    slotLayout->addWidget(m_actionBar);
    panel->addWidget(slot);
    Project &project = m_controller->project();
    const auto place = [slot, &project] { slot->setVisible(bool(project.selectedScene())); };
    // The slot widget is the connection's context, so the lambda is not called after the widget it
    // captures has been destroyed.
    connect(&project, &Project::selectedSceneChanged, slot, place);
    // The signal only reports later changes; this call sets the visibility for the scene selected
    // right now.
    place();
}

void MainWindow::buildLayout()
{
    auto *detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("detailColumn"));
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_previewPanel = new preview::PreviewPanel(m_controller->engine(), *m_session->document()->project(), detail);
    // The preview has the only stretch in this column and the timeline panel a fixed height, so
    // whatever the divider adds to the panel is taken from the preview.
    column->addWidget(m_previewPanel, 1);

    // The divider is given the height as drawn, not the stored number, so a drag starts from what
    // is on screen even when the stored value lies outside the limits.
    m_divider = new TimelineDivider([this] { return double(timelinePanelHeight()); },
                                    [this](double height) { setStoredTimelineHeight(height); }, detail);
    column->addWidget(m_divider);

    // This creates m_timelinePanel, so it must come before the panel is added to the column.
    buildTimelinePanel(*detail);
    column->addWidget(m_timelinePanel);
    setCentralWidget(detail);

    m_organizerDock = new QDockWidget(tr("Organizer"), this);
    m_organizerDock->setObjectName(QStringLiteral("organizerDock"));
    // Closable is the only feature given: without the movable and floatable ones the user cannot
    // drag the dock to another side or detach it.
    m_organizerDock->setFeatures(QDockWidget::DockWidgetClosable);
    buildOrganizer(*detail);
    addDockWidget(Qt::LeftDockWidgetArea, m_organizerDock);
    buildInspector();
    // The two lists are matched by position: 220 for the organizer, 300 for the inspector. Both
    // docks must have been created and added by now.
    resizeDocks({m_organizerDock, m_inspectorDock}, {220, 300}, Qt::Horizontal);
    buildPreviewEditing();
}

void MainWindow::buildTimelinePanel(QWidget &detail)
{
    m_timelinePanel = new QFrame(&detail);
    m_timelinePanel->setObjectName(QStringLiteral("timelinePanel"));
    auto *panel = new QVBoxLayout(m_timelinePanel);
    panel->setContentsMargins(10, kTimelineTopPadding, 10, 0);
    panel->setSpacing(0);
    buildActionBar(panel);
    // The organizer's widgets are not built yet at this point, so the callback goes to
    // m_organizerCard, a member that exists from the start.
    auto *timelineView = new timeline::TimelineView(
        *m_controller, [this] { m_organizerCard.openImagesBucket(); }, m_timelinePanel);
    connectTimelineMenusAndDrops(*timelineView);
    m_timelineFrame = new TimelinePanelFrame(timelineView, m_timelinePanel);
    panel->addWidget(m_timelineFrame, 1);
    // The panel's arrow points at the selected scene tile the strip reports.
    connect(&m_organizerCard, &OrganizerCardState::selectedSceneMidXChanged, this,
            [this] { m_timelineFrame->setSelectedSceneMidX(m_organizerCard.selectedSceneMidX()); });
    panel->addSpacing(10);
    m_sceneStrip = new strip::SceneStripView(*m_controller, [this] { m_organizerCard.openMusicBucket(); },
                                             m_timelinePanel);
    strip::StripDragServices dragServices;
    dragServices.slot = &library::sharedOrganizerDragSlot();
    dragServices.window = m_windowId;
    dragServices.favorites = &FavoritesStore::shared();
    m_sceneStrip->setDragServices(dragServices);
    panel->addWidget(m_sceneStrip);
    panel->addSpacing(8);
    // The strip reports in its own coordinates; the panel's arrow wants the panel's.
    connect(m_sceneStrip, &strip::SceneStripView::selectedTileCentreChanged, this, [this](std::optional<double> x) {
        // The strip's offset is read at the time of the report. With the strip 10 px into the
        // panel, a tile centre at 120 is passed on as 130; no selected tile stays an empty value
        // instead of turning into the bare offset.
        m_organizerCard.sceneTileMoved(x ? std::optional<double>(*x + m_sceneStrip->x()) : std::nullopt);
    });
    // The button's title depends on whether playback is running, so the tip is attached anew on
    // each state change, and once below for the state at the start.
    const auto playTip = [this] {
        const bool playing = m_controller->project().playbackState() == Project::PlaybackState::playing;
        attachRichTip(m_sceneStrip->playButton(),
                      RichTipContent{strip::SceneStripView::playButtonTitle(playing), std::nullopt, std::nullopt,
                                     QKeyCombination(Qt::Key_Space)});
    };
    playTip();
    connect(&m_controller->project(), &Project::playbackStateChanged, this, playTip);
    m_timelinePanel->setFixedHeight(timelinePanelHeight());
}

void MainWindow::buildInspector()
{
    m_inspectorDock = new QDockWidget(tr("Inspector"), this);
    m_inspectorDock->setObjectName(QStringLiteral("inspectorDock"));
    m_inspectorDock->setFeatures(QDockWidget::DockWidgetClosable);
    m_inspector = new inspector::InspectorPanel(*m_controller, inspectorRichTips(), m_inspectorDock);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    // The chooser is set on m_inspector, so this has to follow its creation.
    connectBackgroundPicturePicker();
    m_inspectorDock->setWidget(m_inspector);
    addDockWidget(Qt::RightDockWidgetArea, m_inspectorDock);
}

// Clicks and drags on the preview: selection, layout drags, the hints over the page.
void MainWindow::buildPreviewEditing()
{
    connect(m_previewPanel, &preview::PreviewPanel::reloadRequested, this, [this] { m_controller->previewSync().refresh(); });
    connect(m_previewPanel, &preview::PreviewPanel::clearSelectionRequested, this, [this] { clearSelection(*m_controller); });
    // The handlers are, in order, the begin, update and end of one drag. Only the first returns a
    // value: the result of beginLayoutDrag goes back to the preview's drag.
    m_previewPanel->layoutDrag().setHandlers({
        [this](QPointF point) { return editing::beginLayoutDrag(*m_controller, point); },
        [this](QPointF point) { editing::updateLayoutDrag(*m_controller, point); },
        [this] { editing::endLayoutDrag(*m_controller); },
    });
    // Cancelling runs the other way, from the editing code to the preview. The callback is kept
    // outside the panel, so it checks that the panel still exists.
    editing::installLayoutDragCancel(*m_controller, [panel = QPointer<preview::PreviewPanel>(m_previewPanel)] {
        if (panel)
            panel->layoutDrag().decline();
    });
    // The overlay gets a function rather than a rectangle, because the page's place changes as the
    // panel is resized.
    new PreviewHintsOverlay(*m_controller, *m_previewPanel, [panel = m_previewPanel] { return panel->currentFit().rect; });
}

void MainWindow::buildOrganizer(QWidget &content)
{
    m_organizerSidebar = new organizer::FloatingOrganizerSidebar(m_organizerDock);
    m_organizerDock->setWidget(m_organizerSidebar);
    m_organizerHost = new organizer::FloatingOrganizerHost(
        content, {*m_controller, FavoritesStore::shared(), library::sharedOrganizerDragSlot(), m_windowId}, this);
    // The window keeps the presented bucket; the sidebar, the strip and the timeline set it.
    connect(m_organizerSidebar, &organizer::FloatingOrganizerSidebar::presentedBucketRequested, this,
            [this](std::optional<library::OrganizerBucket> bucket) { m_organizerCard.setBucket(bucket); });
    // This is where the sidebar and the card are brought in step, whoever changed the bucket;
    // setting either one directly would let them drift apart. The docked form drops this
    // connection again in wireOrganizerActions.
    connect(&m_organizerCard, &OrganizerCardState::bucketChanged, this, [this](double springResponse) {
        m_organizerSidebar->setPresentedBucket(m_organizerCard.bucket());
        m_organizerHost->present(m_organizerCard.bucket(), springResponse);
    });
    // Closing also goes through the card state instead of hiding the host here, so the state does
    // not keep a bucket whose card is gone.
    connect(m_organizerHost, &organizer::FloatingOrganizerHost::closeRequested, &m_organizerCard,
            &OrganizerCardState::closeCard);
    using organizer::FloatingOrganizerHost;
    using organizer::FloatingOrganizerSidebar;
    connect(m_organizerSidebar, &FloatingOrganizerSidebar::newScreenRecordingRequested, this,
            &MainWindow::newScreenRecordingRequested);
    connect(m_organizerHost, &FloatingOrganizerHost::newScreenRecordingRequested, this,
            &MainWindow::newScreenRecordingRequested);
    connect(m_organizerSidebar, &FloatingOrganizerSidebar::importMediaRequested, this,
            &MainWindow::presentImportMediaPanel);
    connect(m_organizerHost, &FloatingOrganizerHost::importMediaRequested, this, &MainWindow::presentImportMediaPanel);
    // This comes last because it needs the host and, in the docked form, removes the bucketChanged
    // connection made above.
    wireOrganizerActions();
}

void MainWindow::presentImportMediaPanel()
{
    // The "*" in the title is otherwise the only sign of the import: the card opens on what
    // came in.
    const QStringList added = MediaPanels(*m_controller, this).presentImportMediaPanel();
    const ProjectDocument *document = m_session->document();
    QList<library::OrganizerItem> items;
    // A name for which the library finds no item is skipped, and without a document the list stays
    // empty.
    for (const QString &filename : added) {
        if (const std::optional<library::OrganizerItem> item = document ? library::organizerItem(*document, filename)
                                                                         : std::nullopt)
            items << *item;
    }
    // When there is no receiving bucket, the card is left as it was.
    if (const std::optional<library::OrganizerBucket> bucket = organizer::receivingBucket(items))
        m_organizerCard.setBucket(*bucket);
}

int MainWindow::timelinePanelHeight() const
{
    const QVariant stored = QSettings().value(QString(kTimelineHeightKey));
    bool ok = false;
    // A missing or non-numeric setting becomes an empty value rather than 0, so
    // displayedTimelineHeight can tell "nothing stored" from a real number.
    const double value = stored.toDouble(&ok);
    // Rounds to the nearest pixel instead of cutting off the fraction: 240.6 becomes 241.
    return int(std::lround(displayedTimelineHeight(ok ? std::optional<double>(value) : std::nullopt)));
}

void MainWindow::setStoredTimelineHeight(double height)
{
    // The height is stored as given and limited only on reading, so the panel is sized from
    // timelinePanelHeight() and not from the argument.
    QSettings().setValue(QString(kTimelineHeightKey), height);
    m_timelinePanel->setFixedHeight(timelinePanelHeight());
}

} // namespace kinora::app
