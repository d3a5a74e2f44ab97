#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kinora::library {

// One asset file of the project as the organizer, the drop bands and the music lane see it:
// a snapshot built from the manifest, never updated in place.
struct OrganizerItem
{
    enum class Kind { image, video, audio, other };

    QString filename;     // the asset's name in the document package
    QString originalName; // the name shown to the user
    QString mediaType;    // MIME type stored in the asset entry
    std::optional<QString> cursorSrc;
    std::optional<QDateTime> addedAt;
    std::optional<QString> origin; // "record", "catalog", or absent
    qint64 byteCount = 0;
    Kind kind = Kind::other;

    friend bool operator==(const OrganizerItem &, const OrganizerItem &) = default;

    // The organizer plays previews of, and the music track accepts, only these.
    bool isPlayableAudio() const
    {
        return kind == Kind::audio && mediaType.startsWith(QLatin1String("audio/"))
            && mediaType != QLatin1String("audio/ogg");
    }
};

inline OrganizerItem::Kind organizerKindForMediaType(const QString &mediaType)
{
    if (mediaType.startsWith(QLatin1String("image/")))
        return OrganizerItem::Kind::image;
    if (mediaType.startsWith(QLatin1String("video/")))
        return OrganizerItem::Kind::video;
    if (mediaType.startsWith(QLatin1String("audio/")))
        return OrganizerItem::Kind::audio;
    return OrganizerItem::Kind::other;
}

// Doubles as the kind's display title.
inline QString organizerKindText(OrganizerItem::Kind kind)
{
    switch (kind) {
    case OrganizerItem::Kind::image: return QStringLiteral("Image");
    case OrganizerItem::Kind::video: return QStringLiteral("Video");
    case OrganizerItem::Kind::audio: return QStringLiteral("Audio");
    case OrganizerItem::Kind::other: return QStringLiteral("File");
    }
    return {};
}

inline std::optional<OrganizerItem::Kind> organizerKindFromText(const QString &text)
{
    for (auto kind : {OrganizerItem::Kind::image, OrganizerItem::Kind::video, OrganizerItem::Kind::audio,
                      OrganizerItem::Kind::other}) {
        if (organizerKindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

} // namespace kinora::library
