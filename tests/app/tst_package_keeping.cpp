// Every kind of save, from every state a listed file and its folder can be in: a save that says
// it saved holds every file its project lists that the user has; one that can't keep one fails,
// names it, and leaves both packages as they were; and no hidden folder that holds the only copy
// of a listed file is removed later, whatever the packages are called by then, while one that
// holds none goes, also beside what can't be read.
#include "app/PlaceTakenAfterACrash.h"
#include "app/RecoveryStore.h"
#include "document/PackageTestSupport.h"
#include "document/ProjectDocument.h"
#include "document/ProjectPackage.h"
#include "model/Project.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "app/EntriesTheUserPutIn.h"
#include "app/FolderOfTheUsersBits.h"
#include "app/FolderTheSaveCantList.h"
#include "app/PackageKeepingPackages.h"
#include "app/PackageKeepingSupport.h"
#include "support/TestMain.h"
#include "support/UnreadableFile.h"

#include <memory>
#include <optional>

#include <cerrno>

#include <sys/stat.h>

using namespace kinora;
using namespace kinora::app;
using namespace kinora::test;

namespace {

// Makes the original's picture, its whole "assets" folder, its manifest or a folder beside the
// saved package what a row says, for as long as it lives; "missing" and "put back" delete the
// picture, and putBack() brings it back; beforeTheSave() does what the user does while the
// project is open.
class FileState
{
public:
    FileState(const QString &state, const QString &original, const QString &beside)
        : m_original(original), m_beside(beside), m_state(state)
    {
        const QString assets = original + QStringLiteral("/assets");
        if (state == QLatin1String("mode 000") || state.startsWith(QLatin1String("mode 000,")))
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
        else if (state == QLatin1String("beside a folder that can't be entered")) // as lost+found, or another user's
            m_unreadable.emplace(makeFolder(beside + QStringLiteral("/lost+found")),
                                 testing::UnreadableFile::Owner::anotherUser);
        else if (state == QLatin1String("beside a package whose manifest can't be read"))
            m_unreadable.emplace(makeLocked(beside + QStringLiteral("/locked.kinora")));
        else if (state == QLatin1String("a listed name of 300 characters"))
            listLongName();
        else if (!usersEntries(state).isEmpty() && putUsersEntries(state, original))
            m_usersBefore = usersPart(state, original);
    }

    // The user copies the picture back into the original's "assets" once the project is open.
    bool putBack() const
    {
        return m_state != QLatin1String("put back")
            || writeBytes(m_original + QStringLiteral("/assets/") + kPicture, listedFiles().first().bytes);
    }

    // Whether the row's state holds, as the code under test meets it.
    bool holds() const
    {
        const QString assets = m_original + QStringLiteral("/assets");
        const QString picture = assets + QLatin1Char('/') + kPicture;
        if (m_state == QLatin1String("readable") || anotherAtThePlace() || RecordAfterARestart::isOneOf(m_state))
            return canRead(picture);
        if (m_state.startsWith(QLatin1String("mode 000")))
            return QFileInfo::exists(picture) && !canRead(picture);
        if (m_state == QLatin1String("missing") || m_state == QLatin1String("put back"))
            return lookupFails(picture, ENOENT);
        if (m_state == QLatin1String("folder 0644")) // listed, not entered
            return canList(assets) && lookupFails(picture, EACCES);
        if (m_state == QLatin1String("folder 0300")) // entered, not listed
            return !canList(assets) && canRead(picture);
        if (m_state == QLatin1String("folder 000"))
            return !canList(assets) && lookupFails(picture, EACCES);
        if (m_state == QLatin1String("beside a folder that can't be entered"))
            return lookupFails(m_beside + QStringLiteral("/lost+found/project.json"), EACCES) && canRead(picture);
        if (m_state == QLatin1String("beside a package whose manifest can't be read"))
            return QFileInfo::exists(m_beside + QStringLiteral("/locked.kinora/project.json"))
                && !canRead(m_beside + QStringLiteral("/locked.kinora/project.json")) && canRead(picture);
        if (m_state == QLatin1String("a listed name of 300 characters"))
            return listedNames(m_original).contains(kLongName)
                && lookupFails(assets + QLatin1Char('/') + kLongName, ENAMETOOLONG);
        if (!usersEntries(m_state).isEmpty()) {
            const QMap<QString, QByteArray> part = usersPart(m_state, m_original);
            // A project of its own: a manifest that lists the picture its "assets" holds.
            const bool aProject = !m_state.startsWith(QLatin1String("a project inside"))
                || std::any_of(part.keyBegin(), part.keyEnd(), [this](const QString &entry) {
                       return entry.endsWith(QStringLiteral("/assets/") + kTheirPicture)
                           && listedNames(m_original + QLatin1Char('/') + entry.chopped(kTheirPicture.size() + 8))
                                  .contains(kTheirPicture);
                   });
            return canRead(picture) && !part.isEmpty() && part == m_usersBefore && aProject;
        }
        // What the user put in the package under any name and of any kind: proven by the row's
        // EntriesTheUserPutIn, without reading what is behind a link.
        return EntriesTheUserPutIn::isOneOf(m_state);
    }

    // What the user put in the package, as it was put there.
    const QMap<QString, QByteArray> &usersBefore() const { return m_usersBefore; }

    // What the user does while the project is open, just before the save: renames the package
    // in a file manager (the picture still unreadable), or makes the picture readable.
    bool beforeTheSave()
    {
        if (m_state == QLatin1String("mode 000, the package renamed while open")) {
            m_unreadable.reset();
            if (!QDir().rename(m_original, moved()))
                return false;
            m_unreadable.emplace(moved() + QStringLiteral("/assets/") + kPicture);
            return !QFileInfo::exists(m_original) && !canRead(moved() + QStringLiteral("/assets/") + kPicture);
        }
        if (m_state == QLatin1String("mode 000, made readable while open")) {
            m_unreadable.reset();
            return canRead(m_original + QStringLiteral("/assets/") + kPicture);
        }
        if (RecordAfterARestart::rewritesTheRecording(m_state))
            return RecordAfterARestart::rewrite(m_original + QStringLiteral("/assets/") + listedFiles().at(1).name);
        if (PlaceTakenAfterACrash::isOneOf(m_state)) {
            m_takenAfterACrash.emplace(m_state, m_original, moved(), listedFiles().at(1).name);
            if (!m_takenAfterACrash->take())
                return false;
            m_anotherBefore = treeListing(m_original);
            return true;
        }
        if (anotherAtThePlace()) {
            if (!QDir().rename(m_original, moved()) || !makeAnother(m_original))
                return false;
            m_anotherBefore = treeListing(m_original);
            const QString note = m_original + QStringLiteral("/assets/") + kTheirNote;
            if (m_state.contains(QLatin1String("can't be read")))
                m_unreadable.emplace(note);
            return listedNames(m_original).contains(kTheirPicture)
                && readBytes(m_original + QStringLiteral("/assets/") + kTheirPicture).size() == 5000
                && canRead(note) != m_state.contains(QLatin1String("can't be read"))
                && listedNames(moved()).contains(kPicture) && canRead(moved() + QStringLiteral("/assets/") + kPicture);
        }
        return true;
    }

    // Whether another project is at the original's place when it is saved.
    bool anotherAtThePlace() const
    {
        return m_state.startsWith(QLatin1String("renamed while open, another project"))
            || m_state.startsWith(QLatin1String("renamed, another project")) || PlaceTakenAfterACrash::isOneOf(m_state);
    }
    // What the user did to the place after a crash, in the rows that say so.
    const std::optional<PlaceTakenAfterACrash> &takenAfterACrash() const { return m_takenAfterACrash; }
    // Whether the user answers the question about replacing it with Cancel.
    bool cancelled() const { return m_state.endsWith(QLatin1String(", cancelled")); }
    // That project as it was put there, read before any of it was made unreadable.
    const QMap<QString, QByteArray> &anotherBefore() const { return m_anotherBefore; }

    // The names of the media a save to `target` can't keep, as the user knows them; none where it can.
    QStringList notKept(const QString &target) const
    {
        if (EntriesTheUserPutIn::isOneOf(m_state))
            return EntriesTheUserPutIn::notKept(target);
        // An "assets" that can't be listed may hold files of the user's: a save can't replace it.
        if (m_state == QLatin1String("folder 0300") && QFileInfo(target) == QFileInfo(m_original))
            return {QStringLiteral("assets")};
        if (m_state == QLatin1String("folder 0644") || m_state == QLatin1String("folder 000")) {
            QStringList names;
            for (const ListedFile &file : listedFiles())
                names.append(file.shown);
            return names;
        }
        // An unreadable picture is linked where it is, never copied to another file system.
        if ((m_state == QLatin1String("mode 000") || m_state == QLatin1String("mode 000, the package renamed while open"))
            && !sameFileSystem(m_original, QFileInfo(target).absolutePath()))
            return {kPicture};
        return {};
    }

    // The files the user has, which every save must keep.
    QList<ListedFile> existing() const
    {
        QList<ListedFile> files = listedFiles();
        if (m_state == QLatin1String("missing"))
            files.removeFirst();
        // Another project's recording is none of the project's; one changed in place is, as it is now.
        if (PlaceTakenAfterACrash::isOneOf(m_state))
            files.removeAt(files.size() - 2);
        if (RecordAfterARestart::rewritesTheRecording(m_state))
            files[files.size() - 2].bytes = RecordAfterARestart::rewritten(files.at(files.size() - 2).bytes);
        return files;
    }

    // The media opening says are missing, by the names the user knows them by.
    QStringList saidMissing() const
    {
        // Not taken from another project at the place, whatever it holds under that name.
        if (PlaceTakenAfterACrash::isOneOf(m_state))
            return {listedFiles().at(1).shown};
        return m_state == QLatin1String("a listed name of 300 characters") ? QStringList{QStringLiteral("long.png")}
                                                                           : QStringList{};
    }

    // Where the original is after the user renamed it.
    QString moved() const { return QFileInfo(m_original).dir().filePath(QStringLiteral("moved.kinora")); }
    // Where the original is now.
    QString original() const { return QFileInfo::exists(moved()) ? moved() : m_original; }

    void end() { m_unreadable.reset(); }

private:
    static QString makeFolder(const QString &path)
    {
        QDir().mkpath(path);
        return path;
    }

    static QString makeLocked(const QString &package)
    {
        makePackage(package, withAssets(minimalManifest(), QJsonArray{assetJson("locked.png", "image/png")}),
                    {{"locked.png", "locked bytes"}});
        return package + QStringLiteral("/project.json");
    }

    static bool sameFileSystem(const QString &a, const QString &b)
    {
        struct stat one{}, other{};
        return ::stat(QFile::encodeName(a).constData(), &one) == 0 && ::stat(QFile::encodeName(b).constData(), &other) == 0
            && one.st_dev == other.st_dev;
    }

    void listLongName() const
    {
        QJsonObject manifest = manifestOf(m_original);
        QJsonObject dependencies = manifest.value("dependencies").toObject();
        QJsonArray assets = dependencies.value("assets").toArray();
        QJsonObject entry = assetJson(kLongName, "image/png");
        entry.insert("originalName", "long.png");
        assets.append(entry);
        dependencies.insert("assets", assets);
        manifest.insert("dependencies", dependencies);
        writeBytes(m_original + QStringLiteral("/project.json"), QJsonDocument(manifest).toJson());
    }

    QString m_original;
    QString m_beside;
    QString m_state;
    QMap<QString, QByteArray> m_anotherBefore;
    QMap<QString, QByteArray> m_usersBefore;
    std::optional<testing::UnreadableFile> m_unreadable;
    std::optional<PlaceTakenAfterACrash> m_takenAfterACrash;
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
    const QStringList kinds{"save over",
                            "Save As to a new place",
                            "Save As to another file system",
                            "Save As over another package",
                            "Save As back over the original",
                            "save after a recovery",
                            "Save As into another package",
                            "Save As into its own assets folder",
                            "Save As through a link into another package's folder",
                            "Save As through a link into its own assets folder",
                            "Save As through a link into a folder below another package's assets"};
    const QStringList states{"readable",
                             "mode 000",
                             "missing",
                             "put back",
                             "folder 0644",
                             "folder 0300",
                             "folder 000",
                             "beside a folder that can't be entered",
                             "beside a package whose manifest can't be read",
                             "mode 000, the package renamed while open",
                             "a listed name of 300 characters",
                             "mode 000, made readable while open"};
    for (const QString &kind : kinds) {
        for (const QString &state : states)
            QTest::addRow("%s, %s", qPrintable(kind), qPrintable(state)) << kind << state;
    }
    // A save to the package's own place, with another project there since: asked first, as a
    // Save As is before it replaces anything.
    for (const QString &kind : {"save over", "save after a recovery"}) {
        for (const QString &state :
             {"renamed while open, another project put under the old name, cancelled",
              "renamed while open, another project put under the old name, replaced",
              "renamed while open, another project with a file that can't be read put under the old name, cancelled",
              "renamed while open, another project with a file that can't be read put under the old name, replaced"})
            QTest::addRow("%s, %s", qPrintable(kind), qPrintable(state)) << kind << state;
    }
    // What the user put in the package the save replaces stays, where it was.
    for (const char *kind : {"save over", "save after a recovery", "Save As back over the original"}) {
        for (const char *state : {"a project inside the package, at its top", "a project inside the package, in assets",
                                  "a project inside the package, in assets/sub",
                                  "a project inside the package, an unnamed project folder",
                                  "a file and a folder the user put in the package"})
            QTest::addRow("%s, %s", kind, state) << QString(kind) << QString(state);
    }
    // And so does what the user put in it under any name and of any kind, never read through a
    // link; or the save fails naming it. Media the window deletes still go, a recording's cursor
    // files with it.
    for (const char *kind : {"save over", "save after a recovery", "Save As back over the original"}) {
        for (const QLatin1StringView state : EntriesTheUserPutIn::states())
            QTest::addRow("%s, %s", kind, state.data()) << QString(kind) << QString(state);
    }
    // The program dies, the package is renamed and another project put under its name before it
    // starts again: asked too, though nothing then holds the package the copy was made of.
    QTest::newRow("save after a recovery across a restart, renamed, another project put under the old name, cancelled")
        << "save after a recovery across a restart" << "renamed, another project put under the old name, cancelled";
    // A copy written before the folder was recorded can't tell the folder at the place from
    // another: asked, nothing taken from that folder, and saved when the answer is to replace it.
    QTest::newRow("save after a recovery from a copy that does not record its folder, readable")
        << "save after a recovery from a copy that does not record its folder" << "readable";
    // Nor can a copy that records its folder by device and inode alone, as copies were written
    // before birth times were: asked, and nothing taken from the folder at the place.
    QTest::newRow("save after a recovery from a copy that records its folder by device and inode only, readable")
        << "save after a recovery from a copy that records its folder by device and inode only" << "readable";
    // The program dies, and before it starts again another project takes the package's place:
    // a copy of it under the old name, or one that got the deleted folder's inode number. Asked,
    // and the recovery takes nothing of that project.
    for (const QLatin1StringView state : {PlaceTakenAfterACrash::kAnotherCopy, PlaceTakenAfterACrash::kReusedInode})
        QTest::addRow("save after a recovery across a restart, %s", state.data())
            << "save after a recovery across a restart" << QString(state);
    // A folder of the package the save can't list, holding a file of the user's: a save that
    // replaces the package fails naming it, and every save leaves it whole where it was.
    for (const QString &kind : kinds) {
        for (const QLatin1StringView state : FolderTheSaveCantList::states())
            QTest::addRow("%s, %s", qPrintable(kind), state.data()) << kind << QString(state);
    }
    // A folder of the package to which the user gave bits of their own: the new package's has them.
    for (const char *kind : {"save over", "save after a recovery", "Save As over another package",
                             "Save As back over the original"}) {
        for (const QLatin1StringView state : FolderOfTheUsersBits::states())
            QTest::addRow("%s, %s", kind, state.data()) << QString(kind) << QString(state);
    }
    // Whether a file at the place is the project's is told by its bytes, not by the folder: the
    // package unchanged at its place lends its recording to a copy that records no folder or
    // one under another device number, and asks before it is replaced; another project's
    // recording of the same name and size is never taken.
    for (const QLatin1StringView state : {RecordAfterARestart::kNoBirthTimes, RecordAfterARestart::kOtherDevice,
                                          PlaceTakenAfterACrash::kAnotherCopyNoFolder})
        QTest::addRow("save after a recovery across a restart, %s", state.data())
            << "save after a recovery across a restart" << QString(state);
    // What Recover does not take stays where it lies, whichever way the question is answered and
    // wherever the project is saved; in the folder the copy records, the file under the project's
    // name is the project's whatever it holds; and a crash before a large recording's bytes were
    // read still recovers it where it is unchanged.
    for (const char *kind :
         {"save after a recovery across a restart", "Save As to a new place after a recovery across a restart"}) {
        for (const QLatin1StringView state :
             {RecordAfterARestart::kRewrittenInPlace, RecordAfterARestart::kRewrittenWithinTheSecond,
              RecordAfterARestart::kBeforeTheBytes, PlaceTakenAfterACrash::kAnotherCopyNoFolderReplaced})
            QTest::addRow("%s, %s", kind, state.data()) << QString(kind) << QString(state);
    }
}

void PackageKeepingTest::aSaveKeepsEveryListedFileOrFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, state);
    QTemporaryDir dir;
    QTemporaryDir recoveryRoot;
    QVERIFY(dir.isValid() && recoveryRoot.isValid());
    std::unique_ptr<QTemporaryDir> elsewhere;
    if (kind == QLatin1String("Save As to another file system")) {
        elsewhere = folderOnAnotherFileSystem(dir.path());
        if (!elsewhere)
            QSKIP("no second file system here that a user can write to");
    }
    const QString original = dir.filePath("a.kinora");
    const QString other = dir.filePath("other.kinora");
    QVERIFY(makeOriginal(original));
    QVERIFY(makeOther(other));
    // A link beside the packages that leads into one, as `ln -s a.kinora/assets alink` makes.
    const QString link = dir.filePath("link");
    if (kind.startsWith(QLatin1String("Save As through a link"))) {
        const QString into = kind.endsWith(QLatin1String("another package's folder")) ? other
                             : kind.endsWith(QLatin1String("its own assets folder"))   ? original + "/assets"
                                                                                       : other + "/assets/sub/deeper";
        QVERIFY(QDir().mkpath(into) && QFile::link(into, link));
    }
    QString target = kind.startsWith(QLatin1String("Save As through a link"))     ? link + "/hh.kinora"
                     : kind.startsWith(QLatin1String("Save As to a new place"))    ? dir.filePath("copy.kinora")
                     : kind == QLatin1String("Save As to another file system")     ? elsewhere->filePath("copy.kinora")
                     : kind == QLatin1String("Save As over another package")       ? other
                     : kind == QLatin1String("Save As into another package")       ? other + "/y.kinora"
                     : kind == QLatin1String("Save As into its own assets folder") ? original + "/assets/x.kinora"
                                                                                   : original;
    // Inside a package, which the next save of that package would delete with all it holds.
    QString enclosing = kind == QLatin1String("Save As into another package")         ? QStringLiteral("other.kinora")
                        : kind == QLatin1String("Save As into its own assets folder") ? QStringLiteral("a.kinora")
                                                                                      : QString();
    if (kind.startsWith(QLatin1String("Save As through a link")))
        enclosing = kind.contains(QLatin1String("its own")) ? QStringLiteral("a.kinora") : QStringLiteral("other.kinora");
    const QString targetFolder = QFileInfo(target).absolutePath();
    std::optional<EntriesTheUserPutIn> own; // put in before anything of the package is read
    if (EntriesTheUserPutIn::isOneOf(state))
        QVERIFY2(own.emplace(state, original, dir.path()).put(), "the user's entries could not be put in");
    // In the package the save replaces, else in the original; its file put in before anything of
    // the package is read.
    std::optional<FolderTheSaveCantList> unlisted;
    const QString &replaced = kind == QLatin1String("Save As over another package") ? other : original;
    if (FolderTheSaveCantList::isOneOf(state) && !unlisted.emplace(state, replaced).canBeMade())
        QSKIP("only root can give a folder to another user; run as root, the row drops root's file capabilities");
    if (unlisted)
        QVERIFY2(unlisted->put(), "the user's file could not be put in");
    std::optional<FolderOfTheUsersBits> withBits;
    if (FolderOfTheUsersBits::isOneOf(state))
        QVERIFY2(withBits.emplace(state, replaced).put(), "the folder could not be made as the row says");
    const QMap<QString, QByteArray> originalBefore = treeListing(original);
    const QMap<QString, QByteArray> targetBefore = treeListing(target);
    const QMap<QString, QByteArray> otherBefore = treeListing(other);

    // As a user who is not root: this thread does all the reading, linking and saving.
    const testing::WithoutFileCapabilities asAUser;
    // The listed files.
    FileState files(unlisted || withBits ? QStringLiteral("readable") : state, original, targetFolder);
    QVERIFY2(files.holds(), "the row's state could not be made");
    if (unlisted) {
        unlisted->lock();
        if (!unlisted->madeAsTheRowSays())
            QSKIP("this machine can't give a folder to another user");
        QVERIFY2(unlisted->holds(), "the folder is not as the row says");
    }
    QList<ListedFile> existing = files.existing();
    const QStringList notKept = files.notKept(target) + (unlisted ? unlisted->notKept(target) : QStringList());
    QVERIFY2(!own || own->holds(), "the user's entries are not as the row says");
    if (own)
        own->watch();

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
    QVERIFY(opened);
    std::unique_ptr<ProjectDocument> document = std::move(opened).value();
    if (!files.usersBefore().isEmpty()) // what the user put there is none of the project's concern
        QCOMPARE(document->openNotes().size(), 0);
    document->project()->setFps(24);
    QStringList saidMissing;
    for (const OpenNote &note : document->openNotes()) {
        if (note.sentence.contains(QStringLiteral("missing")))
            saidMissing += note.names;
    }
    std::optional<RecoveryStore::Recovered> recovered;
    std::unique_ptr<RecoveryCopy> recoveryCopy;
    std::vector<ClaimedRecovery> claimed;
    const bool acrossARestart = kind.endsWith(QLatin1String("after a recovery across a restart"));
    const bool unrecordedFolder = kind == QLatin1String("save after a recovery from a copy that does not record its folder");
    const bool inodeOnly =
        kind == QLatin1String("save after a recovery from a copy that records its folder by device and inode only");
    // The files at the place when the program starts again, by path: none is gone after the saves.
    QMap<QString, QByteArray> atThePlace;
    if (kind.startsWith(QLatin1String("save after a recovery")) || acrossARestart) {
        // The window's copy is written, and written again after the next edit; then the
        // program dies and the copy is recovered.
        recoveryCopy = std::make_unique<RecoveryCopy>(RecoveryStore(recoveryRoot.path()), document.get());
        recoveryCopy->setDescription(original, QStringLiteral("a"));
        recoveryCopy->setDelay(std::chrono::milliseconds(0));
        QSignalSpy written(recoveryCopy.get(), &RecoveryCopy::written);
        const bool killedEarly = RecordAfterARestart::killedAfterTheFirstCopy(state);
        for (int edit = 0; edit < (killedEarly ? 1 : 2); ++edit) {
            recoveryCopy->noteEdited();
            QVERIFY(written.wait(30'000));
            QVERIFY2(written.takeFirst().first().toBool(), "the recovery copy was not written");
        }
        // The bytes of the files left to the package are worked out beside the copy.
        if (!killedEarly)
            QTRY_VERIFY_WITH_TIMEOUT(recoveryCopy->recordsEveryFilesBytes(), 60'000);
        QVERIFY(files.putBack());
        if (acrossARestart)
            QVERIFY2(files.beforeTheSave(), "what the user does before the restart could not be done");
        // The copy as the next start finds it, its lock gone with the program.
        const QString restarted = recoveryRoot.filePath(QStringLiteral("restarted"));
        QVERIFY(copyFolder(RecoveryStore(recoveryRoot.path()).folderOf(recoveryCopy->id()),
                           RecoveryStore(restarted).folderOf(recoveryCopy->id())));
        const QString info = RecoveryStore(restarted).folderOf(recoveryCopy->id()) + QStringLiteral("/info.json");
        QVERIFY(readBytes(info).contains("\"originalFolder\""));
        if (unrecordedFolder || inodeOnly)
            QVERIFY(writeAsAnOlderRecord(info, inodeOnly ? OlderRecord::byDeviceAndInodeOnly
                                                         : OlderRecord::withoutFolder));
        const std::optional<PlaceTakenAfterACrash> &taken = files.takenAfterACrash();
        QVERIFY(!taken || taken->recordAsAReusedInodeLeavesIt(info));
        QVERIFY(writeAsTheRestartFindsIt(state, info, original + QStringLiteral("/assets/") + listedFiles().at(1).name));
        atThePlace = treeListing(original);
        claimed = RecoveryStore(restarted).claimOrphans();
        QCOMPARE(claimed.size(), size_t(1));
        QCOMPARE(claimed.front().info.originalPath, std::optional<QString>(original));
        QVERIFY2(!taken || taken->recordHolds(claimed.front().info),
                 "the record does not name the folder at the place");
        Result<RecoveryStore::Recovered, DocumentError> copy = RecoveryStore(restarted).openCopy(claimed.front().info);
        QVERIFY(copy);
        recovered = std::move(copy).value();
        QCOMPARE(recovered->document->project()->fps(), 24);
        saidMissing = recovered->missingFiles;
        // Whatever is at the place now, the recovered project holds no other bytes under its files' names.
        QCOMPARE(heldWithOtherBytes(*recovered->document, files.existing()), QStringList());
        if (RecordAfterARestart::isOneOf(state))
            QCOMPARE(saidMissing, QStringList());
        // Why a file was not taken, as the alert says it.
        const RecoveryStore::NotTaken recordingNotTaken{listedFiles().at(1).shown,
                                                        unrecordedFolder || inodeOnly ? NotTakenReason::notProven
                                                                                      : NotTakenReason::otherBytes};
        if (unrecordedFolder || inodeOnly || taken)
            QCOMPARE(recovered->notTaken, QList<RecoveryStore::NotTaken>{recordingNotTaken});
        if (RecordAfterARestart::isOneOf(state))
            QCOMPARE(recovered->notTaken, QList<RecoveryStore::NotTaken>());
        // A copy that can't tell its folder from another takes nothing from the one at the place.
        if (unrecordedFolder || inodeOnly) {
            const ListedFile &recording = listedFiles().at(1);
            QVERIFY2(saidMissing.contains(recording.shown), qPrintable(saidMissing.join(", ")));
            existing.removeIf([&recording](const ListedFile &file) { return file.name == recording.name; });
        }
    } else if (kind == QLatin1String("Save As back over the original")) {
        // Saved As elsewhere first; that copy is deleted before the project is saved back.
        const QString firstCopy = dir.filePath("b.kinora");
        const Status<DocumentError> first = document->save(firstCopy);
        QCOMPARE(first.ok(), files.notKept(firstCopy).isEmpty());
        if (withBits)
            withBits->newPackageHasTheUsualBits(firstCopy);
        QVERIFY(!QFileInfo::exists(firstCopy) || QDir(firstCopy).removeRecursively());
        QVERIFY(files.putBack());
    } else {
        QVERIFY(files.putBack());
    }
    for (const QString &name : files.saidMissing())
        QVERIFY2(saidMissing.contains(name), qPrintable(saidMissing.join(", ")));
    if (!acrossARestart)
        QVERIFY2(files.beforeTheSave(), "what the user does before the save could not be done");
    if (kind == QLatin1String("Save As into its own assets folder")) { // wherever the package is now
        target = files.original() + "/assets/x.kinora";
        enclosing = QFileInfo(files.original()).fileName();
    }
    if (kind == QLatin1String("Save As through a link into its own assets folder")) { // made anew to lead there
        QVERIFY(QFile::remove(link) && QFile::link(files.original() + "/assets", link));
        enclosing = QFileInfo(files.original()).fileName();
    }
    QVERIFY2(!kind.startsWith(QLatin1String("Save As through a link"))
                 || (QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath() + "/").contains("/" + enclosing + "/"),
             "the link does not lead into the package");

    ProjectDocument &saving = recovered ? *recovered->document : *document;
    if (kind == QLatin1String("save over") || recovered) {
        // As the window does on Ctrl+S: it asks before replacing another project at the place.
        QCOMPARE(saving.savingWouldReplaceAnother(target),
                 target == original
                     && (files.anotherAtThePlace() || unrecordedFolder || inodeOnly
                         || RecordAfterARestart::recordsNoOwnFolder(state)));
        if (files.anotherAtThePlace() && files.cancelled()) {
            files.end();
            QCOMPARE(treeListing(original), files.anotherBefore());
            QCOMPARE(saving.project()->fps(), 24);
            if (!files.takenAfterACrash() || !files.takenAfterACrash()->deletesTheOriginal()) {
                QCOMPARE(treeListing(files.moved()), originalBefore);
                QCOMPARE(manifestOf(files.moved()).value("fps").toInt(), 60);
            }
            QCOMPARE(leftoversIn(dir.path()), QStringList());
            return;
        }
    }
    if (own)
        QVERIFY2(own->inTheWindow(saving), "what the user does in the window could not be done");
    const auto listings = [&] {
        return QList<QMap<QString, QByteArray>>{treeListing(files.original()), treeListing(other), treeListing(target)};
    };
    const QList<QMap<QString, QByteArray>> beforeTheSave = listings();
    const Status<DocumentError> saved = saving.save(target);
    const QList<QMap<QString, QByteArray>> afterTheSave = listings();
    QCOMPARE(saved.ok(), notKept.isEmpty() && enclosing.isEmpty());
    if (!saved) {
        const QString &message = saved.error().message;
        for (const QString &name : enclosing.isEmpty() ? notKept : QStringList())
            QVERIFY2(message.contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(message));
        if (!enclosing.isEmpty()) {
            QVERIFY2(message.contains(QStringLiteral("inside the project package \"%1\"").arg(enclosing)),
                     qPrintable(message));
            QVERIFY(!QFileInfo::exists(target));
        }
        // Nothing was written anywhere.
        for (qsizetype place = 0; place < beforeTheSave.size(); ++place)
            QCOMPARE(afterTheSave.at(place), beforeTheSave.at(place));
    }
    // Saving again and again leaves no more hidden folders than saving once, and none that holds
    // nothing a package lacks.
    const QStringList afterOneSave = leftoversIn(targetFolder);
    if (saved) {
        for (int again = 0; again < 4; ++again)
            QVERIFY(saving.save(target));
    }
    const QStringList afterFiveSaves = leftoversIn(targetFolder);
    files.end();
    // Whatever Recover took or left, every file that was at the place is there still, as it was.
    for (auto file = atThePlace.cbegin(); acrossARestart && file != atThePlace.cend(); ++file) {
        if (file.key().startsWith(QLatin1String("assets/")) && !file.key().endsWith(QLatin1Char('/')))
            QVERIFY2(treeListing(original).value(file.key()) == file.value(), qPrintable(file.key() + " is gone"));
    }
    if (own) {
        own->keptAfterTheSaves(target, saved.ok());
        if (QTest::currentTestFailed())
            return;
    }
    if (unlisted) {
        unlisted->keptWhole({dir.path(), targetFolder});
        if (QTest::currentTestFailed())
            return;
    }
    if (withBits) {
        withBits->keptIn(target, {dir.path(), targetFolder});
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(afterFiveSaves.size(), afterOneSave.size());
    QCOMPARE(needlessLeftoversIn(targetFolder), QStringList());
    if (saved) {
        QCOMPARE(manifestOf(target).value("fps").toInt(), 24);
        const QStringList listed = listedNames(target);
        for (const ListedFile &file : existing) {
            QVERIFY2(listed.contains(file.name), qPrintable(file.shown));
            QCOMPARE(readBytes(target + "/assets/" + file.name), file.bytes);
        }
        // A name no file can have stays listed, as the package had it; a recovery no longer lists it.
        if (!files.saidMissing().isEmpty())
            QCOMPARE(listed.contains(kLongName), !recovered);
    } else if (enclosing.isEmpty()) {
        QCOMPARE(treeListing(files.original()), originalBefore);
        QCOMPARE(treeListing(target), targetBefore);
        QCOMPARE(treeListing(other), otherBefore);
    }
    if (!files.usersBefore().isEmpty()) {
        QVERIFY(saved);
        QCOMPARE(usersPart(state, target), files.usersBefore());
        // A save killed midway dies with those entries already in its hidden folder, each that very
        // file, and the package whole; opening keeps the folder while it holds the only copy of
        // one, and removes it once the package holds that again.
        QProcess child;
        child.start(QStringLiteral(KINORA_KILLED_SAVE_CHILD), {target, QString::number(1024 * 1024)});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList killed = leftoversIn(targetFolder);
        QCOMPARE(killed.size(), 1);
        QCOMPARE(usersPart(state, targetFolder + QLatin1Char('/') + killed.first()), files.usersBefore());
        QCOMPARE(usersPart(state, target), files.usersBefore());
        const QString moved = target + QLatin1Char('/') + usersEntries(state).first();
        const QString aside = dir.filePath(QStringLiteral("aside"));
        QVERIFY(QDir().rename(moved, aside));
        QVERIFY(ProjectDocument::open(target));
        QCOMPARE(leftoversIn(targetFolder), killed);
        QVERIFY(QDir().rename(aside, moved));
        Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(target);
        QVERIFY(reopened);
        QCOMPARE((*reopened)->openNotes().size(), 0);
        QCOMPARE(leftoversIn(targetFolder), QStringList());
        QCOMPARE(usersPart(state, target), files.usersBefore());
    }

    // Later the packages are renamed, as a file manager does, then one is opened and saved and
    // the folders swept as at start: every file the user had is still there.
    const auto renamedOf = [](const QString &package) {
        return QFileInfo(package).dir().filePath("renamed " + QFileInfo(package).fileName());
    };
    for (const QString &package : {original, target}) {
        if (QFileInfo::exists(package))
            QVERIFY(QDir().rename(package, renamedOf(package)));
    }
    const QString renamed = renamedOf(target);
    if (QFileInfo::exists(renamed)) {
        Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(renamed);
        QVERIFY(reopened);
        QCOMPARE((*reopened)->save(renamed).ok(), !own || own->savable());
    }
    package::removeStaleStagingFolders(dir.path());
    package::removeStaleStagingFolders(targetFolder);
    if (own) {
        own->keptIn(renamed);
        if (QTest::currentTestFailed())
            return;
    }
    for (const ListedFile &file : existing) {
        QVERIFY2(anyFileHolds(dir.path(), file.bytes) || anyFileHolds(targetFolder, file.bytes),
                 qPrintable(file.shown + " is gone"));
    }
    if (saved) {
        for (const ListedFile &file : existing)
            QCOMPARE(readBytes(renamed + "/assets/" + file.name), file.bytes);
        QCOMPARE(usersPart(state, renamed), files.usersBefore());
    }
    recovered.reset();
    recoveryCopy.reset();
}

KINORA_TEST_GUILESS_MAIN(PackageKeepingTest)
#include "tst_package_keeping.moc"
