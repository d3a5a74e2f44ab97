#pragma once

#include "capture/AreaSelection.h"
#include "capture/CaptureFlowTypes.h"
#include "capture/CaptureScreens.h"
#include "capture/CapturePanel.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QScreen;

namespace kinora::capture {

// One screen's overlay of the area picker: the screen dimmed, the dragged rectangle clear
// with its handles, its size in pixels and a "Record" button beside it. In the recording
// state it only outlines the recorded area and lets the mouse through.
class AreaSelectionPanel : public CapturePanel
{
    Q_OBJECT
public:
    // Without a compositor it paints `picture` of its screen beneath the dim.
    explicit AreaSelectionPanel(QScreen *screen, const ScreenPicture &picture = grabScreen);

    AreaSelection &selection() { return m_selection; }
    double pixelScale() const { return m_pixelScale; }
    bool isRecordingState() const { return m_recording; }
    void enterRecordingState();
    QLabel *sizeLabel() const { return m_label; }
    QPushButton *recordButton() const { return m_record; }
    // What it paints beneath the dim; empty where a compositor shows the screen itself.
    const QImage &underPicture() const { return m_under; }

    // Drops the selection (another screen started one).
    void clearSelection();
    // The record button's action: hands a large enough selection to onConfirm.
    void confirm();

    std::function<void(const QRectF &)> onConfirm;
    std::function<void(AreaSelectionPanel *)> onSelectionStarted;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessories();
    void updateCursor();

    AreaSelection m_selection;
    double m_pixelScale = 1;
    bool m_recording = false;
    QImage m_under;
    QLabel *m_label = nullptr;
    QPushButton *m_record = nullptr;
};

// The area picker: one overlay per screen that shows one of the capture's displays. Only
// one screen holds a selection at a time; Escape on any cancels.
class AreaSelectController
{
public:
    AreaSelectController(const ShareableContent &content,
                         std::function<void(const x11::DisplayInfo &, const QRectF &)> onPick,
                         std::function<void()> onCancel, const ScreenPicture &picture = grabScreen);
    ~AreaSelectController();

    void show();
    void close();
    // A take of the area starts: overlays without a selection close, the others keep their
    // frame and let the mouse through.
    void enterRecordingState();

    const QList<QPointer<AreaSelectionPanel>> &panels() const { return m_panels; }

    // The selection of an overlay as the session takes it: root pixels relative to the
    // display's top-left corner.
    static QRectF sourceRect(const QRectF &selection, double pixelScale);

private:
    QList<QPointer<AreaSelectionPanel>> m_panels;
};

} // namespace kinora::capture
