/*
 * Draws the project's music as one clip in a lane and turns pointer, keyboard, menu and drop input
 * on it into music commands. The project and its controller hold the music; the lane keeps passing
 * state such as hover, a handle drag with its preview, a rename and a few animated amounts. Input
 * changes the music through the library functions, and signals from the project and the controller
 * bring the result back to be repainted. The clip's painting and its hit tests both start from
 * clipRect(), so they agree during a drag or a slide. A handle drag ends in endHandleDrag(), which
 * commits, or in abandonHandleDrag(), which doesn't.
 */
#include "strip/MusicLaneView.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "library/AssetTransfer.h"
#include "library/MusicCommands.h"
#include "library/MusicDrops.h"
#include "library/MusicSession.h"
#include "platform/analytics/UsageAnalytics.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Motion.h"
#include "platform/ui/PointerStyles.h"
#include "platform/ui/Symbols.h"
#include "strip/MusicLaneRules.h"
#include "strip/MusicWave.h"
#include "strip/SceneTilePainter.h"
#include "widgets/StripLook.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kinora::strip {

namespace {
constexpr double kMusicLabelPadding = 8;
constexpr double kMusicLabelSpacing = 5;
constexpr double kMusicSymbolSize = 10;
constexpr double kMusicHoverSeconds = 0.15;
constexpr double kMusicDropSeconds = 0.15;
constexpr double kMusicAdjustInSeconds = 0.12;
constexpr double kMusicAdjustOutSeconds = 0.4;
constexpr double kMusicSlideSeconds = 0.18;

QFont musicNameFont()
{
    return widgets::fontOfPixelSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 10, QFont::Medium);
}

QFont musicDurationFont()
{
    return widgets::fontOfPixelSize(QFontDatabase::systemFont(QFontDatabase::FixedFont), 9);
}

widgets::ClipColors musicColors(const widgets::StripLook &look)
{
    return widgets::ClipColors(widgets::TrackTint::music(), look.dark ? widgets::ColorScheme::dark : widgets::ColorScheme::light);
}
} // namespace

// The inline name field: Return and focus loss save, Escape restores. Escape is handled
// here, before the field loses its focus, so that the focus loss it causes saves nothing.
class MusicNameField final : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onCommit;
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            // Returning without the base class keeps QLineEdit from handling the key too, and the
            // event stays accepted, so no parent widget sees it.
            onCancel();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            onCommit();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        // The focus loss also arrives when Return, Escape or a hide has already ended the rename;
        // commitRename() then finds m_renaming false and does nothing.
        QLineEdit::focusOutEvent(event);
        onCommit();
    }
};

MusicLaneView::MusicLaneView(ProjectController &controller, std::function<void()> onOpenMusicBucket, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_onOpenMusicBucket(std::move(onOpenMusicBucket))
{
    setObjectName(QStringLiteral("musicLane"));
    setAccessibleName(tr("Music"));
    // Without tracking, Qt sends moves only while a button is down, and neither hover nor the
    // resize cursor would follow the pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    setDragServices(library::sharedOrganizerDragSlot(), QUuid::createUuid(), FavoritesStore::shared(),
                    ui::systemHapticPerformer());

    m_nameField = new MusicNameField(this);
    m_nameField->setObjectName(QStringLiteral("musicNameField"));
    m_nameField->setFrame(false);
    m_nameField->setFont(musicNameFont());
    m_nameField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_nameField->onCommit = [this] { commitRename(); };
    m_nameField->onCancel = [this] { cancelRename(); };
    m_nameField->hide();

    // Each fade drives one member: the animation writes its value through the pointer and asks for
    // a repaint. The pointer must stay valid as long as the lane receives those signals, which
    // holds for the members passed below.
    const auto makeFade = [this](double *value) {
        auto *animation = new QVariantAnimation(this);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, value](const QVariant &v) {
            *value = v.toDouble();
            update();
        });
        return animation;
    };
    m_adjustingFade = makeFade(&m_adjusting);
    m_adjustingFade->setEasingCurve(ui::easeOutCurve());
    m_durationFade = makeFade(&m_durationShown);
    m_durationFade->setEasingCurve(ui::easeInOutCurve());
    m_dropFade = makeFade(&m_dropAmount);
    m_dropFade->setEasingCurve(ui::easeInOutCurve());
    m_slideBack = makeFade(&m_slide);
    m_slideBack->setEasingCurve(ui::easeOutCurve());

    Project &project = controller.project();
    connect(&project, &Project::musicTrackChanged, this, &MusicLaneView::musicChanged);
    connect(&project, &Project::scenesChanged, this, qOverload<>(&QWidget::update));
    connect(&controller, &ProjectController::musicPeaksChanged, this, qOverload<>(&QWidget::update));
    // A selected clip shows its duration even without hover, so the fade's target depends on both;
    // setHovered() applies the same rule from the other side.
    connect(&controller, &ProjectController::selectionChanged, this, [this] {
        fadeTo(m_durationFade, &m_durationShown, m_hovered || m_controller->isMusicTrackSelected() ? 1 : 0, kMusicHoverSeconds);
        placeNameField();
    });
    connect(&controller, &ProjectController::musicAdjustmentPreviewChanged, this, [this] {
        const bool adjusting = m_controller->musicAdjustmentPreview().has_value();
        fadeTo(m_adjustingFade, &m_adjusting, adjusting ? 1 : 0, adjusting ? kMusicAdjustInSeconds : kMusicAdjustOutSeconds);
    });
    connect(this, &MusicLaneView::musicAddedByDrop, this, [] {
        analytics::trackEvent(QStringLiteral("music_added"), {{QStringLiteral("source"), QStringLiteral("drop")}});
    });
    m_adjusting = controller.musicAdjustmentPreview() ? 1 : 0;
    m_durationShown = controller.isMusicTrackSelected() ? 1 : 0;
}

MusicLaneView::~MusicLaneView() = default;

// Swaps in the services that drags and drops use. The lane stores their addresses and uses them
// unchecked in acceptsDrag(), dropEvent() and startHandleDrag(), so the objects must outlive that
// use. A running handle drag was built with the previous haptics, which is why it is abandoned
// before the swap.
void MusicLaneView::setDragServices(library::OrganizerDragSlot &slot, const QUuid &window, FavoritesStore &favorites,
                                    ui::HapticPerformer &haptics)
{
    abandonHandleDrag();
    setDropTargeted(false);
    m_slot = &slot;
    m_window = window;
    m_favorites = &favorites;
    m_haptics = &haptics;
}

QLineEdit *MusicLaneView::nameField() const
{
    return m_nameField;
}

// ---- Geometry

QRectF MusicLaneView::clipRect() const
{
    const std::optional<MusicTrack> &track = m_controller->project().musicTrack();
    if (!track)
        return {};
    const MusicClipLayout layout =
        MusicClipLayout::of(*track, m_resizePreview, m_controller->project().totalDuration(), width());
    QRectF clip(layout.x, 0, layout.width, height());
    // m_slide runs from 1, the clip as it stood at the release, down to 0, the clip as laid out
    // now. With a left edge of 80 sliding to 0, an m_slide of 0.5 puts it at 40; the width is
    // blended the same way.
    if (m_slide > 0) {
        const double kept = m_slide;
        clip = QRectF(clip.left() + (m_slideFrom.left() - clip.left()) * kept, 0,
                      clip.width() + (m_slideFrom.width() - clip.width()) * kept, height());
    }
    return clip;
}

bool MusicLaneView::handlesShown() const
{
    // The preview keeps the handles up while a drag takes the pointer off the clip. A rename hides
    // them and their hit areas with them, since both handle rectangles then come back empty.
    return m_controller->project().musicTrack() && (m_hovered || m_resizePreview) && !m_renaming;
}

QRectF MusicLaneView::tailHandleRect() const
{
    if (!handlesShown())
        return {};
    const QRectF clip = clipRect();
    return QRectF(clip.right() - handleHitWidth, 0, handleHitWidth, height());
}

QRectF MusicLaneView::headHandleRect() const
{
    if (!handlesShown())
        return {};
    const QRectF clip = clipRect();
    return QRectF(clip.left(), 0, handleHitWidth, height());
}

std::optional<MusicLaneView::Handle> MusicLaneView::handleUnder(QPointF point) const
{
    // The tail first: on a 44 px clip the two areas do not overlap, but the tail is what a
    // short clip is most often dragged by.
    if (tailHandleRect().contains(point))
        return Handle::tail;
    if (headHandleRect().contains(point))
        return Handle::head;
    return std::nullopt;
}

// The clip less its side padding: a 44 px clip at x 0 gives a row from 8 to 36. The painted label
// and the name field are both placed from it, which keeps them aligned.
QRectF MusicLaneView::labelRect() const
{
    const QRectF clip = clipRect();
    return clip.adjusted(kMusicLabelPadding, 0, -kMusicLabelPadding, 0);
}

QString MusicLaneView::durationText() const
{
    const std::optional<MusicTrack> &track = m_controller->project().musicTrack();
    if (!track)
        return {};
    return musicDurationText(track->duration, m_resizePreview);
}

double MusicLaneView::durationOpacity() const
{
    return m_resizePreview ? 1.0 : m_durationShown;
}

// ---- Painting

void MusicLaneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const widgets::StripLook look = widgets::StripLook::of(palette());
    const Project &project = m_controller->project();
    const std::optional<MusicTrack> &track = project.musicTrack();
    if (!track) {
        // The half-pixel inset centres the 1 px pen on whole pixels; on the bare edge, half of the
        // line would fall outside the widget.
        const QRectF lane = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPen dashed(look.quaternary, 1);
        dashed.setDashPattern({4, 3});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(lane, cornerRadius, cornerRadius);
        if (m_dropAmount < 1) {
            painter.setOpacity(1 - m_dropAmount);
            const QFont font = musicNameFont();
            const QString word = tr("Music");
            const double textWidth = QFontMetricsF(font).horizontalAdvance(word);
            const double total = kMusicSymbolSize + kMusicLabelSpacing + textWidth;
            const double left = rect().center().x() - total / 2;
            const double mid = height() / 2.0;
            ui::paintSymbol(painter, QRectF(left, mid - kMusicSymbolSize / 2, kMusicSymbolSize, kMusicSymbolSize),
                            u"music.note", look.tertiary);
            painter.setFont(font);
            painter.setPen(look.tertiary);
            painter.drawText(QRectF(left + kMusicSymbolSize + kMusicLabelSpacing, 0, textWidth + 1, height()),
                             Qt::AlignVCenter | Qt::AlignLeft, word);
            painter.setOpacity(1);
        }
        if (m_dropAmount > 0) {
            painter.setOpacity(m_dropAmount);
            paintDropBadge(painter, rect(), cornerRadius, tr("Add Music"), look);
        }
        return;
    }

    const bool selected = m_controller->isMusicTrackSelected();
    const widgets::ClipState state = selected ? widgets::ClipState::selected : widgets::ClipState::unselected;
    const widgets::ClipColors colors = musicColors(look);
    const QRectF clip = clipRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.fill(state));
    painter.drawRoundedRect(clip, cornerRadius, cornerRadius);

    const MusicClipLayout layout = MusicClipLayout::of(*track, m_resizePreview, project.totalDuration(), width());
    MusicWaveInput wave;
    // A pointer into the controller's peaks, not a copy, meant for this paint alone; null while
    // the controller has none.
    wave.peaks = m_controller->musicPeaks() ? &*m_controller->musicPeaks() : nullptr;
    wave.committed = *track;
    wave.live = m_controller->musicAdjustmentPreview();
    wave.shownStart = layout.shownStart;
    wave.shownDuration = layout.shownDuration;
    wave.totalDuration = layout.total;
    MusicWaveLook waveLook;
    waveLook.color = colors.waveColor(state);
    waveLook.cornerRadius = cornerRadius;
    paintMusicWave(painter, clip, wave, waveLook, m_adjusting);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.border(state), 1));
    painter.drawRoundedRect(clip.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    // The two rings lie side by side: the 2 px pen inset by 1 covers 0 to 2 px from the edge, the
    // 1 px pen inset by 2.5 covers 2 to 3. The radius shrinks with the inset to keep the corners
    // parallel.
    if (selected) {
        painter.setPen(QPen(look.selectionOuter(), 2));
        painter.drawRoundedRect(clip.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
        painter.setPen(QPen(look.selectionInner(), 1));
        painter.drawRoundedRect(clip.adjusted(2.5, 2.5, -2.5, -2.5), cornerRadius - 2.5, cornerRadius - 2.5);
    }

    // The label row: symbol, name (or the name field), duration.
    painter.save();
    // Keeps the label inside a narrow clip. save() and restore() stop this clipping and the
    // opacity set below from reaching the badge and the handle bars.
    painter.setClipRect(clip);
    const QColor ink = colors.waveColor(state);
    const QRectF row = labelRect();
    double x = row.left();
    ui::paintSymbol(painter, QRectF(x, height() / 2.0 - kMusicSymbolSize / 2, kMusicSymbolSize, kMusicSymbolSize),
                    u"music.note", widgets::withOpacity(ink, look.dark ? 0.9 : 1.0));
    x += kMusicSymbolSize + kMusicLabelSpacing;
    // From here x walks along the row, each part moving it on for the next. The name is elided to
    // what is left of the row, and the duration is skipped once x has reached the row's end.
    if (!m_renaming) {
        painter.setFont(musicNameFont());
        painter.setPen(ink);
        const QString name = QFontMetricsF(musicNameFont()).elidedText(track->originalName, Qt::ElideRight,
                                                                       std::max(0.0, row.right() - x));
        painter.drawText(QRectF(x, 0, std::max(0.0, row.right() - x), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         name);
        x += QFontMetricsF(musicNameFont()).horizontalAdvance(name) + kMusicLabelSpacing;
    } else {
        x = m_nameField->geometry().right() + 1 + kMusicLabelSpacing;
    }
    if (durationOpacity() > 0 && x < row.right()) {
        painter.setOpacity(durationOpacity() * 0.75);
        painter.setFont(musicDurationFont());
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, row.right() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, durationText());
    }
    painter.restore();

    if (m_dropAmount > 0) {
        painter.save();
        painter.setOpacity(m_dropAmount);
        paintDropBadge(painter, clip, cornerRadius, tr("Replace"), look);
        painter.restore();
    }
    if (handlesShown()) {
        paintHandleBar(painter, QRectF(clip.right() - handleBarWidth, 0, handleBarWidth, height()),
                       HandleEdge::trailing);
        paintHandleBar(painter, QRectF(clip.left(), 0, handleBarWidth, height()), HandleEdge::leading);
    }
}

// ---- Pointer

void MusicLaneView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Cleared on every left press, so that the release after a handle press or after a press that
    // ended a rename neither selects the music nor opens the bucket.
    m_pressedClip = m_pressedEmpty = false;
    const QPointF at = event->position();
    if (m_renaming) {
        // A click beside the field ends the rename as a click elsewhere does.
        commitRename();
        return;
    }
    if (const std::optional<Handle> handle = handleUnder(at)) {
        startHandleDrag(*handle, at);
        return;
    }
    if (!m_controller->project().musicTrack())
        m_pressedEmpty = rect().contains(at.toPoint());
    else
        m_pressedClip = clipRect().contains(at);
}

void MusicLaneView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_tailDrag || m_headDrag) {
        // A release we never saw (a popup took it, the pointer left the window): nothing is
        // committed, and neither the lane nor the player keeps the previewed music.
        if (!(event->buttons() & Qt::LeftButton))
            abandonHandleDrag();
        else
            moveHandle(at);
        return;
    }
    setHovered(clipRect().contains(at));
    if (handleUnder(at))
        ui::setPointerStyle(*this, ui::PointerStyle::columnResize);
    else
        unsetCursor();
}

void MusicLaneView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_tailDrag || m_headDrag) {
        endHandleDrag();
        return;
    }
    const QPointF at = event->position();
    // A click counts when press and release both fall in the empty lane and there is still no
    // music, which may have arrived in between. exchange() clears the flag whatever the outcome.
    if (std::exchange(m_pressedEmpty, false) && rect().contains(at.toPoint()) && !m_controller->project().musicTrack()) {
        if (m_onOpenMusicBucket)
            m_onOpenMusicBucket();
        return;
    }
    if (std::exchange(m_pressedClip, false) && clipRect().contains(at) && !m_renaming)
        library::selectMusicTrack(*m_controller);
}

// Qt sends the double click in place of a second press, so the first release has already cleared
// the flags and the release that follows selects nothing again.
void MusicLaneView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && clipRect().contains(event->position()) && !handleUnder(event->position())) {
        beginRename();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MusicLaneView::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void MusicLaneView::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    fadeTo(m_durationFade, &m_durationShown, m_hovered || m_controller->isMusicTrackSelected() ? 1 : 0, kMusicHoverSeconds);
    update();
}

// Captures the committed music as it is at the press; the drag keeps this copy, so the previews it
// causes don't feed back into its own sums. The track is dereferenced unchecked, because a handle
// can be hit only when handlesShown() saw music.
MusicHandleContext MusicLaneView::handleContext() const
{
    const Project &project = m_controller->project();
    return MusicHandleContext{*project.musicTrack(), double(width()), std::max(project.totalDuration(), 0.01)};
}

void MusicLaneView::startHandleDrag(Handle handle, QPointF at)
{
    // A slide still running would draw the clip away from its layout. stop() leaves the last value
    // in place, so m_slide has to be set to 0 by hand.
    m_slide = 0;
    m_slideBack->stop();
    m_pressX = at.x();
    if (handle == Handle::tail)
        m_tailDrag.emplace(handleContext(), *m_haptics);
    else
        m_headDrag.emplace(handleContext(), *m_haptics);
    // A press without a move previews the press point already.
    moveHandle(at);
}

// Feeds the pointer to the running drag and passes the answer on twice: to m_resizePreview, which
// lays out the clip, and to the controller as an adjustment. The tail takes the pointer's x
// itself, the head the distance from the press. When move() gives none, the previous preview
// stays.
void MusicLaneView::moveHandle(QPointF at)
{
    if (!m_controller->project().musicTrack()) {
        abandonHandleDrag();
        return;
    }
    if (m_tailDrag) {
        if (const std::optional<MusicResizePreview> preview = m_tailDrag->move(at.x())) {
            setResizePreview(preview);
            library::MusicAdjustment adjustment;
            adjustment.duration = preview->duration;
            library::previewMusicAdjustment(*m_controller, adjustment);
        }
    } else if (m_headDrag) {
        if (const std::optional<MusicResizePreview> preview = m_headDrag->move(at.x() - m_pressX)) {
            setResizePreview(preview);
            library::MusicAdjustment adjustment;
            adjustment.sourceStart = preview->sourceStart;
            library::previewMusicAdjustment(*m_controller, adjustment);
        }
    }
}

// finish() must be read before the reset destroys the drag, and the drag is gone before the
// command runs, so a change signal arriving during the command finds no drag to abandon. Without a
// previewed value nothing is committed and the controller's preview is withdrawn.
void MusicLaneView::endHandleDrag()
{
    ProjectController &controller = *m_controller;
    if (m_tailDrag) {
        const std::optional<double> duration = m_tailDrag->finish();
        m_tailDrag.reset();
        if (duration)
            library::resizeMusic(controller, *duration);
        else
            controller.setMusicAdjustmentPreview(std::nullopt);
        setResizePreview(std::nullopt);
        return;
    }
    if (m_headDrag) {
        const std::optional<double> start = m_headDrag->finish();
        m_headDrag.reset();
        // Taken while the preview still applies, so it is where the clip was let go; without a
        // preview the layout starts at x 0 again.
        const QRectF before = clipRect();
        if (start)
            library::trimMusic(controller, *start);
        else
            controller.setMusicAdjustmentPreview(std::nullopt);
        setResizePreview(std::nullopt);
        // The clip slides back to the project's start with its new length.
        if (start && isVisible() && ui::motionDurationMs(kMusicSlideSeconds, widgets::stripMotionPreference()) > 0) {
            // With m_slide at 1, clipRect() gives this rectangle again, so the slide starts
            // without a jump.
            m_slideFrom = before;
            m_slide = 1;
            fadeTo(m_slideBack, &m_slide, 0, kMusicSlideSeconds);
        }
    }
}

void MusicLaneView::abandonHandleDrag()
{
    // Callers such as hideEvent() come here with no drag running; leaving early then spares an
    // adjustment preview that this lane didn't set.
    if (!m_tailDrag && !m_headDrag)
        return;
    m_tailDrag.reset();
    m_headDrag.reset();
    setResizePreview(std::nullopt);
    if (m_controller)
        m_controller->setMusicAdjustmentPreview(std::nullopt);
}

void MusicLaneView::setResizePreview(const std::optional<MusicResizePreview> &preview)
{
    // Pointer positions that round to the same 0.1 s give equal previews, which cost neither a new
    // field layout nor a repaint.
    if (preview == m_resizePreview)
        return;
    m_resizePreview = preview;
    placeNameField();
    update();
}

bool MusicLaneView::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        abandonHandleDrag();
    return QWidget::event(event);
}

void MusicLaneView::hideEvent(QHideEvent *event)
{
    abandonHandleDrag();
    QWidget::hideEvent(event);
}

void MusicLaneView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up with changes made while the lane was hidden, for which musicChanged() loads
    // nothing.
    const std::optional<MusicTrack> &track = m_controller->project().musicTrack();
    loadPeaksFor(track ? std::optional<QString>(track->assetFilename) : std::nullopt);
}

void MusicLaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNameField();
}

// ---- Music changes

void MusicLaneView::musicChanged()
{
    const std::optional<MusicTrack> &track = m_controller->project().musicTrack();
    // Without a track, a drag or a rename has nothing to apply to. The rename is cancelled rather
    // than committed, so no name is sent for music that is gone.
    if (!track) {
        abandonHandleDrag();
        if (m_renaming)
            cancelRename();
    }
    if (isVisible())
        loadPeaksFor(track ? std::optional<QString>(track->assetFilename) : std::nullopt);
    placeNameField();
    update();
}

void MusicLaneView::loadPeaksFor(const std::optional<QString> &asset)
{
    // Asked again only when the music's file changes; the loader keeps what it read.
    if (m_peaksAsset && *m_peaksAsset == asset)
        return;
    m_peaksAsset = asset;
    library::loadMusicPeaks(*m_controller);
}

// ---- Renaming

void MusicLaneView::beginRename()
{
    if (m_renaming)
        return;
    renameFromMenu();
}

void MusicLaneView::renameFromMenu()
{
    const std::optional<MusicTrack> &track = m_controller->project().musicTrack();
    if (!track)
        return;
    if (m_renaming) {
        // What was typed so far stays.
        m_nameField->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_controller->isMusicTrackSelected())
        library::selectMusicTrack(*m_controller);
    m_nameField->setText(track->originalName);
    // Set before placeNameField(), which does nothing outside a rename. The field is placed before
    // it is shown, so it doesn't appear at an old spot first.
    m_renaming = true;
    placeNameField();
    m_nameField->show();
    m_nameField->selectAll();
    m_nameField->setFocus(Qt::OtherFocusReason);
    update();
}

void MusicLaneView::commitRename()
{
    if (!m_renaming)
        return;
    // Cleared before hide(): hiding the focused field takes its focus away, which calls
    // commitRename() again, and that second call has to stop at the check above or the name would
    // be saved twice.
    m_renaming = false;
    const QString text = m_nameField->text();
    m_nameField->hide();
    library::renameMusic(*m_controller, text);
    update();
}

void MusicLaneView::cancelRename()
{
    if (!m_renaming)
        return;
    // The same order as in commitRename(); here it keeps the focus loss from saving the text that
    // is being dropped.
    m_renaming = false;
    m_nameField->hide();
    update();
}

void MusicLaneView::placeNameField()
{
    if (!m_nameField || !m_renaming)
        return;
    const QRectF row = labelRect();
    const double left = row.left() + kMusicSymbolSize + kMusicLabelSpacing;
    // Leaves room for the duration as it reads now, snap suffix included, which is why
    // setResizePreview() places the field anew.
    const double durationWidth = QFontMetricsF(musicDurationFont()).horizontalAdvance(durationText());
    // The field is at least 24 px wide: with a row from 8 to 36, left is 23 and right becomes 47.
    const double right = std::max(left + 24, row.right() - durationWidth - kMusicLabelSpacing);
    const QFontMetricsF metrics(musicNameFont());
    const double fieldHeight = std::min(double(height()), metrics.height() + 4);
    m_nameField->setGeometry(QRectF(left, (height() - fieldHeight) / 2, right - left, fieldHeight).toRect());
    QPalette palette = m_nameField->palette();
    const widgets::ClipColors colors = musicColors(widgets::StripLook::of(this->palette()));
    // renameFromMenu() selects the music first, hence the selected colour; the transparent base
    // lets the clip's fill show through.
    palette.setColor(QPalette::Text, colors.waveColor(widgets::ClipState::selected));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_nameField->setPalette(palette);
}

// ---- Menu

void MusicLaneView::removeMusic()
{
    library::removeMusic(*m_controller);
}

// The menu belongs to `parent`, which need not be this lane, so its actions reach the lane through
// a QPointer. When the menu is deleted is up to the caller.
QMenu *MusicLaneView::contextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("musicClipMenu"));
    QPointer<MusicLaneView> self(this);
    menu->addAction(ui::symbolIcon(u"pencil"), tr("Rename…"), this, [self] {
        if (self)
            self->renameFromMenu();
    });
    menu->addSeparator();
    menu->addAction(ui::symbolIcon(u"trash"), tr("Delete"), this, [self] {
        if (self)
            self->removeMusic();
    });
    return menu;
}

void MusicLaneView::contextMenuEvent(QContextMenuEvent *event)
{
    // An ignored event goes on to the parent widget, which can then answer a click beside the
    // clip.
    if (!clipRect().contains(event->pos())) {
        event->ignore();
        return;
    }
    QMenu *menu = contextMenu(this);
    // popup() returns at once, so the menu has to free itself when it closes; otherwise each
    // opening would leave one more child on the lane.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- Drops

bool MusicLaneView::acceptsDrag(const QMimeData &data) const
{
    const auto payload = m_slot->peekAcrossWindows(data, m_window);
    return payload && library::canBecomeMusic(**payload);
}

void MusicLaneView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    setDropTargeted(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MusicLaneView::dragMoveEvent(QDragMoveEvent *event)
{
    // No payload test here: Qt sends moves only to a widget that accepted the enter event.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MusicLaneView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void MusicLaneView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the badge is faded out here, before the paths that
    // refuse it.
    setDropTargeted(false);
    if (!acceptsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    auto payload = library::receiveOrganizerDrop(*m_slot, *m_controller, *event->mimeData(), m_window);
    if (!payload) {
        event->ignore();
        return;
    }
    // A favourite or a catalogue track may be read in the background; what is known now is
    // only a refusal.
    auto refused = std::make_shared<bool>(false);
    // The callback may run after this method has returned, or when the lane is gone: the shared
    // flag outlives the stack frame, and the lane is reached through a QPointer.
    QPointer<MusicLaneView> self(this);
    library::addMusicFromOrganizer(*m_controller, *payload, *m_favorites, this, [self, refused](bool added) {
        *refused = !added;
        if (added && self)
            emit self->musicAddedByDrop();
    });
    // True by now only if the callback has already run with false. A refusal that comes later
    // finds the drop accepted.
    if (*refused) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MusicLaneView::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    fadeTo(m_dropFade, &m_dropAmount, targeted ? 1 : 0, kMusicDropSeconds);
}

// Moves a value to its target from where it stands: a hover fade cut off at 0.6 goes back from
// 0.6, with no jump to 1 first. The full duration applies even to such a shorter way.
void MusicLaneView::fadeTo(QVariantAnimation *animation, double *value, double target, double seconds)
{
    animation->stop();
    const int ms = ui::motionDurationMs(seconds, widgets::stripMotionPreference());
    if (!isVisible() || ms <= 0) { // nothing to watch: there at once
        *value = target;
        update();
        return;
    }
    animation->setDuration(ms);
    animation->setStartValue(*value);
    animation->setEndValue(target);
    animation->start();
}

} // namespace kinora::strip
