/*
 * Builds the Media, Frame and Cursor rows for one element and keeps them in step with a
 * MediaInspectorModel. The make functions create the widgets once and wire their input to the
 * model; the show functions read the model and set the widgets. Input therefore goes from widget
 * to model to controller, and comes back through the model's signals into the show functions. The
 * widgets hold no element state of their own. The constructor depends on this order: model and
 * thumbnails, then the rows, then the connections, then a first run of each show function.
 */
#include "inspector/MediaInspectorSection.h"

#include "controller/ElementStyles.h"
#include "controller/ProjectController.h"
#include "inspector/AdaptiveGrid.h"
#include "inspector/AssetThumbnails.h"
#include "inspector/ContentSummaryRow.h"
#include "inspector/ElementNameRow.h"
#include "inspector/InspectorPanel.h"
#include "inspector/MediaInspectorModel.h"
#include "inspector/MotionTile.h"
#include "inspector/PresetSections.h"
#include "inspector/PresetThumbs.h"
#include "platform/ui/Symbols.h"
#include "widgets/DoubleSlider.h"
#include "widgets/HexColor.h"
#include "widgets/ReturnPressButton.h"
#include "widgets/SegmentButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kinora::inspector {

namespace {

using Shadow = FrameDescriptor::ShadowPreset;
using Finish = FrameDescriptor::Finish;

QVBoxLayout *mediaRowsColumn(QWidget *parent, int spacing)
{
    // The layout is installed on the parent, so a parent can be passed here only once. Margins are
    // zero because these columns are nested and would otherwise add up their insets.
    auto *column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

std::optional<QString> mediaShadowID(std::optional<Shadow> shadow)
{
    // "No shadow" gets an id of its own instead of an empty one, so that the tile builder in
    // showFrame can turn each id back into a preset. The ids here and the comparisons there must
    // change together.
    if (!shadow)
        return QStringLiteral("none");
    return *shadow == Shadow::subtle ? QStringLiteral("subtle") : QStringLiteral("intense");
}

const char *mediaCursorModeID(CursorMode mode)
{
    // showCursor compares against these ids to get the mode back from a tile, so a new mode needs
    // an entry in both places.
    switch (mode) {
    case CursorMode::hidden: return "hidden";
    case CursorMode::pointer: return "pointer";
    case CursorMode::touch: return "touch";
    }
    return "";
}

} // namespace

ColorwaySwatch::ColorwaySwatch(const QString &id, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_id(id), m_color(color)
{
    setCheckable(true);
    // The size is fixed because the hit test, the ring and the dot are all measured from it, and
    // the swatch grid is set up with the same 28.
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
}

bool ColorwaySwatch::hitButton(const QPoint &pos) const
{
    // The rectangle is converted before its centre is taken: the integer centre of a 28 pixel
    // square is 13, the real one is 14. Clicks count within that radius, so the corner at (0, 0),
    // about 19.8 away, falls outside.
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= 14;
}

void ColorwaySwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    if (isChecked()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, which keeps the whole 1.5 stroke inside the widget
        // instead of clipped at its edge.
        painter.drawEllipse(frame.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    // Keyboard focus: where the mark goes, or inside the mark when there is one.
    if (hasFocus() && isChecked()) {
        QPainterPath ring;
        // This ring has to fit between the selection mark and the dot: the mark ends 1.5 from the
        // edge and the dot begins at 4, so the path runs at 2.75.
        ring.addEllipse(frame.adjusted(2.75, 2.75, -2.75, -2.75));
        widgets::paintMarkedFocusRing(painter, palette(), ring, 2);
    } else if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(frame.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    // In a 28 pixel square the dot covers 4 to 24, which leaves the outer band free for the rings.
    const QRectF dot(frame.center() - QPointF(10, 10), QSizeF(20, 20));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(dot);
    QColor edge = palette().color(QPalette::WindowText);
    // The faint outline keeps a swatch visible when its colour is close to the background.
    edge.setAlphaF(0.15);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
}

MediaInspectorSection::MediaInspectorSection(ProjectController &controller, const QUuid &elementID,
                                             InspectorTipHook tips, QWidget *parent)
    : QWidget(parent)
    , m_model(new MediaInspectorModel(controller, elementID, this))
    , m_thumbnails(new AssetThumbnails(controller, devicePixelRatioF(), this))
    , m_controller(&controller)
    , m_tips(std::move(tips))
{
    setObjectName(QStringLiteral("mediaInspector"));
    // The rows made below connect to the model and read the thumbnails, so both must exist by now.
    // They also fill in the widget pointers that the show functions use without a null check.
    auto *list = mediaRowsColumn(this, 14);
    list->addWidget(new InspectorSection(QStringLiteral("Media"), makeMediaRows(), this));
    list->addWidget(new InspectorSection(QStringLiteral("Frame"), makeFrameRows(), this));
    m_cursorSection = new InspectorSection(QStringLiteral("Cursor"), makeCursorRows(), this);
    list->addWidget(m_cursorSection);

    connect(m_model, &MediaInspectorModel::nameSeeded, this,
            [this] { m_nameRow->showName(m_model->name(), QStringLiteral("Name")); });
    connect(m_model, &MediaInspectorModel::radiusSeeded, this, &MediaInspectorSection::showRadius);
    connect(m_model, &MediaInspectorModel::cursorSeeded, this, &MediaInspectorSection::showCursor);
    // The radius is left out on purpose of this refresh: it has its own signal, sent when the
    // stored value changes, so an unrelated change does not pull the slider away. The cursor can
    // be included because the model keeps the dragged size while its slider is held.
    connect(m_model, &MediaInspectorModel::elementChanged, this, [this] {
        showContent();
        showFrame();
        showCursor();
    });
    connect(m_thumbnails, &AssetThumbnails::ready, this, &MediaInspectorSection::showContent);
    // Start, end and progress share one slot, since it works out both the visibility and the
    // caption from the controller's current state.
    connect(&controller, &ProjectController::isExtractingMediaChanged, this, &MediaInspectorSection::showProgress);
    connect(&controller, &ProjectController::mediaExtractionProgressChanged, this, &MediaInspectorSection::showProgress);
    // The model emits nothing while it is constructed, so the first display has to be asked for
    // here.
    m_nameRow->showName(m_model->name(), QStringLiteral("Name"));
    showContent();
    showProgress();
    showFrame();
    showRadius();
    showCursor();
}

QWidget *MediaInspectorSection::makeMediaRows()
{
    auto *rows = new QWidget(this);
    auto *column = mediaRowsColumn(rows, 8);
    m_nameRow = new ElementNameRow(rows);
    // Typing only updates the model's working name; the element is renamed on submit.
    connect(m_nameRow, &ElementNameRow::edited, m_model, &MediaInspectorModel::editName);
    connect(m_nameRow, &ElementNameRow::submitted, m_model, &MediaInspectorModel::submitName);
    column->addWidget(m_nameRow);

    m_content = new ContentSummaryRow(QStringLiteral("Content"), *m_thumbnails, rows);
    column->addWidget(m_content);

    m_replace = new QPushButton(QStringLiteral("Replace…"), rows);
    m_replace->setAccessibleName(QStringLiteral("Replace…"));
    connect(m_replace, &QPushButton::clicked, m_model, &MediaInspectorModel::replaceMedia);
    column->addWidget(m_replace, 0, Qt::AlignLeft);
    m_progressRow = new QWidget(rows);
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    auto *busy = new QProgressBar(m_progressRow);
    // A range of 0 to 0 is Qt's busy indicator. The actual share is told by the caption beside it.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 8);
    progress->addWidget(busy);
    m_progressCaption = inspectorCaptionLabel(QString(), m_progressRow);
    progress->addWidget(m_progressCaption, 1);
    column->addWidget(m_progressRow);
    return rows;
}

QWidget *MediaInspectorSection::makeFrameRows()
{
    auto *rows = new QWidget(this);
    auto *column = mediaRowsColumn(rows, 10);
    m_frames = new PresetGrid(rows);
    m_frames->setObjectName(QStringLiteral("frameGrid"));
    column->addWidget(m_frames);

    m_finishRow = new QWidget(rows);
    auto *finish = mediaRowsColumn(m_finishRow, 4);
    finish->addWidget(inspectorCaptionLabel(QStringLiteral("Finish"), m_finishRow));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_finish = new QButtonGroup(this);
    for (const auto &[value, label] : {std::pair{Finish::realistic, "Realistic"}, std::pair{Finish::clay, "Clay"}}) {
        auto *button = new widgets::SegmentButton(QString::fromLatin1(label), m_finishRow);
        // The button's id is the enum value itself. The click handler casts it back, and showFrame
        // finds the button to check by the same number.
        m_finish->addButton(button, int(value));
        segments->addWidget(button);
    }
    // idClicked comes from clicks and not from setChecked, so showFrame can set the checked button
    // without causing an edit.
    connect(m_finish, &QButtonGroup::idClicked, m_model, [this](int id) { m_model->chooseFinish(Finish(id)); });
    finish->addLayout(segments);
    column->addWidget(m_finishRow);

    m_colorRow = new QWidget(rows);
    auto *color = mediaRowsColumn(m_colorRow, 4);
    color->addWidget(inspectorCaptionLabel(QStringLiteral("Color"), m_colorRow));
    // As many a row as the column has room for.
    auto *swatches = new QWidget(m_colorRow);
    m_swatchRow = new AdaptiveGrid(swatches, AdaptiveGridMetrics{28, 6});
    color->addWidget(swatches);
    column->addWidget(m_colorRow);

    // The box has no text yet, because its label depends on the element; showFrame sets it.
    m_hardware = new QCheckBox(rows);
    // As with the finish buttons, clicked stays silent when showFrame calls setChecked, so showing
    // the stored value does not write it back.
    connect(m_hardware, &QCheckBox::clicked, m_model, &MediaInspectorModel::chooseCameraHardware);
    column->addWidget(m_hardware, 0, Qt::AlignLeft);

    m_flatRows = new QWidget(rows);
    auto *flat = mediaRowsColumn(m_flatRows, 4);
    m_radiusCaption = inspectorCaptionLabel(QString(), m_flatRows);
    flat->addWidget(m_radiusCaption);
    // The upper end matches the 0 to 0.5 range that endRadiusDrag clamps to before it compares
    // with the stored radius.
    m_radius = new widgets::DoubleSlider(0, 0.5, 0.001, m_flatRows);
    m_radius->setObjectName(QStringLiteral("cornerRadius"));
    m_radius->setAccessibleName(QStringLiteral("Corner Radius"));
    connect(m_radius, &widgets::DoubleSlider::adjustmentStarted, m_model, &MediaInspectorModel::beginRadiusDrag);
    connect(m_radius, &widgets::DoubleSlider::valueEdited, m_model, [this](double radius) {
        m_model->editRadius(radius);
        // The model sends no signal for an edit during a drag, so the caption is updated here. The
        // text is formed from the slider's value: 0.125 reads 13%.
        m_radiusCaption->setText(cornerRadiusCaption(radius));
    });
    connect(m_radius, &widgets::DoubleSlider::adjustmentFinished, m_model, &MediaInspectorModel::endRadiusDrag);
    flat->addWidget(m_radius);
    flat->addSpacing(6);
    flat->addWidget(inspectorCaptionLabel(QStringLiteral("Shadow"), m_flatRows));
    m_shadows = new PresetGrid(m_flatRows);
    m_shadows->setObjectName(QStringLiteral("shadowGrid"));
    flat->addWidget(m_shadows);
    column->addWidget(m_flatRows);
    return rows;
}

QWidget *MediaInspectorSection::makeCursorRows()
{
    auto *rows = new QWidget(this);
    auto *column = mediaRowsColumn(rows, 8);
    m_cursorModes = new PresetGrid(rows);
    m_cursorModes->setObjectName(QStringLiteral("cursorModes"));
    column->addWidget(m_cursorModes);
    m_touchHint = inspectorCaptionLabel(
        QStringLiteral("This recording has no clicks, so the touch circle never appears. It shows only during "
                       "clicks and drags."),
        rows);
    m_touchHint->setObjectName(QStringLiteral("touchHint"));
    // The hint is a full sentence in a narrow column and would otherwise force the panel wider.
    m_touchHint->setWordWrap(true);
    column->addWidget(m_touchHint);
    m_cursorSizeRows = new QWidget(rows);
    auto *size = mediaRowsColumn(m_cursorSizeRows, 4);
    m_cursorCaption = inspectorCaptionLabel(QString(), m_cursorSizeRows);
    size->addWidget(m_cursorCaption);
    m_cursorSize = new widgets::DoubleSlider(0.5, 3.0, 0.01, m_cursorSizeRows);
    m_cursorSize->setObjectName(QStringLiteral("cursorSize"));
    m_cursorSize->setAccessibleName(QStringLiteral("Cursor Size"));
    connect(m_cursorSize, &widgets::DoubleSlider::adjustmentStarted, m_model, &MediaInspectorModel::beginCursorDrag);
    // The same pattern as the radius: the model previews the size, and the caption follows
    // directly because no signal comes back during the drag.
    connect(m_cursorSize, &widgets::DoubleSlider::valueEdited, m_model, [this](double value) {
        m_model->editCursorSize(value);
        m_cursorCaption->setText(cursorSizeCaption(value));
    });
    connect(m_cursorSize, &widgets::DoubleSlider::adjustmentFinished, m_model, &MediaInspectorModel::endCursorDrag);
    size->addWidget(m_cursorSize);
    column->addWidget(m_cursorSizeRows);
    return rows;
}

void MediaInspectorSection::showContent()
{
    m_content->showContent(m_model->element().content);
}

void MediaInspectorSection::showProgress()
{
    // Without a controller nothing counts as extracting, so the Replace button is shown. The flag
    // also guards the progress read below.
    const bool extracting = m_controller && m_controller->isExtractingMedia();
    // The button and the progress row take turns, so a replacement cannot be started from here
    // while an extraction runs.
    m_replace->setVisible(!extracting);
    m_progressRow->setVisible(extracting);
    if (extracting)
        m_progressCaption->setText(extractionCaption(m_controller->mediaExtractionProgress()));
}

void MediaInspectorSection::showFrame()
{
    const SceneElement &element = m_model->element();
    const QString current = currentFrameID(element);
    QList<PresetTile> frames;
    for (const FrameCatalog::Entry &entry : FrameCatalog::entries())
        frames.append({entry.id, entry.displayName, entry.symbolName, entry.id == current});
    m_frames->showTiles(frames, [this](const PresetTile &tile) {
        auto *widget = new MotionTile(tile.name, MotionTilePreview::symbol(tile.symbol), m_frames);
        // The id is copied into the handler because the tile is only a reference passed to this
        // builder. Reading it without a check relies on the loop above giving each tile an id.
        connect(widget, &MotionTile::clicked, m_model, [this, id = *tile.id] { m_model->chooseFrame(id); });
        return widget;
    });

    const std::optional<FrameCatalog::Entry> entry = FrameCatalog::entry(current);
    // One list is enough to show the finish choice. For an entry with colourways but no clay
    // colours, the clay finish keeps this row, so the user can switch back, while the colour row
    // below disappears.
    const bool finishes = entry && (!entry->colorways.isEmpty() || !entry->clayColors.isEmpty());
    m_finishRow->setVisible(finishes);
    const Finish finish = element.frame ? element.frame->finish.value_or(Finish::realistic) : Finish::realistic;
    // button() returns null for an id it does not know, so each Finish value needs a button in
    // makeFrameRows.
    m_finish->button(int(finish))->setChecked(true);

    const QList<FrameCatalog::Colorway> colorways = availableColorways(element);
    m_colorRow->setVisible(finishes && !colorways.isEmpty());
    QStringList shownIDs;
    for (ColorwaySwatch *swatch : std::as_const(m_swatches))
        shownIDs << swatch->colorwayID();
    QStringList offeredIDs;
    for (const FrameCatalog::Colorway &colorway : colorways)
        offeredIDs << colorway.id;
    // Swatches are rebuilt only when the offered ids or their order differ. Otherwise the same
    // widgets stay, and with them keyboard focus and a click still being handled.
    if (shownIDs != offeredIDs) {
        for (ColorwaySwatch *swatch : std::as_const(m_swatches)) {
            // Deletion waits for the event loop, so the old swatch is hidden now to keep it from
            // showing beside the new ones.
            swatch->hide();
            swatch->deleteLater(); // it may be the one being clicked
        }
        m_swatches.clear();
        for (const FrameCatalog::Colorway &colorway : colorways) {
            auto *swatch = new ColorwaySwatch(colorway.id, widgets::colorFromHex(colorway.swatch), m_colorRow);
            swatch->setAccessibleName(colorway.displayName);
            if (!colorway.displayName.isEmpty())
                attachInspectorTip(m_tips, swatch, colorway.displayName, QString());
            connect(swatch, &ColorwaySwatch::clicked, m_model, [this, id = colorway.id] { m_model->chooseColorway(id); });
            m_swatchRow->addWidget(swatch);
            m_swatches.append(swatch);
        }
        // Qt puts newly created widgets at the end of the tab order. Without this step, Tab would
        // reach rebuilt swatches after everything made earlier.
        placeInTabChain(m_colorRow, QList<QWidget *>(m_swatches.begin(), m_swatches.end()));
    }
    const std::optional<QString> selected = selectedColorwayID(element);
    for (ColorwaySwatch *swatch : std::as_const(m_swatches))
        swatch->setChecked(swatch->colorwayID() == selected);

    // Either named materials or a cutout is reason enough to offer the switch; an unknown frame id
    // offers none.
    const bool hardware = entry && (!entry->cameraHardwareMaterialNames.isEmpty() || entry->cameraHardwareCutout);
    m_hardware->setVisible(hardware);
    const QString hardwareText = QStringLiteral("Show ") + cameraHardwareLabel(element);
    m_hardware->setText(hardwareText);
    m_hardware->setAccessibleName(hardwareText);
    // No frame and an unset flag both show as off.
    m_hardware->setChecked(element.frame && element.frame->showsCameraHardware.value_or(false));

    m_flatRows->setVisible(showsFlatFrameRows(element));
    const std::optional<Shadow> shadow = currentShadow(element);
    QList<PresetTile> shadows;
    for (const auto &[preset, name] : {std::pair<std::optional<Shadow>, const char *>{std::nullopt, "No shadow"},
                                       {Shadow::subtle, "Subtle"},
                                       {Shadow::intense, "Intense"}})
        shadows.append({mediaShadowID(preset), QString::fromLatin1(name), QString(), preset == shadow});
    m_shadows->showTiles(shadows, [this](const PresetTile &tile) {
        // The reverse of mediaShadowID. Whatever is neither "none" nor "subtle" is taken as
        // intense.
        const std::optional<Shadow> preset = tile.id == QLatin1String("none") ? std::nullopt
                                             : tile.id == QLatin1String("subtle") ? std::optional(Shadow::subtle)
                                                                                  : std::optional(Shadow::intense);
        MotionTilePreview preview{kShadowThumbSize, [preset](QPainter &painter, const QRectF &rect, const QColor &) {
                                      // The thumbnail painter is given no rectangle and draws from
                                      // the origin, so the origin is moved to the tile's corner
                                      // first.
                                      painter.translate(rect.topLeft());
                                      paintShadowPresetThumb(painter, preset);
                                  }};
        auto *widget = new MotionTile(tile.name, std::move(preview), m_shadows);
        connect(widget, &MotionTile::clicked, m_model, [this, preset] { m_model->chooseShadow(preset); });
        return widget;
    });
}

void MediaInspectorSection::showRadius()
{
    // Slider and caption are set together from the model, which is what puts both back after a
    // drag that ended on the stored radius.
    m_radius->setValue(m_model->cornerRadius());
    m_radiusCaption->setText(cornerRadiusCaption(m_model->cornerRadius()));
}

void MediaInspectorSection::showCursor()
{
    // Only the section's visibility depends on the track. The rows inside are filled either way,
    // so they are already right when a track appears.
    m_cursorSection->setVisible(m_model->hasCursorTrack());
    const CursorViewState &cursor = m_model->cursor();
    QList<PresetTile> modes;
    for (const auto &[mode, name, symbol] :
         {std::tuple{CursorMode::hidden, "Hidden", "eye.slash"}, std::tuple{CursorMode::pointer, "Pointer", "cursorarrow"},
          std::tuple{CursorMode::touch, "Touch Circle", "hand.tap"}})
        modes.append({QString::fromLatin1(mediaCursorModeID(mode)), QString::fromLatin1(name), QString::fromLatin1(symbol),
                      cursorModeSelected(cursor, mode)});
    m_cursorModes->showTiles(modes, [this](const PresetTile &tile) {
        // The reverse of mediaCursorModeID, with touch as the remaining case.
        const CursorMode mode = tile.id == QLatin1String("hidden") ? CursorMode::hidden
                                : tile.id == QLatin1String("pointer") ? CursorMode::pointer
                                                                      : CursorMode::touch;
        auto *widget = new MotionTile(tile.name, MotionTilePreview::symbol(tile.symbol), m_cursorModes);
        connect(widget, &MotionTile::clicked, m_model, [this, mode] { m_model->chooseCursorMode(mode); });
        return widget;
    });
    m_touchHint->setVisible(cursor.visible && m_model->showsTouchHint());
    // A hidden cursor hides its size rows, but the size stays in the model and is shown again with
    // the next visible mode.
    m_cursorSizeRows->setVisible(cursor.visible);
    // During a drag this hands the slider the size it has just reported, so a refresh from another
    // change does not move it.
    m_cursorSize->setValue(cursor.size);
    m_cursorCaption->setText(cursorSizeCaption(cursor.size));
}

QAbstractButton *MediaInspectorSection::finishButton(int index) const
{
    // The index is a Finish value, not a position in the row; a number without a button gives
    // null.
    return m_finish->button(index);
}

} // namespace kinora::inspector
