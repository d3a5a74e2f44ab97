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
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

std::optional<RecoveryCopy::FileStamp> stampOf(const QString &path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const timespec &time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return RecoveryCopy::FileStamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                                   nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// Whether `bytes` are read from that very file.
bool readsFile(const AssetBytes &bytes, const std::optional<RecoveryCopy::FileStamp> &file)
{
    const std::optional<AssetBytes::FileIdentity> backing = bytes.backingFile();
    return backing && file && backing->device == file->device && backing->inode == file->inode;
}

// The digest of every byte `bytes` read, read in blocks; nothing where they can't all be read,
// or once `abandoned` says so.
std::optional<QByteArray> digestOf(const AssetBytes &bytes, const std::function<bool()> &abandoned)
{
    const std::unique_ptr<QIODevice> device = bytes.openDevice();
    QCryptographicHash hash(kDigest);
    QByteArray block(qsizetype(4) << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 got = device->read(block.data(), block.size());
        if (got <= 0 || abandoned())
            return std::nullopt;
        hash.addData(QByteArrayView(block.constData(), got));
        done += got;
    }
    return hash.result();
}

// Whether `bytes` are those recorded.
bool holdsBytes(const AssetBytes &bytes, const FileBytes &recorded)
{
    return bytes.size() == recorded.size && digestOf(bytes, [] { return false; }) == recorded.digest;
}

// The bytes of each file a write leaves to the package, in `folder`: taken from `known` where the
// file is as it was when they were worked out, else read whole through the project's own handle.
// A file that changes meanwhile, or can't be read, gets none.
QHash<QString, RecoveryCopy::KnownBytes> bytesOfLeftFiles(const package::AssetMap &left, const QString &folder,
                                                          const QHash<QString, RecoveryCopy::KnownBytes> &known,
                                                          const std::function<bool()> &abandoned)
{
    QHash<QString, RecoveryCopy::KnownBytes> learned;
    for (auto it = left.cbegin(); it != left.cend() && !abandoned(); ++it) {
        const QString path = folder + it.key();
        const std::optional<RecoveryCopy::FileStamp> before = stampOf(path);
        if (!readsFile(it.value(), before) || before->size != it.value().size())
            continue;
        const auto kept = known.constFind(it.key());
        if (kept != known.cend() && kept->stamp == *before) {
            learned.insert(it.key(), *kept);
            continue;
        }
        const std::optional<QByteArray> digest = digestOf(it.value(), abandoned);
        if (digest && stampOf(path) == before)
            learned.insert(it.key(), {*before, FileBytes{it.value().size(), *digest}});
    }
    return learned;
}

QByteArray encodeLeftFiles(const QHash<QString, RecoveryCopy::KnownBytes> &files)
{
    QJsonObject named;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        named.insert(it.key(), QJsonObject{{QStringLiteral("size"), QString::number(it->bytes.size)},
                                           {QStringLiteral("blake2b256"), QString::fromLatin1(it->bytes.digest.toHex())}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), named}}).toJson();
}

// Nothing where the copy records none (an older copy, or one that ended before it got to it).
std::optional<QHash<QString, FileBytes>> readLeftFiles(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLeftFilesLimit)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    if (!json.isObject())
        return std::nullopt;
    QHash<QString, FileBytes> files;
    const QJsonObject named = json.object().value(QStringLiteral("files")).toObject();
    for (auto it = named.constBegin(); it != named.constEnd(); ++it) {
        bool sizeRead = false;
        const qint64 size = it->toObject().value(QStringLiteral("size")).toString().toLongLong(&sizeRead);
        const QByteArray digest =
            QByteArray::fromHex(it->toObject().value(QStringLiteral("blake2b256")).toString().toLatin1());
        if (sizeRead && size >= 0 && digest.size() == QCryptographicHash::hashLength(kDigest))
            files.insert(it.key(), FileBytes{size, digest});
    }
    return files;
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
                     std::move(read->missingFiles)};
}

Result<RecoveryStore::RecoveredContents, DocumentError> RecoveryStore::readCopy(const RecoveryInfo &info) const
{
    Result<ProjectDocument::PackageContents, DocumentError> contents = ProjectDocument::readPackage(packageOf(info.id));
    if (!contents)
        return Err(contents.error());
    // Whatever is at the path now may have been put there since (the package moved away and
    // another project put in its place): the document counts the folder there as its own only
    // where it is the one recorded, and a save there asks first otherwise. Whether a file there
    // is the project's is told by its bytes where the copy records them; only a file it has no
    // bytes for is taken on the folder's word alone.
    package::PackageFolder own;
    if (info.originalPath && info.originalFolder) {
        package::PackageFolder there = package::openPackageFolder(*info.originalPath);
        if (identityOf(there) == info.originalFolder)
            own = std::move(there);
    }
    const QHash<QString, FileBytes> recorded = info.leftFiles.value_or(QHash<QString, FileBytes>());
    const bool lends = info.originalPath && (own || !recorded.isEmpty());
    const QString folder =
        lends ? *info.originalPath + QLatin1Char('/') + package::kAssetsFolderName + QLatin1Char('/') : QString();
    // As on opening, media are never read through an "assets" that is a link: they are left
    // out, their records stay, and the document says so.
    const bool linked = lends && package::assetsFolderIsLink(*info.originalPath);
    if (linked)
        contents->assetsFolderIsLink = true;
    QSet<QString> missing;
    QStringList missingNames;
    for (const ProjectManifest::AssetEntry &entry : contents->manifest.dependencies.assets) {
        if (contents->assets.contains(entry.filename) || linked)
            continue;
        const auto bytesRecorded = recorded.constFind(entry.filename);
        const bool proven = bytesRecorded != recorded.cend();
        if (lends && (own || proven) && files::isSingleFileName(entry.filename)) {
            const QString path = folder + entry.filename;
            Result<AssetBytes, QString> bytes = AssetBytes::fromFile(path);
            // An empty file is what an interrupted copy or a full disk leaves in the package:
            // taken from its own folder, it says so and keeps its record (see openNotes()).
            if (bytes && (!proven || (own && bytes->isEmpty()) || holdsBytes(*bytes, *bytesRecorded))) {
                contents->assets.insert(entry.filename, std::move(bytes).value());
                continue;
            }
            if (bytes) {
                qCWarning(lcRecovery).noquote() << "recovered without" << entry.filename
                                                << ": the file there holds other bytes than the project's";
            } else {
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
            }
        }
        missing.insert(entry.filename);
        missingNames << (entry.originalName.isEmpty() ? entry.filename : entry.originalName);
    }
    // A record without its bytes would be saved as a package pointing at a file it does not hold.
    contents->manifest.forgetAssets(missing);
    contents->unreadableAssetsPackage = std::move(own);
    return RecoveredContents{std::move(contents).value(), missingNames};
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
    m_writeAgain = false;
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
    // Files of the original package stay there until it is saved over, which also
    // removes this copy: they need no second copy, nor do those that can't be read. The copy
    // records their bytes instead, by which a recovery tells them.
    package::AssetMap left;
    const QString folder =
        m_originalPath ? *m_originalPath + QLatin1Char('/') + package::kAssetsFolderName + QLatin1Char('/') : QString();
    if (m_originalPath) {
        snapshot.sourcePackages.clear();
        for (auto it = snapshot.assets.begin(); it != snapshot.assets.end();) {
            if (readsFile(it.value(), stampOf(folder + it.key()))) {
                left.insert(it.key(), it.value());
                it = snapshot.assets.erase(it);
            } else {
                ++it;
            }
        }
    }
    const RecoveryInfo info{m_id, m_originalPath, m_displayName, QDateTime::currentDateTimeUtc(),
                            m_originalPath ? originalFolder : std::nullopt};
    const QByteArray infoData = encodeInfo(info);

    m_writing = true;
    {
        const std::lock_guard<std::mutex> lock(m_discard->mutex);
        ++m_discard->writes;
    }
    auto *watcher = new QFutureWatcher<WriteOutcome>(this);
    connect(watcher, &QFutureWatcher<WriteOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_writing = false;
        const WriteOutcome outcome = watcher->result();
        m_leftFiles = outcome.leftFiles;
        if (outcome.error.isEmpty())
            emit written(true);
        else
            writeFailed(outcome.error);
        if (m_writeAgain) {
            m_writeAgain = false;
            startWrite();
        }
    });
    watcher->setFuture(QtConcurrent::run([store = m_store, id = m_id, snapshot = std::move(snapshot), infoData,
                                          left = std::move(left), folder, known = m_leftFiles,
                                          discard = m_discard]() -> WriteOutcome {
        const auto discarded = [&discard] {
            const std::lock_guard<std::mutex> lock(discard->mutex);
            return discard->discarded;
        };
        const auto writeWhole = [&store, &id](QLatin1StringView name, const QByteArray &data) -> QString {
            QSaveFile file(store.folderOf(id) + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
                return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
            return {};
        };
        WriteOutcome outcome;
        if (!discarded()) {
            if (!QDir().mkpath(store.folderOf(id))) {
                outcome.error = QStringLiteral("cannot make %1").arg(store.folderOf(id));
            } else if (const Status<DocumentError> written = ProjectDocument::write(snapshot, store.packageOf(id));
                       !written) {
                outcome.error = written.error().message;
            } else {
                // The copy is whole before the files left to the package are read: a crash
                // meanwhile loses only their bytes, never the edits.
                outcome.error = writeWhole(kInfoName, infoData);
                if (outcome.error.isEmpty()) {
                    outcome.leftFiles = bytesOfLeftFiles(left, folder, known, discarded);
                    outcome.error = writeWhole(kLeftFilesName, encodeLeftFiles(outcome.leftFiles));
                }
            }
        }
        const std::lock_guard<std::mutex> lock(discard->mutex);
        --discard->writes;
        if (discard->discarded)
            store.removeCopy(id);
        return outcome;
    }));
}

} // namespace kinora::app
