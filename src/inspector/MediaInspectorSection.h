/*
 * Declares a panel widget for editing one media element, and the round colour button it keeps a
 * list of. The panel holds a model and a thumbnail source beside its child controls; the private
 * make methods return groups of rows, and the show methods are split by topic so one part can be
 * refreshed without the others. Getters hand out the child widgets as plain pointers, so callers
 * can inspect or drive the controls directly.
 */
#pragma once

#include "inspector/SceneSection.h"

#include <QAbstractButton>
#include <QUuid>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kinora::widgets {
class DoubleSlider;
}

namespace kinora::inspector {

class AdaptiveGrid;

class AssetThumbnails;
class ContentSummaryRow;
class ElementNameRow;
class InspectorSection;
class MediaInspectorModel;
class PresetGrid;

// A colourway's round swatch: the colour in a circle, ringed in the accent colour when chosen.
class ColorwaySwatch : public QAbstractButton
{
    Q_OBJECT

public:
    // The id travels with the button, so a click can be traced back to its colourway without
    // comparing colours.
    ColorwaySwatch(const QString &id, const QColor &color, QWidget *parent = nullptr);
    const QString &colorwayID() const { return m_id; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // QAbstractButton asks this before it accepts a mouse press, so the override decides which
    // points of the 28 by 28 rectangle react.
    bool hitButton(const QPoint &pos) const override;
    // A click still emits clicked(), but the checked state changes only through setChecked().
    void nextCheckState() override {} // the ring follows the model

private:
    QString m_id;
    QColor m_color;
};

// The media element's content of the inspector: "Media" (name, content, "Replace…" or the
// extraction's progress), "Frame" (frame, finish, colour, camera hardware, corner radius, shadow)
// and, for a recording with a cursor track, "Cursor". Shows MediaInspectorModel and forwards.
class MediaInspectorSection : public QWidget
{
    Q_OBJECT

public:
    MediaInspectorSection(ProjectController &controller, const QUuid &elementID, InspectorTipHook tips,
                          QWidget *parent = nullptr);

    // Dereferences without a test, so the constructor has to set the model before anyone can call
    // this; the same holds for thumbnails().
    MediaInspectorModel &model() const { return *m_model; }
    AssetThumbnails &thumbnails() const { return *m_thumbnails; }

    ElementNameRow *nameRow() const { return m_nameRow; }
    ContentSummaryRow *contentRow() const { return m_content; }
    QPushButton *replaceButton() const { return m_replace; }
    QWidget *progressRow() const { return m_progressRow; }
    QLabel *progressCaption() const { return m_progressCaption; }
    PresetGrid *frameGrid() const { return m_frames; }
    QWidget *finishRow() const { return m_finishRow; }
    QAbstractButton *finishButton(int index) const;
    QWidget *colorRow() const { return m_colorRow; }
    // Returns the list by value: a caller's copy doesn't follow later changes to m_swatches,
    // though the pointers in it are the same buttons.
    QList<ColorwaySwatch *> swatches() const { return m_swatches; }
    QCheckBox *hardwareSwitch() const { return m_hardware; }
    QWidget *flatRows() const { return m_flatRows; }
    QLabel *radiusCaption() const { return m_radiusCaption; }
    widgets::DoubleSlider *radiusSlider() const { return m_radius; }
    PresetGrid *shadowGrid() const { return m_shadows; }
    InspectorSection *cursorSection() const { return m_cursorSection; }
    PresetGrid *cursorGrid() const { return m_cursorModes; }
    QLabel *touchHint() const { return m_touchHint; }
    QWidget *cursorSizeRows() const { return m_cursorSizeRows; }
    QLabel *cursorSizeLabel() const { return m_cursorCaption; }
    widgets::DoubleSlider *cursorSizeSlider() const { return m_cursorSize; }

private:
    QWidget *makeMediaRows();
    QWidget *makeFrameRows();
    QWidget *makeCursorRows();
    void showContent();
    void showProgress();
    void showFrame();
    void showRadius();
    void showCursor();

    MediaInspectorModel *m_model;
    AssetThumbnails *m_thumbnails;
    // A QPointer turns null when the controller is destroyed, so test it before each use.
    QPointer<ProjectController> m_controller;
    InspectorTipHook m_tips;

    ElementNameRow *m_nameRow = nullptr;
    ContentSummaryRow *m_content = nullptr;
    QPushButton *m_replace = nullptr;
    QWidget *m_progressRow = nullptr;
    QLabel *m_progressCaption = nullptr;
    PresetGrid *m_frames = nullptr;
    QWidget *m_finishRow = nullptr;
    QButtonGroup *m_finish = nullptr;
    QWidget *m_colorRow = nullptr;
    AdaptiveGrid *m_swatchRow = nullptr;
    QList<ColorwaySwatch *> m_swatches;
    QCheckBox *m_hardware = nullptr;
    QWidget *m_flatRows = nullptr;
    QLabel *m_radiusCaption = nullptr;
    widgets::DoubleSlider *m_radius = nullptr;
    PresetGrid *m_shadows = nullptr;
    InspectorSection *m_cursorSection = nullptr;
    PresetGrid *m_cursorModes = nullptr;
    QLabel *m_touchHint = nullptr;
    QWidget *m_cursorSizeRows = nullptr;
    QLabel *m_cursorCaption = nullptr;
    widgets::DoubleSlider *m_cursorSize = nullptr;
};

} // namespace kinora::inspector
