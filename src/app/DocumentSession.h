#pragma once

#include "app/RecoveryStore.h"
#include "app/SaveQuestionRules.h"
#include "document/DocumentError.h"
#include "document/ProjectDocument.h"
#include "platform/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kinora {
class UndoManager;
}

namespace kinora::app {

// One open document as its window sees it: the document, where it lives on disk (nothing
// while untitled), whether it holds unsaved edits, its background saves and its recovery
// copy. Main thread only.
class DocumentSession : public QObject
{
    Q_OBJECT
public:
    using SaveDone = std::function<void(const Status<DocumentError> &)>;

    // `untitledName` is the name shown while the document has no file ("Untitled", "Untitled 2").
    DocumentSession(std::unique_ptr<ProjectDocument> document, std::optional<QString> packagePath,
                    QString untitledName, RecoveryStore recoveryStore, QObject *parent = nullptr);
    // A document brought back from a recovery copy; it counts as edited.
    DocumentSession(std::unique_ptr<ProjectDocument> document, ClaimedRecovery recovered,
                    RecoveryStore recoveryStore, QObject *parent = nullptr);
    ~DocumentSession() override;

    ProjectDocument *document() const { return m_document.get(); }
    const std::optional<QString> &packagePath() const { return m_packagePath; }
    QString displayName() const;
    bool isEdited() const { return m_edited; }
    // A new document nobody has changed yet: no file, no edit, not even one undone since.
    bool isUntouched() const { return !m_packagePath && !m_edited && m_document->changeCount() == 0; }
    bool isSaving() const { return m_saving; }
    RecoveryCopy &recoveryCopy() { return *m_recovery; }

    // Something was changed that a save would write.
    void markEdited();

    // From now on the edited mark follows the window's undo history: undoing or redoing back
    // to where the document was saved clears it, leaving that place marks it again. An edit
    // the history does not hold (one with no undo step) keeps it until the next save.
    void followUndoHistory(UndoManager &undo);

    // What a save to the document's package would replace that is not the folder the document
    // was read from or last saved to, wherever that is now: nothing where the place holds that
    // folder or nothing at all.
    std::optional<ForeignPlace> foreignPlace() const;

    // Writes the document to `packagePath` in the background; on success the document
    // lives there, is clean unless edited meanwhile, and its recovery copy is gone.
    // A save asked for while one runs waits for it and then writes what the document holds
    // by then; saves run one at a time in the order they were asked for.
    void saveTo(const QString &packagePath, SaveDone done);

signals:
    void editedChanged(bool edited);
    void displayNameChanged();
    void saveFinished(bool ok);

private:
    void watchEdits();
    void setEdited(bool edited);
    void renameQuietly(const QString &name);
    void describeRecovery();
    void startSave(const QString &packagePath, SaveDone done);
    void startQueuedSave();
    void noteEditForHistory();
    void sortEditForHistory();

    std::unique_ptr<ProjectDocument> m_document;
    std::optional<QString> m_packagePath;
    QString m_untitledName;
    bool m_edited = false;
    bool m_saving = false;
    // Recovered from a copy that does not record which folder it was read from, and not saved since.
    bool m_ownFolderUnrecorded = false;
    // Set while the save itself renames the project after its package: that is no edit.
    bool m_namingAfterPackage = false;
    quint64 m_editGeneration = 0;
    struct QueuedSave
    {
        QString packagePath;
        SaveDone done;
    };
    std::deque<QueuedSave> m_queuedSaves;
    std::unique_ptr<RecoveryCopy> m_recovery;
    QPointer<UndoManager> m_undo;
    bool m_sortingEdit = false;       // an edit waits to be told apart
    quint64 m_sortedHistorySerial = 0; // the history's serial when the last edit was told apart
};

} // namespace kinora::app
