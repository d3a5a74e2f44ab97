#pragma once

#include "model/JsonCoding.h"

#include <QObject>

namespace kinora {

// The colour theme of the application, stored by its raw text.
enum class Theme
{
    automatic, // "auto": the system's appearance; also what any unreadable stored text means
    light,
    dark,
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::Theme>
{
    static constexpr std::array values{
        std::pair{kinora::Theme::automatic, std::string_view("auto")},
        std::pair{kinora::Theme::light, std::string_view("light")},
        std::pair{kinora::Theme::dark, std::string_view("dark")},
    };
};

namespace kinora {

// The application-wide preferences that outlive every document: the theme, and the
// accessibility wish for less motion. Stored in the user's settings under "theme" and
// "reduceMotion". Main thread only.
class UserPreferences : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView kThemeKey{"theme"};
    static constexpr QLatin1StringView kReduceMotionKey{"reduceMotion"};

    // Reads the stored theme: "light" and "dark" as such, every other text (absent, "auto",
    // "Dark", "sepia", a value that is no text) as automatic; and reduce motion: a stored true
    // (or the text "true") as on, anything else as off. Writes nothing.
    explicit UserPreferences(QObject *parent = nullptr);

    // The one preferences object of the process, created on first use.
    static UserPreferences &shared();

    Theme theme() const { return m_theme; }

    // Notifies only when the theme changes, but stores the raw value on every assignment, so
    // the setting always equals the current theme after the first one.
    void setTheme(Theme theme);

    // Animations jump to their end when on; off unless the user turned it on.
    bool reduceMotion() const { return m_reduceMotion; }
    // Stores on every assignment, notifies only on a change.
    void setReduceMotion(bool reduce);

signals:
    void themeChanged(kinora::Theme theme);
    void reduceMotionChanged(bool reduce);

private:
    Theme m_theme = Theme::automatic;
    bool m_reduceMotion = false;
};

} // namespace kinora
