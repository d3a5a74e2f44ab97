#pragma once

#include "editing/ZoomTargetSheetState.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;

namespace kinora {
class ProjectController;
}

// The sheet in which the user aims a zoom and sets its level on a still of the scene: the
// area outside what the zoom will show is darkened, a pin marks the aim; clicking or dragging
// moves the pin, scrolling anywhere over the sheet or the slider sets the level. "Set Target"
// (Return) commits through the controller, "Cancel" (Escape) closes without a change.
namespace kinora::editing {

class ZoomTargetPickerSheet : public QDialog
{
    Q_OBJECT
public:
    ZoomTargetPickerSheet(const ZoomTargetPickerContext &context, ProjectController &controller,
                          QWidget *parent = nullptr);
    ~ZoomTargetPickerSheet() override;

    const ZoomTargetSheetState &state() const { return m_state; }
    QWidget *picture() const;
    // The still of a context published again for this sheet's zoom.
    void showStill(const ZoomTargetPickerContext &filled);

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Picture;
    void refresh();

    ZoomTargetSheetState m_state;
    QPointer<ProjectController> m_controller;
    Picture *m_picture = nullptr;
    QLabel *m_magnifier = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_levelText = nullptr;
    QPushButton *m_setTarget = nullptr;
    bool m_scrollMonitor = false;
};

// Shows the sheet over `window` whenever the controller holds a zoom target picker context,
// and clears the context when the sheet is closed.
void presentZoomTargetPickers(ProjectController &controller, QWidget *window);

} // namespace kinora::editing
