#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kinora::update {

class UpdateReminder;

// Where updates are announced and who signs them. The feed URL and the signing key come
// from the settings ("updates/feedUrl", "updates/publicKey" as base64), falling back to the
// values the build was configured with; both are empty by default, which disables updates.
struct UpdaterConfiguration
{
    QUrl feedUrl;
    // The Ed25519 public key (32 bytes) that every feed entry must be signed with.
    QByteArray publicKey;
    // The running program's version, compared with the feed's.
    QString currentVersion;
    // The folder downloads are verified in and kept; the private cache by default.
    QString downloadDir;

    qint64 maxFeedBytes = 256 * 1024;
    qint64 maxPackageBytes = qint64(1) << 30;
    // Requests making no progress for this long are abandoned.
    std::chrono::milliseconds transferTimeout{30'000};
    // However steadily data arrives, a check or a download ends after this long.
    std::chrono::milliseconds checkDeadline{std::chrono::minutes(2)};
    std::chrono::milliseconds downloadDeadline{std::chrono::minutes(30)};
    std::chrono::milliseconds checkInterval{std::chrono::hours(24)};

    // True when the feed URL is https (or http to this machine only) and the key that its
    // entries are verified with has the right length: an entry nobody can verify is never
    // offered, so without the key there is nothing to check for.
    bool canCheck() const;
    // Downloads need exactly what checks need.
    bool canDownload() const { return canCheck(); }
    // Why checks cannot run, in words for the user; empty when they can.
    QString whyChecksCannotRun() const;

    static UpdaterConfiguration fromSettings(const QString &currentVersion);
};

// One version announced by the feed, as signed: the version, the package's file name (the
// last part of its URL), its size and its SHA-256 are all covered by the signature.
struct UpdateItem
{
    QString version;
    QUrl url;
    qint64 size = -1;
    // The package's SHA-256 as 64 lower-case hexadecimal digits.
    QByteArray sha256;
    QByteArray signature;

    // The file name the package is kept under; empty when the URL names no plain file.
    QString fileName() const;
};

// The bytes an entry's signature covers: one line per signed field, in this order,
//   "kinora-update 1\nversion <v>\nfile <name>\nsize <bytes>\nsha256 <hex>\n".
QByteArray signedEntryText(const QString &version, const QString &fileName, qint64 size, const QByteArray &sha256Hex);

// True when the item's signature covers exactly its version, file name, size and SHA-256
// under `publicKey`.
bool verifyEntry(const UpdateItem &item, const QByteArray &publicKey);

// Reads the JSON feed:
//   {"versions": [{"version": "1.4.0", "url": "https://…/kinora-1.4.0.tar.xz",
//                  "size": 123456, "sha256": "<hex>", "signature": "<base64 Ed25519 signature
//                  of signedEntryText(version, file name, size, sha256)>"}]}
// and returns the highest version newer than `currentVersion` among the entries whose
// signature verifies under `publicKey`, or an item with an empty version when none is.
// Malformed feeds are errors; an entry that is incomplete or does not verify is skipped.
struct FeedResult
{
    UpdateItem newest;
    QString error;
};
FeedResult newestUpdate(const QByteArray &feed, const QString &currentVersion, const QByteArray &publicKey);

// True when `signature` is a valid Ed25519 signature of `data` under `publicKey`.
bool verifySignature(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// The version of the signature library, as it reports it.
QString signingLibraryVersion();

// Checks the feed (by hand, or once a day when automatic checks are on), reports new versions
// whose feed entry is signed and, with "Automatically update" on, downloads the package into
// the private cache and keeps it only when its size and SHA-256 are those signed. Nothing
// downloaded is ever run or opened here: the user is offered the verified file.
//
// A check found by the schedule does not interrupt the user: it goes to the reminder, whose
// pending version the window shows as a pill. A check the user asked for is reported by
// updateFound / noUpdateFound.
class Updater : public QObject
{
    Q_OBJECT

public:
    enum class Initiation { user, scheduled };

    Updater(UpdaterConfiguration configuration, UpdateReminder &reminder, QObject *parent = nullptr);
    ~Updater() override;

    const UpdaterConfiguration &configuration() const { return m_configuration; }

    // True while a check may start: configured, and no check or download in flight.
    bool canCheckForUpdates() const;
    // Why a check cannot start now, in words for the user; empty when it can.
    QString whyCannotCheck() const;

    // Settings "updates/automaticChecks" (default on) and "updates/automaticDownload"
    // (default off, the "Automatically update" switch).
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);

    // Starts the daily schedule: a check now when the last one is older than the interval,
    // then one per interval. Does nothing when checks cannot run or are switched off.
    void startAutomaticChecks();

    void checkForUpdates(Initiation initiation = Initiation::user);

    // Downloads `item` into the download folder; refused unless its entry verifies and it is
    // newer than the running version.
    void download(const UpdateItem &item);

    // The last verified download and its version, empty when none.
    const QString &verifiedFile() const { return m_verifiedFile; }
    const QString &verifiedVersion() const { return m_verifiedVersion; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void updateFound(const kinora::update::UpdateItem &item);
    void noUpdateFound();
    void checkFailed(const QString &error);
    void downloadVerified(const QString &path);
    void downloadFailed(const QString &error);

private:
    void setBusy(bool busy);
    void onFeedFinished(Initiation initiation);
    void onPackageFinished(const UpdateItem &item, const QString &partPath, const QByteArray &sha256);
    QNetworkReply *get(const QUrl &url, qint64 limit, std::chrono::milliseconds deadline);
    void failDownload(const QString &partPath, const QString &error);

    UpdaterConfiguration m_configuration;
    UpdateReminder &m_reminder;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timer = nullptr;
    bool m_busy = false;
    QString m_verifiedFile;
    QString m_verifiedVersion;
};

} // namespace kinora::update
Q_DECLARE_METATYPE(kinora::update::UpdateItem)
