/*
 * Supplies the camera moves a scene can use and picks those that suit its media. A preset file is
 * opened, decoded and passed through validate(), and one problem anywhere rejects the whole file
 * in favour of the built-in moves. The outcome for the resource file is held in one function-local
 * static, which bundledPresets(), preset(), bundledPresetsAreBuiltIn() and the scene form of
 * available() share. loadPresets() stays outside that cache and reads its path again on each call.
 */
#include "model/CameraPreset.h"

#include "model/FrameCatalog.h"
#include "model/VideoScene.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QSet>

namespace kinora {
namespace {

CameraPreset::Track track(const char *property, double from, double to, const char *ease)
{
    return {QString::fromLatin1(property), from, to, QString::fromLatin1(ease)};
}

CameraPreset builtIn(const char *id, const char *name, const char *symbol, QList<CameraPreset::Track> tracks)
{
    CameraPreset preset;
    preset.id = QString::fromLatin1(id);
    preset.displayName = QString::fromLatin1(name);
    preset.symbolName = QString::fromLatin1(symbol);
    preset.tracks = std::move(tracks);
    return preset;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Holds the same names as the table in curveNamed() in Ease.cpp, and the two must change together.
// A name added only there would make validate() reject a preset file that uses it; a name added
// only here would pass validation and then evaluate as "power1.out".
const QSet<QString> &baseEases()
{
    static const QSet<QString> names{
        QStringLiteral("none"),   QStringLiteral("linear"), QStringLiteral("power0"),  QStringLiteral("power1"),
        QStringLiteral("power2"), QStringLiteral("power3"), QStringLiteral("power4"),  QStringLiteral("sine"),
        QStringLiteral("expo"),   QStringLiteral("circ"),   QStringLiteral("back"),    QStringLiteral("elastic"),
        QStringLiteral("bounce"), QStringLiteral("steps")};
    return names;
}

} // namespace

const QStringList &CameraPreset::rigProperties()
{
    static const QStringList properties{QStringLiteral("distance"), QStringLiteral("targetX"),
                                        QStringLiteral("targetY"), QStringLiteral("orbitX"),
                                        QStringLiteral("orbitY")};
    return properties;
}

const QList<CameraPreset> &CameraPreset::fallbackPresets()
{
    static const QList<CameraPreset> presets{
        builtIn("slow-push", "Slow Push", "plus.magnifyingglass", {track("distance", 1.0, 0.88, "power1.inOut")}),
        builtIn("pull-back", "Pull Back", "minus.magnifyingglass", {track("distance", 0.82, 1.0, "power2.out")}),
        builtIn("orbit-drift", "Orbit Drift", "rotate.3d", {track("orbitY", -0.05, 0.05, "power1.inOut")}),
        builtIn("push-drift", "Push + Drift", "move.3d",
                {track("distance", 1.0, 0.9, "power1.inOut"), track("orbitY", -0.03, 0.03, "power1.inOut")}),
    };
    return presets;
}

namespace {

// The presets of a preset file, or nothing when it cannot be read, decoded or checked.
std::optional<QList<CameraPreset>> readPresetFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Result<CameraPresetFile, QString> decoded = json::fromJsonText<CameraPresetFile>(file.readAll());
    // The decode result is tested first because there is no preset list to validate after a failed
    // decode.
    if (!decoded || !CameraPreset::validate(decoded->presets).isEmpty())
        return std::nullopt;
    return decoded->presets;
}

// The static keeps a failed read as well as a good one, so a file that appears later is not picked
// up. Code reached from readPresetFile() must not call back into this function, because
// re-entering the initialisation of a static is undefined behaviour.
const std::optional<QList<CameraPreset>> &presetsOfTheResourceFile()
{
    static const std::optional<QList<CameraPreset>> presets =
        readPresetFile(paths::resourcePath(QStringLiteral("CameraPresets.json")));
    return presets;
}

} // namespace

QList<CameraPreset> CameraPreset::loadPresets(const QString &path)
{
    return readPresetFile(path).value_or(fallbackPresets());
}

const QList<CameraPreset> &CameraPreset::bundledPresets()
{
    const std::optional<QList<CameraPreset>> &fromFile = presetsOfTheResourceFile();
    // Both branches are lvalues of static lifetime, so the returned reference stays valid and no
    // list is copied. value_or() would yield a temporary here and leave the reference dangling.
    return fromFile ? *fromFile : fallbackPresets();
}

bool CameraPreset::bundledPresetsAreBuiltIn()
{
    return !presetsOfTheResourceFile().has_value();
}

std::optional<CameraPreset> CameraPreset::preset(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const CameraPreset &candidate : bundledPresets()) {
        if (candidate.id == *id)
            return candidate;
    }
    return std::nullopt;
}

QList<CameraPreset> CameraPreset::available(const VideoScene &scene)
{
    return available(bundledPresets(), scene.elements());
}

// Gathers the frame styles and catalogue ids of the media elements first, then tests each preset
// against those two sets. One matching element is enough, so a scene with both a flat and a device
// frame gets the presets of either kind. Without media both sets stay empty, and just the presets
// with no restriction remain.
QList<CameraPreset> CameraPreset::available(const QList<CameraPreset> &presets, const QList<SceneElement> &elements)
{
    QSet<FrameDescriptor::Style> styles;
    QSet<QString> catalogIDs;
    for (const SceneElement &element : elements) {
        if (element.kind != SceneElement::Kind::media)
            continue;
        // Media without a frame counts as flat in both sets. A frame without a catalogue id keeps
        // its own style but is entered under the id "flat".
        styles.insert(element.frame ? element.frame->style : FrameDescriptor::Style::flat);
        catalogIDs.insert(element.frame && element.frame->catalogID ? *element.frame->catalogID
                                                                    : QStringLiteral("flat"));
    }

    QList<CameraPreset> suitable;
    for (const CameraPreset &preset : presets) {
        switch (preset.availability.value_or(Availability::all)) {
        case Availability::all:
            break;
        case Availability::device:
            // This continue moves the outer loop on to the next preset; the break below leaves
            // just the switch and goes on to the frame test.
            if (!styles.contains(FrameDescriptor::Style::device))
                continue;
            break;
        case Availability::flat:
            if (!styles.contains(FrameDescriptor::Style::flat))
                continue;
            break;
        }
        // The frame list narrows the choice further, so a preset has to pass availability and this
        // test. A list that is present but empty matches nothing and hides the preset, unlike an
        // absent list, which sets no limit.
        if (preset.frames) {
            const bool matches = std::any_of(preset.frames->cbegin(), preset.frames->cend(),
                                             [&catalogIDs](const QString &id) { return catalogIDs.contains(id); });
            if (!matches)
                continue;
        }
        suitable.append(preset);
    }
    return suitable;
}

// Keeps going after a problem so that one run reports them all. An empty preset list has no
// problems and is therefore accepted.
QStringList CameraPreset::validate(const QList<CameraPreset> &presets)
{
    QStringList problems;
    QSet<QString> seen;
    for (const CameraPreset &preset : presets) {
        if (preset.id.isEmpty())
            problems << QStringLiteral("a preset has an empty id");
        // The first use of an id is accepted and each repeat is reported, so three presets sharing
        // an id give two messages.
        if (seen.contains(preset.id))
            problems << QStringLiteral("duplicate id ") + quoted(preset.id);
        seen.insert(preset.id);
        for (const Track &track : preset.tracks) {
            if (!rigProperties().contains(track.property))
                problems << preset.id + QStringLiteral(": unknown rig property ") + quoted(track.property);
            if (!isValidEase(track.ease))
                problems << preset.id + QStringLiteral(": unknown ease ") + quoted(track.ease);
        }
        for (const QString &frameID : preset.frames.value_or(QList<QString>{})) {
            if (!FrameCatalog::entry(frameID))
                problems << preset.id + QStringLiteral(": unknown frame id ") + quoted(frameID);
        }
    }
    return problems;
}

// Cuts the text at the first parenthesis before splitting at dots, so that a dot inside the
// argument does not count: "back.out(1.7)" leaves "back.out" and the pieces "back" and "out". The
// argument itself is not examined. This is stricter than parseEase(), which ignores case and outer
// spaces.
bool CameraPreset::isValidEase(const QString &ease)
{
    QStringView examined(ease);
    const qsizetype open = ease.indexOf(QLatin1Char('('));
    if (open >= 0) {
        if (!ease.endsWith(QLatin1Char(')')))
            return false;
        examined = examined.left(open);
    }
    // Empty pieces are kept by this split, so "power1." gives "power1" and an empty second piece
    // and is refused.
    const QList<QStringView> pieces = examined.split(QLatin1Char('.'));
    if (pieces.size() == 1)
        return baseEases().contains(pieces[0].toString());
    if (pieces.size() == 2)
        return baseEases().contains(pieces[0].toString())
               && (pieces[1] == u"in" || pieces[1] == u"out" || pieces[1] == u"inOut");
    return false;
}

} // namespace kinora
