#pragma once

#include <QString>

#include <optional>

// How the organizer's heart and add buttons look in each state. Pure rules; the buttons
// (OrganizerButtons.h) draw them and animate between them.
namespace kinora::organizer {

enum class ButtonTint { red, primary, secondary };

struct ButtonLook
{
    QString symbol;
    ButtonTint tint = ButtonTint::secondary;
    double scale = 1.0; // at rest; the press shrinks it further (kPressedScale)
    QString help;
    QString accessibleName;
    bool enabled = true;
    friend bool operator==(const ButtonLook &, const ButtonLook &) = default;
};

inline constexpr double kHoverScale = 1.15;
inline constexpr double kPressedScale = 0.8;
inline constexpr int kButtonSide = 20;
inline constexpr int kSymbolCrossFadeMs = 150;

// The heart: filled red while starred; `help` is the caller's.
ButtonLook favoriteButtonLook(bool starred, bool hovering, const QString &help);
// The plus that turns into a checkmark once the favourite is in the project.
ButtonLook addButtonLook(bool added, bool hovering);

// The help texts the tiles and rows hand the heart.
QString favoriteHelp(bool starred);

// Decides when a button's symbol bounces: on each change of its flag to true while it is
// shown, never for the value it is first shown with, never on a change to false.
class BounceOnTrue
{
public:
    // The flag's value now; true when this change plays a bounce.
    bool update(bool value)
    {
        const bool bounce = m_last.has_value() && !*m_last && value;
        m_last = value;
        return bounce;
    }

private:
    std::optional<bool> m_last;
};

} // namespace kinora::organizer
