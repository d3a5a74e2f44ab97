#pragma once

#include <QLatin1StringView>
#include <QObject>

#include <functional>

namespace kinora::app {

// The first-run consent step and what hangs on it: usage analytics starts only once the user
// has accepted, now or at an earlier launch, so no event leaves the machine before consent.
// One per process; main thread only.
class WelcomeGate : public QObject
{
    Q_OBJECT

public:
    // The onboarding version the user accepted (integer, absent reads as 0).
    static constexpr QLatin1StringView kVersionSeenKey{"onboarding.version.seen"};
    static constexpr int kCurrentVersion = 1;

    // `startAnalytics` sets the analytics client up; it is called at most once.
    explicit WelcomeGate(std::function<void()> startAnalytics, QObject *parent = nullptr);

    // True while the welcome sheet is due: the stored version is below the current one.
    bool isDue() const;

    // At launch: starts analytics when the welcome was accepted before.
    void applicationStarted();

    // "Continue": records the acceptance, starts analytics, and reports the agreement
    // ("onboarding_agree_continue") only the first time.
    void accept();

    bool analyticsStarted() const { return m_analyticsStarted; }

private:
    void startAnalyticsOnce();

    std::function<void()> m_startAnalytics;
    bool m_analyticsStarted = false;
};

} // namespace kinora::app
