#pragma once

#include "document/AssetBytes.h"
#include "document/ProjectDocument.h"
#include "model/SceneElement.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QClipboard;

namespace kinora {
class ProjectController;
}

// Copying and pasting scene elements. The copied element stays in this process; the system
// clipboard gets only its display name as text and our private type carrying a nonce of the
// copy, so that anything copied since (here or in another program) makes the held element
// stale. A media or logo element is held with the asset files it needs, so that it can be
// pasted into another project, or after its asset was deleted, with its bytes. Main thread.
namespace kinora::editing {

// The private clipboard type of a copied element.
inline constexpr QLatin1StringView kElementMimeType{"app.Plinkwave.Kinora.element"};

// An asset file the copied element needs, as the source document listed it at the copy.
struct HeldAsset
{
    ProjectDocument::AssetEntry entry;
    AssetBytes bytes;
};

class ElementClipboard : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        SceneElement element;
        QPointer<ProjectDocument> sourceDocument;
        QByteArray nonce;         // what the private type carries for this copy
        QList<HeldAsset> assets;  // the picture or video first, then its cursor sidecars
        bool assetsComplete = false; // every file the element refers to was found at the copy
    };

    // `clipboard`: the system clipboard unless given.
    explicit ElementClipboard(QClipboard *clipboard = nullptr, QObject *parent = nullptr);

    // The clipboard of the whole application, made on first use.
    static ElementClipboard &shared();

    const std::optional<Entry> &entry() const { return m_entry; }

    // Puts the element on the clipboard and holds it with the asset files it needs from
    // `sourceDocument` (none: only the element).
    void copy(const SceneElement &element, ProjectDocument *sourceDocument);

    // The entry while the system clipboard still holds this copy.
    const Entry *currentEntry() const;

signals:
    void entryChanged();

private:
    QClipboard *m_clipboard;
    std::optional<Entry> m_entry;
};

// The selected element when it may be copied: anything but a 3D model.
std::optional<SceneElement> copyableSelectedElement(const ProjectController &controller);

// The held entry when it may be pasted into the selected scene now: still the clipboard's
// copy, of the wanted kind (any when none is given), and for media and logos a scene without
// one and the needed bytes at hand (in this document, or held with the copy).
const ElementClipboard::Entry *pasteableClipboardEntry(const ProjectController &controller,
                                                       const ElementClipboard &clipboard,
                                                       std::optional<SceneElement::Kind> kind = std::nullopt);

enum class PasteOutcome { pasted, refused, assetsMissing };

// "Paste <name>": a copy of the held element (new id and key, no slice group, the whole
// scene when it started at the scene's end or later) in the selected scene, selected. Asset
// files this document does not list are added from the copy, as part of the same undo step.
// Refused with the system beep when nothing can be pasted; when the copy's files are gone
// too, also with the message of mediaImportError.
PasteOutcome pasteElement(ProjectController &controller, const ElementClipboard &clipboard,
                          std::optional<SceneElement::Kind> kind = std::nullopt);

} // namespace kinora::editing
