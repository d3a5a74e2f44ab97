#pragma once

#include <QWidget>

namespace kinora::update {
class Updater;
}

namespace kinora::app {

class SettingsRules;

// The application's Settings window: "General" (automatic updates, theme, usage data) and
// "Shortcuts" (a read-only reference). Shows and forwards; SettingsRules decides.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    // Without an updater (updates not configured) the update switch is disabled.
    SettingsWindow(SettingsRules &rules, update::Updater *updater, QWidget *parent = nullptr);

private:
    QWidget *buildGeneralTab(update::Updater *updater);
    QWidget *buildShortcutsTab();

    SettingsRules &m_rules;
};

} // namespace kinora::app
