#pragma once

#include "widgets/NamedColors.h"

#include <QColor>
#include <QStringView>

namespace kinora::widgets {


// A colour that has one value for each colour scheme, as a named colour of the catalogue has.
struct SchemeColor
{
    QColor light;
    QColor dark;

    QColor resolved(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }

    friend bool operator==(const SchemeColor &, const SchemeColor &) = default;
};

// A lane kind's pair of colours: `hue` for bodies (fills, borders, bars), `ink` for its text
// and strokes. ClipColors derives everything a lane draws from it.
struct TrackTint
{
    SchemeColor hue;
    SchemeColor ink;

    // The tint of two named colours ("FigFill", "FigText"). A name the catalogue does not
    // know gives a transparent colour: nothing is drawn rather than a wrong colour.
    static TrackTint named(QStringView fillName, QStringView textName);

    // The seven lane tints, each looked up once on first use.
    static const TrackTint &text();     // text clips: Amber
    static const TrackTint &media();    // media clips: Rosemary
    static const TrackTint &object3D(); // 3D object clips: Blueberry
    static const TrackTint &logo();     // logo clips: Fig
    static const TrackTint &zoom();     // zoom segments: Spruce
    static const TrackTint &callout();  // callout segments: Plum
    static const TrackTint &music();    // the scene strip's music lane: Paprika

    friend bool operator==(const TrackTint &, const TrackTint &) = default;
};

// Combines hue, then ink.
size_t qHash(const TrackTint &tint, size_t seed = 0) noexcept;

} // namespace kinora::widgets
