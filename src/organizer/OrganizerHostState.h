#pragma once

#include "document/FavoriteItem.h"
#include "library/OrganizerItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

namespace kinora {
class ProjectController;
}

namespace kinora::organizer {

// The highlighted tile or row: a project asset by file name, or a favourite by id.
struct OrganizerSelection
{
    enum class Kind { asset, favorite };
    Kind kind = Kind::asset;
    QString filename;
    QUuid favoriteId;

    static OrganizerSelection asset(const QString &filename) { return {Kind::asset, filename, {}}; }
    static OrganizerSelection favorite(const QUuid &id) { return {Kind::favorite, {}, id}; }
    friend bool operator==(const OrganizerSelection &, const OrganizerSelection &) = default;
};

// What the rename alert renames.
using RenameTarget = std::variant<library::OrganizerItem, FavoriteItem>;

// The view state one organizer host (the floating card, the docked panel) keeps for its tiles,
// rows and dialogs. Tiles and rows only raise requests here; the host's dialogs read it.
// Every setter notifies only on a change.
class OrganizerHostState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<OrganizerSelection> &selection() const { return m_selection; }
    void setSelection(const std::optional<OrganizerSelection> &selection);

    const std::optional<library::OrganizerItem> &pendingDelete() const { return m_pendingDelete; }
    void setPendingDelete(const std::optional<library::OrganizerItem> &item);

    const std::optional<RenameTarget> &pendingRename() const { return m_pendingRename; }
    void clearPendingRename();
    const QString &renameText() const { return m_renameText; }
    void setRenameText(const QString &text);
    // The text first, then the target, so the alert never shows the previous entry's name.
    void requestRename(const library::OrganizerItem &item);
    void requestRename(const FavoriteItem &item);

    const std::optional<QList<library::OrganizerItem>> &cleanupCandidates() const { return m_cleanupCandidates; }
    void setCleanupCandidates(const std::optional<QList<library::OrganizerItem>> &items);

    // The content hashes of the project's assets found by the last finished scan; none
    // before the first one finishes.
    const std::optional<QSet<QString>> &projectHashes() const { return m_projectHashes; }
    void setProjectHashes(const QSet<QString> &hashes);
    // Whether the project holds this content, as far as the last finished scan knows.
    bool projectHolds(const QString &contentHash) const;

signals:
    void selectionChanged();
    void pendingDeleteChanged();
    void pendingRenameChanged();
    void renameTextChanged();
    void cleanupCandidatesChanged();
    void projectHashesChanged();

private:
    std::optional<OrganizerSelection> m_selection;
    std::optional<library::OrganizerItem> m_pendingDelete;
    std::optional<RenameTarget> m_pendingRename;
    QString m_renameText;
    std::optional<QList<library::OrganizerItem>> m_cleanupCandidates;
    std::optional<QSet<QString>> m_projectHashes;
};

// Finds the content hashes of the project's files, one file at a time, and stores the set in
// the host state when every file has been asked. A new file list cancels the running scan
// (which then stores nothing: the previous set stays until the new scan finishes); the same
// list again changes nothing.
class ProjectHashScan : public QObject
{
    Q_OBJECT
public:
    // Asks for one file's hash; answers through `done` (at once or later) while `requester`
    // lives.
    using Hasher = std::function<void(const QString &filename, QObject *requester,
                                      std::function<void(std::optional<QString>)> done)>;

    ProjectHashScan(OrganizerHostState &state, Hasher hasher, QObject *parent = nullptr);
    // Hashes through the controller's cache (computed off the main thread when missing).
    static Hasher controllerHasher(ProjectController &controller);

    void scan(const QStringList &filenames);
    bool isRunning() const { return m_running; }

private:
    void next(quint64 generation, qsizetype index);

    OrganizerHostState &m_state;
    Hasher m_hasher;
    std::optional<QStringList> m_key;
    quint64 m_generation = 0;
    QSet<QString> m_found;
    bool m_running = false;
};

} // namespace kinora::organizer
