/*
 * Gives a category value its translated display title.
 */
#pragma once

#include <QCoreApplication>
#include <QString>

namespace kinora::library {

// The organizer's categories: the project's media by kind, the favourites, and the
// built-in catalogue.
enum class OrganizerBucket { videos, screenRecordings, images, audio, favorites, scenes, music, backgrounds };

// The text is looked up on each call, so a title fetched after a language change is in the new
// language.
inline QString organizerBucketTitle(OrganizerBucket bucket)
{
    // A free function has no tr() of its own, so the context is spelled out; translation files
    // must use this same context or the English text is shown.
    const auto tr = [](const char *text) { return QCoreApplication::translate("kinora::library::Organizer", text); };
    switch (bucket) {
    case OrganizerBucket::videos: return tr("Videos");
    case OrganizerBucket::screenRecordings: return tr("Screen Recordings");
    case OrganizerBucket::images: return tr("Images");
    case OrganizerBucket::audio: return tr("Audio");
    case OrganizerBucket::favorites: return tr("Favorites");
    case OrganizerBucket::scenes: return tr("Scenes");
    case OrganizerBucket::music: return tr("Music");
    case OrganizerBucket::backgrounds: return tr("Backgrounds");
    }
    // Reached just for a value outside the enumerators. The switch has no default, so compilers
    // can warn when a new category lacks a title.
    return {};
}

} // namespace kinora::library
