/*
 * Turns the state of the favourite and add buttons into a finished look of symbol, tint, scale and
 * texts, without touching a widget.
 */
#include "organizer/OrganizerButtonRules.h"

#include <QCoreApplication>

namespace kinora::organizer {

namespace {

QString buttonTr(const char *text)
{
    return QCoreApplication::translate("kinora::organizer::Buttons", text);
}

} // namespace

QString favoriteHelp(bool starred)
{
    return starred ? buttonTr("Remove from Favorites") : buttonTr("Save to Favorites for use in any project");
}

// The help text comes from the caller and only the accessible name is chosen here. Red wins over
// the hover tint, while the scale still grows on hover.
ButtonLook favoriteButtonLook(bool starred, bool hovering, const QString &help)
{
    ButtonLook look;
    look.symbol = starred ? QStringLiteral("heart.fill") : QStringLiteral("heart");
    look.tint = starred ? ButtonTint::red : (hovering ? ButtonTint::primary : ButtonTint::secondary);
    look.scale = hovering ? kHoverScale : 1.0;
    look.help = help;
    look.accessibleName = starred ? buttonTr("Remove from Favorites") : buttonTr("Save to Favorites");
    return look;
}

ButtonLook addButtonLook(bool added, bool hovering)
{
    ButtonLook look;
    look.symbol = added ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle");
    // An added item ignores the pointer: it keeps the secondary tint and scale 1.0, matching the
    // disabled state set below.
    const bool growing = hovering && !added;
    look.tint = growing ? ButtonTint::primary : ButtonTint::secondary;
    look.scale = growing ? kHoverScale : 1.0;
    look.help = added ? buttonTr("In this project") : buttonTr("Add to Project");
    look.accessibleName = look.help;
    look.enabled = !added;
    return look;
}

} // namespace kinora::organizer
