#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kinora {

// The window's undo history. Every edit of the project registers its inverse here.
//
// How an edit adds itself (operations live in their own files, acting on the controller):
//   1. change the model;
//   2. register the inverse with registerUndo(), capturing ids and values only, never
//      pointers to scenes or elements: a step looks its scene or element up by id when it
//      runs and does nothing when the id no longer resolves;
//   3. the inverse, when it runs, makes the opposite change and registers the edit again
//      the same way: while undoing, registrations are filed as the redo, and while redoing
//      as the undo, so one pair of functions serves both directions;
//   4. name the action ("Add Scene"); registerUndo() takes the name, handlers pass theirs on.
// The helpers in SceneUndo.h show the pattern for whole scenes.
//
// Grouping: every registration made while one user event is handled lands in one group,
// which undoes as one step under one menu name. The group opens with its first
// registration and closes when control returns to the event loop (or at the next undo or
// redo, or by endGroup()). beginGroup()/endGroup() nest and bracket longer gestures.
//
// Steps are registered for a target object; when the target is destroyed its steps are
// dropped from both stacks. Each closed group, each undo and each redo emits `edited`:
// the window connects it to the document's change counter. Main thread only.
class UndoManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY stateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY stateChanged)
    Q_PROPERTY(QString undoActionName READ undoActionName NOTIFY stateChanged)
    Q_PROPERTY(QString redoActionName READ redoActionName NOTIFY stateChanged)

public:
    // An inverse step. A fallible step answers false when it could not be applied; the
    // group it belongs to is then rolled back (see undo()).
    using Step = std::function<void()>;
    using FallibleStep = std::function<bool()>;

    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    // Files `step` in the open group (opening one when none is), under `target`. While
    // undoing it becomes part of the redo; otherwise of the undo, and a registration made
    // outside undo and redo forgets the redo stack. Ignored while registration is disabled.
    void registerUndo(QObject *target, const QString &actionName, Step step);
    void registerFallibleUndo(QObject *target, const QString &actionName, FallibleStep step);

    // Names the group being built (the open group, or the redo group while undoing and the
    // undo group while redoing; those keep the name of the group run when it has one). An
    // empty name leaves the menu item plain ("Undo").
    void setActionName(const QString &name);

    // Runs the inverse steps of the newest group, newest first; what they register becomes
    // the redo group, named as the group run. When a fallible step fails, the steps already run are reverted by
    // running what they registered, the group stays on the undo stack and false is answered.
    bool undo();
    bool redo();

    bool canUndo() const;
    bool canRedo() const;
    // The names of the groups undo() and redo() would run; empty when there is none or it
    // has no name.
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo <name>" / "Redo <name>", or "Undo" / "Redo" for an unnamed group.
    QString undoMenuTitle() const;
    QString redoMenuTitle() const;

    bool isUndoing() const { return m_mode == Mode::undoing; }
    bool isRedoing() const { return m_mode == Mode::redoing; }

    // Explicit grouping; nestable. Steps registered at any depth land in the outermost group.
    void beginGroup();
    void endGroup();
    int groupingLevel() const { return m_groupDepth; }

    // At most this many groups are kept on each stack, oldest dropped first; 0 keeps all.
    void setLevelsOfUndo(int levels);
    int levelsOfUndo() const { return m_levels; }

    // While locked (an export reads the project), undo() and redo() refuse and change
    // nothing: their steps are edits like any other. Registration is not affected.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    // Registration can be switched off (nestable), for changes that must not be undone.
    void disableRegistration() { ++m_disabled; }
    void enableRegistration();
    bool isRegistrationEnabled() const { return m_disabled == 0; }

    // Forgets every step, or every step of one target.
    void removeAllActions();
    void removeAllActions(const QObject *target);

    int undoCount() const { return int(m_undoStack.size()); }
    int redoCount() const { return int(m_redoStack.size()); }

    // The clean state: the place in the history where the project is as it was saved. A new
    // manager is clean. setClean() marks where the history stands now; undoing or redoing
    // back to that place is clean again, any other place (an open group included) is not.
    // resetClean() makes no place clean until the next setClean(): for an edit the history
    // does not hold, which no undo takes back.
    void setClean();
    void resetClean();
    bool isClean() const;
    // Advances with every closed group, undo and redo; a group being built is open.
    quint64 historySerial() const { return m_historySerial; }
    bool hasOpenGroup() const { return m_hasOpen && !m_open.entries.isEmpty(); }

signals:
    // The stacks or names changed (menus update their titles and enabling).
    void stateChanged();
    // The project was changed by a closed group, an undo or a redo.
    void edited();
    // isClean() changed.
    void cleanChanged(bool clean);

private:
    enum class Mode { idle, undoing, redoing };
    struct Entry
    {
        QPointer<QObject> target;
        const QObject *targetKey = nullptr; // identity, also after the target is gone
        FallibleStep step;
    };
    struct Group
    {
        QString name;
        QList<Entry> entries;
        // The place in the history this group's edit leads to: a closed group gets a new one;
        // the group an undo or redo builds keeps the one of the group it ran, as undoing it
        // again leads back to the same place.
        quint64 place = 0;
    };

    void add(QObject *target, const QString &actionName, FallibleStep step);
    void closeGroup();
    void scheduleEventGroupEnd();
    bool run(QList<Group> &from, Mode mode);
    void push(QList<Group> &stack, Group group);
    void trim(QList<Group> &stack);
    void watch(QObject *target);
    quint64 currentPlace() const;
    void updateClean();

    QList<Group> m_undoStack;
    QList<Group> m_redoStack;
    Group m_open;
    bool m_hasOpen = false;
    int m_groupDepth = 0;  // explicit depth
    bool m_eventGroup = false;  // the open group was opened by a registration, not beginGroup()
    bool m_eventEndScheduled = false;
    Group *m_building = nullptr; // where registrations go while undoing or redoing
    Mode m_mode = Mode::idle;
    int m_levels = 0;
    int m_disabled = 0;
    bool m_locked = false;
    QList<const QObject *> m_watched;
    quint64 m_lastPlace = 0;   // the newest place handed out
    quint64 m_basePlace = 0;   // where the history stands with the undo stack empty
    std::optional<quint64> m_cleanPlace = 0; // none: no place is clean
    bool m_wasClean = true;
    quint64 m_historySerial = 0;
};

} // namespace kinora
