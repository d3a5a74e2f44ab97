/*
 * Puts the settings' decisions between the window and their stores: the theme goes to the
 * preferences and, when it changed, to analytics, while the usage-data switch is passed straight
 * to analytics. It also supplies the text of the shortcut reference.
 */
#include "app/SettingsRules.h"

#include "platform/analytics/UsageAnalytics.h"

#include <QCoreApplication>
#include <QSettings>

namespace kinora::app {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("kinora::app::SettingsRules", text);
}

} // namespace

void SettingsRules::chooseTheme(Theme theme)
{
    // Picking the current theme again must neither write the preference nor count as a change.
    if (theme == m_preferences.theme())
        return;
    m_preferences.setTheme(theme);
    analytics::trackEvent(QStringLiteral("Settings.Theme.changed"),
                          {{QStringLiteral("value"), json::rawValue(theme)}});
}

bool SettingsRules::usageDataEnabled()
{
    return analytics::isAnalyticsEnabled();
}

void SettingsRules::setUsageDataEnabled(bool enabled)
{
    analytics::setUsageDataEnabled(enabled);
}

// Rows of one section must stay together, because the Shortcuts tab starts a new group whenever
// the section differs from the row before. Key names such as Space are translated; letters and
// signs are not.
QList<ShortcutReferenceRow> shortcutReference()
{
    const QString playback = tr("Playback");
    const QString editing = tr("Editing");
    const QString project = tr("Project");
    const QString ctrl = tr("Ctrl");
    return {
        {playback, tr("Next scene"), {QStringLiteral("]")}},
        {playback, tr("Previous scene"), {QStringLiteral("[")}},
        {playback, tr("Play or pause"), {tr("Space")}},
        {playback, tr("Step one frame forward"), {QStringLiteral("↓")}},
        {playback, tr("Step one frame back"), {QStringLiteral("↑")}},
        {editing, tr("Slice at playhead"), {ctrl, QStringLiteral("B")}},
        {editing, tr("Duplicate selected element"), {ctrl, QStringLiteral("D")}},
        {editing, tr("Deselect"), {tr("Esc")}},
        {project, tr("Export video"), {ctrl, QStringLiteral("E")}},
    };
}

QString shortcutReferenceFooter()
{
    return tr("The [ and ] keys are the fastest way to jump between scenes while previewing.");
}

} // namespace kinora::app
