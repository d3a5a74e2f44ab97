#pragma once

#include "model/Project.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

namespace kinora {
class ProjectController;
}

// The logo's section apart from its widgets: name, position, width and opacity as the user
// edits them, seeded from the logo and re-seeded whenever it changes; previews while a field is
// dragged; one commit when it is released.
namespace kinora::inspector {

inline constexpr double kDefaultLogoWidth = 240;

struct LogoInspectorState
{
    QString name;
    double posX = 0;
    double posY = 0;
    double width = kDefaultLogoWidth;
    double opacity = 1;
    friend bool operator==(const LogoInspectorState &, const LogoInspectorState &) = default;
};
LogoInspectorState seedLogoInspectorState(const SceneElement &logo);

class LogoInspectorModel : public QObject
{
    Q_OBJECT

public:
    LogoInspectorModel(ProjectController &controller, const QUuid &elementID, QObject *parent = nullptr);

    const SceneElement &element() const { return m_element; }
    const LogoInspectorState &state() const { return m_state; }
    // The height the width gives by the picture's aspect; none without a picture size.
    std::optional<double> aspectHeight() const;

    void editName(const QString &name);
    void submitName();
    void replaceImage();

    enum class Field { x, y, width, opacity };
    void setEditing(Field field, bool editing);
    void edit(Field field, double value);

signals:
    void seeded();
    void elementChanged();

private:
    void sceneElementsChanged();
    void commitField(Field field);

    QPointer<ProjectController> m_controller;
    QUuid m_elementID;
    ScenePtr m_scene;
    SceneElement m_element;
    LogoInspectorState m_state;
    bool m_positionEditing = false;
    bool m_widthEditing = false;
    bool m_opacityEditing = false;
};

} // namespace kinora::inspector
