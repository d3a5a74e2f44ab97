/*
 * Holds network replies to secure redirects and a total time, and explains why one failed.
 * keepRedirectsSecure and limitTotalTime install handlers on a reply; a handler that ends the
 * reply first stores the reason as a dynamic property on it. failureText reads those properties
 * back, so the reply itself carries all the state they share.
 */
#include "platform/NetworkRules.h"

#include <QNetworkReply>
#include <QTimer>

namespace kinora::network {

namespace {

constexpr auto kRefusedRedirectProperty = "kinoraRefusedRedirect";
constexpr auto kOutOfTimeProperty = "kinoraOutOfTime";

bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}

} // namespace

bool isSecureOrLoopback(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

void keepRedirectsSecure(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (isSecureOrLoopback(target)) {
            emit reply->redirectAllowed();
            return;
        }
        // Stored before abort, which emits finished, so handlers of that signal can already read
        // it.
        reply->setProperty(kRefusedRedirectProperty, target);
        reply->abort();
    });
}

QUrl refusedRedirect(const QNetworkReply *reply)
{
    return reply->property(kRefusedRedirectProperty).toUrl();
}

void limitTotalTime(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    // A child of the reply, so it is deleted along with it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may end it up to 5 % early
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(kOutOfTimeProperty, true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(limit);
}

bool ranOutOfTime(const QNetworkReply *reply)
{
    return reply->property(kOutOfTimeProperty).toBool();
}

QString failureText(const QNetworkReply *reply, std::chrono::milliseconds limit)
{
    // Asked before the reply's own error, because abort leaves only Qt's general cancellation
    // error there.
    if (const QUrl refused = refusedRedirect(reply); !refused.isEmpty())
        return QStringLiteral("it was redirected to %1, which is neither https nor this machine")
            .arg(refused.toDisplayString());
    // A limit of 1500 ms reads as 1.5 s.
    if (ranOutOfTime(reply))
        return QStringLiteral("it took longer than %1 s").arg(std::chrono::duration<double>(limit).count());
    if (reply->error() == QNetworkReply::NoError)
        return {};
    // Trimming drops the space after a closing colon, so that the test below can find the colon.
    QString text = reply->errorString().trimmed();
    // Qt leaves the reason of some failures out ("Decompression failed: "): say it here.
    if (text.isEmpty() || text.endsWith(u':')) {
        const QString reason = reply->error() == QNetworkReply::UnknownContentError
                                   ? QStringLiteral("the compressed data sent could not be unpacked: it is damaged, "
                                                    "or it unpacks to far more than was sent")
                                   : QStringLiteral("network error %1").arg(int(reply->error()));
        text = text.isEmpty() ? reason : text + u' ' + reason;
    }
    return text;
}

} // namespace kinora::network
