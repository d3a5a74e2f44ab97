#include "controller/UndoManager.h"

#include <QMetaObject>

#include <utility>

namespace kinora {

UndoManager::UndoManager(QObject *parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(QObject *target, const QString &actionName, Step step)
{
    if (!step)
        return;
    add(target, actionName, [step = std::move(step)] {
        step();
        return true;
    });
}

void UndoManager::registerFallibleUndo(QObject *target, const QString &actionName, FallibleStep step)
{
    if (!step)
        return;
    add(target, actionName, std::move(step));
}

void UndoManager::add(QObject *target, const QString &actionName, FallibleStep step)
{
    if (m_disabled > 0)
        return;
    watch(target);
    Entry entry{target, target, std::move(step)};
    if (m_building) {
        m_building->entries.append(std::move(entry));
        if (!actionName.isEmpty())
            m_building->name = actionName;
        return;
    }
    const bool hadRedo = !m_redoStack.isEmpty();
    m_redoStack.clear();
    if (!m_hasOpen) {
        m_hasOpen = true;
        m_open = Group{};
        m_eventGroup = m_groupDepth == 0;
        if (m_eventGroup)
            scheduleEventGroupEnd();
    }
    m_open.entries.append(std::move(entry));
    if (!actionName.isEmpty())
        m_open.name = actionName;
    if (hadRedo)
        emit stateChanged();
    updateClean();
}

void UndoManager::scheduleEventGroupEnd()
{
    if (m_eventEndScheduled)
        return;
    m_eventEndScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_eventEndScheduled = false;
            if (m_hasOpen && m_eventGroup && m_groupDepth == 0)
                closeGroup();
        },
        Qt::QueuedConnection);
}

void UndoManager::setActionName(const QString &name)
{
    if (m_building) {
        m_building->name = name;
        return;
    }
    if (m_hasOpen) {
        m_open.name = name;
        return;
    }
    // Outside any group the name belongs to the newest undo group, as the menus show it.
    if (!m_undoStack.isEmpty() && m_undoStack.last().name != name) {
        m_undoStack.last().name = name;
        emit stateChanged();
    }
}

void UndoManager::closeGroup()
{
    if (!m_hasOpen)
        return;
    Group group = std::move(m_open);
    m_open = Group{};
    m_hasOpen = false;
    m_eventGroup = false;
    if (group.entries.isEmpty())
        return;
    group.place = ++m_lastPlace;
    push(m_undoStack, std::move(group));
    ++m_historySerial;
    emit stateChanged();
    emit edited();
    updateClean();
}

void UndoManager::beginGroup()
{
    if (m_building)
        return; // steps run by undo or redo already form one group
    if (m_groupDepth == 0 && m_hasOpen)
        m_eventGroup = false; // the event's group grows into the explicit one
    ++m_groupDepth;
}

void UndoManager::endGroup()
{
    if (m_building || m_groupDepth == 0)
        return;
    if (--m_groupDepth == 0)
        closeGroup();
}

bool UndoManager::undo()
{
    return run(m_undoStack, Mode::undoing);
}

bool UndoManager::redo()
{
    return run(m_redoStack, Mode::redoing);
}

void UndoManager::setLocked(bool locked)
{
    m_locked = locked;
}

bool UndoManager::run(QList<Group> &from, Mode mode)
{
    if (m_locked || m_mode != Mode::idle || m_groupDepth > 0)
        return false;
    closeGroup();
    if (from.isEmpty())
        return false;

    Group group = from.takeLast();
    Group built;
    built.name = group.name;
    built.place = group.place;
    m_mode = mode;
    m_building = &built;

    bool failed = false;
    for (qsizetype i = group.entries.size() - 1; i >= 0; --i) {
        const Entry &entry = group.entries.at(i);
        if (!entry.target)
            continue;
        if (!entry.step()) {
            failed = true;
            break;
        }
    }

    if (failed) {
        // Revert what already ran by running what it registered; those registrations go nowhere.
        Group scratch;
        m_building = &scratch;
        for (qsizetype i = built.entries.size() - 1; i >= 0; --i) {
            const Entry &entry = built.entries.at(i);
            if (entry.target)
                entry.step();
        }
        m_building = nullptr;
        m_mode = Mode::idle;
        from.append(std::move(group));
        return false;
    }

    m_building = nullptr;
    m_mode = Mode::idle;
    // The steps re-register under their own names (a retime's scene length and clip trim among
    // them), but the user undid or redid one thing: the group it leaves keeps that thing's name.
    if (!group.name.isEmpty())
        built.name = group.name;
    if (!built.entries.isEmpty()) {
        push(mode == Mode::undoing ? m_redoStack : m_undoStack, std::move(built));
    } else if (mode == Mode::redoing) {
        // A redo that left no undo step cannot be undone: the places below no longer hold
        // the states they did.
        m_cleanPlace = std::nullopt;
    }
    ++m_historySerial;
    emit stateChanged();
    emit edited();
    // Last: whoever marks the project edited on `edited` hears that it is clean after that.
    updateClean();
    return true;
}

void UndoManager::push(QList<Group> &stack, Group group)
{
    stack.append(std::move(group));
    trim(stack);
}

void UndoManager::trim(QList<Group> &stack)
{
    if (m_levels <= 0)
        return;
    while (stack.size() > m_levels) {
        // Undoing everything left now leads to the place of the oldest group dropped.
        if (&stack == &m_undoStack)
            m_basePlace = stack.first().place;
        stack.removeFirst();
    }
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = levels < 0 ? 0 : levels;
    const int undoBefore = undoCount();
    const int redoBefore = redoCount();
    trim(m_undoStack);
    trim(m_redoStack);
    updateClean();
    if (undoBefore != undoCount() || redoBefore != redoCount())
        emit stateChanged();
}

void UndoManager::enableRegistration()
{
    if (m_disabled > 0)
        --m_disabled;
}

bool UndoManager::canUndo() const
{
    return !m_undoStack.isEmpty() || (m_hasOpen && !m_open.entries.isEmpty());
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.isEmpty();
}

QString UndoManager::undoActionName() const
{
    if (m_hasOpen && !m_open.entries.isEmpty())
        return m_open.name;
    return m_undoStack.isEmpty() ? QString() : m_undoStack.last().name;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.isEmpty() ? QString() : m_redoStack.last().name;
}

QString UndoManager::undoMenuTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name);
}

QString UndoManager::redoMenuTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? tr("Redo") : tr("Redo %1").arg(name);
}

void UndoManager::removeAllActions()
{
    const bool had = canUndo() || canRedo();
    const bool clean = isClean();
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.entries.clear();
    // The project stays as it is: clean when it was, and no other place can be reached.
    m_basePlace = ++m_lastPlace;
    m_cleanPlace = clean ? std::optional<quint64>(m_basePlace) : std::nullopt;
    updateClean();
    if (had)
        emit stateChanged();
}

void UndoManager::removeAllActions(const QObject *target)
{
    bool changed = false;
    const auto strip = [&](QList<Group> &stack) {
        for (qsizetype g = stack.size() - 1; g >= 0; --g) {
            QList<Entry> &entries = stack[g].entries;
            changed |= entries.removeIf([target](const Entry &e) { return e.targetKey == target; }) > 0;
            if (entries.isEmpty())
                stack.removeAt(g);
        }
    };
    const bool clean = isClean();
    strip(m_undoStack);
    strip(m_redoStack);
    changed |= m_open.entries.removeIf([target](const Entry &e) { return e.targetKey == target; }) > 0;
    if (changed) {
        // Undoing the groups left skips the edits of those dropped, so the places they lead
        // to are not the ones they were: only where the history stands now keeps its state.
        m_cleanPlace = std::nullopt;
        if (clean)
            setClean();
        updateClean();
        emit stateChanged();
    }
}

void UndoManager::watch(QObject *target)
{
    if (!target || m_watched.contains(target))
        return;
    m_watched.append(target);
    connect(target, &QObject::destroyed, this, [this, target] {
        m_watched.removeOne(target);
        removeAllActions(target);
    });
}

quint64 UndoManager::currentPlace() const
{
    return m_undoStack.isEmpty() ? m_basePlace : m_undoStack.last().place;
}

void UndoManager::setClean()
{
    // The edit of a group still open is part of what is clean.
    if (hasOpenGroup() && m_groupDepth == 0 && m_mode == Mode::idle)
        closeGroup();
    m_cleanPlace = hasOpenGroup() ? std::nullopt : std::optional<quint64>(currentPlace());
    updateClean();
}

void UndoManager::resetClean()
{
    m_cleanPlace = std::nullopt;
    updateClean();
}

bool UndoManager::isClean() const
{
    return !hasOpenGroup() && m_cleanPlace == currentPlace();
}

void UndoManager::updateClean()
{
    const bool clean = isClean();
    if (clean == m_wasClean)
        return;
    m_wasClean = clean;
    emit cleanChanged(clean);
}

} // namespace kinora
