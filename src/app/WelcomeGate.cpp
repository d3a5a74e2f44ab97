/*
 * Compares a stored version number with the current one to tell whether consent is due, and starts
 * analytics at launch or on acceptance.
 */
#include "app/WelcomeGate.h"

#include "platform/analytics/UsageAnalytics.h"

#include <QSettings>

namespace kinora::app {

WelcomeGate::WelcomeGate(std::function<void()> startAnalytics, QObject *parent)
    : QObject(parent), m_startAnalytics(std::move(startAnalytics))
{
}

bool WelcomeGate::isDue() const
{
    return QSettings().value(QString(kVersionSeenKey), 0).toInt() < kCurrentVersion;
}

void WelcomeGate::applicationStarted()
{
    if (!isDue())
        startAnalyticsOnce();
}

void WelcomeGate::accept()
{
    // Must be read before the new version is stored, after which isDue() would be false and the
    // event never sent.
    const bool firstAcceptance = isDue();
    QSettings().setValue(QString(kVersionSeenKey), kCurrentVersion);
    startAnalyticsOnce();
    if (firstAcceptance)
        analytics::trackEvent(QStringLiteral("onboarding_agree_continue"));
}

void WelcomeGate::startAnalyticsOnce()
{
    if (m_analyticsStarted)
        return;
    // Set before the callback runs, so a nested call returns at once.
    m_analyticsStarted = true;
    if (m_startAnalytics)
        m_startAnalytics();
}

} // namespace kinora::app
