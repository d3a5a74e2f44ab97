#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Value types the window's controller holds for the editing features built on it.
namespace kinora {

// Held by the controller, defined by the scene-editing features that fill them in. The
// controller only stores and hands them on, so it needs no more than their names.
struct ZoomTargetPickerContext;
struct CalloutRegionPickerContext;
struct LayoutDragSession;
namespace library {
class MusicPlayer; // the media library's player that follows playback
} // namespace library

// A piece of background work the window may cancel: the export, the music peaks loader,
// the delayed filmstrip refresh. Two handles are the same task when they are the same
// object. Cancelling sets the flag (read from any thread) and runs the cancel action once,
// on the thread that cancels.
class CancellableTask
{
public:
    explicit CancellableTask(std::function<void()> onCancel = {}) : m_onCancel(std::move(onCancel)) {}

    void cancel()
    {
        if (m_cancelled.exchange(true))
            return;
        if (auto action = std::move(m_onCancel))
            action();
    }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
    std::function<void()> m_onCancel;
};
using TaskHandle = std::shared_ptr<CancellableTask>;

// The keyframe view of the selected scene, held by the controller and built by scene
// editing. Ids are new on every rebuild; the model ids (element, property, keyframe) are
// stable and absent for what was read back from the page.

// One point of a row, at a time normalised to the scene's duration.
struct KeyframePoint
{
    QUuid id;
    double normalizedTime = 0;
    double value = 0; // 0 when read back
    std::optional<QUuid> modelKeyframeID;
    std::optional<QString> ease;

    friend bool operator==(const KeyframePoint &, const KeyframePoint &) = default;
};

// One animated property of an element, or one tweened variable of a page target.
struct KeyframeProperty
{
    QUuid id;
    QString name;
    std::optional<QUuid> modelPropertyID;
    double currentValue = 0; // at the playhead; 0 when read back
    QList<KeyframePoint> keyframes;

    friend bool operator==(const KeyframeProperty &, const KeyframeProperty &) = default;
};

// The rows of one animated element, or of one animated page target.
struct KeyframeLayer
{
    QUuid id;
    QString name; // the element's display name, or the page target's name
    std::optional<QUuid> elementID;
    QList<KeyframeProperty> properties;

    friend bool operator==(const KeyframeLayer &, const KeyframeLayer &) = default;
};

} // namespace kinora
