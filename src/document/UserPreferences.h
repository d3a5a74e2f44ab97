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

// The application-wide preferences that outlive every document; today the theme alone.
// Stored in the user's settings under "theme". Main thread only.
class UserPreferences : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView kThemeKey{"theme"};

    // Reads the stored theme: "light" and "dark" as such, every other text (absent, "auto",
    // "Dark", "sepia", a value that is no text) as automatic. Writes nothing.
    explicit UserPreferences(QObject *parent = nullptr);

    // The one preferences object of the process, created on first use.
    static UserPreferences &shared();

    Theme theme() const { return m_theme; }

    // Notifies only when the theme changes, but stores the raw value on every assignment, so
    // the setting always equals the current theme after the first one.
    void setTheme(Theme theme);

signals:
    void themeChanged(kinora::Theme theme);

private:
    Theme m_theme = Theme::automatic;
};

} // namespace kinora
