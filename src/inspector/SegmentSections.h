#pragma once

#include "inspector/InspectorChoice.h"
#include "inspector/SceneSection.h"
#include "inspector/SegmentSectionModels.h"

#include <QHash>
#include <QWidget>

class QAbstractButton;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kinora::widgets {
class ScrubField;
}

// The zoom and callout segments' sections: shows what their presenters hold and forwards the
// user's edits to them.
namespace kinora::inspector {

// "Level", the "Follow Cursor" / "Manual" mode where the scene can follow the cursor, and
// "Edit…" with a trash button, or "Delete Zoom" alone.
class ZoomSegmentSection : public QWidget
{
    Q_OBJECT

public:
    ZoomSegmentSection(ProjectController &controller, ScenePtr scene, const QUuid &segmentID, InspectorTipHook tips,
                       QWidget *parent = nullptr);

    ZoomSectionModel &model() { return *m_model; }
    widgets::ScrubField *levelField() const { return m_level; }
    QWidget *modeRow() const { return m_modeRow; }
    // The line that says why there is no Mode row, in its place.
    QLabel *modeAbsence() const { return m_modeAbsence; }
    QToolButton *modeButton(bool followsCursor) const { return followsCursor ? m_follow : m_manual; }
    // The button row's buttons as shown now: "Edit…" (null in the delete-only layout) and the
    // delete button.
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *deleteButton() const { return m_delete; }
    // The info glyphs explaining the mode and "Edit…" (null while "Edit…" is not shown).
    InfoGlyph *modeInfoGlyph() const { return m_modeGlyph; }
    InfoGlyph *editInfoGlyph() const { return m_editGlyph; }

private:
    void showModel();
    void buildButtons();

    ZoomSectionModel *m_model;
    InspectorTipHook m_tips;
    QFormLayout *m_form;
    widgets::ScrubField *m_level;
    QWidget *m_modeRow;
    QLabel *m_modeAbsence;
    QToolButton *m_follow;
    QToolButton *m_manual;
    InfoGlyph *m_modeGlyph;
    QHBoxLayout *m_buttonRow;
    std::optional<SegmentButtons> m_shownButtons;
    QAbstractButton *m_edit = nullptr;
    QAbstractButton *m_delete = nullptr;
    InfoGlyph *m_editGlyph = nullptr;
};

// The four knobs (Zoom, Dim, Glow, Radius), and "Edit Region…" with a trash button, or
// "Delete Callout" alone.
class CalloutSegmentSection : public QWidget
{
    Q_OBJECT

public:
    CalloutSegmentSection(ProjectController &controller, ScenePtr scene, const QUuid &segmentID, InspectorTipHook tips,
                          QWidget *parent = nullptr);

    CalloutSectionModel &model() { return *m_model; }
    widgets::ScrubField *knobField(const QString &key) const { return m_knobs.value(key); }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *deleteButton() const { return m_delete; }

private:
    void showModel();
    void buildButtons();

    CalloutSectionModel *m_model;
    InspectorTipHook m_tips;
    QHash<QString, widgets::ScrubField *> m_knobs;
    QHBoxLayout *m_buttonRow;
    std::optional<SegmentButtons> m_shownButtons;
    QAbstractButton *m_edit = nullptr;
    QAbstractButton *m_delete = nullptr;
};

// The section of the selected zoom or callout segment, or of the music track (`content` says
// which); null when there is none.
QWidget *makeSegmentSection(ProjectController &controller, InspectorContent content, const InspectorTipHook &tips);

// The trash button's tip: the action, with the window's Delete key as its shortcut.
void attachDeleteTip(const InspectorTipHook &tips, QWidget *button, const QString &title);

} // namespace kinora::inspector
