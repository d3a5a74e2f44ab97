#pragma once

// A new document with its window's controller (over a fake page) and undo history, and
// helpers that put assets into it and show them in scenes.
#include "controller/ControllerRig.h"

#include "controller/UndoManager.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"

#include <memory>

namespace kinora::testing {

struct AssetFixture
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    std::unique_ptr<ControllerRig> rig = std::make_unique<ControllerRig>(*document->project(), document.get());
    std::unique_ptr<UndoManager> undo = std::make_unique<UndoManager>();

    AssetFixture() { rig->controller->setUndoManager(undo.get()); }
    ~AssetFixture()
    {
        // The controller goes before the project and document it refers to.
        rig.reset();
    }

    ProjectController &controller() { return *rig->controller; }

    // Lets the event that made the edits end, so the undo history closes their group.
    void endEvent() { QCoreApplication::processEvents(); }
    Project &project() { return *document->project(); }
    ScenePtr scene(int index) { return project().scenes().at(index); }

    // Adds scenes until the project has `count`.
    void scenes(int count)
    {
        while (project().scenes().size() < count)
            project().addScene(QStringLiteral("Scene %1").arg(project().scenes().size() + 1), 3.0);
    }

    // An asset entry (with these bytes unless they are null) appended to the document.
    ProjectDocument::AssetEntry asset(const QString &filename, const QString &mediaType,
                                      const QByteArray &bytes = QByteArray("bytes"),
                                      const std::optional<QString> &cursorSrc = std::nullopt)
    {
        ProjectDocument::AssetEntry entry;
        entry.filename = filename;
        entry.originalName = QStringLiteral("Name of ") + filename;
        entry.mediaType = mediaType;
        entry.cursorSrc = cursorSrc;
        entry.addedAt = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
        if (!bytes.isNull() && !document->setAsset(filename, AssetBytes(bytes)))
            qFatal("cannot store an asset");
        if (!document->appendAssetEntry(entry))
            qFatal("cannot store an asset entry");
        return entry;
    }

    // A recording "<stem>.mov" with its cursor track and `images` cursor images, sidecars first.
    ProjectDocument::AssetEntry recording(const QString &stem, int images = 2)
    {
        asset(stem + QStringLiteral(".cursor.json"), QStringLiteral("application/json"), QByteArray("{}"));
        for (int i = 0; i < images; ++i)
            asset(stem + QStringLiteral(".cursor-%1.png").arg(i), QStringLiteral("image/png"), QByteArray("png"));
        return asset(stem + QStringLiteral(".mov"), QStringLiteral("video/quicktime"), QByteArray("movie"),
                     library::assetUrl(stem + QStringLiteral(".cursor.json")));
    }

    // An element of `kind` showing the asset, appended to the scene; answers its id.
    QUuid show(const ScenePtr &scene, const QString &filename, SceneElement::Kind kind = SceneElement::Kind::media)
    {
        SceneElement element = makeElement(kind, QStringLiteral("el-%1").arg(scene->elements().size()));
        ScreenContent content;
        content.type = filename.endsWith(QLatin1String(".mov")) ? ScreenContent::Kind::video : ScreenContent::Kind::image;
        content.src = library::assetUrl(filename);
        content.originalName = QStringLiteral("Name of ") + filename;
        element.content = content;
        scene->updateElements([&element](QList<SceneElement> &elements) { elements.append(element); });
        return element.id;
    }

    void background(const ScenePtr &scene, const QString &filename)
    {
        SceneBackgroundImage picture;
        picture.src = library::assetUrl(filename);
        picture.originalName = QStringLiteral("Name of ") + filename;
        scene->setBackgroundImage(picture);
    }

    void music(const QString &filename)
    {
        MusicTrack track;
        track.assetFilename = filename;
        track.originalName = QStringLiteral("Music ") + filename;
        track.sourceDuration = 10;
        track.duration = 5;
        project().setMusicTrack(track);
    }

    QStringList entryNames() const
    {
        QStringList names;
        for (const auto &entry : document->assetEntries())
            names << entry.filename;
        return names;
    }
};

inline QStringList filenames(const QList<library::OrganizerItem> &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item.filename;
    return names;
}

inline QStringList sceneIDs(const QList<ScenePtr> &scenes)
{
    QStringList ids;
    for (const auto &scene : scenes)
        ids << scene->id().toString();
    return ids;
}

} // namespace kinora::testing
