/*
 * Finds what an export had to show or play without a usable file and packs it into one notice. A
 * single pass over the document's assets picks out the missing ones, those drawn from kept frames,
 * and silent or damaged music; with nothing found, or no document, there is no notice.
 */
#include "export/EmptyMediaNotice.h"

#include "controller/ProjectController.h"
#include "document/KeptFrames.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"

#include <algorithm>

namespace kinora::exporting {

std::optional<ExportNotice> emptyMediaNotice(const ProjectController &controller, const QList<ScenePtr> &drawn,
                                             ExportNotice::Output output, const std::optional<QString> &heard,
                                             const std::optional<QString> &silent, std::optional<media::AudioDamage> musicDamage)
{
    const ProjectDocument *document = controller.document();
    if (!document)
        return std::nullopt;
    const auto drawnAny = [&drawn](const QList<ScenePtr> &scenes) {
        return std::any_of(scenes.cbegin(), scenes.cend(), [&drawn](const ScenePtr &scene) { return drawn.contains(scene); });
    };
    QStringList names;
    QStringList fromKeptFrames;
    QString silentMusic;
    QString damagedMusic;
    for (const ProjectDocument::AssetEntry &entry : document->assetEntries()) {
        const bool isMusic = entry.filename == heard;
        const QString shown = entry.originalName.isEmpty() ? entry.filename : entry.originalName;
        // Silence and damage are noted before the check below, since the music's file can be
        // present and still give either.
        if (entry.filename == silent)
            silentMusic = shown;
        if (isMusic && musicDamage)
            damagedMusic = shown;
        // An asset is passed over when its file is held, or when it is neither the heard music nor
        // used in a drawn scene.
        if (document->holdsFileOf(entry.filename)
            || !(isMusic || drawnAny(library::scenesUsingAsset(controller.project(), entry.filename))))
            continue;
        if (!isMusic && shownFromKeptFrames(drawn, entry.filename, controller.frameSets().exists))
            fromKeptFrames.append(shown);
        else
            names.append(shown);
    }
    if (names.isEmpty() && fromKeptFrames.isEmpty() && silentMusic.isEmpty() && damagedMusic.isEmpty())
        return std::nullopt;
    // damagedMusic is filled only when musicDamage holds a value, so testing the name guards both
    // dereferences.
    return ExportNotice{output,
                        names,
                        fromKeptFrames,
                        silentMusic,
                        damagedMusic,
                        damagedMusic.isEmpty() ? 0 : musicDamage->at,
                        !damagedMusic.isEmpty() && musicDamage->timeEstimated};
}

} // namespace kinora::exporting
