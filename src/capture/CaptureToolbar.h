#pragma once

#include "capture/CaptureFlowTypes.h"
#include "capture/CapturePanel.h"

#include <QMap>
#include <QObject>

#include <functional>

class QToolButton;

namespace kinora::capture {

// The toolbar's selected mode; notifies only on a change.
class CaptureToolbarModel : public QObject
{
    Q_OBJECT
public:
    CaptureMode mode() const { return m_mode; }
    void setMode(CaptureMode mode);
signals:
    void modeChanged();
private:
    CaptureMode m_mode = CaptureMode::display;
};

// The dark bar near the bottom of the primary screen: Cancel, then Display, Window, Area
// and, when phone mirroring is available, iPhone. Pressing a mode selects it and reports it,
// also when it was selected already (the coordinator then opens a fresh picker). Escape
// cancels like the Cancel button. Tab reaches every button, which Space and Return press.
class CaptureToolbarPanel : public CapturePanel
{
    Q_OBJECT
public:
    CaptureToolbarPanel(CaptureToolbarModel &model, bool showsPhone, std::function<void(CaptureMode)> onModeChange,
                        std::function<void()> onCancel);

    QToolButton *cancelButton() const { return m_cancel; }
    QToolButton *modeButton(CaptureMode mode) const { return m_modes.value(mode); }

    // Centred on `screen` (root coordinates), 140 points above its bottom edge.
    static QPoint placement(const QRect &screen, QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showSelection();

    CaptureToolbarModel &m_model;
    std::function<void(CaptureMode)> m_onModeChange;
    QToolButton *m_cancel = nullptr;
    QMap<CaptureMode, QToolButton *> m_modes;
};

} // namespace kinora::capture
