#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace kinora {
class ProjectController;
}

// What the hints over the preview show: the hint that the selection can be dragged, the row of
// layout buttons for the selected scene, and the short-lived "Drag media to adjust". Main thread.
namespace kinora::editing {

struct PreviewHints
{
    QString dragHint;                      // empty: no drag hint
    bool layoutButtons = false;            // the "Layout" row of preset buttons
    std::optional<QString> activeLayout;   // the selected scene's layout preset, if any
    friend bool operator==(const PreviewHints &, const PreviewHints &) = default;
};

// The hints for the controller's state now. Nothing shows while an export runs.
PreviewHints previewHints(const ProjectController &controller);

// The preset a press on a layout button applies: the pressed one, or "centered" when the
// pressed one is the active layout (pressing it again takes the media back to the middle).
QString layoutToApply(const std::optional<QString> &activeLayout, const QString &pressed);

// A press on a layout button: the preset to apply on every media element of the selected
// scene. Nothing without a selected scene.
void pressLayoutButton(ProjectController &controller, const QString &presetID);

// "Drag media to adjust", shown for a while after each pulse of the controller's layout hint
// (a layout preset was applied before the user ever dragged media), never while exporting.
// A new pulse while shown starts the while again; an export hides it.
class LayoutHintBanner : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShownFor{2500};

    explicit LayoutHintBanner(ProjectController &controller, std::chrono::milliseconds shownFor = kShownFor,
                              QObject *parent = nullptr);

    bool isShown() const { return m_shown; }

signals:
    void shownChanged();

private:
    void pulse();
    void setShown(bool shown);

    ProjectController &m_controller;
    QTimer m_hide;
    bool m_shown = false;
};

} // namespace kinora::editing
