#pragma once

#include "inspector/MediaInspectorRules.h"
#include "model/Project.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

namespace kinora {
class ProjectController;
}

// The media element's section apart from its widgets: the name being typed, the corner radius
// and cursor settings being dragged, seeded from the element and re-seeded when it changes (the
// cursor not while its slider is held); one controller call per choice or finished drag.
namespace kinora::inspector {

class MediaInspectorModel : public QObject
{
    Q_OBJECT

public:
    MediaInspectorModel(ProjectController &controller, const QUuid &elementID, QObject *parent = nullptr);

    const SceneElement &element() const { return m_element; }
    const QString &name() const { return m_name; }
    double cornerRadius() const { return m_cornerRadius; }
    const CursorViewState &cursor() const { return m_cursor; }
    bool isDraggingRadius() const { return m_draggingRadius; }
    bool isDraggingCursor() const { return m_draggingCursor; }
    // The content has a cursor track: the Cursor section shows.
    bool hasCursorTrack() const;
    // The touch circle is chosen but the recording has no clicks to show it on.
    bool showsTouchHint() const;

    void editName(const QString &name);
    void submitName();
    void replaceMedia();

    void chooseFrame(const QString &catalogID);
    void chooseFinish(FrameDescriptor::Finish finish);
    void chooseColorway(const QString &colorwayID);
    void chooseCameraHardware(bool on);
    void chooseShadow(std::optional<FrameDescriptor::ShadowPreset> shadow);

    void beginRadiusDrag();
    void editRadius(double radius);
    // Stores the radius when it differs from the stored one; else the page gets the stored one back.
    void endRadiusDrag();

    void chooseCursorMode(CursorMode mode);
    void beginCursorDrag();
    void editCursorSize(double size);
    // Stores the cursor when it differs from the stored one; else the page gets the stored one back.
    void endCursorDrag();

signals:
    void nameSeeded();
    void radiusSeeded();
    void cursorSeeded();
    // The element changed: the rows that follow the model show it again.
    void elementChanged();

private:
    void sceneElementsChanged();

    QPointer<ProjectController> m_controller;
    QUuid m_elementID;
    ScenePtr m_scene;
    SceneElement m_element;
    QString m_name;
    double m_cornerRadius = 0;
    bool m_draggingRadius = false;
    CursorViewState m_cursor;
    bool m_draggingCursor = false;
};

} // namespace kinora::inspector
