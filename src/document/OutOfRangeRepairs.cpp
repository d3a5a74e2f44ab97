/*
 * Goes through a decoded manifest once, overwriting bad values in place and adding a note for each
 * as it goes. The project-wide values come first, then the scenes in order, and last the case of
 * no scenes at all. An empty list of notes therefore means that the manifest was not altered.
 */
#include "document/OutOfRangeRepairs.h"

#include "model/Project.h"
#include "model/VideoScene.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>

namespace kinora {
namespace {

// What a new project starts with.
constexpr int kNewProjectWidth = 1920;
constexpr int kNewProjectHeight = 1080;
constexpr int kNewProjectFps = 60;

// The context must equal the one in the QT_TRANSLATE_NOOP marks below, or the translations of
// "width" and "height" would not be found.
QString tr(const char *text)
{
    return QCoreApplication::translate("OutOfRangeRepairs", text);
}

// Twelve significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, and 3.0 as 3.
QString number(double value)
{
    return QString::number(value, 'g', 12);
}

QString sceneName(const ProjectManifest::SceneEntry &scene, qsizetype index)
{
    // A label of spaces alone counts as none, and the scene is then named by its place, counted
    // from 1: index 0 gives "Scene 1".
    if (!scene.label.trimmed().isEmpty())
        return QStringLiteral("“%1”").arg(scene.label);
    return tr("Scene %1").arg(index + 1);
}

void repairSide(qint64 &side, int fresh, const char *name, QStringList &notes)
{
    if (side >= 1 && side <= kLargestProjectSide)
        return;
    // Kept because the note quotes both values. A width of 0 becomes 1920, one of 20000 becomes
    // 16384.
    const qint64 read = side;
    side = side < 1 ? fresh : kLargestProjectSide;
    notes.append(tr("The %1 %2 is out of range (1 to %3 pixels): it is now %4.")
                     .arg(tr(name))
                     .arg(read)
                     .arg(kLargestProjectSide)
                     .arg(side));
}

} // namespace

QStringList repairOutOfRangeValues(ProjectManifest &manifest)
{
    QStringList notes;
    if (manifest.formatVersion < 0) {
        notes.append(tr("The format version %1 is not one Plinkwave Kinora writes: the project was read as "
                        "it stands, and saving writes the current version.")
                         .arg(manifest.formatVersion));
    }
    repairSide(manifest.width, kNewProjectWidth, QT_TRANSLATE_NOOP("OutOfRangeRepairs", "width"), notes);
    repairSide(manifest.height, kNewProjectHeight, QT_TRANSLATE_NOOP("OutOfRangeRepairs", "height"), notes);
    // Relies on the list of rates ending with its highest. A rate within the range that is not in
    // the list is kept.
    const int highestFps = kProjectFrameRates.back();
    if (manifest.fps < 1 || manifest.fps > highestFps) {
        const qint64 read = manifest.fps;
        manifest.fps = read < 1 ? kNewProjectFps : highestFps;
        notes.append(tr("The frame rate %1 is out of range (1 to %2 frames a second): it is now %3 fps.")
                         .arg(read)
                         .arg(highestFps)
                         .arg(manifest.fps));
    }

    // Qt's hash of a QUuid folds its words together by XOR, so ids whose words repeat the same
    // counter all hash alike; the hash of its bytes does not.
    QSet<QByteArray> ids;
    ids.reserve(manifest.scenes.size());
    for (qsizetype i = 0; i < manifest.scenes.size(); ++i) {
        ProjectManifest::SceneEntry &scene = manifest.scenes[i];
        // Scenes are visited in order, so the first holder of an id keeps it and only later ones
        // change.
        if (ids.contains(scene.id.toRfc4122())) {
            scene.id = QUuid::createUuid();
            notes.append(tr("The scene %1 had the id of an earlier scene: it was given a new one.")
                             .arg(sceneName(scene, i)));
        }
        // Inserted after the repair, so that a new id is also guarded against repeats.
        ids.insert(scene.id.toRfc4122());
        const double bounded = boundedSceneDuration(scene.duration);
        if (bounded != scene.duration) {
            // Built before the assignment below, since it quotes the old length.
            notes.append(tr("The scene %1 lasted %2 s, out of range (%3 to %4 s): it now lasts %5 s.")
                             .arg(sceneName(scene, i), number(scene.duration), number(kShortestSceneDuration),
                                  number(kLongestSceneDuration), number(bounded)));
            scene.duration = bounded;
        }
    }

    if (manifest.scenes.isEmpty()) {
        ProjectManifest::SceneEntry scene;
        scene.id = QUuid::createUuid();
        scene.label = QStringLiteral("Scene 1");
        scene.duration = 3.0;
        scene.backgroundColor = QStringLiteral("#F9D54B");
        manifest.scenes.append(scene);
        notes.append(tr("The project had no scenes: an empty scene “Scene 1” was added."));
    }
    return notes;
}

} // namespace kinora
