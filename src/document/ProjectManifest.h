#pragma once

#include "model/JsonCoding.h"
#include "model/MusicTrack.h"
#include "model/SceneElement.h"
#include "model/SceneLook.h"
#include "model/Segments.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// "project.json": the persisted form of one project at the top of a project package. Plain
// values; the conversions from and to the live project live in ProjectDocument.
namespace kinora {

struct ProjectManifest
{
    // One file of the package's "assets" folder.
    struct AssetEntry
    {
        QString filename;     // name inside "assets"; also the key of its bytes in the document
        QString originalName; // the name it had where it came from, for display
        QString mediaType;    // MIME type; "application/octet-stream" when unknown
        std::optional<QString> cursorSrc; // "plinkwave-asset://<key>.cursor.json" of a recording
        std::optional<QDateTime> addedAt;
        std::optional<QString> origin; // free text set by the importer ("record", ...)

        friend bool operator==(const AssetEntry &, const AssetEntry &) = default;

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.required("filename", self.filename);
            io.required("originalName", self.originalName);
            io.required("mediaType", self.mediaType);
            io.optional("cursorSrc", self.cursorSrc);
            io.optional("addedAt", self.addedAt);
            io.optional("origin", self.origin);
        }
    };

    // A reference to something outside the package. Read when present, never kept or written.
    struct ExternalDependency
    {
        QString url;
        QString kind;
        std::optional<QString> label;

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.required("url", self.url);
            io.required("kind", self.kind);
            io.optional("label", self.label);
        }
    };

    struct Dependencies
    {
        QList<AssetEntry> assets;
        QList<ExternalDependency> external;

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.required("assets", self.assets);
            io.required("external", self.external);
        }
    };

    // One scene with all of its persisted settings.
    struct SceneEntry
    {
        QUuid id;
        QString label;
        double duration = 0;
        std::optional<QString> compositionID;
        std::optional<QMap<QString, EffectConfig>> postProcessing;
        std::optional<QString> backgroundColor;
        std::optional<SceneBackgroundImage> backgroundImage;
        std::optional<SceneBackgroundDynamic> backgroundDynamic;
        std::optional<CameraConfig> camera;
        std::optional<LightingConfig> lighting;
        std::optional<AnimationProps> cameraAnimation;
        std::optional<QString> cameraPreset;
        std::optional<QList<ZoomSegment>> zoomSegments;       // absent rather than empty
        std::optional<QList<CalloutSegment>> calloutSegments; // absent rather than empty
        QList<SceneElement> elements;

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.required("id", self.id);
            io.required("label", self.label);
            io.required("duration", self.duration);
            io.optional("compositionID", self.compositionID);
            io.optional("postProcessing", self.postProcessing);
            io.optional("backgroundColor", self.backgroundColor);
            io.optional("backgroundImage", self.backgroundImage);
            io.optional("backgroundDynamic", self.backgroundDynamic);
            io.optional("camera", self.camera);
            io.optional("lighting", self.lighting);
            io.optional("cameraAnimation", self.cameraAnimation);
            io.optional("cameraPreset", self.cameraPreset);
            io.optional("zoomSegments", self.zoomSegments);
            io.optional("calloutSegments", self.calloutSegments);
            io.required("elements", self.elements);
        }
    };

    // Written when no element has a source offset.
    static constexpr int kBaseFormatVersion = 1;
    // Written as soon as one element of one scene has a source offset (0 counts).
    static constexpr int kSourceOffsetFormatVersion = 2;
    // Versions from here on were written by a newer program; they open like any other.
    static constexpr int kFirstNewerFormatVersion = 3;

    // A "project.json" larger than this is refused before it is parsed.
    static constexpr qint64 kMaxManifestBytes = qint64(64) * 1024 * 1024;

    qint64 formatVersion = kBaseFormatVersion; // any integer is read
    QString name;
    // Read as any integer; decode() refuses values the project cannot hold (beyond 32 bits).
    qint64 fps = 0;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<MusicTrack> musicTrack;
    QList<SceneEntry> scenes;
    Dependencies dependencies;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("formatVersion", self.formatVersion);
        io.required("name", self.name);
        io.required("fps", self.fps);
        io.required("width", self.width);
        io.required("height", self.height);
        io.optional("musicTrack", self.musicTrack);
        io.required("scenes", self.scenes);
        io.required("dependencies", self.dependencies);
    }

    // 1, or 2 when at least one element of at least one scene has a source offset.
    static int formatVersionFor(const QList<SceneEntry> &scenes);

    // The version itself when it is 3 or more (a package from a newer program), else nothing.
    static std::optional<qint64> newerFormatVersion(qint64 formatVersion);

    // The UTF-8 text of "project.json": indented, one member per line, keys sorted.
    QByteArray encode() const;

    // Drops every record of these asset files, for when their bytes are gone: their entries,
    // the music track that plays one, the elements and scene backgrounds that show one, and
    // the cursor tracks kept in one (the recording stays, without its cursor).
    void forgetAssets(const QSet<QString> &filenames);

    // The stems of the cursor tracks that an element of `scenes` or one of `entries` refers to:
    // "<stem>" of "plinkwave-asset://<stem>.cursor.json".
    static QSet<QString> cursorTrackStems(const QList<SceneEntry> &scenes, const QList<AssetEntry> &entries);

    // The recording stem of a cursor file's name: "<stem>.cursor.json" (its track) or
    // "<stem>.cursor-<image id>.png" (one of its images); nothing for any other name.
    static std::optional<QString> cursorFileStem(const QString &name);

    // The listed cursor files (track and images) of the recordings with these file names, as the
    // elements showing them and their records refer to them.
    QSet<QString> cursorFilesOf(const QSet<QString> &filenames) const;

    // Reads "project.json". The error names the problem and, for a value that does not fit,
    // the key path ("scenes[0].elements[2].kind: unknown value \"sphere\""). Never throws.
    static Result<ProjectManifest, QString> decode(const QByteArray &text);
};

} // namespace kinora
