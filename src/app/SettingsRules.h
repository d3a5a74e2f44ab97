#pragma once

#include "document/UserPreferences.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kinora::app {

// What the Settings window decides: theme choices and their usage event, the usage-data
// switch ("tdEnabled", on when absent) and the shortcut reference it lists.
class SettingsRules
{
public:
    explicit SettingsRules(UserPreferences &preferences) : m_preferences(preferences) {}

    // Sets the theme; only a change is stored as new and reported ("Settings.Theme.changed").
    void chooseTheme(Theme theme);
    Theme theme() const { return m_preferences.theme(); }

    // Animations jump to their end while on.
    bool reduceMotion() const { return m_preferences.reduceMotion(); }
    void setReduceMotion(bool reduce) { m_preferences.setReduceMotion(reduce); }

    static bool usageDataEnabled();
    static void setUsageDataEnabled(bool enabled);

private:
    UserPreferences &m_preferences;
};

// One row of the keyboard shortcut reference.
struct ShortcutReferenceRow
{
    QString section;
    QString action;
    QStringList keys;
};

// The reference shown in the "Shortcuts" tab, in order; the keys as printed on key caps.
QList<ShortcutReferenceRow> shortcutReference();
QString shortcutReferenceFooter();

} // namespace kinora::app
