/*
 * Loads two settings once at construction and then serves them from memory. Each setter updates
 * the member, writes the setting and only then emits its signal, so a slot that calls the getter
 * sees the new value.
 */
#include "document/UserPreferences.h"

#include <QSettings>

namespace kinora {

UserPreferences::UserPreferences(QObject *parent) : QObject(parent)
{
    const QVariant stored = QSettings().value(QString(kThemeKey));
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    m_theme = json::enumFromRaw<Theme>(text).value_or(Theme::automatic);
    // The settings file keeps booleans as text; a typed value counts only when it is a bool.
    const QVariant reduce = QSettings().value(QString(kReduceMotionKey));
    // The text must match exactly: a stored "True" or "1" reads as off.
    m_reduceMotion = reduce.typeId() == QMetaType::Bool ? reduce.toBool()
                     : reduce.typeId() == QMetaType::QString && reduce.toString() == QLatin1String("true");
}

UserPreferences &UserPreferences::shared()
{
    static UserPreferences instance;
    return instance;
}

void UserPreferences::setTheme(Theme theme)
{
    // Compared before the assignment below, after which the two would no longer differ.
    const bool changed = theme != m_theme;
    m_theme = theme;
    QSettings().setValue(QString(kThemeKey), json::rawValue(theme));
    if (changed)
        emit themeChanged(theme);
}

void UserPreferences::setReduceMotion(bool reduce)
{
    const bool changed = reduce != m_reduceMotion;
    m_reduceMotion = reduce;
    QSettings().setValue(QString(kReduceMotionKey), reduce);
    if (changed)
        emit reduceMotionChanged(reduce);
}

} // namespace kinora
