// Every kind of save, from every state a listed file and its folder can be in: a save that says
// it saved holds every file its project lists that the user has; one that can't keep one fails,
// names it, and leaves both packages as they were; and no hidden folder that holds the only copy
// of a listed file is removed later, whatever the packages are called by then.
#include "app/RecoveryStore.h"
#include "document/PackageTestSupport.h"
#include "document/ProjectDocument.h"
#include "document/ProjectPackage.h"
#include "model/Project.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/UnreadableFile.h"

#include <memory>
#include <optional>

using namespace kinora;
using namespace kinora::app;
using namespace kinora::test;

namespace {

// A listed file of the original package: its name there, the name the user knows it by, its bytes.
struct ListedFile
{
    QString name;
    QString shown;
    QByteArray bytes;
};

// The original's files: a picture, a recording large enough to be read from its file when
// needed, and a logo. The picture is the one whose own state a row sets.
const QList<ListedFile> &listedFiles()
{
    static const QList<ListedFile> files{
        {QStringLiteral("backdrop.png"), QStringLiteral("backdrop.png"), QByteArray("backdrop bytes")},
        {QStringLiteral("4B1D0C3E-5A6F-4E2D-9C8B-7A6F5E4D3C2B.mov"), QStringLiteral("Take 1"),
         QByteArray(2 * 1024 * 1024, 't')},
        {QStringLiteral("logo.png"), QStringLiteral("logo.png"), QByteArray("logo bytes")},
    };
    return files;
}

const QString kPicture = QStringLiteral("backdrop.png");

bool makeOriginal(const QString &path)
{
    QJsonArray entries;
    QMap<QString, QByteArray> bytes;
    for (const ListedFile &file : listedFiles()) {
        QJsonObject entry = assetJson(file.name, file.name.endsWith(".mov") ? "video/quicktime" : "image/png");
        entry.insert("originalName", file.shown);
        entries.append(entry);
        bytes.insert(file.name, file.bytes);
    }
    QJsonObject manifest = withAssets(minimalManifest(), entries);
    manifest.insert("scenes", QJsonArray{sceneJson("6F9619FF-8B86-D011-B42D-00C04FC964FF", "Scene", 2)});
    return makePackage(path, manifest, bytes);
}

// Another project, which a Save As may replace.
bool makeOther(const QString &path)
{
    return makePackage(path, withAssets(minimalManifest(), QJsonArray{assetJson("other.png", "image/png")}),
                       {{"other.png", "other bytes"}});
}

QStringList listedNames(const QString &package)
{
    QStringList names;
    const QJsonArray entries = manifestOf(package).value("dependencies").toObject().value("assets").toArray();
    for (const QJsonValue &entry : entries)
        names.append(entry.toObject().value("filename").toString());
    return names;
}

// Whether any file under `folder`, hidden ones included, holds exactly `bytes`.
bool anyFileHolds(const QString &folder, const QByteArray &bytes)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() == bytes.size() && readBytes(path) == bytes)
            return true;
    }
    return false;
}

// Makes the original's picture, or its whole "assets" folder, what a row says, for as long as
// it lives; "missing" and "put back" delete the picture, and putBack() brings it back.
class FileState
{
public:
    FileState(const QString &state, const QString &original) : m_original(original), m_state(state)
    {
        const QString assets = original + QStringLiteral("/assets");
        if (state == QLatin1String("mode 000"))
            m_unreadable.emplace(assets + QLatin1Char('/') + kPicture);
        else if (state == QLatin1String("missing") || state == QLatin1String("put back"))
            QFile::remove(assets + QLatin1Char('/') + kPicture);
        else if (state == QLatin1String("folder 0644"))
            m_unreadable.emplace(assets, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ReadOther);
        else if (state == QLatin1String("folder 0300"))
            m_unreadable.emplace(assets, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else if (state == QLatin1String("folder 000"))
            m_unreadable.emplace(assets, QFileDevice::Permissions());
    }

    // The user copies the picture back into the original's "assets" once the project is open.
    bool putBack() const
    {
        return m_state != QLatin1String("put back")
            || writeBytes(m_original + QStringLiteral("/assets/") + kPicture, listedFiles().first().bytes);
    }

    // Whether the row's state holds: the picture or the folder can't be read, or the picture is gone.
    bool holds() const
    {
        if (m_unreadable)
            return m_unreadable->holds() || m_state == QLatin1String("folder 0300");
        return m_state == QLatin1String("readable") || !QFileInfo::exists(m_original + "/assets/" + kPicture);
    }

    // The names of the media a save can't keep, as the user knows them; none where it can.
    QStringList notKept() const
    {
        if (m_state != QLatin1String("folder 0644") && m_state != QLatin1String("folder 000"))
            return {};
        QStringList names;
        for (const ListedFile &file : listedFiles())
            names.append(file.shown);
        return names;
    }

    // The files the user has, which every save must keep.
    QList<ListedFile> existing() const
    {
        QList<ListedFile> files = listedFiles();
        if (m_state == QLatin1String("missing"))
            files.removeFirst();
        return files;
    }

    void end() { m_unreadable.reset(); }

private:
    QString m_original;
    QString m_state;
    std::optional<testing::UnreadableFile> m_unreadable;
};

} // namespace

class PackageKeepingTest : public QObject
{
    Q_OBJECT

private slots:
    void aSaveKeepsEveryListedFileOrFails_data();
    void aSaveKeepsEveryListedFileOrFails();
};

void PackageKeepingTest::aSaveKeepsEveryListedFileOrFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state");
    const QStringList kinds{"save over", "Save As to a new place", "Save As over another package",
                            "Save As back over the original", "save after a recovery"};
    const QStringList states{"readable",    "mode 000",    "missing",   "put back",
                             "folder 0644", "folder 0300", "folder 000"};
    for (const QString &kind : kinds) {
        for (const QString &state : states)
            QTest::addRow("%s, %s", qPrintable(kind), qPrintable(state)) << kind << state;
    }
}

void PackageKeepingTest::aSaveKeepsEveryListedFileOrFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, state);
    QTemporaryDir dir;
    QTemporaryDir recoveryRoot;
    QVERIFY(dir.isValid() && recoveryRoot.isValid());
    const QString original = dir.filePath("a.kinora");
    const QString other = dir.filePath("other.kinora");
    QVERIFY(makeOriginal(original));
    QVERIFY(makeOther(other));
    const QString target = kind == QLatin1String("Save As to a new place")         ? dir.filePath("copy.kinora")
                           : kind == QLatin1String("Save As over another package") ? other
                                                                                   : original;
    const QMap<QString, QByteArray> originalBefore = treeListing(original);
    const QMap<QString, QByteArray> targetBefore = treeListing(target);

    // As a user who is not root: this thread does all the reading, linking and saving.
    const testing::WithoutFileCapabilities asAUser;
    FileState files(state, original);
    QVERIFY2(files.holds(), "the row's state could not be made");
    const QList<ListedFile> existing = files.existing();
    const QStringList notKept = files.notKept();

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
    QVERIFY(opened);
    std::unique_ptr<ProjectDocument> document = std::move(opened).value();
    document->project()->setFps(24);
    std::optional<RecoveryStore::Recovered> recovered;
    std::unique_ptr<RecoveryCopy> recoveryCopy;
    if (kind == QLatin1String("save after a recovery")) {
        // The window's copy is written, then the program dies and the copy is recovered.
        recoveryCopy = std::make_unique<RecoveryCopy>(RecoveryStore(recoveryRoot.path()), document.get());
        recoveryCopy->setDescription(original, QStringLiteral("a"));
        recoveryCopy->setDelay(std::chrono::milliseconds(0));
        QSignalSpy written(recoveryCopy.get(), &RecoveryCopy::written);
        recoveryCopy->noteEdited();
        QVERIFY(written.wait(30'000));
        QVERIFY(written.first().first().toBool());
        QVERIFY(files.putBack());
        Result<RecoveryStore::Recovered, DocumentError> copy =
            RecoveryStore(recoveryRoot.path()).openCopy({recoveryCopy->id(), original, QStringLiteral("a"), {}});
        QVERIFY(copy);
        recovered = std::move(copy).value();
        QCOMPARE(recovered->document->project()->fps(), 24);
    } else if (kind == QLatin1String("Save As back over the original")) {
        // Saved As elsewhere first; that copy is deleted before the project is saved back.
        const QString elsewhere = dir.filePath("b.kinora");
        const Status<DocumentError> first = document->save(elsewhere);
        QCOMPARE(first.ok(), notKept.isEmpty());
        QVERIFY(!QFileInfo::exists(elsewhere) || QDir(elsewhere).removeRecursively());
        QVERIFY(files.putBack());
    } else {
        QVERIFY(files.putBack());
    }

    ProjectDocument &saving = recovered ? *recovered->document : *document;
    const Status<DocumentError> saved = saving.save(target);
    files.end();
    QCOMPARE(saved.ok(), notKept.isEmpty());
    if (saved) {
        QCOMPARE(manifestOf(target).value("fps").toInt(), 24);
        const QStringList listed = listedNames(target);
        for (const ListedFile &file : existing) {
            QVERIFY2(listed.contains(file.name), qPrintable(file.shown));
            QCOMPARE(readBytes(target + "/assets/" + file.name), file.bytes);
        }
    } else {
        const QString &message = saved.error().message;
        for (const QString &name : notKept)
            QVERIFY2(message.contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(message));
        QCOMPARE(treeListing(original), originalBefore);
        QCOMPARE(treeListing(target), targetBefore);
    }

    // Later the packages are renamed, as a file manager does, then one is opened and saved and
    // the folder swept as at start: every file the user had is still there.
    for (const QString &package : {original, target}) {
        if (QFileInfo::exists(package))
            QVERIFY(QDir().rename(package, dir.filePath("renamed " + QFileInfo(package).fileName())));
    }
    const QString renamed = dir.filePath("renamed " + QFileInfo(target).fileName());
    if (QFileInfo::exists(renamed)) {
        Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(renamed);
        QVERIFY(reopened);
        QVERIFY((*reopened)->save(renamed));
    }
    package::removeStaleStagingFolders(dir.path());
    for (const ListedFile &file : existing)
        QVERIFY2(anyFileHolds(dir.path(), file.bytes), qPrintable(file.shown + " is gone"));
    if (saved) {
        for (const ListedFile &file : existing)
            QCOMPARE(readBytes(renamed + "/assets/" + file.name), file.bytes);
    }
    recovered.reset();
    recoveryCopy.reset();
}

KINORA_TEST_GUILESS_MAIN(PackageKeepingTest)
#include "tst_package_keeping.moc"
