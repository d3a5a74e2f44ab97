#pragma once

#include "model/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kinora {

// The built-in stock music and background pictures, described by the resource
// "Catalog.json". Each entry names its file among the application's resources (top level, no
// subfolder) by `filename`.
struct MediaCatalog
{
    struct Track
    {
        QString id;
        QString name;
        QString filename;
        QString category;
        QString mood;
        double duration = 0; // seconds
        std::optional<QString> license;

        friend bool operator==(const Track &, const Track &) = default;

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.required("id", self.id);
            io.required("name", self.name);
            io.required("filename", self.filename);
            io.required("category", self.category);
            io.required("mood", self.mood);
            io.required("duration", self.duration);
            io.optional("license", self.license);
        }
    };

    struct Background
    {
        QString id;
        QString name;
        QString filename;
        int width = 0;  // pixels
        int height = 0; // pixels

        friend bool operator==(const Background &, const Background &) = default;

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.required("id", self.id);
            io.required("name", self.name);
            io.required("filename", self.filename);
            io.required("width", self.width);
            io.required("height", self.height);
        }
    };

    // The tracks of one category, in their catalogue order.
    struct Group
    {
        QString category;
        QList<Track> tracks;

        friend bool operator==(const Group &, const Group &) = default;
    };

    QList<Track> music;
    QList<Background> backgrounds;

    friend bool operator==(const MediaCatalog &, const MediaCatalog &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("music", self.music);
        io.required("backgrounds", self.backgrounds);
    }

    // The catalogue of the application's resource "Catalog.json", read once on first use from
    // any thread; empty when the resource is missing, unreadable or malformed.
    static const MediaCatalog &shared();

    // Decodes a catalogue; any fault (one bad entry included) gives an empty catalogue, so
    // that a damaged resource never shows half a list.
    static MediaCatalog fromJson(const QByteArray &bytes);

    // Reads and decodes the file at `path`; empty when it cannot be read or decoded.
    static MediaCatalog load(const QString &path);

    // The tracks grouped by exact category text, groups in order of first appearance.
    static QList<Group> groupedByCategory(const QList<Track> &tracks);

    // The full path of an entry's file among the resources; nothing for a name that is not a
    // single file name. Does not check that the file exists.
    static std::optional<QString> resourceFilePath(const QString &filename);
};

} // namespace kinora
