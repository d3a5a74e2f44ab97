/*
 * Holds one host's view state and fills its set of project hashes by asking for one file at a
 * time. Every change is stored before its signal goes out, so a slot reads the new value. The scan
 * moves from file to file as answers arrive, and a generation number ties each answer to the scan
 * that asked for it.
 */
#include "organizer/OrganizerHostState.h"

#include "controller/ProjectController.h"
#include "library/OrganizerAssets.h"

#include <QPointer>

#include <memory>

namespace kinora::organizer {

void OrganizerHostState::setSelection(const std::optional<OrganizerSelection> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void OrganizerHostState::setPendingDelete(const std::optional<library::OrganizerItem> &item)
{
    if (m_pendingDelete == item)
        return;
    m_pendingDelete = item;
    emit pendingDeleteChanged();
}

// Leaves the rename text as it was; the next request sets it again.
void OrganizerHostState::clearPendingRename()
{
    if (!m_pendingRename)
        return;
    m_pendingRename.reset();
    emit pendingRenameChanged();
}

void OrganizerHostState::setRenameText(const QString &text)
{
    if (m_renameText == text)
        return;
    m_renameText = text;
    emit renameTextChanged();
}

// The target is not compared with the previous one, so asking twice for the same item signals
// pendingRenameChanged twice.
void OrganizerHostState::requestRename(const library::OrganizerItem &item)
{
    setRenameText(item.originalName);
    m_pendingRename = item;
    emit pendingRenameChanged();
}

void OrganizerHostState::requestRename(const FavoriteItem &item)
{
    setRenameText(item.originalName);
    m_pendingRename = item;
    emit pendingRenameChanged();
}

void OrganizerHostState::setCleanupCandidates(const std::optional<QList<library::OrganizerItem>> &items)
{
    if (m_cleanupCandidates == items)
        return;
    m_cleanupCandidates = items;
    emit cleanupCandidatesChanged();
}

// The first finished scan signals even when it found nothing, because an empty set differs from no
// set.
void OrganizerHostState::setProjectHashes(const QSet<QString> &hashes)
{
    if (m_projectHashes == hashes)
        return;
    m_projectHashes = hashes;
    emit projectHashesChanged();
}

bool OrganizerHostState::projectHolds(const QString &contentHash) const
{
    return m_projectHashes && m_projectHashes->contains(contentHash);
}

ProjectHashScan::ProjectHashScan(OrganizerHostState &state, Hasher hasher, QObject *parent)
    : QObject(parent), m_state(state), m_hasher(std::move(hasher))
{
}

ProjectHashScan::Hasher ProjectHashScan::controllerHasher(ProjectController &controller)
{
    // The hasher can outlive the controller. The files left then answer with no hash at once, so a
    // running scan still comes to its end.
    return [guard = QPointer<ProjectController>(&controller)](const QString &filename, QObject *requester,
                                                                std::function<void(std::optional<QString>)> done) {
        if (!guard)
            return done(std::nullopt);
        library::contentHash(*guard, filename, requester, std::move(done));
    };
}

void ProjectHashScan::scan(const QStringList &filenames)
{
    // The order of the names counts: the same files listed differently start a new scan.
    if (m_key == filenames)
        return;
    m_key = filenames;
    ++m_generation;
    m_running = true;
    m_found.clear();
    next(m_generation, 0);
}

void ProjectHashScan::next(quint64 generation, qsizetype index)
{
    // Cached hashes answer at once; they are taken in this loop rather than by recursion.
    struct Step
    {
        bool waiting = true;
        bool answered = false;
        std::optional<QString> hash;
    };
    for (;; ++index) {
        // A later scan replaced this one: it stores nothing.
        if (generation != m_generation)
            return;
        if (index >= m_key->size()) {
            // Cleared before the set is stored, so a slot on projectHashesChanged already sees the
            // scan as finished.
            m_running = false;
            m_state.setProjectHashes(m_found);
            return;
        }
        // Shared with the callback, because a late answer arrives after this call has returned.
        // With a and b cached but not c, the loop takes a and b and returns at c; c's answer then
        // calls next() with index 3, which stores the set.
        auto step = std::make_shared<Step>();
        m_hasher(m_key->at(index), this, [this, generation, index, step](std::optional<QString> hash) {
            if (step->waiting) {
                step->answered = true;
                step->hash = std::move(hash);
                return;
            }
            if (generation != m_generation)
                return;
            if (hash)
                m_found.insert(*hash);
            next(generation, index + 1);
        });
        step->waiting = false;
        if (!step->answered)
            return;
        // A file without a hash is passed over and does not stop the scan.
        if (step->hash)
            m_found.insert(*step->hash);
    }
}

} // namespace kinora::organizer
