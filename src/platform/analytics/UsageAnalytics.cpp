/*
 * Turns call-site texts into typed values and hands events to the shared client, with the stored
 * user setting deciding whether anything is reported. Each report reads that setting afresh, while
 * switching it also opts the client in or out so that events already queued are affected. At
 * start-up the client is configured before the first event is captured. An atomic flag records
 * that the person properties were handed over, so that switching reporting on later does not
 * repeat them.
 */
#include "platform/analytics/UsageAnalytics.h"

#include <QSettings>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace kinora::analytics {
namespace {

// Whether the person properties went out in this run: they are sent at most once per launch.
std::atomic_bool personPropertiesSent{false};

const QString kDistributionKey = QStringLiteral("distribution");
const QString kDistribution = QStringLiteral("direct");

// Accepts ASCII digits after at most one sign; empty text and a lone sign are refused. A number
// too large for 64 bits, such as 9223372036854775808, fails in toLongLong() and is then stored as
// a double by typedAnalyticsValue().
std::optional<qint64> integerValue(const QString &text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Plain strtod() follows the process locale, where a decimal comma would make "7.5" stop at the
// point. The locale object is created once and kept for the life of the process.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

std::optional<double> floatingValue(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Empty text would otherwise pass the end check below as 0, and an embedded NUL would stop
    // strtod_l() early.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    switch (bytes.front()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        return std::nullopt;
    default:
        break;
    }
    const char *begin = bytes.constData();
    char *end = nullptr;
    const double value = strtod_l(begin, &end, cLocale());
    // The whole text has to be consumed: "7.5x" stops before the x and stays a text.
    if (end != begin + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

bool isAnalyticsEnabled()
{
    const QSettings settings;
    const QString key(kUsageDataEnabledKey);
    return !settings.contains(key) || settings.value(key).toBool();
}

void typedAnalyticsValue(const QString &key, const QString &text, QVariantMap &typed)
{
    // Integers are tried first because the floating-point reader would take "3" as well and lose
    // its kind.
    if (const std::optional<qint64> integer = integerValue(text))
        typed.insert(key, QVariant::fromValue<qint64>(*integer));
    else if (const std::optional<double> number = floatingValue(text))
        typed.insert(key, *number);
    else if (text == QLatin1String("true") || text == QLatin1String("false"))
        typed.insert(key, text == QLatin1String("true"));
    else
        typed.insert(key, text);
}

void trackEvent(const QString &event, const EventProperties &properties)
{
    if (!isAnalyticsEnabled())
        return;
    QVariantMap typed;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        typedAnalyticsValue(it.key(), it.value(), typed);
    typed.insert(kDistributionKey, kDistribution);
    AnalyticsClient::shared().capture(event, typed);
}

void sendAnalyticsOptInProperties()
{
    if (!isAnalyticsEnabled())
        return;
    const QVariantMap person{
        {kDistributionKey, kDistribution},
        {QStringLiteral("analytics_opt_in"), isAnalyticsEnabled()},
    };
    AnalyticsClient::shared().capture(QStringLiteral("$set"), {}, person);
    personPropertiesSent = true;
}

void setUsageDataEnabled(bool enabled)
{
    // Stored first, because sendAnalyticsOptInProperties() reads the setting again.
    QSettings().setValue(QString(kUsageDataEnabledKey), enabled);
    AnalyticsClient &client = AnalyticsClient::shared();
    if (!enabled) {
        client.optOut();
        return;
    }
    // Has to come before the send below, as capture() drops events while opted out.
    client.optIn();
    // Still false if the program started with reporting off, since the send then returned before
    // setting it.
    if (!personPropertiesSent)
        sendAnalyticsOptInProperties();
}

void startAnalytics(const AnalyticsConfiguration &configuration)
{
    AnalyticsClient &client = AnalyticsClient::shared();
    client.setup(configuration);
    // Registered before the first capture so that the person-properties event carries it too.
    client.registerProperties({{QStringLiteral("app"), QStringLiteral("kinora")}});
    if (!isAnalyticsEnabled())
        client.optOut();
    sendAnalyticsOptInProperties();
}

} // namespace kinora::analytics
