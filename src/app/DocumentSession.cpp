#include "app/DocumentSession.h"

#include "app/DocumentPaths.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace kinora::app {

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
    ++m_editGeneration;
    setEdited(true);
    m_recovery->noteEdited();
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

void DocumentSession::saveTo(const QString &packagePath, SaveDone done)
{
    if (m_saving) {
        done(Err(DocumentError{DocumentError::Kind::writeFailed,
                               QStringLiteral("The project is being saved already.")}));
        return;
    }
    m_saving = true;
    // The project is named after its package, so a save to a new name (the first one, or Save
    // As) renames it too: the export suggests that name. A save that fails takes it back.
    Project *project = m_document->project();
    const QString previousName = project->name();
    if (m_packagePath != packagePath)
        project->setName(packageDisplayName(packagePath));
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
                    m_document->project()->setName(previousName);
                if (result) {
                    m_document->adoptSavedAssets(*snapshot, target);
                    const bool renamed = m_packagePath != packagePath;
                    m_packagePath = packagePath;
                    RecentDocuments::add(packagePath);
                    describeRecovery();
                    if (generation == m_editGeneration) {
                        m_recovery->discard();
                        setEdited(false);
                    }
                    if (renamed)
                        emit displayNameChanged();
                }
                emit saveFinished(result.ok());
                done(result);
            });
    watcher->setFuture(
        QtConcurrent::run([snapshot, target] { return ProjectDocument::write(*snapshot, target); }));
}

} // namespace kinora::app
