#pragma once

#include "inspector/SceneSection.h"
#include "model/SceneElement.h"

#include <QUuid>
#include <QWidget>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kinora::widgets {
class DoubleSlider;
class HexColorPicker;
class ScrubField;
} // namespace kinora::widgets

namespace kinora::inspector {

class ElementNameRow;
class LineHeightRow;
class PresetGrid;
class TextInspectorModel;

// The installed font families, read once per process: "System" (no family) first, then the
// families sorted by code units. One model serves every font picker.
QAbstractItemModel *textFontFamilyModel();

// The entrance tiles: "None" (no effect), then every effect in its declared order.
struct EntranceTile
{
    std::optional<SceneElement::EntranceEffect> effect;
    const char *name;
    const char *symbol;
};
const QList<EntranceTile> &entranceTiles();

// The text element's content of the inspector: five titled sections ("Text", "Position",
// "Text Style", "Text Background", "Entrance Animation") that show TextInspectorModel's view
// state and forward every edit to it.
class TextInspectorSection : public QWidget
{
    Q_OBJECT

public:
    TextInspectorSection(ProjectController &controller, const QUuid &elementID, InspectorTipHook tips,
                         QWidget *parent = nullptr);

    TextInspectorModel &model() const { return *m_model; }

    QLineEdit *nameField() const { return m_name; }
    widgets::ScrubField *xField() const { return m_x; }
    widgets::ScrubField *yField() const { return m_y; }
    widgets::HexColorPicker *colorPicker() const { return m_color; }
    widgets::ScrubField *opacityField() const { return m_opacity; }
    QComboBox *fontPicker() const { return m_font; }
    QComboBox *weightPicker() const { return m_weight; }
    QToolButton *italicButton() const { return m_italic; }
    widgets::ScrubField *sizeField() const { return m_size; }
    LineHeightRow *lineHeightRow() const { return m_lineHeight; }
    widgets::ScrubField *letterSpacingField() const { return m_letterSpacing; }
    // Left, centre, right.
    QToolButton *alignButton(SceneElement::TextAlign align) const;
    QCheckBox *backgroundSwitch() const { return m_background; }
    QWidget *backgroundRows() const { return m_backgroundRows; }
    widgets::HexColorPicker *backgroundColorPicker() const { return m_bgColor; }
    widgets::ScrubField *backgroundField(int index) const { return m_bgFields[index]; }
    PresetGrid *entranceGrid() const { return m_entrance; }
    QWidget *speedRows() const { return m_speedRows; }
    QLabel *speedCaption() const { return m_speedCaption; }
    widgets::DoubleSlider *speedSlider() const { return m_speed; }
    QCheckBox *exitSwitch() const { return m_exit; }

private:
    QWidget *makeTextRows();
    QWidget *makePositionRows();
    QWidget *makeStyleRows();
    QWidget *makeBackgroundRows();
    QWidget *makeEntranceRows();
    widgets::ScrubField *makeField(const QString &name, double minimum, double maximum, double step);

    // The view state into the widgets (made, re-seeded, rounded by a rule).
    void showState();
    void showAlignment(SceneElement::TextAlign align);
    // What follows the stored element rather than the view state: tiles, speed and exit rows,
    // the X lock, the opacity lock.
    void showModelRows();

    TextInspectorModel *m_model;
    InspectorTipHook m_tips;

    ElementNameRow *m_nameRow = nullptr;
    QLineEdit *m_name = nullptr;
    widgets::ScrubField *m_x = nullptr;
    widgets::ScrubField *m_y = nullptr;
    widgets::HexColorPicker *m_color = nullptr;
    widgets::ScrubField *m_opacity = nullptr;
    QComboBox *m_font = nullptr;
    QComboBox *m_weight = nullptr;
    QToolButton *m_italic = nullptr;
    widgets::ScrubField *m_size = nullptr;
    LineHeightRow *m_lineHeight = nullptr;
    widgets::ScrubField *m_letterSpacing = nullptr;
    QToolButton *m_align[3] = {}; // by SceneElement::TextAlign
    QCheckBox *m_background = nullptr;
    QWidget *m_backgroundRows = nullptr;
    widgets::HexColorPicker *m_bgColor = nullptr;
    widgets::ScrubField *m_bgFields[3] = {};
    PresetGrid *m_entrance = nullptr;
    QWidget *m_speedRows = nullptr;
    QLabel *m_speedCaption = nullptr;
    widgets::DoubleSlider *m_speed = nullptr;
    QCheckBox *m_exit = nullptr;
    QString m_opacityTip; // the tip title attached to the opacity field
};

} // namespace kinora::inspector
