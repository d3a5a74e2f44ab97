#pragma once

#include "document/FavoriteItem.h"
#include "library/OrganizerBucket.h"
#include "library/OrganizerItem.h"

#include <QList>
#include <QString>

#include <optional>

// What the organizer shows for each bucket: texts, symbols, widths, which of the project's
// assets and favourites it lists. Pure rules; the sidebar and the card only show them.
namespace kinora::organizer {

using library::OrganizerBucket;

// Every bucket, in declaration order.
QList<OrganizerBucket> allBuckets();

// The bucket's name as the sidebar and the card title show it; also its stored text.
QString bucketText(OrganizerBucket bucket);
// The bucket whose text this is, matched exactly (case included); none for any other text.
std::optional<OrganizerBucket> bucketFromText(const QString &text);

QString bucketSymbol(OrganizerBucket bucket);
QString bucketSubtitle(OrganizerBucket bucket);

// The sidebar's sections in order, each with its rows; buckets without a row are in none.
struct SidebarSection
{
    QString title;
    QList<OrganizerBucket> buckets;
};
QList<SidebarSection> sidebarSections();

// What a bucket whose list is empty shows; none for the buckets that have no empty state.
struct EmptyState
{
    QString symbol;
    QString title;
    QString message;
};
std::optional<EmptyState> bucketEmptyState(OrganizerBucket bucket);
// The favourites bucket's, shown when no favourite of a listed kind exists.
EmptyState favoritesEmptyState();

// The card's width for the bucket, in pixels.
int cardWidth(OrganizerBucket bucket);

// How the card lays out the bucket's body.
enum class BucketBody { tileGrid, rowList, favorites, scenesGrid, musicList, backgroundsGrid };
BucketBody bucketBody(OrganizerBucket bucket);

// Only the project's own media buckets offer "More actions" (clean up unused files).
bool bucketHasMoreActions(OrganizerBucket bucket);

// The bottom bar's one button, if the bucket has one.
enum class BottomAction { newScreenRecording, importMedia };
struct BottomButton
{
    BottomAction action;
    QString title;
    QString symbol;
};
std::optional<BottomButton> bucketBottomButton(OrganizerBucket bucket);

// The project's items (in the order given) that the bucket lists: videos without a cursor
// track that the recorder did not make, recordings (made by the recorder or with a cursor
// track), images, audio. Files of another kind and the other buckets list nothing.
QList<library::OrganizerItem> bucketItems(const QList<library::OrganizerItem> &items, OrganizerBucket bucket);

// The bucket to show after `added` came in: the one listing most of them (on a tie, the one
// listing the earliest of those); none when no bucket lists any.
std::optional<OrganizerBucket> receivingBucket(const QList<library::OrganizerItem> &added);

// The files a clean-up deletes, one line per bucket that lists some ("Images: a.png, b.png"),
// in the sidebar's order; files no bucket lists come last under "Other Files". A name longer
// than kListedNameLength characters is shortened in its middle ("…"), keeping its start and its
// end (the extension), and a long run without a space may wrap (zero-width spaces), so that
// the dialog can hold it.
inline constexpr qsizetype kListedNameLength = 60;
QString cleanUpListing(const QList<library::OrganizerItem> &items);

// The favourites bucket's sections, in this order.
enum class FavoriteSection { videos, screenRecordings, images, audio };
QString favoriteSectionTitle(FavoriteSection section);
QString favoriteSectionSymbol(FavoriteSection section);

struct FavoriteGroup
{
    FavoriteSection section;
    QList<FavoriteItem> items;
};
// The favourites newest first (equal dates keep the library's order) in their sections; a
// section without favourites is left out, and so is every favourite that is not a picture,
// movie or sound. Empty when nothing is left: the bucket then shows favoritesEmptyState().
QList<FavoriteGroup> favoriteGroups(const QList<FavoriteItem> &favorites);

// The symbol of an item's kind in titles and placeholders.
QString kindSymbol(library::OrganizerItem::Kind kind);

} // namespace kinora::organizer
