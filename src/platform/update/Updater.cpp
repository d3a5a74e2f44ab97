#include "platform/update/Updater.h"

#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"
#include "platform/update/UpdateReminder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QVersionNumber>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcUpdate, "kinora.update")

namespace kinora::update {

namespace {

constexpr auto kFeedUrlKey = "updates/feedUrl";
constexpr auto kPublicKeyKey = "updates/publicKey";
constexpr auto kAutomaticChecksKey = "updates/automaticChecks";
constexpr auto kAutomaticDownloadKey = "updates/automaticDownload";
constexpr auto kLastCheckKey = "updates/lastCheck";
constexpr auto kTooLargeProperty = "kinoraTooLarge";

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}

// Feeds and packages come over https; plain http only from this machine (tests, local mirrors).
bool isAcceptableUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url);
}

// The name the package is kept under: the last part of its URL when it is a plain file name.
QString safeFileName(const QUrl &url)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,127}$"));
    const QString name = url.fileName();
    if (!plain.match(name).hasMatch() || name.contains(QLatin1String("..")))
        return {};
    return name;
}

} // namespace

bool UpdaterConfiguration::canCheck() const
{
    return isAcceptableUrl(feedUrl);
}

bool UpdaterConfiguration::canDownload() const
{
    return canCheck() && publicKey.size() == crypto_sign_PUBLICKEYBYTES;
}

UpdaterConfiguration UpdaterConfiguration::fromSettings(const QString &currentVersion)
{
    const QSettings settings;
    UpdaterConfiguration configuration;
    configuration.feedUrl =
        QUrl(settings.value(kFeedUrlKey, QStringLiteral(KINORA_UPDATE_DEFAULT_FEED_URL)).toString().trimmed());
    configuration.publicKey = QByteArray::fromBase64(
        settings.value(kPublicKeyKey, QStringLiteral(KINORA_UPDATE_DEFAULT_PUBLIC_KEY)).toString().trimmed().toLatin1());
    configuration.currentVersion = currentVersion;
    configuration.downloadDir = paths::appCacheDir() + QStringLiteral("/updates");
    return configuration;
}

FeedResult newestUpdate(const QByteArray &feed, const QString &currentVersion)
{
    FeedResult result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        result.error = QStringLiteral("The update feed is not a JSON object.");
        return result;
    }
    const QJsonValue versions = document.object().value(QStringLiteral("versions"));
    if (!versions.isArray()) {
        result.error = QStringLiteral("The update feed lists no versions.");
        return result;
    }
    QVersionNumber newest = QVersionNumber::fromString(currentVersion);
    for (const QJsonValue &value : versions.toArray()) {
        const QJsonObject entry = value.toObject();
        const QString text = entry.value(QStringLiteral("version")).toString();
        qsizetype suffix = 0;
        const QVersionNumber number = QVersionNumber::fromString(text, &suffix);
        // Versions with trailing text ("2.0-beta") are not offered.
        if (number.isNull() || suffix != text.size() || QVersionNumber::compare(number, newest) <= 0)
            continue;
        const QUrl url(entry.value(QStringLiteral("url")).toString());
        const QByteArray signature = QByteArray::fromBase64(entry.value(QStringLiteral("signature")).toString().toLatin1());
        if (!isAcceptableUrl(url) || safeFileName(url).isEmpty() || signature.size() != crypto_sign_BYTES) {
            qCWarning(lcUpdate) << "Skipping update entry" << text << "with a bad URL or signature";
            continue;
        }
        newest = number;
        result.newest.version = text;
        result.newest.url = url;
        result.newest.size = entry.value(QStringLiteral("size")).toInteger(-1);
        result.newest.signature = signature;
    }
    return result;
}

bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    if (sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

QString signingLibraryVersion()
{
    return QString::fromLatin1(sodium_version_string());
}

Updater::Updater(UpdaterConfiguration configuration, UpdateReminder &reminder, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_reminder(reminder)
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(m_configuration.checkInterval);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (automaticallyChecksForUpdates())
            checkForUpdates(Initiation::scheduled);
    });
}

Updater::~Updater()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool Updater::canCheckForUpdates() const
{
    return m_configuration.canCheck() && !m_busy;
}

bool Updater::automaticallyChecksForUpdates() const
{
    return QSettings().value(kAutomaticChecksKey, true).toBool();
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    QSettings().setValue(kAutomaticChecksKey, on);
}

bool Updater::automaticallyDownloadsUpdates() const
{
    return QSettings().value(kAutomaticDownloadKey, false).toBool();
}

void Updater::setAutomaticallyDownloadsUpdates(bool on)
{
    QSettings().setValue(kAutomaticDownloadKey, on);
}

void Updater::startAutomaticChecks()
{
    if (!m_configuration.canCheck() || !automaticallyChecksForUpdates())
        return;
    m_timer->start();
    const QDateTime last = QSettings().value(kLastCheckKey).toDateTime();
    const qint64 sinceMs = last.isValid() ? last.msecsTo(QDateTime::currentDateTimeUtc()) : -1;
    if (sinceMs < 0 || sinceMs >= qint64(m_configuration.checkInterval.count()))
        checkForUpdates(Initiation::scheduled);
}

void Updater::setBusy(bool busy)
{
    const bool before = canCheckForUpdates();
    m_busy = busy;
    if (before != canCheckForUpdates())
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

QNetworkReply *Updater::get(const QUrl &url, qint64 limit)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_configuration.transferTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });
    return reply;
}

void Updater::checkForUpdates(Initiation initiation)
{
    if (!canCheckForUpdates())
        return;
    setBusy(true);
    m_reply = get(m_configuration.feedUrl, m_configuration.maxFeedBytes);
    connect(m_reply, &QNetworkReply::finished, this, [this, initiation] { onFeedFinished(initiation); });
}

void Updater::onFeedFinished(Initiation initiation)
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    QSettings().setValue(kLastCheckKey, QDateTime::currentDateTimeUtc());

    QString error;
    FeedResult feed;
    if (reply->property(kTooLargeProperty).toBool())
        error = QStringLiteral("The update feed is larger than %1 bytes.").arg(m_configuration.maxFeedBytes);
    else if (reply->error() != QNetworkReply::NoError)
        error = QStringLiteral("The update feed could not be read: %1").arg(reply->errorString());
    else {
        feed = newestUpdate(reply->readAll(), m_configuration.currentVersion);
        error = feed.error;
    }
    setBusy(false);
    if (!error.isEmpty()) {
        qCWarning(lcUpdate).noquote() << error;
        emit checkFailed(error);
        return;
    }
    if (feed.newest.version.isEmpty()) {
        if (initiation == Initiation::user)
            emit noUpdateFound();
        return;
    }
    // Found on schedule: a quiet reminder rather than a window over the user's work.
    if (initiation == Initiation::scheduled)
        m_reminder.setPendingVersion(feed.newest.version);
    else
        emit updateFound(feed.newest);
    if (automaticallyDownloadsUpdates())
        download(feed.newest);
}

void Updater::download(const UpdateItem &item)
{
    if (!m_configuration.canDownload()) {
        const QString error = QStringLiteral("Downloads are refused: no update signing key is configured.");
        qCWarning(lcUpdate).noquote() << error;
        emit downloadFailed(error);
        return;
    }
    const QString name = safeFileName(item.url);
    if (name.isEmpty() || !isAcceptableUrl(item.url) || m_busy) {
        emit downloadFailed(QStringLiteral("The update cannot be downloaded from %1.").arg(item.url.toDisplayString()));
        return;
    }
    if (const auto folder = files::ensurePrivateFolder(m_configuration.downloadDir); !folder) {
        emit downloadFailed(folder.error());
        return;
    }
    const QString partPath = m_configuration.downloadDir + QLatin1Char('/') + name + QStringLiteral(".part");
    auto file = std::make_shared<QFile>(partPath);
    QFile::remove(partPath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        emit downloadFailed(file->errorString());
        return;
    }
    setBusy(true);
    const qint64 limit = item.size >= 0 ? std::min(item.size, m_configuration.maxPackageBytes)
                                        : m_configuration.maxPackageBytes;
    m_reply = get(item.url, limit);
    connect(m_reply, &QNetworkReply::readyRead, this, [this, file] {
        if (m_reply)
            file->write(m_reply->readAll());
    });
    connect(m_reply, &QNetworkReply::finished, this, [this, file, item, partPath] {
        if (m_reply && m_reply->error() == QNetworkReply::NoError)
            file->write(m_reply->readAll());
        file->close();
        onPackageFinished(item, partPath);
    });
}

void Updater::failDownload(const QString &partPath, const QString &error)
{
    QFile::remove(partPath);
    qCWarning(lcUpdate).noquote() << error;
    setBusy(false);
    emit downloadFailed(error);
}

void Updater::onPackageFinished(const UpdateItem &item, const QString &partPath)
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    if (reply->property(kTooLargeProperty).toBool())
        return failDownload(partPath, QStringLiteral("The update package of %1 is larger than allowed.").arg(item.version));
    if (reply->error() != QNetworkReply::NoError)
        return failDownload(partPath, QStringLiteral("The update package could not be downloaded: %1").arg(reply->errorString()));

    QFile file(partPath);
    if (!file.open(QIODevice::ReadOnly))
        return failDownload(partPath, file.errorString());
    if (item.size >= 0 && file.size() != item.size)
        return failDownload(partPath, QStringLiteral("The update package of %1 has the wrong size.").arg(item.version));
    bool valid = false;
    if (file.size() == 0) {
        valid = verifySignature({}, item.signature, m_configuration.publicKey);
    } else if (uchar *mapped = file.map(0, file.size())) {
        valid = verifySignature(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()),
                                item.signature, m_configuration.publicKey);
        file.unmap(mapped);
    }
    file.close();
    if (!valid)
        return failDownload(partPath, QStringLiteral("The update package of %1 failed its signature check and was deleted.").arg(item.version));

    QString finalPath = partPath;
    finalPath.chop(5);
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath))
        return failDownload(partPath, QStringLiteral("The verified update could not be kept."));
    // Kept for the user to open; never executable.
    QFile::setPermissions(finalPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_verifiedFile = finalPath;
    m_verifiedVersion = item.version;
    setBusy(false);
    emit downloadVerified(finalPath);
}

} // namespace kinora::update
