/*
 * Builds the lane tints from named catalogue colours and hashes them for use as keys. Each
 * accessor passes a fill and a text name to named(), which looks both up for both schemes, and
 * keeps the result in a static, so the returned reference stays valid while the program runs.
 */
#include "widgets/palette/TrackTint.h"

#include <QHashFunctions>

namespace kinora::widgets {
namespace {

SchemeColor schemeColorNamed(QStringView name)
{
    const std::optional<widgets::ColorResource> resource = widgets::colorResourceNamed(name.toString());
    if (!resource)
        return {QColor(Qt::transparent), QColor(Qt::transparent)};
    // Both schemes are looked up now, so choosing one later in resolved() needs no catalogue.
    return {widgets::colorFor(*resource, ColorScheme::light), widgets::colorFor(*resource, ColorScheme::dark)};
}

size_t qHashSchemeColor(const SchemeColor &color, size_t seed) noexcept
{
    // The spec goes in because QColor's equality tests it too: the same RGBA held in another spec
    // is a different colour.
    seed = qHashMulti(seed, quint64(color.light.rgba64()), color.light.spec());
    return qHashMulti(seed, quint64(color.dark.rgba64()), color.dark.spec());
}

} // namespace

TrackTint TrackTint::named(QStringView fillName, QStringView textName)
{
    // The names are looked up separately, so an unknown one blanks only the hue or only the ink.
    return {schemeColorNamed(fillName), schemeColorNamed(textName)};
}

// Function-local statics: built once, on first use, and safely so from any thread.
const TrackTint &TrackTint::text()
{
    static const TrackTint tint = named(u"AmberFill", u"AmberText");
    return tint;
}

const TrackTint &TrackTint::media()
{
    static const TrackTint tint = named(u"RosemaryFill", u"RosemaryText");
    return tint;
}

const TrackTint &TrackTint::object3D()
{
    static const TrackTint tint = named(u"BlueberryFill", u"BlueberryText");
    return tint;
}

const TrackTint &TrackTint::logo()
{
    static const TrackTint tint = named(u"FigFill", u"FigText");
    return tint;
}

const TrackTint &TrackTint::zoom()
{
    static const TrackTint tint = named(u"SpruceFill", u"SpruceText");
    return tint;
}

const TrackTint &TrackTint::callout()
{
    static const TrackTint tint = named(u"PlumFill", u"PlumText");
    return tint;
}

const TrackTint &TrackTint::music()
{
    static const TrackTint tint = named(u"PaprikaFill", u"PaprikaText");
    return tint;
}

size_t qHash(const TrackTint &tint, size_t seed) noexcept
{
    return qHashSchemeColor(tint.ink, qHashSchemeColor(tint.hue, seed));
}

} // namespace kinora::widgets
