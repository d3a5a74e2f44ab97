#include "app/DocumentSession.h"

#include "app/DocumentPaths.h"
#include "controller/UndoManager.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QScopedValueRollback>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

namespace kinora::app {

namespace {

// What the folder at `path` holds, as far as it can be looked at.
ForeignPlace::Holds contentsOfPlace(const QString &path)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return ForeignPlace::Holds::unknown;
    if (!S_ISDIR(status.st_mode))
        return ForeignPlace::Holds::notAFolder;
    const QDir folder(path);
    if (!folder.isReadable())
        return ForeignPlace::Holds::unknown;
    const QStringList children = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (children.isEmpty())
        return ForeignPlace::Holds::emptyFolder;
    return children.contains(package::kManifestFileName) ? ForeignPlace::Holds::project
                                                         : ForeignPlace::Holds::otherFiles;
}

} // namespace

DocumentSession::DocumentSession(std::unique_ptr<ProjectDocument> document, std::optional<QString> packagePath,
                                 QString untitledName, RecoveryStore recoveryStore, QObject *parent)
    : QObject(parent), m_document(std::move(document)), m_packagePath(std::move(packagePath)),
      m_untitledName(std::move(untitledName)),
      m_recovery(std::make_unique<RecoveryCopy>(std::move(recoveryStore), m_document.get()))
{
    describeRecovery();
    watchEdits();
}

DocumentSession::DocumentSession(std::unique_ptr<ProjectDocument> document, ClaimedRecovery recovered,
                                 RecoveryStore recoveryStore, QObject *parent)
    : QObject(parent), m_document(std::move(document)), m_packagePath(recovered.info.originalPath),
      m_untitledName(recovered.info.displayName),
      m_recovery(std::make_unique<RecoveryCopy>(std::move(recoveryStore), m_document.get(), recovered.info.id,
                                                std::move(recovered.lock)))
{
    m_ownFolderUnrecorded = m_packagePath && !recovered.info.originalFolder;
    describeRecovery();
    watchEdits();
    m_edited = true;
}

DocumentSession::~DocumentSession() = default;

QString DocumentSession::displayName() const
{
    return m_packagePath ? packageDisplayName(*m_packagePath) : m_untitledName;
}

void DocumentSession::watchEdits()
{
    // What a save writes of the project itself; scene contents change through undoable
    // edits, which mark the session themselves.
    Project *project = m_document->project();
    for (auto signal : {&Project::nameChanged, &Project::scenesChanged, &Project::fpsChanged, &Project::widthChanged,
                        &Project::heightChanged, &Project::musicTrackChanged})
        connect(project, signal, this, &DocumentSession::markEdited);
    connect(m_document.get(), &ProjectDocument::changeCountChanged, this, &DocumentSession::markEdited);
}

void DocumentSession::markEdited()
{
    if (m_namingAfterPackage)
        return;
    ++m_editGeneration;
    setEdited(true);
    m_recovery->noteEdited();
    noteEditForHistory();
}

void DocumentSession::followUndoHistory(UndoManager &undo)
{
    if (m_undo)
        disconnect(m_undo, nullptr, this, nullptr);
    m_undo = &undo;
    m_sortedHistorySerial = undo.historySerial();
    // A document with unsaved edits (a recovered one) has no clean place in this history.
    if (m_edited)
        undo.resetClean();
    else
        undo.setClean();
    connect(&undo, &UndoManager::cleanChanged, this, [this](bool clean) {
        if (clean) {
            setEdited(false);
        } else if (!m_edited) {
            ++m_editGeneration;
            setEdited(true);
        }
    });
}

// An edit goes into the history in the same turn of the event loop: the step is registered
// after the model changed and the group closes when control returns, while an undo or redo
// changes the model inside the history. So an edit is told apart once the turn is over: it
// is the history's when the history moved meanwhile or holds an open group; otherwise no
// undo takes it back, and the saved place can no longer be reached by undoing.
void DocumentSession::noteEditForHistory()
{
    if (!m_undo || m_sortingEdit)
        return;
    m_sortingEdit = true;
    QMetaObject::invokeMethod(this, &DocumentSession::sortEditForHistory, Qt::QueuedConnection);
}

void DocumentSession::sortEditForHistory()
{
    m_sortingEdit = false;
    if (!m_undo)
        return;
    const bool held = m_undo->historySerial() != m_sortedHistorySerial || m_undo->hasOpenGroup()
        || m_undo->isUndoing() || m_undo->isRedoing();
    m_sortedHistorySerial = m_undo->historySerial();
    if (!held)
        m_undo->resetClean();
}

void DocumentSession::renameQuietly(const QString &name)
{
    const QScopedValueRollback<bool> naming(m_namingAfterPackage, true);
    m_document->project()->setName(name);
}

void DocumentSession::setEdited(bool edited)
{
    if (m_edited == edited)
        return;
    m_edited = edited;
    emit editedChanged(edited);
}

void DocumentSession::describeRecovery()
{
    m_recovery->setDescription(m_packagePath, displayName());
}

std::optional<ForeignPlace> DocumentSession::foreignPlace() const
{
    if (!m_packagePath)
        return std::nullopt;
    const QString target = packageWriteTarget(*m_packagePath);
    if (!m_document->savingWouldReplaceAnother(target))
        return std::nullopt;
    return ForeignPlace{QDir::cleanPath(QFileInfo(target).absoluteFilePath()),
                        target == *m_packagePath ? QString() : *m_packagePath, contentsOfPlace(target),
                        m_ownFolderUnrecorded ? ForeignPlace::Known::ownUnrecorded : ForeignPlace::Known::notOwn};
}

void DocumentSession::saveTo(const QString &packagePath, SaveDone done)
{
    // A second Ctrl+S pressed while the first save writes is no error: it runs once that
    // save has ended, so edits made in between are written too.
    if (m_saving) {
        m_queuedSaves.push_back({packagePath, std::move(done)});
        return;
    }
    startSave(packagePath, std::move(done));
}

void DocumentSession::startQueuedSave()
{
    if (m_saving || m_queuedSaves.empty())
        return;
    QueuedSave next = std::move(m_queuedSaves.front());
    m_queuedSaves.pop_front();
    startSave(next.packagePath, std::move(next.done));
}

void DocumentSession::startSave(const QString &packagePath, SaveDone done)
{
    m_saving = true;
    // The project is named after its package, so a save to a new name (the first one, or Save
    // As) renames it too: the export suggests that name. A save that fails takes it back.
    const QString previousName = m_document->project()->name();
    if (m_packagePath != packagePath)
        renameQuietly(packageDisplayName(packagePath));
    const quint64 generation = m_editGeneration;
    // A package opened through a symbolic link is saved into the folder the link leads to:
    // the link stays, and what it leads to holds the save.
    const QString target = packageWriteTarget(packagePath);
    auto snapshot = std::make_shared<const ProjectDocument::Snapshot>(m_document->snapshot());
    auto *watcher = new QFutureWatcher<Status<DocumentError>>(this);
    connect(watcher, &QFutureWatcher<Status<DocumentError>>::finished, this,
            [this, watcher, snapshot, packagePath, target, generation, previousName, done = std::move(done)] {
                watcher->deleteLater();
                m_saving = false;
                const Status<DocumentError> result = watcher->result();
                if (!result && m_packagePath != packagePath)
                    renameQuietly(previousName);
                if (result) {
                    m_document->adoptSavedAssets(*snapshot, target);
                    m_ownFolderUnrecorded = false;
                    const bool renamed = m_packagePath != packagePath;
                    m_packagePath = packagePath;
                    RecentDocuments::add(packagePath);
                    paths::rememberSaveFolder(packagePath);
                    describeRecovery();
                    if (generation == m_editGeneration) {
                        m_recovery->discard();
                        setEdited(false);
                        if (m_undo)
                            m_undo->setClean();
                    } else if (m_undo) {
                        // What was written is no place of the history.
                        m_undo->resetClean();
                    }
                    if (renamed)
                        emit displayNameChanged();
                }
                emit saveFinished(result.ok());
                const QPointer<DocumentSession> self(this);
                done(result);
                if (self)
                    self->startQueuedSave();
            });
    watcher->setFuture(
        QtConcurrent::run([snapshot, target] { return ProjectDocument::write(*snapshot, target); }));
}

} // namespace kinora::app
