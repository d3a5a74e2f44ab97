/*
 * Holds the organizer's fixed tables and its sorting rules, as functions without state of their
 * own. One group switches over a bucket and returns its text, symbol, width, layout or button. The
 * other takes lists of items or favourites and decides where they belong: bucketItems() is the
 * single test of membership for project items, and both receivingBucket() and cleanUpListing()
 * build on it, so a change there moves the bucket shown after an import and the lines of the
 * clean-up list as well. Favourites are grouped by a separate rule in favoriteGroups().
 */
#include "organizer/OrganizerBuckets.h"

#include <QCoreApplication>

#include <algorithm>

namespace kinora::organizer {

using library::OrganizerItem;

namespace {

// The context string is part of the lookup key: renaming it detaches these texts from their
// existing translations, and the source text is then shown.
QString bucketTr(const char *text)
{
    return QCoreApplication::translate("kinora::organizer::Buckets", text);
}

} // namespace

QList<OrganizerBucket> allBuckets()
{
    // Kept by hand: a bucket left out here can never be found by bucketFromText().
    return {OrganizerBucket::videos, OrganizerBucket::screenRecordings, OrganizerBucket::images,
            OrganizerBucket::audio,  OrganizerBucket::favorites,        OrganizerBucket::scenes,
            OrganizerBucket::music,  OrganizerBucket::backgrounds};
}

QString bucketText(OrganizerBucket bucket)
{
    return library::organizerBucketTitle(bucket);
}

std::optional<OrganizerBucket> bucketFromText(const QString &text)
{
    for (OrganizerBucket bucket : allBuckets()) {
        if (bucketText(bucket) == text)
            return bucket;
    }
    return std::nullopt;
}

QString bucketSymbol(OrganizerBucket bucket)
{
    // Without a default case, a compiler that checks switches can point out a bucket added later
    // but not handled. The return after the switch covers a value outside the enumeration.
    switch (bucket) {
    case OrganizerBucket::videos: return QStringLiteral("film");
    case OrganizerBucket::screenRecordings: return QStringLiteral("record.circle");
    case OrganizerBucket::images: return QStringLiteral("photo");
    case OrganizerBucket::audio: return QStringLiteral("waveform");
    case OrganizerBucket::favorites: return QStringLiteral("heart.fill");
    case OrganizerBucket::scenes: return QStringLiteral("film.stack");
    case OrganizerBucket::music: return QStringLiteral("music.note.list");
    case OrganizerBucket::backgrounds: return QStringLiteral("photo.fill");
    }
    return {};
}

QString bucketSubtitle(OrganizerBucket bucket)
{
    switch (bucket) {
    case OrganizerBucket::videos: return bucketTr("Imported footage, ready to drop into any scene.");
    case OrganizerBucket::screenRecordings:
        return bucketTr("Takes captured in Plinkwave include cursor data for automatic zooms.");
    case OrganizerBucket::images: return bucketTr("Stills, screenshots, and logos. Just drag onto the timeline.");
    case OrganizerBucket::audio: return bucketTr("Voiceovers, music, and sound effects.");
    case OrganizerBucket::favorites: return bucketTr("Remembered across projects, for faster reuse.");
    case OrganizerBucket::scenes:
        return bucketTr("Ready-made scenes: swap in your own footage and text. Coming soon.");
    case OrganizerBucket::music:
        return bucketTr("Plinkwave's growing soundtrack library, licensed and ready for commercial use. You can "
                        "also use your own music by adding it to your Audio library and dragging it to the timeline.");
    case OrganizerBucket::backgrounds: return bucketTr("Ready-made backdrops: click one to set the scene's background.");
    }
    return {};
}

QList<SidebarSection> sidebarSections()
{
    // Scenes and backgrounds are in neither section, so they get no row, although the other
    // functions here still answer for them.
    return {
        {bucketTr("Library"),
         {OrganizerBucket::videos, OrganizerBucket::screenRecordings, OrganizerBucket::images, OrganizerBucket::audio,
          OrganizerBucket::favorites}},
        {bucketTr("Plinkwave Recipes"), {OrganizerBucket::music}},
    };
}

std::optional<EmptyState> bucketEmptyState(OrganizerBucket bucket)
{
    switch (bucket) {
    case OrganizerBucket::videos:
        return EmptyState{QStringLiteral("film"), bucketTr("No Videos Yet"),
                          bucketTr("Import footage to reuse it across scenes.")};
    case OrganizerBucket::screenRecordings:
        return EmptyState{QStringLiteral("record.circle"), bucketTr("No Recordings Yet"),
                          bucketTr("Your takes land here, cursor and all.")};
    case OrganizerBucket::images:
        return EmptyState{QStringLiteral("photo"), bucketTr("No Images Yet"),
                          bucketTr("Stills, screenshots, and logos live here.")};
    case OrganizerBucket::audio:
        return EmptyState{QStringLiteral("waveform"), bucketTr("No Audio Yet"),
                          bucketTr("Imports are stored for the upcoming music track.")};
    // Favourites take their text from favoritesEmptyState() instead, because that list depends on
    // the user's favourites and not on the project's items.
    case OrganizerBucket::favorites:
    case OrganizerBucket::scenes:
    case OrganizerBucket::music:
    case OrganizerBucket::backgrounds: return std::nullopt;
    }
    return std::nullopt;
}

EmptyState favoritesEmptyState()
{
    return {QStringLiteral("heart"), bucketTr("No Favorites Yet"),
            bucketTr("Heart media in any project to keep it here, ready to use everywhere.")};
}

int cardWidth(OrganizerBucket bucket)
{
    // Width does not follow from the layout alone: images and audio are both row lists, yet get
    // 340 and 320.
    switch (bucket) {
    case OrganizerBucket::videos:
    case OrganizerBucket::screenRecordings:
    case OrganizerBucket::scenes: return 400;
    case OrganizerBucket::images:
    case OrganizerBucket::favorites: return 340;
    case OrganizerBucket::audio:
    case OrganizerBucket::music: return 320;
    case OrganizerBucket::backgrounds: return 356;
    }
    return 340;
}

BucketBody bucketBody(OrganizerBucket bucket)
{
    switch (bucket) {
    case OrganizerBucket::videos:
    case OrganizerBucket::screenRecordings: return BucketBody::tileGrid;
    case OrganizerBucket::images:
    case OrganizerBucket::audio: return BucketBody::rowList;
    case OrganizerBucket::favorites: return BucketBody::favorites;
    case OrganizerBucket::scenes: return BucketBody::scenesGrid;
    case OrganizerBucket::music: return BucketBody::musicList;
    case OrganizerBucket::backgrounds: return BucketBody::backgroundsGrid;
    }
    return BucketBody::rowList;
}

bool bucketHasMoreActions(OrganizerBucket bucket)
{
    // Derived from the layout, which gives videos, recordings, images and audio. Another bucket
    // moved to a tile grid or row list would offer the actions too.
    const BucketBody body = bucketBody(bucket);
    return body == BucketBody::tileGrid || body == BucketBody::rowList;
}

std::optional<BottomButton> bucketBottomButton(OrganizerBucket bucket)
{
    switch (bucket) {
    // Recordings are made rather than imported, so this bucket alone offers a new recording; the
    // other three media buckets share the import button.
    case OrganizerBucket::screenRecordings:
        return BottomButton{BottomAction::newScreenRecording, bucketTr("New Screen Recording"),
                            QStringLiteral("record.circle")};
    case OrganizerBucket::videos:
    case OrganizerBucket::images:
    case OrganizerBucket::audio:
        return BottomButton{BottomAction::importMedia, bucketTr("Import Media\u2026"),
                            QStringLiteral("square.and.arrow.down")};
    case OrganizerBucket::favorites:
    case OrganizerBucket::scenes:
    case OrganizerBucket::music:
    case OrganizerBucket::backgrounds: return std::nullopt;
    }
    return std::nullopt;
}

QList<OrganizerItem> bucketItems(const QList<OrganizerItem> &items, OrganizerBucket bucket)
{
    const auto belongs = [bucket](const OrganizerItem &item) {
        // Either sign is enough: an imported video that has a cursor track counts as a recording.
        // The flag matters for videos only, so an image with the origin "record" is still listed
        // under images. Since the two video cases test opposite values, no video is in both
        // buckets.
        const bool recording = item.origin == QLatin1String("record") || item.cursorSrc.has_value();
        switch (bucket) {
        case OrganizerBucket::videos: return item.kind == OrganizerItem::Kind::video && !recording;
        case OrganizerBucket::screenRecordings: return item.kind == OrganizerItem::Kind::video && recording;
        case OrganizerBucket::images: return item.kind == OrganizerItem::Kind::image;
        case OrganizerBucket::audio: return item.kind == OrganizerItem::Kind::audio;
        // Favourites, scenes, music and backgrounds do not draw on the project's items. An item of
        // kind "other" fails the four tests above as well, so no bucket lists it.
        default: return false;
        }
    };
    QList<OrganizerItem> listed;
    std::copy_if(items.begin(), items.end(), std::back_inserter(listed), belongs);
    return listed;
}

// Counts the added items per bucket and keeps the best so far. For image, video, image, video, the
// videos lead first with 2 items starting at position 1; the images also have 2 but start at 0, so
// they win. An empty list, or one with only other files, leaves the result empty.
std::optional<OrganizerBucket> receivingBucket(const QList<OrganizerItem> &added)
{
    std::optional<OrganizerBucket> best;
    qsizetype bestCount = 0;
    qsizetype bestFirst = 0;
    for (const OrganizerBucket bucket : {OrganizerBucket::videos, OrganizerBucket::screenRecordings,
                                         OrganizerBucket::images, OrganizerBucket::audio}) {
        const QList<OrganizerItem> listed = bucketItems(added, bucket);
        if (listed.isEmpty())
            continue;
        // bucketItems() keeps the given order, so its first entry is the bucket's earliest item
        // among those added.
        const qsizetype first = added.indexOf(listed.first());
        if (listed.size() > bestCount || (listed.size() == bestCount && first < bestFirst)) {
            best = bucket;
            bestCount = listed.size();
            bestFirst = first;
        }
    }
    return best;
}

namespace {

// A name shortened in its middle when long, with places to wrap in every long run without a
// space (zero-width spaces), so that a dialog can always hold it within its width.
QString listedName(const QString &name)
{
    QString shown = name;
    if (shown.size() > kListedNameLength) {
        // One place goes to the ellipsis and a third of the rest to the end: with 60, the tail is
        // 59 / 3 = 19 and the head 59 - 19 = 40, together 40 + 1 + 19 = 60. Lengths count UTF-16
        // units, so a character outside the basic plane takes two.
        qsizetype tail = (kListedNameLength - 1) / 3;
        qsizetype head = kListedNameLength - 1 - tail;
        // Never half a character written as two units.
        if (shown.at(head - 1).isHighSurrogate())
            --head;
        // A tail that starts with a low surrogate has lost its first half to the cut, so it gives
        // up that unit; the name then ends up one shorter.
        if (shown.at(shown.size() - tail).isLowSurrogate())
            --tail;
        shown = shown.left(head) + QChar(0x2026) + shown.right(tail);
    }
    constexpr qsizetype kWrapEvery = 20;
    QString wrapped;
    qsizetype run = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // Counts the units since the last space or inserted break, including the current one.
        run = c.isSpace() ? 0 : run + 1;
        // The break goes in front of the 21st unit of a run, which then counts as the first of the
        // next piece: 45 letters without a space get breaks before the 21st and the 41st. At a low
        // surrogate the break waits for the next unit, so that a pair stays together.
        if (run > kWrapEvery && !c.isLowSurrogate()) {
            wrapped += QChar(0x200B);
            run = 1;
        }
        wrapped += c;
    }
    return wrapped;
}

} // namespace

QString cleanUpListing(const QList<OrganizerItem> &items)
{
    QStringList lines;
    // Starts as a copy of everything and shrinks with each bucket; what remains at the end has no
    // bucket.
    QList<OrganizerItem> unlisted = items;
    const auto addLine = [&lines](const QString &title, const QList<OrganizerItem> &group) {
        // An empty group adds no line, so an empty input gives an empty text.
        if (group.isEmpty())
            return;
        QStringList names;
        for (const OrganizerItem &item : group)
            names << listedName(item.originalName);
        lines << title + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    };
    for (const OrganizerBucket bucket : {OrganizerBucket::videos, OrganizerBucket::screenRecordings,
                                         OrganizerBucket::images, OrganizerBucket::audio}) {
        const QList<OrganizerItem> group = bucketItems(items, bucket);
        addLine(bucketText(bucket), group);
        // Compares whole items rather than names, so a file of another kind that shares its name
        // with a listed one stays in the remainder.
        unlisted.removeIf([&group](const OrganizerItem &item) { return group.contains(item); });
    }
    // Must come after the loop, when the remainder is final. An image a.png and a document b.pdf
    // give "Images: a.png" and, on the next line, "Other Files: b.pdf".
    addLine(bucketTr("Other Files"), unlisted);
    return lines.join(u'\n');
}

QString favoriteSectionTitle(FavoriteSection section)
{
    // Borrows the bucket titles, so that a section and its bucket cannot drift apart in name.
    switch (section) {
    case FavoriteSection::videos: return bucketText(OrganizerBucket::videos);
    case FavoriteSection::screenRecordings: return bucketText(OrganizerBucket::screenRecordings);
    case FavoriteSection::images: return bucketText(OrganizerBucket::images);
    case FavoriteSection::audio: return bucketText(OrganizerBucket::audio);
    }
    return {};
}

QString favoriteSectionSymbol(FavoriteSection section)
{
    switch (section) {
    case FavoriteSection::videos: return QStringLiteral("film");
    case FavoriteSection::screenRecordings: return QStringLiteral("record.circle");
    case FavoriteSection::images: return QStringLiteral("photo");
    case FavoriteSection::audio: return QStringLiteral("waveform");
    }
    return {};
}

QList<FavoriteGroup> favoriteGroups(const QList<FavoriteItem> &favorites)
{
    QList<FavoriteItem> sorted = favorites;
    // Sorting once before the split is enough, because the loop below appends in this order. The
    // sort has to be stable for favourites with equal dates to keep their places.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FavoriteItem &a, const FavoriteItem &b) { return a.addedAt > b.addedAt; });
    const auto sectionOf = [](const FavoriteItem &item) -> std::optional<FavoriteSection> {
        switch (library::organizerKindForMediaType(item.mediaType)) {
        case OrganizerItem::Kind::video:
            // Only the cursor track decides here, unlike in bucketItems(), which also looks at the
            // origin.
            return item.cursorSrc ? FavoriteSection::screenRecordings : FavoriteSection::videos;
        case OrganizerItem::Kind::image: return FavoriteSection::images;
        case OrganizerItem::Kind::audio: return FavoriteSection::audio;
        case OrganizerItem::Kind::other: return std::nullopt;
        }
        return std::nullopt;
    };
    QList<FavoriteGroup> groups;
    for (FavoriteSection section : {FavoriteSection::videos, FavoriteSection::screenRecordings,
                                    FavoriteSection::images, FavoriteSection::audio}) {
        FavoriteGroup group{section, {}};
        for (const FavoriteItem &item : sorted) {
            // An item without a section compares unequal to all four sections, so it drops out
            // here.
            if (sectionOf(item) == section)
                group.items.append(item);
        }
        if (!group.items.isEmpty())
            groups.append(group);
    }
    return groups;
}

QString kindSymbol(OrganizerItem::Kind kind)
{
    switch (kind) {
    // These symbols stand for single items and differ from the bucket's for sound: music.note
    // here, waveform for the Audio bucket.
    case OrganizerItem::Kind::image: return QStringLiteral("photo");
    case OrganizerItem::Kind::video: return QStringLiteral("film");
    case OrganizerItem::Kind::audio: return QStringLiteral("music.note");
    case OrganizerItem::Kind::other: return QStringLiteral("doc");
    }
    return {};
}

} // namespace kinora::organizer
