#pragma once

#include "editing/CalloutEdits.h"
#include "model/Project.h"
#include "model/Segments.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
}

// The zoom and callout segments' sections apart from their widgets: the values the rows show,
// seeded from the segment and seeded again whenever the stored segment changes (an edit, an
// undo); the live preview while a value is dragged; one controller commit when the edit ends,
// compared with the segment as the scene holds it then; the sheets' buttons, which ignore
// presses while their sheet is being prepared.
namespace kinora::inspector {

// Two segment values closer than this are the same value.
inline constexpr double kSegmentValueTolerance = 1e-9;

// What the button row offers.
enum class SegmentButtons {
    editAndDelete, // "Edit…" (or "Edit Region…") and a trash button
    deleteOnly,    // one labelled delete button
};

class ZoomSectionModel : public QObject
{
    Q_OBJECT

public:
    ZoomSectionModel(ProjectController &controller, ScenePtr scene, const QUuid &segmentID, QObject *parent = nullptr);

    const QUuid &segmentID() const { return m_segmentID; }
    const ScenePtr &scene() const { return m_scene; }
    // The segment as its scene holds it now; none once it has gone.
    const std::optional<ZoomSegment> &segment() const { return m_segment; }

    // ---- Level ("×", 0.5…3)
    double level() const { return m_level; }
    bool levelEditing() const { return m_levelEditing; }
    void setLevelEditing(bool editing);
    void editLevel(double level);

    // ---- Mode, shown only where the scene can follow the cursor
    bool showsModeRow() const { return m_sceneFollowsCursor; }
    // Why Follow Cursor is not offered, said in place of the hidden Mode row; empty while the
    // row shows.
    QString modeAbsenceText() const;
    // The zoom follows the cursor: its autoTarget is not false.
    bool followsCursor() const;
    void chooseMode(bool follows);

    // ---- Buttons: aiming is offered where the zoom does not follow the cursor in effect and
    // the hero has an extent.
    SegmentButtons buttons() const;
    bool isOpeningTarget() const { return m_openingTarget; }
    void openTarget();
    void remove();

signals:
    // The segment, the scene's facts or an opening changed: the rows show them again.
    void changed();

private:
    void reseed();

    ProjectController &m_controller;
    ScenePtr m_scene;
    QUuid m_segmentID;
    std::optional<ZoomSegment> m_segment;
    double m_level = 0;
    bool m_levelEditing = false;
    bool m_sceneFollowsCursor = false;
    bool m_heroHasExtent = false;
    bool m_openingTarget = false;
};

// One knob of the callout section.
struct CalloutKnob
{
    QString key;   // the page property and the knob's name: "zoom", "dim", "glow", "radius"
    QString title; // "Zoom", …
    QString label; // the field's text label ("×"), or its symbol
    bool labelIsSymbol = false;
    double minimum = 0;
    double maximum = 1;
    double step = 0.05;
    double CalloutSegment::*field = nullptr;
    editing::CalloutLook look = editing::CalloutLook::zoom; // what a commit changes, under its own step name
};

// The four knobs in the order the section shows them.
const QList<CalloutKnob> &calloutKnobs();
const CalloutKnob *calloutKnob(const QString &key);

class CalloutSectionModel : public QObject
{
    Q_OBJECT

public:
    CalloutSectionModel(ProjectController &controller, ScenePtr scene, const QUuid &segmentID,
                        QObject *parent = nullptr);

    const QUuid &segmentID() const { return m_segmentID; }
    const std::optional<CalloutSegment> &segment() const { return m_segment; }

    double value(const QString &key) const;
    const std::optional<QString> &editingKnob() const { return m_editingKnob; }
    void setKnobEditing(const QString &key, bool editing);
    void editKnob(const QString &key, double value);

    SegmentButtons buttons() const;
    bool isOpeningRegion() const { return m_openingRegion; }
    void openRegion();
    void remove();

signals:
    void changed();

private:
    void reseed();
    void commitKnob(const CalloutKnob &knob, double value);

    ProjectController &m_controller;
    ScenePtr m_scene;
    QUuid m_segmentID;
    std::optional<CalloutSegment> m_segment;
    QHash<QString, double> m_values;
    std::optional<QString> m_editingKnob;
    bool m_heroHasExtent = false;
    bool m_openingRegion = false;
};

} // namespace kinora::inspector
