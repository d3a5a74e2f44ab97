#include "document/ProjectDocument.h"
#include "document/ProjectPackage.h"

#include "PackageTestSupport.h"

#include "platform/UniqueFd.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include "support/TestMain.h"
#include "support/CpuClock.h"
#include "support/UnreadableFile.h"

#include <algorithm>
#include <csignal>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kinora;
using namespace kinora::test;

namespace {

const QString kScene = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

quint64 inodeOf(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

QByteArray patterned(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + (i >> 12));
    return bytes;
}

// Limits the size of any file this process writes, so that a write past it fails as on a
// full disk (EFBIG instead of ENOSPC). Lifted again when the guard goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

class TestPackageSave : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void saveOverTheMappedPackage();
    void saveAsCopiesMappedAssets();
    void deviceOutlivesTheDocument();
    void takenBytesOutliveTheirSource_data();
    void takenBytesOutliveTheirSource();
    void borrowedArrayIsCopied();
    void shrunkFileGivesAReadError();
    void editsDuringABackgroundSaveAreKept();
    void failedWriteLeavesThePreviousPackage();
    void failedFirstSaveLeavesNothing();
    void readOnlyFolder();
    void stagingFolderOfALiveSaveIsLeftAlone();
    void killedSaveIsCleanedUpNextTime_data();
    void killedSaveIsCleanedUpNextTime();
    void killedSaveAsIsCleanedUpByAnyPackageInItsFolder_data();
    void killedSaveAsIsCleanedUpByAnyPackageInItsFolder();
    void leftoverHoldingTheOnlyCopyOfAListedFileStays_data();
    void leftoverHoldingTheOnlyCopyOfAListedFileStays();
    void manyLeftoversCostEachPackageOneReading();
    void packageMode_data();
    void packageMode();
    void savingOverALinkKeepsItsTarget();
    void longPackageName();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A package with one large (read from its file on open) and one small asset, both with records.
    QString makeRecordingPackage(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
    const QByteArray m_large = patterned(3 * 1024 * 1024 + 123, 'a');
};

void TestPackageSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestPackageSave::makeRecordingPackage(const QString &name)
{
    const QString package = path(name);
    QJsonObject manifest = withAssets(minimalManifest(), QJsonArray{assetJson("take.mov", "video/quicktime"),
                                                                    assetJson("poster.png", "image/png")});
    manifest.insert("scenes", QJsonArray{sceneJson(kScene, "Scene", 2)});
    if (!makePackage(package, manifest, {{"take.mov", m_large}, {"poster.png", "small poster"}}))
        return {};
    return package;
}

void TestPackageSave::saveOverTheMappedPackage()
{
    const QString package = makeRecordingPackage("take.kinora");
    QVERIFY(!package.isEmpty());
    const quint64 originalInode = inodeOf(package + "/assets/take.mov");

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);
    ProjectDocument &document = **opened;
    const AssetBytes take = document.assets().value("take.mov");
    QVERIFY(take.isFileBacked());
    QVERIFY(!document.assets().value("poster.png").isFileBacked());

    for (int round = 0; round < 3; ++round) {
        document.project()->setName(QStringLiteral("Round %1").arg(round));
        Status<DocumentError> saved = document.save(package);
        QVERIFY2(saved, qPrintable(saved.ok() ? QString() : saved.error().message));

        // The recording moved into the new package by a link: the same file, not a copy.
        QCOMPARE(inodeOf(package + "/assets/take.mov"), originalInode);
        QCOMPARE(readBytes(package + "/assets/take.mov"), m_large);
        QCOMPARE(readBytes(package + "/assets/poster.png"), QByteArray("small poster"));
        QCOMPARE(manifestOf(package).value("name").toString(), QStringLiteral("Round %1").arg(round));
        // The mapping outlives the package it came from.
        QCOMPARE(contentOf(take), m_large);
        QCOMPARE(contentOf(document.assets().value("take.mov")), m_large);
        // Nothing is left beside the package.
        QCOMPARE(entriesOf(m_dir->path()), QStringList{"take.kinora"});
    }

    Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(package);
    QVERIFY(reopened);
    QCOMPARE(contentOf((*reopened)->assets().value("take.mov")), m_large);
    QCOMPARE((*reopened)->project()->name(), QStringLiteral("Round 2"));
}

void TestPackageSave::saveAsCopiesMappedAssets()
{
    const QString package = makeRecordingPackage("original.kinora");
    QVERIFY(!package.isEmpty());
    const QMap<QString, QByteArray> before = treeListing(package);
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);

    const QString copy = path("copy.kinora");
    QVERIFY((*opened)->save(copy));
    QCOMPARE(readBytes(copy + "/assets/take.mov"), m_large);
    // A package elsewhere gets its own file, and the original stays exactly as it was.
    const quint64 copiedInode = inodeOf(copy + "/assets/take.mov");
    QVERIFY(copiedInode != inodeOf(package + "/assets/take.mov"));
    QCOMPARE(treeListing(package), before);

    // From then on the document reads the copy's file, so saving over the copy links it.
    QCOMPARE((*opened)->assets().value("take.mov").backingFile()->inode, copiedInode);
    QVERIFY((*opened)->save(copy));
    QCOMPARE(inodeOf(copy + "/assets/take.mov"), copiedInode);
    QCOMPARE(treeListing(package), before);
}

// A reader given a device keeps the mapping alive after the document and its package are gone.
void TestPackageSave::deviceOutlivesTheDocument()
{
    const QString package = makeRecordingPackage("streamed.kinora");
    QVERIFY(!package.isEmpty());
    std::unique_ptr<QIODevice> device;
    {
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
        QVERIFY(opened);
        QVERIFY((*opened)->assets().value("take.mov").isFileBacked());
        device = (*opened)->assets().value("take.mov").openDevice();
    }
    QVERIFY(QDir(package).removeRecursively());
    QVERIFY(device->isOpen());
    QCOMPARE(device->size(), qint64(m_large.size()));
    QVERIFY(device->seek(m_large.size() - 100));
    QCOMPARE(device->read(100), m_large.right(100));
    QVERIFY(device->seek(0));
    QCOMPARE(device->readAll(), m_large);
}

// What a reader takes from an asset (an array, a device) stays readable, on another thread too,
// after the document lets the asset go in any of the ways it can.
void TestPackageSave::takenBytesOutliveTheirSource_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("document closed") << "close";
    QTest::newRow("asset replaced") << "replace";
    QTest::newRow("asset removed") << "remove";
    QTest::newRow("saved elsewhere") << "save-as";
}

void TestPackageSave::takenBytesOutliveTheirSource()
{
    QFETCH(QString, event);
    const QString package = makeRecordingPackage("source.kinora");
    QVERIFY(!package.isEmpty());
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);
    std::unique_ptr<ProjectDocument> document = std::move(opened).value();
    QVERIFY(document->assets().value("take.mov").isFileBacked());

    Result<QByteArray, QString> taken = document->assets().value("take.mov").readAll();
    QVERIFY(taken);
    std::unique_ptr<QIODevice> device = document->assets().value("take.mov").openDevice();

    if (event == "close") {
        document.reset();
        QVERIFY(QDir(package).removeRecursively());
    } else if (event == "replace") {
        QVERIFY(document->setAsset("take.mov", QByteArray("new bytes")));
    } else if (event == "remove") {
        document->removeAssets({"take.mov"});
    } else {
        QVERIFY(document->save(path("elsewhere.kinora")));
        QVERIFY(QDir(package).removeRecursively());
    }

    // Read on a worker, as the web engine reads a reply.
    QFuture<QByteArray> read = QtConcurrent::run([&device] {
        device->seek(0);
        return device->readAll();
    });
    QCOMPARE(read.result(), m_large);
    QCOMPARE(taken->size(), m_large.size());
    QCOMPARE(taken->right(4096), m_large.right(4096));
    QCOMPARE(*taken, m_large);
}

// A handle made from an array that only points at someone else's memory keeps its own copy.
void TestPackageSave::borrowedArrayIsCopied()
{
    QByteArray buffer("original bytes");
    const AssetBytes asset(QByteArray::fromRawData(buffer.constData(), buffer.size()));
    std::fill(buffer.begin(), buffer.end(), 'x');
    QCOMPARE(contentOf(asset), QByteArray("original bytes"));
}

// A file shortened on disk while the project is open: reading what is gone is an error, never a
// crash, and the project still saves, over its package and elsewhere.
void TestPackageSave::shrunkFileGivesAReadError()
{
    const QString package = makeRecordingPackage("shrunk.kinora");
    QVERIFY(!package.isEmpty());
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);
    ProjectDocument &document = **opened;
    const AssetBytes take = document.assets().value("take.mov");
    QVERIFY(take.isFileBacked());
    std::unique_ptr<QIODevice> device = take.openDevice();

    constexpr qint64 kKept = 4096;
    QVERIFY(::truncate(QFile::encodeName(package + "/assets/take.mov").constData(), kKept) == 0);

    QCOMPARE(device->size(), qint64(m_large.size()));
    QVERIFY(device->seek(0));
    QCOMPARE(device->read(100), m_large.left(100));
    QVERIFY(device->seek(m_large.size() - 100));
    char tail[100];
    QCOMPARE(device->read(tail, sizeof tail), qint64(-1));
    // The message names the file's size now and when it was opened, not where the read began.
    const QString sizes = QStringLiteral("holds %1 bytes, not the %2 it held").arg(kKept).arg(m_large.size());
    QVERIFY2(device->errorString().contains("take.mov"), qPrintable(device->errorString()));
    QVERIFY2(device->errorString().contains(sizes), qPrintable(device->errorString()));
    const Result<QByteArray, QString> all = take.readAll();
    QVERIFY(!all);
    QVERIFY2(all.error().contains("take.mov"), qPrintable(all.error()));
    QVERIFY2(all.error().contains(sizes), qPrintable(all.error()));

    document.project()->setName(QStringLiteral("Saved after the damage"));
    QVERIFY(document.save(package));
    QCOMPARE(readBytes(package + "/assets/take.mov"), m_large.left(kKept));
    const QString copy = path("copy.kinora");
    QVERIFY(document.save(copy));
    QCOMPARE(readBytes(copy + "/assets/take.mov"), m_large.left(kKept));
    QCOMPARE(manifestOf(copy).value("name").toString(), QStringLiteral("Saved after the damage"));
    QVERIFY(document.save(copy));
}

// The snapshot is written on a worker while editing goes on: a recording replaced in the
// meantime keeps its new bytes when the document adopts the saved files.
void TestPackageSave::editsDuringABackgroundSaveAreKept()
{
    const QString package = makeRecordingPackage("background.kinora");
    QVERIFY(!package.isEmpty());
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);
    ProjectDocument &document = **opened;
    const QByteArray first = patterned(2 * 1024 * 1024, 'f');
    const QByteArray second = patterned(2 * 1024 * 1024, 's');
    QVERIFY(document.setAsset("take.mov", first));
    QVERIFY(document.setAsset("extra.mov", first));
    QVERIFY(document.appendAssetEntry({"extra.mov", "Extra.mov", "video/quicktime", {}, {}, {}}));

    const ProjectDocument::Snapshot snapshot = document.snapshot();
    QFuture<Status<DocumentError>> writing =
        QtConcurrent::run([snapshot, package] { return ProjectDocument::write(snapshot, package); });
    QVERIFY(document.setAsset("take.mov", second));
    QVERIFY(writing.result());
    document.adoptSavedAssets(snapshot, package);

    QCOMPARE(readBytes(package + "/assets/take.mov"), first);
    QVERIFY(!document.assets().value("take.mov").isFileBacked());
    QCOMPARE(contentOf(document.assets().value("take.mov")), second);
    // Untouched since the snapshot: now read from the saved file.
    QVERIFY(document.assets().value("extra.mov").isFileBacked());
    QCOMPARE(contentOf(document.assets().value("extra.mov")), first);
}

// A save that fails part-way (here: a file-size limit, as a full disk would) reports its
// error and leaves the previous package exactly as it was, with nothing left beside it.
void TestPackageSave::failedWriteLeavesThePreviousPackage()
{
    const QString package = makeRecordingPackage("safe.kinora");
    QVERIFY(!package.isEmpty());
    const QMap<QString, QByteArray> before = treeListing(package);

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);
    ProjectDocument &document = **opened;
    document.project()->setName(QStringLiteral("Changed"));
    // A new recording held in memory: it has to be written out in full.
    QVERIFY(document.setAsset("new-take.mov", patterned(2 * 1024 * 1024, 'n')));
    QVERIFY(document.appendAssetEntry({"new-take.mov", "New.mov", "video/quicktime", {}, {}, {}}));

    {
        FileSizeLimit limit(1024 * 1024);
        QVERIFY(limit.isActive());
        Status<DocumentError> saved = document.save(package);
        QVERIFY(!saved);
        QCOMPARE(saved.error().kind, DocumentError::Kind::writeFailed);
        QVERIFY2(saved.error().message.contains("new-take.mov"), qPrintable(saved.error().message));
    }
    QCOMPARE(treeListing(package), before);
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"safe.kinora"});

    // Without the limit the same document saves, and its mapped bytes are still intact.
    QVERIFY(!document.assets().value("new-take.mov").isFileBacked());
    QVERIFY(document.save(package));
    QCOMPARE(readBytes(package + "/assets/new-take.mov"), patterned(2 * 1024 * 1024, 'n'));
    // The recording that was held in memory is read from its saved file from now on.
    QVERIFY(document.assets().value("new-take.mov").isFileBacked());
    QCOMPARE(contentOf(document.assets().value("new-take.mov")), patterned(2 * 1024 * 1024, 'n'));
    QVERIFY(!document.assets().value("poster.png").isFileBacked());
    QCOMPARE(readBytes(package + "/assets/take.mov"), m_large);
    QCOMPARE(manifestOf(package).value("name").toString(), QStringLiteral("Changed"));
}

void TestPackageSave::failedFirstSaveLeavesNothing()
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    const QString target = path("missing-folder/new.kinora");
    Status<DocumentError> saved = document->save(target);
    QVERIFY(!saved);
    QCOMPARE(saved.error().kind, DocumentError::Kind::writeFailed);
    QVERIFY(!QFileInfo::exists(path("missing-folder")));

    QVERIFY(document->setAsset("big.bin", patterned(2 * 1024 * 1024, 'b')));
    QVERIFY(document->appendAssetEntry({"big.bin", "big.bin", "application/octet-stream", {}, {}, {}}));
    {
        FileSizeLimit limit(512 * 1024);
        QVERIFY(!document->save(path("first.kinora")));
    }
    QVERIFY(entriesOf(m_dir->path()).isEmpty());
}

void TestPackageSave::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("permissions do not hold for root; the file-size limit covers failed writes");
    const QString package = makeRecordingPackage("locked.kinora");
    QVERIFY(!package.isEmpty());
    const QMap<QString, QByteArray> before = treeListing(package);
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    Status<DocumentError> saved = (*opened)->save(package);
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    QCOMPARE(treeListing(package), before);
}

// A hidden folder that a living save holds is neither read nor removed by the next save, nor
// is anything that only looks like one; once nobody holds it, the next save removes it.
void TestPackageSave::stagingFolderOfALiveSaveIsLeftAlone()
{
    const QString package = makeRecordingPackage("busy.kinora");
    QVERIFY(!package.isEmpty());
    const QString busy = path(".busy.kinora.saving-AbC123");
    QVERIFY(writeBytes(busy + "/project.json", "{half"));
    const QStringList lookalikes{".busy.kinora.saving-AbC123.replaced", ".busy.kinora.saving-AbC12",
                                 ".other.kinora.saving-XyZ789"};
    for (const QString &name : lookalikes)
        QVERIFY(writeBytes(path(name) + "/project.json", "{other"));
    // Named like another package's save, but holding what no save writes.
    QVERIFY(writeBytes(path(".other.kinora.saving-XyZ789") + "/notes.txt", "mine"));

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = Err(DocumentError{});
    {
        UniqueFd owner(::open(QFile::encodeName(busy).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(owner.valid());
        QCOMPARE(::flock(owner.get(), LOCK_EX | LOCK_NB), 0);
        opened = ProjectDocument::open(package);
        QVERIFY(opened);
        QVERIFY((*opened)->save(package));
        QVERIFY(ProjectDocument::open(package));
        QCOMPARE(readBytes(busy + "/project.json"), QByteArray("{half"));
    }
    QVERIFY((*opened)->save(package));
    QVERIFY(!QFileInfo::exists(busy));
    QStringList expected = lookalikes;
    expected.append("busy.kinora");
    expected.sort();
    QCOMPARE(entriesOf(m_dir->path()), expected);
    QCOMPARE(readBytes(package + "/assets/take.mov"), m_large);
}

// A save killed in the middle leaves its hidden folder beside the package, and the package as
// it was; the next open or save of that package removes the folder.
void TestPackageSave::killedSaveIsCleanedUpNextTime_data()
{
    QTest::addColumn<bool>("bySave");
    QTest::newRow("next open") << false;
    QTest::newRow("next save") << true;
}

void TestPackageSave::killedSaveIsCleanedUpNextTime()
{
    QFETCH(bool, bySave);
    const QString package = makeRecordingPackage("killed.kinora");
    QVERIFY(!package.isEmpty());
    const QMap<QString, QByteArray> before = treeListing(package);

    QProcess child;
    child.start(QStringLiteral(KINORA_KILLED_SAVE_CHILD), {package, QString::number(1024 * 1024)});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60'000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QStringList left = entriesOf(m_dir->path());
    QCOMPARE(left.size(), 2);
    QVERIFY2(QRegularExpression("^\\.killed\\.kinora\\.saving-\\w{6}$").match(left.first()).hasMatch(),
             qPrintable(left.first()));
    // The staging folder holds what the save had written when it died.
    QVERIFY(QFileInfo::exists(path(left.first()) + "/project.json"));
    QCOMPARE(treeListing(package), before);

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    QVERIFY(opened);
    if (bySave) {
        (*opened)->project()->setName(QStringLiteral("Saved after the crash"));
        QVERIFY((*opened)->save(package));
        QCOMPARE(manifestOf(package).value("name").toString(), QStringLiteral("Saved after the crash"));
    }
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"killed.kinora"});
    QCOMPARE(readBytes(package + "/assets/take.mov"), m_large);
}

// A Save As to a new name killed midway leaves a hidden folder named after the new package,
// which no later save of that name may ever come to remove. Any open or save in that folder
// removes it, and so does the sweep the application runs at start over its recent folders;
// one that a living save holds stays.
void TestPackageSave::killedSaveAsIsCleanedUpByAnyPackageInItsFolder_data()
{
    QTest::addColumn<QString>("by");
    QTest::newRow("open of another package") << "open";
    QTest::newRow("save of another package") << "save";
    QTest::newRow("sweep of the folder") << "sweep";
}

void TestPackageSave::killedSaveAsIsCleanedUpByAnyPackageInItsFolder()
{
    QFETCH(QString, by);
    const QString package = makeRecordingPackage("original.kinora");
    QVERIFY(!package.isEmpty());
    const QString neighbour = makeRecordingPackage("neighbour.kinora");
    QVERIFY(!neighbour.isEmpty());

    QProcess child;
    child.start(QStringLiteral(KINORA_KILLED_SAVE_CHILD), {package, QString::number(1024 * 1024), path("short.kinora")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60'000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QStringList left = entriesOf(m_dir->path());
    QCOMPARE(left.size(), 3);
    QVERIFY2(QRegularExpression("^\\.short\\.kinora\\.saving-\\w{6}$").match(left.first()).hasMatch(),
             qPrintable(left.first()));
    QVERIFY(QFileInfo::exists(path(left.first()) + "/project.json"));

    // Another save in progress in the same folder keeps its own.
    const QString busy = path(".busy.kinora.saving-AbC123");
    QVERIFY(writeBytes(busy + "/project.json", "{half"));
    UniqueFd owner(::open(QFile::encodeName(busy).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(owner.valid());
    QCOMPARE(::flock(owner.get(), LOCK_EX | LOCK_NB), 0);

    QStringList expected{".busy.kinora.saving-AbC123", "neighbour.kinora", "original.kinora"};
    if (by == QLatin1String("sweep")) {
        package::removeStaleStagingFolders(m_dir->path());
    } else if (by == QLatin1String("open")) {
        QVERIFY(ProjectDocument::open(neighbour));
    } else {
        QVERIFY(ProjectDocument::createNew()->save(path("fresh.kinora")));
        expected.insert(1, "fresh.kinora");
    }
    QCOMPARE(entriesOf(m_dir->path()), expected);
    QCOMPARE(readBytes(busy + "/project.json"), QByteArray("{half"));
    QCOMPARE(readBytes(package + "/assets/take.mov"), m_large);
}

// A save that could not delete the package it replaced (one whose "assets" folder could not
// be read) leaves it in a hidden folder; where that holds the only intact copy of a file the
// package lists, no open, save or sweep removes it, also where the package holds a file of that
// name that was emptied, cut short or overwritten. Once the package holds the file again, it goes.
void TestPackageSave::leftoverHoldingTheOnlyCopyOfAListedFileStays_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<QString>("leftover"); // named after the package, or after one since renamed
    QTest::addColumn<QString>("packageFile"); // what became of the package's own file
    const QStringList damages{"gone", "emptied", "cut short", "other bytes"};
    for (const QString &name : {".held.kinora.saving-Ab12Cd", ".gone.kinora.saving-Ab12Cd"}) {
        const QString of = name.startsWith(".held") ? QStringLiteral("its package") : QStringLiteral("a renamed package");
        for (const QString &file : damages) {
            for (const QString &by : QStringList{"open", "save", "sweep"}) {
                QTest::addRow("%s, leftover of %s, the package's file %s", qPrintable(by), qPrintable(of),
                              qPrintable(file))
                    << by << "held.kinora" << name << file;
            }
        }
    }
    // Whatever characters the package's name holds, its leftover is told from a package.
    const QString oddName = QStringLiteral("held\n\r\tname.kinora");
    for (const QString &file : damages) {
        for (const QString &by : QStringList{"open", "save"}) {
            QTest::addRow("%s, leftover of its package named with a newline, a carriage return and a tab, the "
                          "package's file %s",
                          qPrintable(by), qPrintable(file))
                << by << oddName << QLatin1Char('.') + oddName + QStringLiteral(".saving-Ab12Cd") << file;
        }
    }
}

void TestPackageSave::leftoverHoldingTheOnlyCopyOfAListedFileStays()
{
    QFETCH(QString, by);
    QFETCH(QString, packageName);
    QFETCH(QString, leftover);
    QFETCH(QString, packageFile);
    const QString package = makeRecordingPackage(packageName);
    QVERIFY(!package.isEmpty());
    leftover = path(leftover);
    QVERIFY(copyFolder(package, leftover));
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{QFileInfo(leftover).fileName(), packageName}));
    const QString file = package + "/assets/take.mov";
    QVERIFY(QFile::remove(file));
    const QByteArray damaged = packageFile == QLatin1String("emptied")     ? QByteArray("")
                               : packageFile == QLatin1String("cut short") ? m_large.left(m_large.size() / 2)
                                                                           : patterned(m_large.size(), 'z');
    if (packageFile != QLatin1String("gone"))
        QVERIFY(writeBytes(file, damaged));
    QCOMPARE(QFileInfo::exists(file), packageFile != QLatin1String("gone"));
    if (QFileInfo::exists(file)) {
        QCOMPARE(readBytes(file), damaged);
        QVERIFY(damaged != m_large);
    }
    QCOMPARE(readBytes(leftover + "/assets/take.mov"), m_large);
    const QMap<QString, QByteArray> held = treeListing(leftover);

    const testing::WithoutFileCapabilities asAUser;
    if (by == QLatin1String("sweep")) {
        package::removeStaleStagingFolders(m_dir->path());
    } else {
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
        QVERIFY(opened);
        if (by == QLatin1String("save"))
            QVERIFY((*opened)->save(package));
    }
    QCOMPARE(treeListing(leftover), held);

    QVERIFY(!QFileInfo::exists(file) || QFile::remove(file));
    QVERIFY(QFile::copy(leftover + "/assets/take.mov", file));
    QVERIFY(ProjectDocument::open(package));
    QCOMPARE(entriesOf(m_dir->path()), QStringList{packageName});
}

namespace {

// Counts the messages of one logging category while it lives; the others go on as before.
class CategoryMessages
{
public:
    explicit CategoryMessages(const char *category)
    {
        s_category = category;
        s_count = 0;
        s_previous = qInstallMessageHandler(&CategoryMessages::handle);
    }
    ~CategoryMessages() { qInstallMessageHandler(s_previous); }
    CategoryMessages(const CategoryMessages &) = delete;
    CategoryMessages &operator=(const CategoryMessages &) = delete;
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && qstrcmp(context.category, s_category) == 0)
            ++s_count;
        else
            s_previous(type, context, text);
    }
    static inline const char *s_category = nullptr;
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Beside a package whose files sit only in the hidden folders that saves left, each such
// folder stays, and an opening reads the package once for all of them rather than once for
// each: its processor time grows with the folders, not with their square, and it logs them
// in one line rather than one or two each. Judged between counts twenty times apart: in
// proportion, the larger costs about twenty times the smaller; reading the package and its
// folder again for each costs four hundred times.
void TestPackageSave::manyLeftoversCostEachPackageOneReading()
{
    // Opens a package listing `count` files, each held only by a folder a save left, and says
    // the least processor time of a few openings, stopping early once one is within `enough`.
    const auto cheapestOpening = [this](int count, qint64 enough) -> qint64 {
        QTemporaryDir dir(m_dir->filePath(QStringLiteral("many-%1-XXXXXX").arg(count)));
        QJsonArray entries;
        for (int i = 0; i < count; ++i)
            entries.append(assetJson(QStringLiteral("take-%1.mov").arg(i), "video/quicktime"));
        const QString package = dir.filePath("full.kinora");
        if (!makePackage(package, withAssets(minimalManifest(), entries)))
            return -1;
        for (int i = 0; i < count; ++i) {
            const QString leftover = dir.filePath(QStringLiteral(".full.kinora.saving-%1").arg(i, 6, 10, QChar(u'0')));
            if (!writeBytes(leftover + "/project.json", "{}")
                || !writeBytes(leftover + QStringLiteral("/assets/take-%1.mov").arg(i), "only copy"))
                return -1;
        }
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 5 && best > enough; ++run) {
            const CategoryMessages logged("kinora.package");
            const qint64 start = testing::threadCpuNanos();
            if (!ProjectDocument::readPackage(package))
                return -1;
            best = std::min(best, qint64(testing::threadCpuNanos() - start));
            if (logged.count() > 1 || entriesOf(dir.path()).size() != count + 1)
                return -2; // logged one line a folder, or removed one
        }
        return best;
    };
    const qint64 some = cheapestOpening(100, 0);
    QVERIFY2(some > 0, some == -2 ? "a folder holding the only copy was removed, or each was logged" : "set-up failed");
    const qint64 bound = 100 * some;
    const qint64 twentyTimesAsMany = cheapestOpening(2000, bound);
    QVERIFY2(twentyTimesAsMany > 0,
             twentyTimesAsMany == -2 ? "a folder holding the only copy was removed, or each was logged" : "set-up failed");
    QVERIFY2(twentyTimesAsMany < bound, qPrintable(QStringLiteral("100 folders took %1 ms of processor time, 2000 took %2 ms")
                                                       .arg(double(some) / 1e6)
                                                       .arg(double(twentyTimesAsMany) / 1e6)));
}

namespace {

// Sets the process's umask for the life of the guard.
class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask) : m_saved(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

mode_t modeOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

// A new package is shared as the user's umask says; a package saved over keeps its own mode, and
// its assets folder that folder's.
void TestPackageSave::packageMode_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("replacedMode"); // 0: a new package
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<int>("expectedFileMode");

    QTest::newRow("new, umask 022") << 022 << 0 << 0755 << 0644;
    QTest::newRow("new, umask 027") << 027 << 0 << 0750 << 0640;
    QTest::newRow("new, umask 077") << 077 << 0 << 0700 << 0600;
    QTest::newRow("replaced 0750, umask 022") << 022 << 0750 << 0750 << 0644;
    QTest::newRow("replaced 0775, umask 077") << 077 << 0775 << 0775 << 0600;
}

void TestPackageSave::packageMode()
{
    QFETCH(int, mask);
    QFETCH(int, replacedMode);
    QFETCH(int, expectedMode);
    QFETCH(int, expectedFileMode);

    const QString package = path("shared.kinora");
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    QVERIFY(document->setAsset("poster.png", QByteArray("poster")));
    QVERIFY(document->appendAssetEntry({"poster.png", "poster.png", "image/png", {}, {}, {}}));
    int assetsMode = 0777 & ~mask;
    if (replacedMode != 0) {
        QVERIFY(document->save(package));
        QVERIFY(::chmod(QFile::encodeName(package).constData(), mode_t(replacedMode)) == 0);
        assetsMode = int(modeOf(package + "/assets"));
    }
    UmaskGuard guard{mode_t(mask)};
    QVERIFY(document->save(package));
    QCOMPARE(int(modeOf(package)), expectedMode);
    QCOMPARE(int(modeOf(package + "/project.json")), expectedFileMode);
    QCOMPARE(int(modeOf(package + "/assets/poster.png")), expectedFileMode);
    QCOMPARE(int(modeOf(package + "/assets")), assetsMode);
}

// Saving at a path that is a link replaces the link, never what it points to.
void TestPackageSave::savingOverALinkKeepsItsTarget()
{
    const QString elsewhere = makeRecordingPackage("elsewhere.kinora");
    QVERIFY(!elsewhere.isEmpty());
    const QMap<QString, QByteArray> before = treeListing(elsewhere);
    const QString link = path("link.kinora");
    QVERIFY(QFile::link(elsewhere, link));

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(link);
    QVERIFY(opened);
    QVERIFY((*opened)->save(link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(link + "/assets/take.mov"), m_large);
    QCOMPARE(treeListing(elsewhere), before);
}

// The hidden folder beside the package must fit in a file name even when the package's does
// only just.
void TestPackageSave::longPackageName()
{
    const QString name = QString(60, QChar(0xe9)) + QString(120, QChar(u'x')) + ".kinora";
    QVERIFY(QFile::encodeName(name).size() <= 255);
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    Status<DocumentError> saved = document->save(path(name));
    QVERIFY2(saved, qPrintable(saved.ok() ? QString() : saved.error().message));
    QVERIFY(document->save(path(name)));
    QCOMPARE(entriesOf(m_dir->path()), QStringList{name});
}

KINORA_TEST_GUILESS_MAIN(TestPackageSave)
#include "tst_package_save.moc"
