#include "app/RecoveryStore.h"

#include "controller/FrameSets.h"
#include "document/FileNames.h"
#include "document/ProjectPackage.h"
#include "platform/AppPaths.h"
#include "platform/ProcessList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

namespace kinora::app {
namespace {

Q_LOGGING_CATEGORY(lcRecovery, "kinora.recovery")

constexpr QLatin1StringView kPackageName{"copy.kinora"};
constexpr QLatin1StringView kInfoName{"info.json"};
// The bytes of the files the copy left to the package (RecoveryInfo::leftFiles).
constexpr QLatin1StringView kLeftFilesName{"leftFiles.json"};
constexpr qint64 kLeftFilesLimit = qint64(16) << 20;
constexpr QCryptographicHash::Algorithm kDigest = QCryptographicHash::Blake2b_256;
constexpr int kEndedHolderWaitMs = 10000;

QByteArray encodeInfo(const RecoveryInfo &info)
{
    QJsonObject object{{QStringLiteral("displayName"), info.displayName},
                       {QStringLiteral("writtenAt"), info.writtenAt.toString(Qt::ISODateWithMs)}};
    if (info.originalPath)
        object.insert(QStringLiteral("originalPath"), *info.originalPath);
    if (info.originalFolder) {
        object.insert(QStringLiteral("originalFolder"),
                      QJsonObject{{QStringLiteral("device"), QString::number(info.originalFolder->device)},
                                  {QStringLiteral("inode"), QString::number(info.originalFolder->inode)},
                                  {QStringLiteral("bornSeconds"), QString::number(info.originalFolder->bornSeconds)},
                                  {QStringLiteral("bornNanoseconds"),
                                   QString::number(info.originalFolder->bornNanoseconds)}});
    }
    return QJsonDocument(object).toJson();
}

std::optional<RecoveryInfo> readInfo(const QString &id, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();
    RecoveryInfo info;
    info.id = id;
    info.displayName = object.value(QStringLiteral("displayName")).toString();
    info.writtenAt = QDateTime::fromString(object.value(QStringLiteral("writtenAt")).toString(), Qt::ISODateWithMs);
    const QJsonValue original = object.value(QStringLiteral("originalPath"));
    if (original.isString() && !original.toString().isEmpty())
        info.originalPath = original.toString();
    // A folder recorded without its birth time (as copies once were) can't be told from one
    // made since under the same inode number: read as no folder recorded.
    const QJsonObject folder = object.value(QStringLiteral("originalFolder")).toObject();
    bool deviceRead = false;
    bool inodeRead = false;
    bool secondsRead = false;
    bool nanosecondsRead = false;
    const quint64 device = folder.value(QStringLiteral("device")).toString().toULongLong(&deviceRead);
    const quint64 inode = folder.value(QStringLiteral("inode")).toString().toULongLong(&inodeRead);
    const qint64 seconds = folder.value(QStringLiteral("bornSeconds")).toString().toLongLong(&secondsRead);
    const quint32 nanoseconds = folder.value(QStringLiteral("bornNanoseconds")).toString().toUInt(&nanosecondsRead);
    if (deviceRead && inodeRead && secondsRead && nanosecondsRead)
        info.originalFolder = FolderIdentity{device, inode, seconds, nanoseconds};
    if (info.displayName.isEmpty())
        return std::nullopt;
    return info;
}

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const timespec &time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return FileStamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                     nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// Whether `bytes` are read from that very file.
bool readsFile(const AssetBytes &bytes, const std::optional<FileStamp> &file)
{
    const std::optional<AssetBytes::FileIdentity> backing = bytes.backingFile();
    return backing && file && backing->device == file->device && backing->inode == file->inode;
}

// A file's times change no finer than its file system's clock: a change within the same tick
// leaves its stamp as it was. Where the times are of whole seconds, that tick may be up to two.
qint64 clockTickOf(const FileStamp &stamp)
{
    constexpr qint64 kSecond = 1'000'000'000;
    const bool wholeSeconds = stamp.modifiedNanoseconds % kSecond == 0 && stamp.changedNanoseconds % kSecond == 0;
    return wholeSeconds ? 3 * kSecond : kSecond / 10;
}

qint64 nowNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The digest of every byte `bytes` read, read in blocks, each said to `done`; nothing where they
// can't all be read, or once `abandoned` says so.
std::optional<QByteArray> digestOf(const AssetBytes &bytes, const std::function<bool()> &abandoned,
                                   const std::function<void(qint64)> &done = {})
{
    const std::unique_ptr<QIODevice> device = bytes.openDevice();
    QCryptographicHash hash(kDigest);
    QByteArray block(qsizetype(4) << 20, Qt::Uninitialized);
    for (qint64 read = 0; read < bytes.size();) {
        const qint64 got = device->read(block.data(), block.size());
        if (got <= 0 || abandoned())
            return std::nullopt;
        hash.addData(QByteArrayView(block.constData(), got));
        read += got;
        if (done)
            done(got);
    }
    return hash.result();
}

// Whether the file at `path`, read as `bytes`, is the very file recorded, unchanged since.
bool isTheRecordedFile(const AssetBytes &bytes, const QString &path, const LeftFile &recorded)
{
    const std::optional<FileStamp> now = stampOf(path);
    const std::optional<AssetBytes::FileIdentity> backing = bytes.backingFile();
    return recorded.stamp && now == recorded.stamp && bytes.size() == now->size
        && (!backing || (backing->device == now->device && backing->inode == now->inode));
}

QByteArray encodeLeftFiles(const QHash<QString, LeftFile> &files)
{
    QJsonObject named;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QJsonObject file;
        if (it->stamp) {
            file.insert(QStringLiteral("size"), QString::number(it->stamp->size));
            file.insert(QStringLiteral("stamp"),
                        QJsonObject{{QStringLiteral("device"), QString::number(it->stamp->device)},
                                    {QStringLiteral("inode"), QString::number(it->stamp->inode)},
                                    {QStringLiteral("modified"), QString::number(it->stamp->modifiedNanoseconds)},
                                    {QStringLiteral("changed"), QString::number(it->stamp->changedNanoseconds)}});
        }
        if (it->bytes) {
            file.insert(QStringLiteral("size"), QString::number(it->bytes->size));
            file.insert(QStringLiteral("blake2b256"), QString::fromLatin1(it->bytes->digest.toHex()));
        }
        named.insert(it.key(), file);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), named}}).toJson();
}

std::optional<FileStamp> decodeStamp(const QJsonObject &object, qint64 size)
{
    bool read[4] = {};
    const FileStamp stamp{object.value(QStringLiteral("device")).toString().toULongLong(&read[0]),
                          object.value(QStringLiteral("inode")).toString().toULongLong(&read[1]), size,
                          object.value(QStringLiteral("modified")).toString().toLongLong(&read[2]),
                          object.value(QStringLiteral("changed")).toString().toLongLong(&read[3])};
    if (!read[0] || !read[1] || !read[2] || !read[3])
        return std::nullopt;
    return stamp;
}

// Nothing where the copy records none (an older copy, or one that ended before it got to it).
std::optional<QHash<QString, LeftFile>> readLeftFiles(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLeftFilesLimit)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    if (!json.isObject())
        return std::nullopt;
    QHash<QString, LeftFile> files;
    const QJsonObject named = json.object().value(QStringLiteral("files")).toObject();
    for (auto it = named.constBegin(); it != named.constEnd(); ++it) {
        const QJsonObject recorded = it->toObject();
        bool sizeRead = false;
        const qint64 size = recorded.value(QStringLiteral("size")).toString().toLongLong(&sizeRead);
        if (!sizeRead || size < 0)
            continue;
        LeftFile left;
        const QByteArray digest = QByteArray::fromHex(recorded.value(QStringLiteral("blake2b256")).toString().toLatin1());
        if (digest.size() == QCryptographicHash::hashLength(kDigest))
            left.bytes = FileBytes{size, digest};
        left.stamp = decodeStamp(recorded.value(QStringLiteral("stamp")).toObject(), size);
        if (left.stamp || left.bytes)
            files.insert(it.key(), left);
    }
    return files;
}

QString writeWhole(const QString &folder, QLatin1StringView name, const QByteArray &data)
{
    QSaveFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    return {};
}

// Nothing where the file system keeps no birth time.
std::optional<FolderIdentity> identityOf(const package::PackageFolder &folder)
{
    struct stat status{};
    struct statx born{};
    if (!folder || !folder->valid() || ::fstat(folder->get(), &status) != 0
        || ::statx(folder->get(), "", AT_EMPTY_PATH, STATX_BTIME, &born) != 0 || !(born.stx_mask & STATX_BTIME))
        return std::nullopt;
    return FolderIdentity{quint64(status.st_dev), quint64(status.st_ino), qint64(born.stx_btime.tv_sec),
                          quint32(born.stx_btime.tv_nsec)};
}

} // namespace

RecoveryReading::Progress RecoveryReading::progress() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

void RecoveryReading::setTotal(qint64 total)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_progress.total = total;
}

void RecoveryReading::startFile(const QString &shown)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_progress.file = shown;
}

void RecoveryReading::addDone(qint64 bytes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_progress.done += bytes;
}

RecoveryStore::RecoveryStore(QString rootDir) : m_root(std::move(rootDir)) {}

QString RecoveryStore::defaultRoot()
{
    return paths::appSupportDir() + QStringLiteral("/Recovery");
}

QString RecoveryStore::folderOf(const QString &id) const
{
    return m_root + QLatin1Char('/') + id;
}

QString RecoveryStore::packageOf(const QString &id) const
{
    return folderOf(id) + QLatin1Char('/') + kPackageName;
}

QString RecoveryStore::lockPathOf(const QString &id) const
{
    return folderOf(id) + QStringLiteral(".lock");
}

std::unique_ptr<QLockFile> RecoveryStore::lock(const QString &id) const
{
    if (!QDir().mkpath(m_root))
        return nullptr;
    auto lock = std::make_unique<QLockFile>(lockPathOf(id));
    // Only a holder that is gone makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    // A crashed holder's first thread is a zombie while the others still tear the process
    // down, holding its files and so its lock, which on a loaded machine takes a while: the
    // lock of a holder that has ended is waited for.
    qint64 pid = 0;
    QString hostName;
    if (lock->error() != QLockFile::LockFailedError || !lock->getLockInfo(&pid, &hostName, nullptr)
        || hostName != QSysInfo::machineHostName() || platform::processIsRunning(pid)
        || !lock->tryLock(kEndedHolderWaitMs))
        return nullptr;
    return lock;
}

std::vector<ClaimedRecovery> RecoveryStore::claimOrphans() const
{
    std::vector<ClaimedRecovery> claimed;
    const QFileInfoList folders = QDir(m_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        const QString id = folder.fileName();
        std::unique_ptr<QLockFile> held = lock(id);
        if (!held)
            continue; // a running window keeps it
        std::optional<RecoveryInfo> info = readInfo(id, folder.filePath() + QLatin1Char('/') + kInfoName);
        if (!info || !QFileInfo(packageOf(id)).isDir()) {
            qCInfo(lcRecovery).noquote() << "removed an incomplete recovery copy" << id;
            removeCopy(id);
            held->unlock();
            continue;
        }
        info->leftFiles = readLeftFiles(folder.filePath() + QLatin1Char('/') + kLeftFilesName);
        claimed.push_back({*info, std::move(held)});
    }
    std::sort(claimed.begin(), claimed.end(), [](const ClaimedRecovery &a, const ClaimedRecovery &b) {
        return a.info.writtenAt < b.info.writtenAt;
    });
    return claimed;
}

Result<RecoveryStore::Recovered, DocumentError> RecoveryStore::openCopy(const RecoveryInfo &info) const
{
    Result<RecoveredContents, DocumentError> read = readCopy(info);
    if (!read)
        return Err(read.error());
    return Recovered{ProjectDocument::fromContents(std::move(read->contents), FrameSets::frameCache().exists),
                     std::move(read->missingFiles), std::move(read->notTaken)};
}

Result<RecoveryStore::RecoveredContents, DocumentError> RecoveryStore::readCopy(const RecoveryInfo &info) const
{
    RecoveryReading reading;
    return readCopy(info, reading);
}

Result<RecoveryStore::RecoveredContents, DocumentError> RecoveryStore::readCopy(const RecoveryInfo &info,
                                                                                RecoveryReading &reading) const
{
    Result<ProjectDocument::PackageContents, DocumentError> contents = ProjectDocument::readPackage(packageOf(info.id));
    if (!contents)
        return Err(contents.error());
    // Whatever is at the path now may have been put there since (the package moved away and
    // another project put in its place): the document counts the folder there as its own only
    // where it is the one recorded, and a save there asks first otherwise. In that folder the
    // files under the project's names are the project's; elsewhere a file is the project's where
    // it is the very file the copy recorded, unchanged, or holds the bytes the copy records.
    package::PackageFolder own;
    if (info.originalPath && info.originalFolder) {
        package::PackageFolder there = package::openPackageFolder(*info.originalPath);
        if (identityOf(there) == info.originalFolder)
            own = std::move(there);
    }
    const QHash<QString, LeftFile> recorded = info.leftFiles.value_or(QHash<QString, LeftFile>());
    const bool lends = info.originalPath && (own || !recorded.isEmpty());
    const QString folder = info.originalPath
                               ? *info.originalPath + QLatin1Char('/') + package::kAssetsFolderName + QLatin1Char('/')
                               : QString();
    // As on opening, media are never read through an "assets" that is a link: they are left
    // out, their records stay, and the document says so.
    const bool linked = lends && package::assetsFolderIsLink(*info.originalPath);
    if (linked)
        contents->assetsFolderIsLink = true;

    // Said in the order the project lists them.
    QMap<qsizetype, NotTaken> notTaken;
    QSet<QString> missing;
    const auto leaveOut = [&](qsizetype index, const ProjectManifest::AssetEntry &entry, NotTakenReason reason) {
        // Only a file that is there can be said to be there still.
        struct stat status{};
        if (reason != NotTakenReason::gone && info.originalPath && files::isSingleFileName(entry.filename)
            && ::lstat(QFile::encodeName(folder + entry.filename).constData(), &status) != 0
            && files::nothingThere(errno))
            reason = NotTakenReason::gone;
        missing.insert(entry.filename);
        notTaken.insert(index, NotTaken{entry.originalName.isEmpty() ? entry.filename : entry.originalName, reason});
    };
    // A file neither the folder nor the record proves the project's: the copy records no folder,
    // or the one at the place is another.
    const NotTakenReason unproven = info.originalFolder ? NotTakenReason::otherFolder : NotTakenReason::notProven;
    struct ToProve
    {
        qsizetype index;
        AssetBytes bytes;
        QByteArray digest;
    };
    QList<ToProve> toProve;
    qint64 toRead = 0;
    const QList<ProjectManifest::AssetEntry> &entries = contents->manifest.dependencies.assets;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const ProjectManifest::AssetEntry &entry = entries.at(index);
        if (contents->assets.contains(entry.filename) || linked)
            continue;
        const auto record = recorded.constFind(entry.filename);
        const bool proven = record != recorded.cend();
        if (!lends || !files::isSingleFileName(entry.filename)) {
            leaveOut(index, entry, info.originalPath ? unproven : NotTakenReason::gone);
            continue;
        }
        if (!own && !proven) {
            leaveOut(index, entry, unproven);
            continue;
        }
        const QString path = folder + entry.filename;
        Result<AssetBytes, QString> bytes = AssetBytes::fromFile(path);
        if (!bytes) {
            qCWarning(lcRecovery).noquote() << "recovered without" << entry.filename << ":" << bytes.error();
            // Still the package's file, though unreadable, or one that can't even be looked at
            // (a permission error is no proof it is gone): a save over the package keeps it.
            struct stat status{};
            if (own
                && (::lstat(QFile::encodeName(path).constData(), &status) == 0 ? S_ISREG(status.st_mode)
                                                                               : !files::nothingThere(errno))) {
                contents->unreadableAssets.append(entry.filename);
                continue;
            }
            leaveOut(index, entry, NotTakenReason::unreadable);
            continue;
        }
        if (own || isTheRecordedFile(*bytes, path, *record)) {
            contents->assets.insert(entry.filename, std::move(bytes).value());
            continue;
        }
        if (record->bytes && record->bytes->size == bytes->size()) {
            toRead += bytes->size();
            toProve.append({index, std::move(bytes).value(), record->bytes->digest});
            continue;
        }
        qCWarning(lcRecovery).noquote() << "recovered without" << entry.filename
                                        << (record->bytes ? ": the file there holds other bytes than the project's"
                                                          : ": the file there is not the one the copy recorded");
        leaveOut(index, entry, record->bytes ? NotTakenReason::otherBytes : unproven);
    }

    // Proving a file by its bytes reads it whole: said to the window, which may stop it.
    reading.setTotal(toRead);
    for (ToProve &file : toProve) {
        const ProjectManifest::AssetEntry &entry = entries.at(file.index);
        reading.startFile(entry.originalName.isEmpty() ? entry.filename : entry.originalName);
        const std::optional<QByteArray> digest = digestOf(
            file.bytes, [&reading] { return reading.cancelled(); }, [&reading](qint64 done) { reading.addDone(done); });
        if (reading.cancelled())
            return Err(DocumentError{DocumentError::Kind::cancelled, QStringLiteral("The recovery was cancelled.")});
        if (digest == file.digest) {
            contents->assets.insert(entry.filename, std::move(file.bytes));
            continue;
        }
        qCWarning(lcRecovery).noquote() << "recovered without" << entry.filename
                                        << (digest ? ": the file there holds other bytes than the project's"
                                                   : ": the file there can't be read");
        leaveOut(file.index, entry, digest ? NotTakenReason::otherBytes : NotTakenReason::unreadable);
    }

    // What is not taken stays where it is, the user's, with its cursor files: no save deletes it.
    if (info.originalPath) {
        QSet<QString> left = missing;
        left.unite(contents->manifest.cursorFilesOf(missing));
        for (const QString &name : std::as_const(left)) {
            if (files::isSingleFileName(name) && !contents->assets.contains(name))
                contents->leftAtThePlace.append(name);
        }
        contents->leftAtThePlace.sort();
    }
    // A record without its bytes would be saved as a package pointing at a file it does not hold.
    contents->manifest.forgetAssets(missing);
    contents->unreadableAssetsPackage = std::move(own);
    RecoveredContents read{std::move(contents).value(), {}, notTaken.values()};
    for (const NotTaken &file : std::as_const(read.notTaken))
        read.missingFiles.append(file.shown);
    return read;
}

void RecoveryStore::removeCopy(const QString &id) const
{
    if (id.isEmpty())
        return;
    QDir(folderOf(id)).removeRecursively();
}

RecoveryCopy::RecoveryCopy(RecoveryStore store, ProjectDocument *document, QString id, std::unique_ptr<QLockFile> lock,
                           QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_document(document), m_id(std::move(id)), m_lock(std::move(lock)),
      m_discard(std::make_shared<DiscardState>())
{
    if (m_id.isEmpty())
        m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultDelay);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryCopy::startWrite);
    m_digestRetry.setSingleShot(true);
    connect(&m_digestRetry, &QTimer::timeout, this, &RecoveryCopy::startDigests);
}

RecoveryCopy::~RecoveryCopy()
{
    // A write still running removes its copy itself when it ends.
    discard();
}

void RecoveryCopy::setDescription(std::optional<QString> originalPath, QString displayName)
{
    m_originalPath = std::move(originalPath);
    m_displayName = std::move(displayName);
}

bool RecoveryCopy::recordsEveryFilesBytes() const
{
    return !m_digesting && !m_digestRetry.isActive() && !m_writing && !m_writeAgain && !m_leftFilesAgain
        && !m_timer.isActive();
}

void RecoveryCopy::noteEdited()
{
    {
        const std::lock_guard<std::mutex> lock(m_discard->mutex);
        if (!m_discard->discarded) {
            m_timer.start();
            return;
        }
    }
    // A write of the discarded state still running removes its copy when it ends.
    m_discard = std::make_shared<DiscardState>();
    m_timer.start();
}

void RecoveryCopy::discard()
{
    m_timer.stop();
    m_digestRetry.stop();
    m_writeAgain = false;
    m_leftFilesAgain = false;
    m_leftFiles.clear();
    m_leftHandles.clear();
    const std::lock_guard<std::mutex> lock(m_discard->mutex);
    m_discard->discarded = true;
    // A running write removes the copy itself once it has ended.
    if (m_discard->writes == 0)
        m_store.removeCopy(m_id);
}

void RecoveryCopy::writeFailed(const QString &error)
{
    qCWarning(lcRecovery).noquote() << "recovery copy not written:" << error;
    if (!std::exchange(m_failureReported, true))
        emit cannotWrite(error);
    emit written(false);
}

void RecoveryCopy::startWrite()
{
    if (m_writing) {
        m_writeAgain = true;
        return;
    }
    if (!m_lock) {
        m_lock = m_store.lock(m_id);
        if (!m_lock) {
            writeFailed(QStringLiteral("cannot lock the recovery copy in %1").arg(m_store.root()));
            return;
        }
    }

    ProjectDocument::Snapshot snapshot = m_document->snapshot();
    // The document's own folder: the one last saved to, else the one read from.
    std::optional<FolderIdentity> originalFolder;
    for (const package::PackageFolder &folder : std::as_const(snapshot.sourcePackages)) {
        if (folder && folder->valid()) {
            originalFolder = identityOf(folder);
            break;
        }
    }
    // Files of the original package stay there until it is saved over, which also removes this
    // copy: they need no second copy, nor do those that can't be read. The copy records each as
    // it finds it, by which a recovery knows it for that very file unchanged, and its bytes once
    // they are worked out in the background, by which a recovery knows its bytes anywhere.
    QHash<QString, LeftFile> leftFiles;
    package::AssetMap left;
    const QString folder =
        m_originalPath ? *m_originalPath + QLatin1Char('/') + package::kAssetsFolderName + QLatin1Char('/') : QString();
    if (m_originalPath) {
        snapshot.sourcePackages.clear();
        for (auto it = snapshot.assets.begin(); it != snapshot.assets.end();) {
            const std::optional<FileStamp> stamp = stampOf(folder + it.key());
            if (!readsFile(it.value(), stamp)) {
                ++it;
                continue;
            }
            if (stamp->size == it.value().size()) {
                LeftFile file{stamp, std::nullopt};
                if (const auto known = m_leftFiles.constFind(it.key()); known != m_leftFiles.cend() && known->stamp == stamp)
                    file.bytes = known->bytes;
                leftFiles.insert(it.key(), file);
                left.insert(it.key(), it.value());
            }
            it = snapshot.assets.erase(it);
        }
    }
    m_leftFiles = std::move(leftFiles);
    m_leftHandles = std::move(left);
    m_leftFilesAgain = false;
    const RecoveryInfo info{m_id, m_originalPath, m_displayName, QDateTime::currentDateTimeUtc(),
                            m_originalPath ? originalFolder : std::nullopt};
    const QByteArray infoData = encodeInfo(info);
    const QByteArray leftFilesData = encodeLeftFiles(m_leftFiles);

    runWrite(
        [store = m_store, id = m_id, snapshot = std::move(snapshot), infoData, leftFilesData] {
            if (!QDir().mkpath(store.folderOf(id)))
                return QStringLiteral("cannot make %1").arg(store.folderOf(id));
            if (const Status<DocumentError> written = ProjectDocument::write(snapshot, store.packageOf(id)); !written)
                return written.error().message;
            const QString error = writeWhole(store.folderOf(id), kLeftFilesName, leftFilesData);
            return error.isEmpty() ? writeWhole(store.folderOf(id), kInfoName, infoData) : error;
        },
        [this](const QString &error) {
            if (error.isEmpty())
                emit written(true);
            else
                writeFailed(error);
        });
    // The bytes are worked out beside the copy's writes, never holding one back.
    startDigests();
}

void RecoveryCopy::writeEnded(const QString &error)
{
    if (m_writeAgain) {
        // A whole write records the left files too.
        m_writeAgain = false;
        startWrite();
        return;
    }
    if (m_leftFilesAgain && error.isEmpty())
        writeLeftFiles();
    else
        m_leftFilesAgain = false;
}

void RecoveryCopy::writeLeftFiles()
{
    if (m_writing) {
        m_leftFilesAgain = true;
        return;
    }
    m_leftFilesAgain = false;
    if (m_discard->isDiscarded())
        return;
    runWrite(
        [store = m_store, id = m_id, data = encodeLeftFiles(m_leftFiles)] {
            // Only into a copy there is: one removed meanwhile is not made again.
            return QFileInfo(store.packageOf(id)).isDir() ? writeWhole(store.folderOf(id), kLeftFilesName, data)
                                                          : QString();
        },
        [this](const QString &error) {
            if (error.isEmpty())
                emit filesBytesRecorded();
            else
                qCWarning(lcRecovery).noquote() << "the bytes of the files left to the package not recorded:" << error;
        });
}

void RecoveryCopy::runWrite(std::function<QString()> write, std::function<void(const QString &)> ended)
{
    m_writing = true;
    {
        const std::lock_guard<std::mutex> lock(m_discard->mutex);
        ++m_discard->writes;
    }
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, ended = std::move(ended)] {
        watcher->deleteLater();
        const QString error = watcher->result();
        m_writing = false;
        ended(error);
        writeEnded(error);
    });
    watcher->setFuture(
        QtConcurrent::run([write = std::move(write), store = m_store, id = m_id, discard = m_discard]() -> QString {
            const QString error = discard->isDiscarded() ? QString() : write();
            discard->endWrite(store, id);
            return error;
        }));
}

void RecoveryCopy::startDigests()
{
    if (m_digesting || m_discard->isDiscarded())
        return;
    m_digestRetry.stop();
    QHash<QString, std::pair<FileStamp, AssetBytes>> unknown;
    for (auto it = m_leftFiles.cbegin(); it != m_leftFiles.cend(); ++it) {
        const auto handle = m_leftHandles.constFind(it.key());
        if (!it->bytes && it->stamp && handle != m_leftHandles.cend())
            unknown.insert(it.key(), {*it->stamp, *handle});
    }
    if (unknown.isEmpty())
        return;
    const QString folder = *m_originalPath + QLatin1Char('/') + package::kAssetsFolderName + QLatin1Char('/');
    m_digesting = true;
    auto *watcher = new QFutureWatcher<DigestOutcome>(this);
    connect(watcher, &QFutureWatcher<DigestOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        digestsDone(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([unknown = std::move(unknown), folder, discard = m_discard]() {
        DigestOutcome outcome;
        const auto discarded = [&discard] { return discard->isDiscarded(); };
        for (auto it = unknown.cbegin(); it != unknown.cend() && !discarded(); ++it) {
            const FileStamp &stamp = it->first;
            const QString path = folder + it.key();
            outcome.tried.insert(it.key(), stamp);
            if (stampOf(path) != stamp)
                continue; // changed since: recorded anew by the next write
            // A change within the clock's tick would not show in the stamp: wait until the
            // file's change time is past it (every change of its bytes sets that time to now).
            const qint64 age = nowNanoseconds() - stamp.changedNanoseconds;
            if (std::abs(age) <= clockTickOf(stamp)) {
                outcome.retryAfterNanoseconds =
                    std::max(outcome.retryAfterNanoseconds, clockTickOf(stamp) - std::max<qint64>(age, 0) + 1'000'000);
                continue;
            }
            const std::optional<QByteArray> digest = digestOf(it->second, discarded);
            if (digest && stampOf(path) == stamp)
                outcome.worked.insert(it.key(), LeftFile{stamp, FileBytes{stamp.size, *digest}});
        }
        return outcome;
    }));
}

void RecoveryCopy::digestsDone(const DigestOutcome &outcome)
{
    m_digesting = false;
    if (m_discard->isDiscarded())
        return;
    bool learned = false;
    for (auto it = outcome.worked.cbegin(); it != outcome.worked.cend(); ++it) {
        const auto recorded = m_leftFiles.find(it.key());
        if (recorded != m_leftFiles.end() && recorded->stamp == it->stamp && !recorded->bytes) {
            recorded->bytes = it->bytes;
            learned = true;
        }
    }
    if (learned)
        writeLeftFiles();
    // Files recorded anew since this reading began are read now; those changed too recently,
    // once their clock has moved on.
    const bool newSince = std::any_of(m_leftFiles.keyValueBegin(), m_leftFiles.keyValueEnd(), [&](const auto &file) {
        return !file.second.bytes && file.second.stamp && m_leftHandles.contains(file.first)
            && outcome.tried.value(file.first) != *file.second.stamp;
    });
    if (newSince)
        startDigests();
    else if (outcome.retryAfterNanoseconds > 0)
        m_digestRetry.start(std::chrono::milliseconds(outcome.retryAfterNanoseconds / 1'000'000 + 1));
}

} // namespace kinora::app
