#pragma once

#include "platform/analytics/AnalyticsClient.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The one entry through which the whole program reports usage events, and the user's switch
// that turns reporting off. Lives beside the client (QtCore only) so that every subsystem,
// the document included, can report without linking any UI.
namespace kinora::analytics {

// Call-site properties: keys and values as texts; numbers and booleans are given as their
// text ("3", "7.5", "true") and typed on the way out.
using EventProperties = QMap<QString, QString>;

// User default: usage data on or off. Absent means on.
inline constexpr QLatin1StringView kUsageDataEnabledKey{"tdEnabled"};

// True when the user default "tdEnabled" is absent, else its stored value as a boolean.
bool isAnalyticsEnabled();

// Sends one event through the shared client when usage data is enabled: every property
// typed by typedAnalyticsValue, then "distribution" = "direct" (replacing a caller's own).
// Never blocks and never fails; a disabled or unreachable endpoint is invisible to callers.
void trackEvent(const QString &event, const EventProperties &properties = {});

// Stores under `key` the typed form of `text`, the first rule that applies:
//  1. an integer: optional "+" or "-" then decimal digits, fitting 64 bits (qint64);
//  2. a double: the whole text read by strtod in the C locale, not starting with white
//     space (takes exponents, hexadecimal floats, "inf" and "nan");
//  3. a boolean: exactly "true" or "false";
//  4. otherwise the text itself.
void typedAnalyticsValue(const QString &key, const QString &text, QVariantMap &typed);

// Sends the person properties ("distribution" = "direct", "analytics_opt_in") as the event
// "$set" when usage data is enabled; nothing otherwise. Called once per launch.
void sendAnalyticsOptInProperties();

// The user's switch "Share anonymous usage data": stores it and applies it at once. Off, the
// shared client opts out, so nothing queued or due for a retry is sent any more; on, it takes
// events again and, unless they went out already in this run, sends the person properties.
void setUsageDataEnabled(bool enabled);

// The start-up of usage analytics, once per launch on the main thread: sets the shared
// client up with `configuration`, registers "app" = "kinora", opts the client out when usage
// data is disabled, and sends the person properties.
void startAnalytics(const AnalyticsConfiguration &configuration);

} // namespace kinora::analytics
