#pragma once

#include "inspector/TextInspectorRules.h"
#include "model/Project.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

namespace kinora {
class ProjectController;
}
namespace kinora::preview {
struct LiveStyle;
}

// The text element's section apart from its widgets: the view state the rows show, seeded from
// the element when made and re-seeded whenever the stored element changes (an edit, an undo);
// the live previews while a position, opacity or size edit lasts; and one controller commit per
// finished edit, each made only when the value differs from the stored one (opacity, entrance
// and exit excepted: the controller compares those itself).
namespace kinora::inspector {

// The help of the X field while the scene's layout places the text.
inline constexpr QLatin1StringView kLayoutLockedXHelp{
    "X position is set automatically by the selected layout. Choose Overlay for a fully custom position."};

class TextInspectorModel : public QObject
{
    Q_OBJECT

public:
    TextInspectorModel(ProjectController &controller, const QUuid &elementID, QObject *parent = nullptr);

    const QUuid &elementID() const { return m_elementID; }
    // The element as last seen in the project.
    const SceneElement &element() const { return m_element; }
    const TextInspectorState &state() const { return m_state; }

    bool positionEditing() const { return m_positionEditing; }
    bool opacityEditing() const { return m_opacityEditing; }
    bool sizeEditing() const { return m_sizeEditing; }

    // X is placed by the scene's layout while the scene's primary media element carries a
    // framing spec.
    bool xLockedByLayout() const;
    bool opacityLocked() const { return hasOpacityKeyframes(m_element); }
    // The opacity field's tip title, by its lock.
    QString opacityTipTitle() const;

    // ---- Name ("Text") ----
    void editName(const QString &name);
    // Return: renames with the trimmed name (the controller skips a rename that changes nothing).
    void submitName();

    // ---- Position; X and Y share one editing flag ----
    enum class Axis { x, y };
    void setPositionEditing(bool editing, Axis axis);
    void editPosition(Axis axis, double value);

    // ---- Text style ----
    void chooseTextColor(const QColor &color);
    void setOpacityEditing(bool editing);
    void editOpacity(double opacity);
    void chooseFontFamily(const std::optional<QString> &family);
    void chooseWeight(qint64 weight);
    void chooseItalic(bool italic);
    void setSizeEditing(bool editing);
    void editFontSize(double size);
    void editLineHeight(std::optional<double> lineHeight);
    // The line height row's commit: normalises the value, then stores it when it differs.
    void commitLineHeight();
    void editLetterSpacing(double spacing);
    void letterSpacingEditingEnded();
    void chooseAlignment(SceneElement::TextAlign align);

    // ---- Text background ----
    void chooseBackground(bool on);
    void chooseBackgroundColor(const QColor &color);
    enum class BackgroundField { padH, padY, radius };
    void editBackgroundField(BackgroundField field, double value);
    void backgroundFieldEditingEnded(BackgroundField field);

    // ---- Entrance animation ----
    // None (no effect) is applied only to an element that has one; an effect always.
    void chooseEntrance(std::optional<SceneElement::EntranceEffect> effect);
    void editEntranceSpeedLog(double speedLog);
    // The slider's release: snaps near 1x, then sets the speed.
    void entranceSpeedReleased();
    void chooseExitAnimation(bool enabled);

signals:
    // The view state was set from the element (not the user's own edit).
    void seeded();
    // The element or its scene changed (locks, tips and rows that follow the model).
    void elementChanged();
    // The background switch moved by the user's hand, before the model follows.
    void backgroundShownChanged();

private:
    void sceneElementsChanged();
    void sendPreview(const preview::LiveStyle &style);
    double storedPosition(Axis axis) const;
    void commit(const QString &actionName, const std::function<void(SceneElement &)> &mutate);

    QPointer<ProjectController> m_controller;
    QUuid m_elementID;
    ScenePtr m_scene;
    SceneElement m_element;
    TextInspectorState m_state;
    bool m_positionEditing = false;
    bool m_opacityEditing = false;
    bool m_sizeEditing = false;
};

} // namespace kinora::inspector
