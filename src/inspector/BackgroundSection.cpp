/*
 * Builds the Background section of the inspector: swatches, a custom colour, gradient presets and
 * their settings, and the picture rows. User input goes from the widgets to
 * BackgroundSectionModel, which edits through the controller; the scene's change signals then
 * bring the result back to showColors and showPicture, which set the marks, values and visibility.
 * Tiles are matched with their presets and catalogue entries by index, so these lists have to keep
 * the same order. Thumbnails arrive later through callbacks, and a placeholder is painted until
 * then.
 */
#include "inspector/BackgroundSection.h"

#include "controller/ElementStyles.h"
#include "controller/ProjectController.h"
#include "inspector/AdaptiveGrid.h"
#include "inspector/BackgroundThumbnails.h"
#include "model/VideoScene.h"
#include "platform/AppPaths.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Symbols.h"
#include "widgets/HexColor.h"
#include "widgets/NamedColors.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/HexColorPicker.h"
#include "widgets/inputs/ScrubField.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>

namespace kinora::inspector {

namespace {

// swatchRect and heightForWidth both build on this column count and gap; the grid's height fits
// its rows only while the two use the same arithmetic.
constexpr int kSwatchColumns = 7;
constexpr double kSwatchGap = 5;
constexpr int kPictureThumbSide = 24;
constexpr int kTileHeight = 40;

QColor backgroundAccent(const QPalette &palette)
{
    return palette.color(QPalette::Highlight);
}

QLabel *backgroundHeader(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setContentsMargins(0, 4, 0, 0);
    return label;
}

QLabel *backgroundCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Messages and names are shown as typed, so angle brackets in them are not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// Names the picker's swatch and its code field for assistive tools.
void nameColorPicker(widgets::HexColorPicker *picker, const QString &name)
{
    picker->swatch()->setAccessibleName(name);
    // The name goes to the line edit inside the field, found by its type; a field without one gets
    // no name.
    if (auto *code = picker->field()->findChild<QLineEdit *>())
        code->setAccessibleName(name + QStringLiteral(" code"));
}

// How tall `child` is when it is `width` wide.
int childHeightFor(const QWidget *child, int width)
{
    // heightForWidth has no useful answer for a widget whose height does not depend on its width,
    // so the size hint stands in.
    return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}

// The gradient's two colours side by side with an arrow between them where the column has room
// for both codes, else one over the other with the arrow turned down between them: a colour's
// code is never squeezed, and the row never asks for more than the widest colour.
class GradientColorsRow final : public QWidget
{
public:
    GradientColorsRow(widgets::HexColorPicker *first, widgets::HexColorPicker *second, QWidget *parent)
        : QWidget(parent), m_first(first), m_second(second), m_arrow(new QLabel(this))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The pickers are made under another parent; moving them here lets arrange place them in
        // this widget's coordinates and gives this row their ownership.
        first->setParent(this);
        second->setParent(this);
        const QPixmap across = ui::symbolIcon(u"arrow.right", palette().color(QPalette::PlaceholderText))
                                   .pixmap(QSize(kArrowSide, kArrowSide), devicePixelRatioF());
        m_across = across;
        m_down = across.transformed(QTransform().rotate(90));
        // The turned arrow must carry the source's pixel ratio. At ratio 2 the pixmap is 20 pixels
        // wide, and with ratio 1 it would be drawn 20 points wide instead of 10.
        m_down.setDevicePixelRatio(across.devicePixelRatio());
        m_arrow->setFixedSize(kArrowSide, kArrowSide);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        // The preferred width has room for both colours side by side, while minimumSizeHint asks
        // only for the wider colour, because a narrower row can stack them.
        const int width = acrossWidth(m_first->sizeHint().width(), m_second->sizeHint().width());
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        const int width = std::max(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width());
        return {width, heightForWidth(width)};
    }

protected:
    bool event(QEvent *event) override
    {
        // A colour's refusal shown or hidden changes its height.
        if (event->type() == QEvent::LayoutRequest) {
            // The parent layout is told that the height may differ, and the children are placed
            // again at once: if this widget's size stays the same, no resize event arrives to do
            // it.
            updateGeometry();
            arrange(width(), true);
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    static constexpr int kArrowSide = 10;
    static constexpr int kGap = 6;

    static int acrossWidth(int first, int second) { return first + kGap + kArrowSide + kGap + second; }
    bool fitsAcross(int width) const
    {
        // Decided on the minimum widths: two colours that need 100 each fit from 100 + 6 + 10 + 6
        // + 100 = 222 on, and at 221 they are stacked.
        return width >= acrossWidth(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width());
    }

    // Places the colours and the arrow in `width` when `place`; the height they take.
    int arrange(int width, bool place) const
    {
        // Measuring and placing share this one function so that the height reported to the layout
        // matches the positions used. With `place` false nothing is moved, which lets the const
        // size queries call it.
        if (fitsAcross(width)) {
            // For a width of 240 each colour gets (240 - 12 - 10) / 2 = 109, and the second starts
            // at 131. An odd pixel left by the division goes to the gap before the second colour,
            // which is aligned to the right edge.
            const int each = (width - 2 * kGap - kArrowSide) / 2;
            const int height = std::max(childHeightFor(m_first, each), childHeightFor(m_second, each));
            if (place) {
                const int rowHeight = std::max(m_first->sizeHint().height(), m_second->sizeHint().height());
                m_first->setGeometry(0, 0, each, childHeightFor(m_first, each));
                m_arrow->setPixmap(m_across);
                // The arrow is centred in the smaller of the hinted and the actual height, so a
                // colour that becomes taller than its hint at this width does not pull the arrow
                // down.
                m_arrow->move(each + kGap, (std::min(rowHeight, height) - kArrowSide) / 2);
                m_second->setGeometry(width - each, 0, each, childHeightFor(m_second, each));
            }
            return height;
        }
        // Stacked, the arrow sits between the colours with half a gap on either side: a first
        // colour 30 high puts the arrow at 33 and the second colour at 46.
        const int first = childHeightFor(m_first, width);
        const int arrowTop = first + kGap / 2;
        const int secondTop = arrowTop + kArrowSide + kGap / 2;
        if (place) {
            m_first->setGeometry(0, 0, width, first);
            m_arrow->setPixmap(m_down);
            // Under the first colour's well, which leads its row.
            m_arrow->move((m_first->swatch()->width() - kArrowSide) / 2, arrowTop);
            m_second->setGeometry(0, secondTop, width, childHeightFor(m_second, width));
        }
        return secondTop + childHeightFor(m_second, width);
    }

    widgets::HexColorPicker *m_first;
    widgets::HexColorPicker *m_second;
    QLabel *m_arrow;
    QPixmap m_across;
    QPixmap m_down;
};

} // namespace

// ---- BackgroundSwatchGrid

BackgroundSwatch::BackgroundSwatch(const QString &hex, QWidget *parent) : ReturnPressButton(parent), m_hex(hex)
{
    // The checked state is the mark: BackgroundSwatchGrid::setMarked sets it and paintEvent draws
    // it.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("backgroundSwatch"));
    setAccessibleName(tr("Background color %1").arg(hex.toUpper()));
    setToolTip(hex.toUpper());
}

void BackgroundSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::colorFromHex(m_hex));
    painter.drawRoundedRect(area, 4, 4);
    // A faint outline in the text colour keeps a swatch visible when its fill is close to the
    // panel's own colour.
    QColor hairline = palette().color(QPalette::WindowText);
    hairline.setAlphaF(0.15);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(hairline, 1));
    // Moving in by half a point puts the one-point line wholly inside the widget; the radius
    // shrinks by the same half, so the corners stay concentric with the fill.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    if (isChecked()) {
        painter.setPen(QPen(backgroundAccent(palette()), 2));
        // The two-point pen is centred 2 inside the edge and so covers 1 to 3; the focus ring at
        // 4.5 stays clear of it.
        painter.drawRoundedRect(area.adjusted(2, 2, -2, -2), 2.5, 2.5);
        // Keyboard focus inside the marked ring.
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(area.adjusted(4.5, 4.5, -4.5, -4.5), 1.5, 1.5);
            widgets::paintMarkedFocusRing(painter, palette(), ring, 3);
        }
        // A marked swatch has drawn its own focus ring by now, so the dashed one below is left
        // out.
        return;
    }
    // Keyboard focus as a ring just inside the edge.
    paintFocusRing(painter, area, 3.5, 1, Qt::DashLine);
}

BackgroundSwatchGrid::BackgroundSwatchGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("backgroundSwatches"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The cells are square, so the height follows from the width; this flag tells the layout to
    // ask for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const QString &hex : backgroundSwatches()) {
        auto *button = new BackgroundSwatch(hex, this);
        // A click only reports the colour. The mark follows when the scene has changed and
        // setMarked is called.
        connect(button, &QAbstractButton::clicked, this, [this, hex] { emit chosen(hex); });
        m_buttons << button;
    }
}

void BackgroundSwatchGrid::setMarked(const std::optional<QString> &hex)
{
    if (hex == m_marked)
        return;
    m_marked = hex;
    // Without a marked colour the comparison fails for every button, which clears all marks. It is
    // an exact text comparison, so the marked colour must have the palette's lower case.
    for (BackgroundSwatch *button : std::as_const(m_buttons))
        button->setChecked(m_marked == button->hex());
}

QRectF BackgroundSwatchGrid::swatchRect(int index) const
{
    // The six gaps are taken off before dividing: at width 260 a cell is (260 - 30) / 7, about
    // 32.86. Index 8 is then row 1, column 1, with its corner at about 37.86 both ways.
    const double cell = (width() - kSwatchGap * (kSwatchColumns - 1)) / kSwatchColumns;
    const int row = index / kSwatchColumns;
    const int column = index % kSwatchColumns;
    return QRectF(column * (cell + kSwatchGap), row * (cell + kSwatchGap), cell, cell);
}

int BackgroundSwatchGrid::heightForWidth(int width) const
{
    const double cell = (width - kSwatchGap * (kSwatchColumns - 1)) / kSwatchColumns;
    // Rounds up so that a partly filled last row counts in full; 35 swatches give 41 / 7 = 5 rows.
    // At width 260 the height is 5 * 32.86 + 4 * 5, about 184.3, rounded up to 185 so that the
    // last row is not cut.
    const int rows = int((backgroundSwatches().size() + kSwatchColumns - 1) / kSwatchColumns);
    return int(std::ceil(rows * cell + (rows - 1) * kSwatchGap));
}

QSize BackgroundSwatchGrid::sizeHint() const
{
    return QSize(260, heightForWidth(260));
}

void BackgroundSwatchGrid::resizeEvent(QResizeEvent *)
{
    // Cells have fractional edges, and toAlignedRect grows each one outwards to whole pixels, so a
    // button may reach slightly into the gap.
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setGeometry(swatchRect(int(i)).toAlignedRect());
}

void BackgroundSwatchGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // A release in the gaps between the swatches, or one sent to the grid itself.
    if (event->button() != Qt::LeftButton)
        return;
    for (qsizetype i = 0; i < backgroundSwatches().size(); ++i) {
        // The exact cells are tested, so a release that lies in a gap matches none of them and
        // chooses nothing.
        if (swatchRect(int(i)).contains(event->position())) {
            emit chosen(backgroundSwatches().at(i));
            return;
        }
    }
}

// ---- BackgroundTile

BackgroundTile::BackgroundTile(const QString &name, const QString &accessibleName, QWidget *parent)
    : ReturnPressButton(parent)
{
    setText(name);
    setAccessibleName(accessibleName);
    setToolTip(name);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BackgroundTile::setGradient(const QColor &first, const QColor &second)
{
    // A gradient takes precedence in paintEvent: a tile that has one does not show a picture set
    // later.
    m_gradient = std::pair(first, second);
    update();
}

void BackgroundTile::setPicture(const QImage &picture)
{
    // A null picture is accepted and leaves the tile with its placeholder fill.
    m_picture = picture;
    update();
}

void BackgroundTile::setMarked(bool marked)
{
    setChecked(marked);
}

QSize BackgroundTile::sizeHint() const
{
    return QSize(72, kTileHeight);
}

void BackgroundTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(area, 6, 6);
    if (m_gradient) {
        QLinearGradient fill(area.topLeft(), area.bottomRight());
        fill.setColorAt(0, m_gradient->first);
        fill.setColorAt(1, m_gradient->second);
        painter.fillPath(shape, fill);
    } else if (!m_picture.isNull()) {
        // The clip serves the picture alone; restore removes it before the mark and the focus ring
        // are drawn.
        painter.save();
        painter.setClipPath(shape);
        // Cover the tile, the overflow cropped.
        const QSizeF picture = QSizeF(m_picture.size()) / m_picture.devicePixelRatio();
        // The larger ratio leaves no part of the tile bare. A 96×54 picture in a 94×38 area is
        // scaled by 94 / 96, about 0.98, and drawn 94 wide and about 52.9 high, losing some 7.4 at
        // the top and at the bottom.
        const double scale = std::max(area.width() / picture.width(), area.height() / picture.height());
        const QSizeF drawn = picture * scale;
        painter.drawImage(QRectF(area.center().x() - drawn.width() / 2, area.center().y() - drawn.height() / 2,
                                 drawn.width(), drawn.height()),
                          m_picture);
        painter.restore();
    } else {
        QColor placeholder = palette().color(QPalette::WindowText);
        placeholder.setAlphaF(0.08);
        painter.fillPath(shape, placeholder);
    }
    if (isChecked()) {
        painter.setPen(QPen(backgroundAccent(palette()), 2));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 5, 5);
        // Keyboard focus inside the marked ring.
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 3.5, 3.5);
            widgets::paintMarkedFocusRing(painter, palette(), ring, 3);
        }
        return;
    }
    paintFocusRing(painter, QRectF(rect()), 7, 1, Qt::DashLine);
}

// ---- BackgroundSection

BackgroundSection::BackgroundSection(ProjectController &controller, ScenePtr scene, std::function<void()> choosePicture,
                                     QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_scene(std::move(scene)),
      m_choosePicture(std::move(choosePicture)), m_model(new BackgroundSectionModel(controller, m_scene, this))
{
    setObjectName(QStringLiteral("backgroundSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The three build calls create the widgets that showColors and showPicture fill in, so they
    // have to come before the connections and the first showing below.
    column->addWidget(buildColorRows());
    column->addWidget(buildGradientRows());
    column->addWidget(buildPictureRows());

    connect(m_model, &BackgroundSectionModel::seeded, this, &BackgroundSection::showColors);
    if (m_scene) {
        // The model does not listen to picture changes, yet these affect the marked swatch and the
        // marked catalogue tile, so the colours are refreshed along with the picture rows.
        connect(m_scene.get(), &VideoScene::backgroundImageChanged, this, [this] {
            showColors();
            showPicture();
        });
        // The model connected to this signal first, in its constructor, and Qt calls slots in
        // connection order, so its gradient values are already reseeded when showColors reads
        // them.
        connect(m_scene.get(), &VideoScene::backgroundDynamicChanged, this, &BackgroundSection::showColors);
    }
    connect(&controller, &ProjectController::backgroundImportErrorChanged, this, &BackgroundSection::showPicture);
    // The resolution warning depends on the frame size, so a change of either side works it out
    // again.
    connect(&controller.project(), &Project::widthChanged, this, &BackgroundSection::showPicture);
    connect(&controller.project(), &Project::heightChanged, this, &BackgroundSection::showPicture);
    // The model was seeded before anything listened to it, so the first state has to be shown
    // here.
    showColors();
    showPicture();
}

QWidget *BackgroundSection::buildColorRows()
{
    auto *rows = new QWidget(this);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(backgroundHeader(QStringLiteral("Color"), rows));
    m_swatches = new BackgroundSwatchGrid(rows);
    column->addWidget(m_swatches);
    connect(m_swatches, &BackgroundSwatchGrid::chosen, m_model, &BackgroundSectionModel::chooseSwatch);

    m_custom = new widgets::HexColorPicker(rows);
    m_custom->setObjectName(QStringLiteral("backgroundCustomColor"));
    nameColorPicker(m_custom, QStringLiteral("Background color"));
    column->addWidget(m_custom);
    // The well's accepted colour compares with the scene's; the field's committed code is the
    // plain colour whatever is in force.
    connect(m_custom, &widgets::HexColorPicker::colorEdited, m_model, &BackgroundSectionModel::chooseColor);
    connect(m_custom->field(), &widgets::HexColorField::committed, m_model, &BackgroundSectionModel::commitColorCode);

    column->addWidget(backgroundHeader(QStringLiteral("Dynamic Gradient"), rows));
    auto *presets = new QWidget(rows);
    auto *grid = new AdaptiveGrid(presets, AdaptiveGridMetrics{72, 8});
    for (const GradientPreset &preset : gradientPresets()) {
        auto *tile = new BackgroundTile(preset.name, tr("%1 gradient").arg(preset.name), presets);
        tile->setGradient(widgets::colorFromHex(preset.color1), widgets::colorFromHex(preset.color2));
        grid->addWidget(tile);
        // Added in the order of gradientPresets(), because showColors finds a tile's preset by its
        // index.
        m_presets << tile;
        connect(tile, &QAbstractButton::clicked, m_model, [this, preset] { m_model->chooseGradientPreset(preset); });
    }
    column->addWidget(presets);
    return rows;
}

QWidget *BackgroundSection::buildGradientRows()
{
    m_gradientRows = new QWidget(this);
    m_gradientRows->setObjectName(QStringLiteral("gradientRows"));
    auto *column = new QVBoxLayout(m_gradientRows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Builds one titled row and returns its field. The range and the value are in percent, the
    // unit that the model's noise and speed use.
    const auto scrubRow = [this, column](const QString &title, const QString &symbol, double upper, double step,
                                         const QString &accessible) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(title, m_gradientRows));
        row->addStretch(1);
        auto *field = new widgets::ScrubField(widgets::ScrubFieldLabel::symbol(symbol), m_gradientRows);
        field->setRange(widgets::ScrubRange{0, upper});
        field->setStep(step);
        field->setSuffix(QStringLiteral("%"));
        field->setFixedWidth(90);
        field->setAccessibleName(accessible);
        row->addWidget(field);
        column->addLayout(row);
        return field;
    };
    m_noise = scrubRow(QStringLiteral("Noise"), QStringLiteral("circle.dotted"), 100, 1,
                       QStringLiteral("Gradient noise amount"));
    m_speed = scrubRow(QStringLiteral("Speed"), QStringLiteral("speedometer"), 400, 5,
                       QStringLiteral("Gradient drift speed"));
    // Edits only update the model's copy; the commit waits for editing to end, so a drag across
    // many values is committed once. The commit sends whatever the last edit left in the model,
    // which requires the value signal to arrive before the end signal.
    connect(m_noise, &widgets::ScrubField::valueEdited, m_model, [this](double v) { m_model->editNoise(int(std::lround(v))); });
    connect(m_speed, &widgets::ScrubField::valueEdited, m_model, [this](double v) { m_model->editSpeed(int(std::lround(v))); });
    connect(m_noise, &widgets::ScrubField::editingChanged, m_model, [this](bool editing) {
        if (!editing)
            m_model->noiseEditingEnded();
    });
    connect(m_speed, &widgets::ScrubField::editingChanged, m_model, [this](bool editing) {
        if (!editing)
            m_model->speedEditingEnded();
    });

    m_randomize = new QPushButton(QStringLiteral("Randomize"), m_gradientRows);
    m_randomize->setAccessibleName(m_randomize->text());
    column->addWidget(m_randomize);
    connect(m_randomize, &QPushButton::clicked, m_model, &BackgroundSectionModel::randomize);

    m_color1 = new widgets::HexColorPicker(m_gradientRows);
    m_color1->setObjectName(QStringLiteral("gradientColor1"));
    m_color2 = new widgets::HexColorPicker(m_gradientRows);
    m_color2->setObjectName(QStringLiteral("gradientColor2"));
    nameColorPicker(m_color1, QStringLiteral("First gradient color"));
    nameColorPicker(m_color2, QStringLiteral("Second gradient color"));
    // The row takes both pickers over from m_gradientRows; the pointers kept here go on serving
    // showColors.
    column->addWidget(new GradientColorsRow(m_color1, m_color2, m_gradientRows));
    // Only colorEdited is connected for these pickers. The custom colour's field also feeds
    // commitColorCode, which would replace the gradient with a plain colour if it were connected
    // here.
    connect(m_color1, &widgets::HexColorPicker::colorEdited, m_model, &BackgroundSectionModel::chooseGradientColor1);
    connect(m_color2, &widgets::HexColorPicker::colorEdited, m_model, &BackgroundSectionModel::chooseGradientColor2);
    return m_gradientRows;
}

QWidget *BackgroundSection::buildPictureRows()
{
    auto *rows = new QWidget(this);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(backgroundHeader(QStringLiteral("Image"), rows));
    auto *tiles = new QWidget(rows);
    auto *grid = new AdaptiveGrid(tiles, AdaptiveGridMetrics{72, 8});
    // Kept as a member because showColors needs the entries again, matched by index with
    // m_catalogTiles.
    m_catalog = MediaCatalog::shared().backgrounds;
    const qreal ratio = devicePixelRatioF();
    for (const MediaCatalog::Background &entry : std::as_const(m_catalog)) {
        auto *tile = new BackgroundTile(entry.name, tr("%1 background").arg(entry.name), tiles);
        grid->addWidget(tile);
        m_catalogTiles << tile;
        connect(tile, &QAbstractButton::clicked, m_model, [this, entry] { m_model->chooseCatalogBackground(entry); });
        // The size is requested in device pixels: at ratio 2, 96×40 points become 192×80.
        const QSize pixels = (QSizeF(96, kTileHeight) * ratio).toSize();
        // The "catalog:" prefix keeps these keys apart from the "asset:" keys that showThumbnail
        // uses with the same shared object.
        BackgroundThumbnails::shared().request(QStringLiteral("catalog:") + entry.filename,
                                               paths::resourcePath(entry.filename), pixels, tile,
                                               [tile, ratio](const QImage &image) {
                                                   QImage shown = image;
                                                   // With the ratio set, paintEvent divides the pixel
                                                   // size back to points, so 192 pixels count as 96.
                                                   // The copy is needed because the callback receives a
                                                   // const image.
                                                   shown.setDevicePixelRatio(ratio);
                                                   tile->setPicture(shown);
                                               });
    }
    column->addWidget(tiles);

    m_choose = new QPushButton(ui::symbolIcon(u"photo"), QStringLiteral("Choose Image…"), rows);
    column->addWidget(m_choose);
    m_pictureGroup = new QFrame(rows);
    static_cast<QFrame *>(m_pictureGroup)->setFrameShape(QFrame::StyledPanel);
    auto *group = new QVBoxLayout(m_pictureGroup);
    group->setContentsMargins(8, 8, 8, 8);
    group->setSpacing(8);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_thumbnail = new QLabel(m_pictureGroup);
    m_thumbnail->setFixedSize(kPictureThumbSide, kPictureThumbSide);
    m_pictureName = new QLabel(m_pictureGroup);
    m_pictureName->setTextFormat(Qt::PlainText);
    m_pictureName->setMinimumWidth(0);
    // The label's own width is ignored by the layout, so a long picture name is cut off and does
    // not widen the panel.
    m_pictureName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameRow->addWidget(m_thumbnail);
    nameRow->addWidget(m_pictureName, 1);
    group->addLayout(nameRow);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_replace = new QPushButton(QStringLiteral("Replace…"), m_pictureGroup);
    m_remove = new QPushButton(QStringLiteral("Remove"), m_pictureGroup);
    for (QPushButton *button : {m_choose, m_replace, m_remove})
        button->setAccessibleName(button->text());
    buttons->addWidget(m_replace);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    group->addLayout(buttons);
    m_warning = backgroundCaption(QString(), m_pictureGroup);
    m_warning->setForegroundRole(QPalette::PlaceholderText);
    group->addWidget(m_warning);
    column->addWidget(m_pictureGroup);
    m_error = backgroundCaption(QString(), rows);
    m_error->setObjectName(QStringLiteral("backgroundImportError"));
    // Only the label's own palette copy is changed, so the red stays with this message.
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    m_error->setPalette(red);
    column->addWidget(m_error);

    const auto choose = [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_choosePicture)
            m_choosePicture();
    };
    connect(m_choose, &QPushButton::clicked, this, choose);
    connect(m_replace, &QPushButton::clicked, this, choose);
    connect(m_remove, &QPushButton::clicked, m_model, &BackgroundSectionModel::removePicture);
    return rows;
}

void BackgroundSection::showColors()
{
    if (!m_scene)
        return;
    // Marks come from the scene itself, while the values shown in the colour and gradient controls
    // come from the model's seeded copy.
    m_swatches->setMarked(markedSwatch(*m_scene));
    m_custom->setColor(m_model->backgroundColor());
    for (qsizetype i = 0; i < m_presets.size(); ++i)
        m_presets.at(i)->setMarked(gradientPresetMarked(gradientPresets().at(i), *m_scene));
    for (qsizetype i = 0; i < m_catalogTiles.size(); ++i)
        m_catalogTiles.at(i)->setMarked(catalogBackgroundMarked(m_catalog.at(i), *m_scene));
    // The settings appear only while a gradient is in force; the calls below still update them
    // when hidden.
    m_gradientRows->setVisible(m_model->hasGradient());
    // A field that is being dragged or typed in keeps the user's value; a scene change during the
    // edit would otherwise overwrite it. Noise and speed are tested separately, so editing one
    // does not hold back the other.
    if (!m_noise->isScrubbing() && !m_noise->isTyping())
        m_noise->setValue(m_model->noise());
    if (!m_speed->isScrubbing() && !m_speed->isTyping())
        m_speed->setValue(m_model->speed());
    // The gradient's first colour is the scene's background colour, so this picker and the custom
    // one above show the same value.
    m_color1->setColor(m_model->backgroundColor());
    m_color2->setColor(m_model->gradientColor2());
}

void BackgroundSection::showPicture()
{
    const std::optional<SceneBackgroundImage> picture = m_scene ? m_scene->backgroundImage() : std::nullopt;
    // The Choose button and the picture group take turns: without a picture there is only the
    // button, and with one the group offers Replace and Remove.
    m_choose->setVisible(!picture);
    m_pictureGroup->setVisible(picture.has_value());
    if (picture) {
        const QString name = backgroundPictureName(*picture);
        m_pictureName->setText(name);
        // Tool tips can interpret markup, so the name goes through plainToolTip first.
        m_pictureName->setToolTip(ui::plainToolTip(name));
        const Project &project = m_controller->project();
        const std::optional<QString> warning = backgroundResolutionWarning(*picture, project.width(), project.height());
        m_warning->setText(warning.value_or(QString()));
        m_warning->setVisible(warning.has_value());
        showThumbnail();
    }
    // The import error is handled outside the picture branch, so a failed import is also reported
    // when the scene has no picture.
    const std::optional<QString> error = m_controller ? m_controller->backgroundImportError() : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void BackgroundSection::showThumbnail()
{
    // The scene and its picture must both be present here; showPicture calls this only after it
    // has found a picture.
    const SceneBackgroundImage picture = *m_scene->backgroundImage();
    // showPicture also runs when the frame size or the import error changes, and an unchanged
    // source does not need its thumbnail loaded again.
    if (picture.src == m_thumbnailSource)
        return;
    // Recorded before the request, because the callback compares its own source with this one to
    // recognise a late answer.
    m_thumbnailSource = picture.src;
    const qreal ratio = devicePixelRatioF();
    // The symbol is shown first and stays in place when the source has no asset or the decode
    // yields a null image.
    m_thumbnail->setPixmap(ui::symbolIcon(u"photo", palette().color(QPalette::PlaceholderText))
                               .pixmap(QSize(kPictureThumbSide, kPictureThumbSide), ratio));
    const std::optional<QString> key = backgroundPictureAssetKey(picture.src);
    ProjectDocument *document = m_controller ? m_controller->document() : nullptr;
    if (!key || !document || !document->assets().contains(*key))
        return;
    const QSize pixels = (QSizeF(kPictureThumbSide, kPictureThumbSide) * ratio).toSize();
    const QString source = picture.src;
    BackgroundThumbnails::shared().request(
        QStringLiteral("asset:") + *key, document->assets().value(*key), pixels, m_thumbnail,
        [this, ratio, source](const QImage &image) {
            // The picture may have been replaced while this one was being decoded; its answer is
            // then dropped so that it cannot cover the newer thumbnail.
            if (image.isNull() || source != m_thumbnailSource)
                return;
            // Cropped to the square, rounded corners.
            QImage square(QSize(kPictureThumbSide, kPictureThumbSide) * ratio, QImage::Format_ARGB32_Premultiplied);
            // A new QImage starts with undefined pixels, and the clip below leaves the corners
            // untouched, so they have to be cleared first.
            square.fill(Qt::transparent);
            QPainter painter(&square);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(square.size())), 4 * ratio, 4 * ratio);
            painter.setClipPath(clip);
            const QSizeF size(image.size());
            // Scales to cover the square: at ratio 2 the side is 48, and a 96×48 image gets
            // max(0.5, 1) = 1, is drawn at x = -24 and loses 24 pixels on each side.
            const double scale = std::max(square.width() / size.width(), square.height() / size.height());
            const QSizeF drawn = size * scale;
            painter.drawImage(QRectF((square.width() - drawn.width()) / 2, (square.height() - drawn.height()) / 2,
                                     drawn.width(), drawn.height()),
                              image);
            // Painting is finished before the image is changed further and converted to a pixmap.
            painter.end();
            // Set only now because the drawing above works in pixels; with the ratio set earlier,
            // the painter would take the coordinates as points.
            square.setDevicePixelRatio(ratio);
            m_thumbnail->setPixmap(QPixmap::fromImage(square));
        });
}

} // namespace kinora::inspector
