#pragma once

#include "capture/CaptureFlowTypes.h"
#include "capture/CaptureScreens.h"
#include "capture/CapturePanel.h"

#include <QList>
#include <QPointer>

#include <functional>

class QPushButton;

namespace kinora::capture {

// The display picker: every screen that shows one of the capture's displays is dimmed a
// little, with one "Record This Display" button in its middle. The dims let the mouse
// through; Escape in a button cancels.
class DisplayPickController
{
public:
    // Without a compositor the dims paint `picture` of their screens.
    DisplayPickController(const ShareableContent &content, std::function<void(const x11::DisplayInfo &)> onPick,
                          std::function<void()> onCancel, const ScreenPicture &picture = grabScreen);
    ~DisplayPickController();

    // Shows the dims, then the buttons; the first button takes the keyboard.
    void show();
    // Closes every panel; harmless twice.
    void close();

    const QList<QPointer<CapturePanel>> &dims() const { return m_dims; }
    const QList<QPointer<CapturePanel>> &buttons() const { return m_buttons; }
    // The record button inside a button panel.
    static QPushButton *recordButton(CapturePanel *panel);

private:
    QList<QPointer<CapturePanel>> m_dims;
    QList<QPointer<CapturePanel>> m_buttons;
};

// A capsule button of the capture panels: white semibold text with a record glyph on
// black at 85 %.
QPushButton *makeCapsuleButton(const QString &text, int fontPixels, QSize padding, QWidget *parent);

} // namespace kinora::capture
