#include "document/UserPreferences.h"

#include <QSettings>

namespace kinora {

UserPreferences::UserPreferences(QObject *parent) : QObject(parent)
{
    const QVariant stored = QSettings().value(QString(kThemeKey));
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    m_theme = json::enumFromRaw<Theme>(text).value_or(Theme::automatic);
}

UserPreferences &UserPreferences::shared()
{
    static UserPreferences instance;
    return instance;
}

void UserPreferences::setTheme(Theme theme)
{
    const bool changed = theme != m_theme;
    m_theme = theme;
    QSettings().setValue(QString(kThemeKey), json::rawValue(theme));
    if (changed)
        emit themeChanged(theme);
}

} // namespace kinora
