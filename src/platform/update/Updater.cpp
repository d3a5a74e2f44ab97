/*
 * Checks a JSON feed for newer signed versions and fetches the chosen package, keeping it only
 * when its bytes match the signed entry. A check runs from checkForUpdates through get to
 * onFeedFinished, which lets newestUpdate pick an entry; a download runs from download through get
 * to onPackageFinished. Both use m_reply and m_busy, so one request at most is in flight. The
 * signature covers the entry's text, not the package: the key vouches for the entry, and the
 * entry's SHA-256 vouches for the file.
 */
#include "platform/update/Updater.h"

#include "platform/AppPaths.h"
#include "platform/NetworkRules.h"
#include "platform/PrivateFiles.h"
#include "platform/update/UpdateReminder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// Set on a reply by get just before it aborts, so the finish handlers can tell an oversized body
// from other network failures.
constexpr auto kTooLargeProperty = "kinoraTooLarge";

// The name the package is kept under: the last part of its URL when it is a plain file name.
QString safeFileName(const QUrl &url)
{
    // The first character must be a letter or digit, which rules out hidden files and names that
    // look like options. A slash is not in the set, so the name cannot point into another folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,127}$"));
    const QString name = url.fileName();
    // "kinora-1.4.0.tar.xz" passes; "a..b" fits the pattern and is refused by the second test.
    if (!plain.match(name).hasMatch() || name.contains(QLatin1String("..")))
        return {};
    return name;
}

} // namespace

bool UpdaterConfiguration::canCheck() const
{
    // Derived from the reason, so the answer and its explanation cannot disagree.
    return whyChecksCannotRun().isEmpty();
}

QString UpdaterConfiguration::whyChecksCannotRun() const
{
    if (feedUrl.isEmpty())
        return QStringLiteral("No update feed is configured.");
    if (!network::isSecureOrLoopback(feedUrl))
        return QStringLiteral("The update feed %1 is not an https address.").arg(feedUrl.toDisplayString());
    // Only the length is tested here. A key of the right length that belongs to another signer
    // passes, and shows up later as entries that do not verify.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("No key to verify updates with is configured.");
    return {};
}

UpdaterConfiguration UpdaterConfiguration::fromSettings(const QString &currentVersion)
{
    const QSettings settings;
    UpdaterConfiguration configuration;
    // The built-in default applies only when the key is absent from the settings; a stored value
    // wins, even an empty one.
    configuration.feedUrl =
        QUrl(settings.value(kFeedUrlKey, QStringLiteral(KINORA_UPDATE_DEFAULT_FEED_URL)).toString().trimmed());
    configuration.publicKey = QByteArray::fromBase64(
        settings.value(kPublicKeyKey, QStringLiteral(KINORA_UPDATE_DEFAULT_PUBLIC_KEY)).toString().trimmed().toLatin1());
    configuration.currentVersion = currentVersion;
    configuration.downloadDir = paths::appCacheDir() + QStringLiteral("/updates");
    return configuration;
}

QString UpdateItem::fileName() const
{
    return safeFileName(url);
}

QByteArray signedEntryText(const QString &version, const QString &fileName, qint64 size, const QByteArray &sha256Hex)
{
    // The signer must produce exactly these bytes, so a change to the wording, the order or the
    // final newline invalidates existing signatures. Only the file name is covered, not the whole
    // URL, so a package can move to another host without being signed again.
    return "kinora-update 1\nversion " + version.toUtf8() + "\nfile " + fileName.toUtf8() + "\nsize "
           + QByteArray::number(size) + "\nsha256 " + sha256Hex + "\n";
}

bool verifyEntry(const UpdateItem &item, const QByteArray &publicKey)
{
    // Lower case is required because onPackageFinished compares these digits byte for byte with
    // the output of toHex, which is lower case.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    const QString name = item.fileName();
    // A size of 0 is accepted; -1, which marks a missing size, is not.
    if (name.isEmpty() || item.size < 0 || item.version.isEmpty()
        || !hex.match(QString::fromLatin1(item.sha256)).hasMatch())
        return false;
    return verifySignature(signedEntryText(item.version, name, item.size, item.sha256), item.signature, publicKey);
}

namespace {

// A version number with nothing after it ("2.0-beta" is not one).
QVersionNumber plainVersion(const QString &text)
{
    qsizetype suffix = 0;
    const QVersionNumber number = QVersionNumber::fromString(text, &suffix);
    // suffix is the index of the first character that was not parsed. "2.0.1" gives 5, its full
    // length, and is accepted; "2.0-beta" gives 3 of 8 and becomes a null version.
    return suffix == text.size() ? number : QVersionNumber();
}

bool isNewer(const QString &version, const QString &currentVersion)
{
    const QVersionNumber number = plainVersion(version);
    // The running version is parsed leniently, unlike the offered one: a running "2.0-beta" counts
    // as 2.0, so 2.0 is not newer than it.
    return !number.isNull() && QVersionNumber::compare(number, QVersionNumber::fromString(currentVersion)) > 0;
}

} // namespace

FeedResult newestUpdate(const QByteArray &feed, const QString &currentVersion, const QByteArray &publicKey)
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
    // The bar an entry has to beat, raised with each accepted entry. Running 1.3 with a feed of
    // 1.4, 1.2 and 1.5, the loop takes 1.4, passes over 1.2 and ends with 1.5. Of two valid
    // entries with the same version, the first is kept.
    QVersionNumber newest = QVersionNumber::fromString(currentVersion);
    for (const QJsonValue &value : versions.toArray()) {
        const QJsonObject entry = value.toObject();
        UpdateItem item;
        item.version = entry.value(QStringLiteral("version")).toString();
        const QVersionNumber number = plainVersion(item.version);
        // Older entries are dropped before the costlier signature check and without a warning,
        // since a feed may well list past versions.
        if (number.isNull() || QVersionNumber::compare(number, newest) <= 0)
            continue;
        item.url = QUrl(entry.value(QStringLiteral("url")).toString());
        const QJsonValue size = entry.value(QStringLiteral("size"));
        // A missing, textual or fractional size becomes -1, which verifyEntry refuses.
        item.size = size.isDouble() ? size.toInteger(-1) : -1;
        item.sha256 = entry.value(QStringLiteral("sha256")).toString().toLatin1();
        item.signature = QByteArray::fromBase64(entry.value(QStringLiteral("signature")).toString().toLatin1());
        // The signature covers only the last part of the URL, so the scheme and host need a check
        // of their own.
        if (!network::isSecureOrLoopback(item.url) || !verifyEntry(item, publicKey)) {
            qCWarning(lcUpdate) << "Skipping update entry" << item.version << "with a bad URL or signature";
            continue;
        }
        // Raised only after the entry has verified; otherwise an unsigned "9.9" would hide a
        // genuine 1.5 further down the list.
        newest = number;
        result.newest = std::move(item);
    }
    return result;
}

bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    // libsodium takes no length for the signature or the key and reads a fixed number of bytes
    // from each pointer, so a shorter array would be read past its end.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // Calling this repeatedly is fine: it returns 1 when the library is already initialised, and
    // only a negative result is a failure, which counts as not verified.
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
    // The timer is only configured here and runs once startAutomaticChecks starts it. The reminder
    // is held by reference, so it must outlive this object.
    m_timer->setInterval(m_configuration.checkInterval);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The setting is read again at each tick, so switching checks off takes effect without
        // stopping the timer.
        if (automaticallyChecksForUpdates())
            checkForUpdates(Initiation::scheduled);
    });
}

Updater::~Updater()
{
    if (m_reply) {
        // abort emits finished at once, so the handlers are disconnected first; otherwise they
        // would run on an object that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool Updater::canCheckForUpdates() const
{
    return m_configuration.canCheck() && !m_busy;
}

QString Updater::whyCannotCheck() const
{
    // A configuration problem is reported ahead of a running request, because waiting does not
    // cure it.
    if (!m_configuration.canCheck())
        return m_configuration.whyChecksCannotRun();
    return m_busy ? QStringLiteral("A check or download of an update is under way.") : QString();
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
    // -1 stands for no recorded check. A last check in the future, as after the clock was set
    // back, also comes out negative, and both lead to a check now.
    const qint64 sinceMs = last.isValid() ? last.msecsTo(QDateTime::currentDateTimeUtc()) : -1;
    // With a 24-hour interval, a last check 30 hours ago leads to one now. After one 5 hours ago
    // the timer decides, and it first fires 24 hours from this start.
    if (sinceMs < 0 || sinceMs >= qint64(m_configuration.checkInterval.count()))
        checkForUpdates(Initiation::scheduled);
}

void Updater::setBusy(bool busy)
{
    // The signal reports a change of the public answer, not of the flag: with an unusable
    // configuration the answer stays false and nothing is emitted.
    const bool before = canCheckForUpdates();
    m_busy = busy;
    if (before != canCheckForUpdates())
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

QNetworkReply *Updater::get(const QUrl &url, qint64 limit, std::chrono::milliseconds deadline)
{
    QNetworkRequest request(url);
    // This limits silence on the line, while the deadline passed to limitTotalTime is for the
    // request as a whole.
    request.setTransferTimeout(int(m_configuration.transferTimeout.count()));
    // Under this policy Qt follows a redirect only after the reply's redirectAllowed signal, so
    // each target can be judged before it is requested.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = m_network->get(request);
    network::keepRedirectsSecure(reply);
    network::limitTotalTime(reply, deadline);
    // total is the announced length, or -1 when unknown, so an honest oversized answer is stopped
    // early and an unannounced one once received passes the limit. Exactly limit bytes are
    // allowed.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            // Must come before abort, which emits finished at once and so runs the handlers that
            // read this property.
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });
    return reply;
}

void Updater::checkForUpdates(Initiation initiation)
{
    // A refused check returns without a signal; whyCannotCheck gives the reason.
    if (!canCheckForUpdates())
        return;
    setBusy(true);
    m_reply = get(m_configuration.feedUrl, m_configuration.maxFeedBytes, m_configuration.checkDeadline);
    connect(m_reply, &QNetworkReply::finished, this, [this, initiation] { onFeedFinished(initiation); });
}

void Updater::onFeedFinished(Initiation initiation)
{
    // Cleared first, so that a download started further down can store its own reply here. The old
    // reply is deleted later because this runs inside its own signal.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    // Recorded for failed checks too, so restarting the program does not retry a broken feed
    // before the interval has passed.
    QSettings().setValue(kLastCheckKey, QDateTime::currentDateTimeUtc());

    QString error;
    FeedResult feed;
    if (reply->property(kTooLargeProperty).toBool())
        error = QStringLiteral("The update feed is larger than %1 bytes.").arg(m_configuration.maxFeedBytes);
    else if (const QString failure = network::failureText(reply, m_configuration.checkDeadline); !failure.isEmpty())
        error = QStringLiteral("The update feed could not be read: %1").arg(failure);
    else {
        feed = newestUpdate(reply->readAll(), m_configuration.currentVersion, m_configuration.publicKey);
        error = feed.error;
    }
    // Released before the signals, so that a listener can start a new request, and before the
    // automatic download, which refuses to run while busy.
    setBusy(false);
    if (!error.isEmpty()) {
        qCWarning(lcUpdate).noquote() << error;
        emit checkFailed(error);
        return;
    }
    if (feed.newest.version.isEmpty()) {
        // A scheduled check that finds nothing ends silently.
        if (initiation == Initiation::user)
            emit noUpdateFound();
        return;
    }
    // Found on schedule: a quiet reminder rather than a window over the user's work.
    if (initiation == Initiation::scheduled)
        m_reminder.setPendingVersion(feed.newest.version);
    else
        emit updateFound(feed.newest);
    // Applies to checks of either kind, after the version has been announced.
    if (automaticallyDownloadsUpdates())
        download(feed.newest);
}

void Updater::download(const UpdateItem &item)
{
    // The item can come from any caller, not just from onFeedFinished, so the URL, signature and
    // version are all checked again below.
    if (!m_configuration.canDownload()) {
        const QString error = QStringLiteral("Downloads are refused: %1").arg(m_configuration.whyChecksCannotRun());
        qCWarning(lcUpdate).noquote() << error;
        emit downloadFailed(error);
        return;
    }
    const QString name = item.fileName();
    if (name.isEmpty() || !network::isSecureOrLoopback(item.url) || m_busy) {
        emit downloadFailed(QStringLiteral("The update cannot be downloaded from %1.").arg(item.url.toDisplayString()));
        return;
    }
    // What is fetched is what was signed, and only ever a newer version than this one.
    if (!verifyEntry(item, m_configuration.publicKey) || !isNewer(item.version, m_configuration.currentVersion)) {
        const QString error =
            QStringLiteral("The update %1 is not a signed newer version and was not downloaded.").arg(item.version);
        qCWarning(lcUpdate).noquote() << error;
        emit downloadFailed(error);
        return;
    }
    // The size is the signed one, so an oversized package is refused before anything is requested.
    if (item.size > m_configuration.maxPackageBytes) {
        emit downloadFailed(QStringLiteral("The update package of %1 is larger than allowed.").arg(item.version));
        return;
    }
    // The cache folder may not exist yet on a fresh profile; the last part is ours alone.
    const QString parent = QFileInfo(m_configuration.downloadDir).absolutePath();
    if (!QDir().mkpath(parent)) {
        emit downloadFailed(QStringLiteral("Couldn't create the folder %1.").arg(parent));
        return;
    }
    if (const auto folder = files::ensurePrivateFolder(m_configuration.downloadDir); !folder) {
        emit downloadFailed(folder.error());
        return;
    }
    // The suffix marks bytes not yet verified; the plain name appears only after all checks in
    // onPackageFinished.
    const QString partPath = m_configuration.downloadDir + QLatin1Char('/') + name + QStringLiteral(".part");
    // Shared with the reply's handlers, which run after this function has returned.
    auto file = std::make_shared<QFile>(partPath);
    // NewOnly fails when the path exists, so a part file left by an interrupted download has to go
    // first.
    QFile::remove(partPath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        emit downloadFailed(file->errorString());
        return;
    }
    setBusy(true);
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    // The signed size is also the transfer limit: one byte more than was signed aborts the
    // download.
    m_reply = get(item.url, item.size, m_configuration.downloadDeadline);
    const auto keep = [this, file, hash] {
        // Hashing the bytes as they arrive saves reading a large file again at the end.
        const QByteArray bytes = m_reply->readAll();
        hash->addData(bytes);
        file->write(bytes);
    };
    connect(m_reply, &QNetworkReply::readyRead, this, [this, keep] {
        if (m_reply)
            keep();
    });
    // Bytes may still be waiting when the reply finishes, so they are read once more before the
    // hash is closed.
    connect(m_reply, &QNetworkReply::finished, this, [this, file, hash, keep, item, partPath] {
        if (m_reply && m_reply->error() == QNetworkReply::NoError)
            keep();
        // Flushing brings out errors such as a full disk before the file is judged.
        const bool written = file->error() == QFileDevice::NoError && file->flush();
        file->close();
        // An empty hash reports a write failure; it cannot be mistaken for a real one, which has
        // 64 digits.
        onPackageFinished(item, partPath, written ? hash->result().toHex() : QByteArray());
    });
}

void Updater::failDownload(const QString &partPath, const QString &error)
{
    // The common end for failures after the request began: the part file goes first, and busy is
    // cleared before the signal so that a listener may try again.
    QFile::remove(partPath);
    qCWarning(lcUpdate).noquote() << error;
    setBusy(false);
    emit downloadFailed(error);
}

void Updater::onPackageFinished(const UpdateItem &item, const QString &partPath, const QByteArray &sha256)
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    // Tested ahead of the general failure text, because the abort also leaves a network error that
    // would hide the real reason.
    if (reply->property(kTooLargeProperty).toBool())
        return failDownload(partPath, QStringLiteral("The update package of %1 is larger than allowed.").arg(item.version));
    if (const QString failure = network::failureText(reply, m_configuration.downloadDeadline); !failure.isEmpty())
        return failDownload(partPath, QStringLiteral("The update package could not be downloaded: %1").arg(failure));
    if (sha256.isEmpty())
        return failDownload(partPath, QStringLiteral("The update package of %1 could not be written.").arg(item.version));
    // The hash covers the bytes received, while this looks at the file on disk, so an incomplete
    // write is caught here.
    if (QFileInfo(partPath).size() != item.size)
        return failDownload(partPath, QStringLiteral("The update package of %1 has the wrong size.").arg(item.version));
    if (sha256 != item.sha256)
        return failDownload(partPath, QStringLiteral("The update package of %1 failed its signature check (its SHA-256 is not the "
                                                      "signed one) and was deleted.").arg(item.version));

    QString finalPath = partPath;
    // Removes the five characters of ".part": "kinora-1.4.0.tar.xz.part" becomes
    // "kinora-1.4.0.tar.xz".
    finalPath.chop(5);
    // QFile::rename does not overwrite, so an earlier download of the same name is removed first.
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath))
        return failDownload(partPath, QStringLiteral("The verified update could not be kept."));
    // Kept for the user to open; never executable.
    QFile::setPermissions(finalPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Set before downloadVerified is emitted, so its listeners already see the new file and
    // version.
    m_verifiedFile = finalPath;
    m_verifiedVersion = item.version;
    setBusy(false);
    emit downloadVerified(finalPath);
}

} // namespace kinora::update
