#pragma once

#include "editing/CalloutRegionDrawing.h"
#include "editing/CalloutRegionPicker.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;

namespace kinora {
class ProjectController;
}

// The sheet in which the user draws a callout's region over a still of the scene: the
// region as a bright window in a dimmed frame, eight handles, "Reset to Center", "Cancel"
// (Escape) and "Set Region" (Return). It only closes the picker or commits through the
// controller; the rules are CalloutRegionDrawing's.
namespace kinora::editing {

// The still with the window and its handles; forwards drags to the drawing.
class CalloutRegionCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit CalloutRegionCanvas(CalloutRegionDrawing &drawing, QImage still, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    void setStill(QImage still, bool missing);
    // Whether the user has moved or resized the window.
    bool touched() const { return m_touched; }
    void markTouched() { m_touched = true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateCursor(QPointF at);

    CalloutRegionDrawing &m_drawing;
    QImage m_still;
    bool m_stillMissing = false;
    bool m_touched = false;
    std::optional<QPointF> m_pressAt;
    std::optional<RegionHandle> m_handle;
};

class CalloutRegionPickerSheet : public QDialog
{
    Q_OBJECT
public:
    CalloutRegionPickerSheet(const CalloutRegionPickerContext &context, ProjectController &controller,
                             QWidget *parent = nullptr);

    const CalloutRegionDrawing &drawing() const { return m_drawing; }
    CalloutRegionCanvas *canvas() const { return m_canvas; }
    // The still of a context published again for this sheet's callout.
    void showStill(const CalloutRegionPickerContext &filled);
    const CalloutRegionPickerContext &context() const { return m_context; }

public slots:
    void accept() override; // "Set Region"
    void reject() override; // "Cancel"

protected:
    void showEvent(QShowEvent *event) override;

private:
    CalloutRegionPickerContext m_context;
    QPointer<ProjectController> m_controller;
    CalloutRegionDrawing m_drawing;
    CalloutRegionCanvas *m_canvas = nullptr;
};

// Shows the sheet, over `parent`, whenever the controller's calloutRegionPicker holds a
// context, and closes it when the picker is cleared.
void presentCalloutRegionSheets(ProjectController &controller, QWidget *parent);

} // namespace kinora::editing
