/*
 * Copies a scene element together with the asset files it refers to, and pastes it into the
 * selected scene. A copy stores the element, a nonce and the file bytes in an entry and puts the
 * same nonce on the system clipboard; the entry counts as current while the two match. The query
 * for a pasteable entry and the paste itself share one set of rules, and the paste also refuses
 * while the controller is busy. A paste lists missing files first, then inserts the element and
 * selects it.
 */
#include "editing/ElementClipboard.h"

#include "controller/ElementUndo.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/EditingText.h"
#include "model/ElementHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSet>


namespace kinora::editing {

namespace {

// The suffix marks a cursor track and is also cut off to find the stem its images share.
constexpr QLatin1StringView kCursorTrackSuffix{".cursor.json"};
// Seconds before the scene's end from which a start time already counts as being at the end.
constexpr double kEndOfSceneSlack = 0.01;

// The file name behind an asset URL. An absent URL, or one with another prefix, gives nothing, so
// such sources are never looked up among the document's assets.
std::optional<QString> assetName(const std::optional<QString> &url)
{
    if (!url || !url->startsWith(kAssetUrlPrefix))
        return std::nullopt;
    return url->mid(kAssetUrlPrefix.size());
}

// The asset file a media or logo element shows.
std::optional<QString> mainAssetName(const SceneElement &element)
{
    if (element.kind != SceneElement::Kind::media && element.kind != SceneElement::Kind::logo)
        return std::nullopt;
    return element.content ? assetName(element.content->src) : std::nullopt;
}

// Matches the file name exactly and gives null when the manifest has no such record, whether or
// not bytes are stored under that name.
const ProjectDocument::AssetEntry *listedEntry(const ProjectDocument &document, const QString &name)
{
    for (const ProjectDocument::AssetEntry &entry : document.assetEntries()) {
        if (entry.filename == name)
            return &entry;
    }
    return nullptr;
}

// Listed in the manifest and with bytes: what a save keeps.
bool holdsAsset(const ProjectDocument &document, const QString &name)
{
    return listedEntry(document, name) && document.assets().contains(name);
}

// The files the element needs from its document: the picture or video, then the cursor
// track with its images ("<stem>.cursor.json", "<stem>.cursor-<id>.png").
QStringList neededFiles(const SceneElement &element, const ProjectDocument &document)
{
    // The main file goes in first, the order Entry::assets promises. Names are gathered here
    // whether or not the document has them; copy finds out which ones can be held.
    QStringList names;
    const std::optional<QString> main = mainAssetName(element);
    if (!main)
        return names;
    // A main name exists only when the element has content, so reading content->cursorSrc below
    // needs no check of its own.
    names << *main;
    const std::optional<QString> track = assetName(element.content->cursorSrc);
    if (!track || !track->endsWith(kCursorTrackSuffix))
        return names;
    names << *track;
    // For a track "clip.cursor.json" the twelve characters of the suffix are cut, leaving "clip",
    // and the images are the listed files that start with "clip.cursor-". They are found through
    // the manifest, as the element itself names only the track.
    const QString imagePrefix = track->chopped(kCursorTrackSuffix.size()) + QLatin1String(".cursor-");
    for (const ProjectDocument::AssetEntry &entry : document.assetEntries()) {
        if (entry.filename.startsWith(imagePrefix) && !names.contains(entry.filename))
            names << entry.filename;
    }
    return names;
}

const HeldAsset *heldAsset(const ElementClipboard::Entry &entry, const QString &name)
{
    for (const HeldAsset &held : entry.assets) {
        if (held.entry.filename == name)
            return &held;
    }
    return nullptr;
}

// assetsMissing is kept apart from no because the paste then explains itself with a message, while
// a plain no only beeps.
enum class Pasteability { yes, no, assetsMissing };

// The checks run from general to specific. `out` is set once an entry, a document and a selected
// scene exist and the kind fits, so it can be filled even when the answer is no or assetsMissing;
// callers go by the answer and not by the pointer.
Pasteability pasteability(const ProjectController &controller, const ElementClipboard &clipboard,
                          std::optional<SceneElement::Kind> kind, const ElementClipboard::Entry **out)
{
    const ElementClipboard::Entry *entry = clipboard.currentEntry();
    const ProjectDocument *document = controller.document();
    if (!entry || !document)
        return Pasteability::no;
    if (kind && entry->element.kind != *kind)
        return Pasteability::no;
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return Pasteability::no;
    *out = entry;
    const SceneElement &element = entry->element;
    // Other kinds need no files and may occur several times in a scene, so they are accepted here.
    if (element.kind != SceneElement::Kind::media && element.kind != SceneElement::Kind::logo)
        return Pasteability::yes;
    // Counted per kind: a scene with a video still takes a logo, but not a second video.
    if (scene->elementCount(element.kind) > 0)
        return Pasteability::no;
    const std::optional<QString> main = mainAssetName(element);
    if (!main)
        return Pasteability::no;
    // Only the main file decides. Missing cursor files don't stop a paste.
    if (holdsAsset(*document, *main) || heldAsset(*entry, *main))
        return Pasteability::yes;
    return Pasteability::assetsMissing;
}

// Lists the files in the document (bytes too where it lacks them) as one undoable change,
// and takes them out of the listing again on undo.
void addHeldAssets(ProjectController &controller, const QList<HeldAsset> &assets, const QString &actionName);

void removeAddedAssets(ProjectController &controller, const QList<HeldAsset> &assets, const QString &actionName)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return;
    QSet<QString> names;
    for (const HeldAsset &held : assets)
        names.insert(held.entry.filename);
    document->removeAssetEntries(names);
    // Registers the opposite change, so that the listing can go back and forth. The controller is
    // held weakly, as the undo step may outlive it.
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        undo->registerUndo(&controller, actionName, [guard, assets, actionName] {
            if (guard)
                addHeldAssets(*guard, assets, actionName);
        });
    }
}

void addHeldAssets(ProjectController &controller, const QList<HeldAsset> &assets, const QString &actionName)
{
    ProjectDocument *document = controller.document();
    if (!document || assets.isEmpty())
        return;
    // A record the document already had (without its bytes) only gets the bytes: it is the
    // document's own, and the undo leaves it listed.
    QList<HeldAsset> listed;
    for (const HeldAsset &held : assets) {
        // A file that addAsset turns down stays out of `listed`, so the undo takes out exactly the
        // records added here.
        if (listedEntry(*document, held.entry.filename))
            (void)document->setAsset(held.entry.filename, held.bytes);
        else if (document->addAsset(held.entry, held.bytes))
            listed.append(held);
    }
    // Without new records there is nothing to take back, and no undo step is registered.
    if (listed.isEmpty())
        return;
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        undo->registerUndo(&controller, actionName, [guard, listed, actionName] {
            if (guard)
                removeAddedAssets(*guard, listed, actionName);
        });
    }
}

} // namespace

ElementClipboard::ElementClipboard(QClipboard *clipboard, QObject *parent)
    : QObject(parent), m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
}

// The application object must exist before the first call: it becomes the parent, and the system
// clipboard is obtained through it.
ElementClipboard &ElementClipboard::shared()
{
    static ElementClipboard *instance = new ElementClipboard(nullptr, qApp);
    return *instance;
}

void ElementClipboard::copy(const SceneElement &element, ProjectDocument *sourceDocument)
{
    Entry entry;
    entry.element = element;
    entry.sourceDocument = sourceDocument;
    // A fresh 64-bit random number in hex for each copy, so that copying the same element twice
    // still gives two distinguishable entries.
    entry.nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    entry.assetsComplete = true;
    if (sourceDocument) {
        for (const QString &name : neededFiles(element, *sourceDocument)) {
            const ProjectDocument::AssetEntry *listed = listedEntry(*sourceDocument, name);
            const auto bytes = sourceDocument->assets().constFind(name);
            // A file counts as found only with both its record and its bytes. Otherwise the copy
            // still goes ahead and is marked incomplete.
            if (listed && bytes != sourceDocument->assets().cend())
                entry.assets.append(HeldAsset{*listed, *bytes});
            else
                entry.assetsComplete = false;
        }
    } else {
        // Without a source document no bytes can be fetched, so the entry is complete only if the
        // element shows no asset file.
        entry.assetsComplete = !mainAssetName(element);
    }

    auto *data = new QMimeData;
    data->setText(element.displayName());
    data->setData(QString(kElementMimeType), entry.nonce);
    // The clipboard takes ownership of `data`, so it is not deleted here.
    m_clipboard->setMimeData(data);
    m_entry = std::move(entry);
    // Emitted last, when the clipboard and the held entry have both been given the new nonce, so
    // that a listener asking for currentEntry is not compared against the previous copy.
    emit entryChanged();
}

const ElementClipboard::Entry *ElementClipboard::currentEntry() const
{
    if (!m_entry)
        return nullptr;
    const QMimeData *data = m_clipboard->mimeData();
    // The nonce decides, not the mere presence of the private type: a later copy made by another
    // instance of the program has the type as well, but a different nonce.
    if (!data || !data->hasFormat(QString(kElementMimeType)) || data->data(QString(kElementMimeType)) != m_entry->nonce)
        return nullptr;
    return &*m_entry;
}

std::optional<SceneElement> copyableSelectedElement(const ProjectController &controller)
{
    std::optional<SceneElement> element = selectedElement(controller);
    if (element && element->kind == SceneElement::Kind::model3D)
        return std::nullopt;
    return element;
}

const ElementClipboard::Entry *pasteableClipboardEntry(const ProjectController &controller,
                                                       const ElementClipboard &clipboard,
                                                       std::optional<SceneElement::Kind> kind)
{
    const ElementClipboard::Entry *entry = nullptr;
    return pasteability(controller, clipboard, kind, &entry) == Pasteability::yes ? entry : nullptr;
}

PasteOutcome pasteElement(ProjectController &controller, const ElementClipboard &clipboard,
                          std::optional<SceneElement::Kind> kind)
{
    const ElementClipboard::Entry *entry = nullptr;
    const Pasteability answer =
        controller.isBusy() ? Pasteability::no : pasteability(controller, clipboard, kind, &entry);
    // `entry` may still be null for a plain no, so the refusal returns before the message reads
    // the element's name.
    if (answer != Pasteability::yes) {
        QApplication::beep();
        if (answer == Pasteability::no)
            return PasteOutcome::refused;
        controller.setMediaImportError(QStringLiteral("“%1” can’t be pasted because its media file is no longer "
                                                      "available. Copy it again from a project that has it.")
                                           .arg(entry->element.displayName()));
        return PasteOutcome::assetsMissing;
    }
    ProjectDocument &document = *controller.document();
    const ScenePtr scene = controller.project().selectedScene();

    SceneElement pasted = entry->element;
    // The held entry stays untouched and can be pasted again; each paste gets its own id, and a
    // key chosen against the elements now in the target scene.
    pasted.id = QUuid::createUuid();
    pasted.isAuthored = false;
    pasted.key = makeFreeObjectKey(pasted.kind, scene->elements());
    pasted.sliceGroupID.reset();
    // In a scene of 5 s the limit is 4.99: an element starting at 4.995 loses both times and spans
    // the scene, while one starting at 4.9 keeps them. Start and end are dropped together, as the
    // old end belongs to the old start.
    if (pasted.startTime && *pasted.startTime >= scene->duration() - kEndOfSceneSlack) {
        pasted.startTime.reset();
        pasted.endTime.reset();
    }

    // The held files this document would lose on its next save: not listed, or without bytes.
    QList<HeldAsset> missing;
    for (const HeldAsset &held : entry->assets) {
        if (!holdsAsset(document, held.entry.filename))
            missing.append(held);
    }

    const QString name = EditingText::tr("Paste %1").arg(pasted.displayName());
    // The files come before the element that refers to them, and both calls carry the same action
    // name.
    addHeldAssets(controller, missing, name);
    insertElement(controller, pasted, scene, name);
    controller.setSelection(SelectedItem::element(pasted.id));
    return PasteOutcome::pasted;
}

} // namespace kinora::editing
