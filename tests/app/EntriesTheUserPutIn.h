#pragma once

// What the user put in a package in the rows of the save table that say so, and the proof that
// saves keep it as it was: files dropped straight into "assets" (one a hard link to a file
// outside), names that are not UTF-8, a "libraries" that is a file, a FIFO or a link to a folder
// outside, an "assets" that is a link, and the user's files beside media the window deletes.
// Entries are named, looked at and compared by the bytes the file system holds, never through a
// decoded name and never through a link; what is behind a link is watched for being read,
// linked or changed.
#include "app/PackageKeepingSupport.h"
#include "document/PackageTestSupport.h"
#include "document/ProjectDocument.h"
#include "model/Project.h"
#include "platform/UniqueFd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinora::test {

// One entry as the file system holds it, a link not followed: its kind, a file's bytes or a
// link's text, and for all but a folder the very file (device and inode).
struct RawEntry
{
    mode_t kind = 0;
    QByteArray content;
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const RawEntry &, const RawEntry &) = default;
};

// Entries by their path (in the file system's bytes) relative to a folder.
using RawTree = QMap<QByteArray, RawEntry>;

// The names in the folder at `path`, in their bytes; none where it is no folder (nor a link to one).
inline QList<QByteArray> rawNamesIn(const QByteArray &path)
{
    QList<QByteArray> names;
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return names;
    const std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(path.constData()), &::closedir);
    while (const dirent *child = listing ? ::readdir(listing.get()) : nullptr) {
        if (const QByteArray name(child->d_name); name != "." && name != "..")
            names.append(name);
    }
    return names;
}

// Adds the entry `relative` of `base` and all below it to `tree`.
inline void addRawEntries(const QByteArray &base, const QByteArray &relative, RawTree &tree)
{
    const QByteArray path = base + '/' + relative;
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0)
        return;
    const bool folder = S_ISDIR(info.st_mode);
    RawEntry entry{info.st_mode & S_IFMT, {}, folder ? 0 : info.st_dev, folder ? 0 : info.st_ino};
    if (S_ISREG(info.st_mode)) {
        const UniqueFd file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        char buffer[64 * 1024];
        for (ssize_t got = 0; file.valid() && (got = ::read(file.get(), buffer, sizeof buffer)) > 0;)
            entry.content.append(buffer, got);
    } else if (S_ISLNK(info.st_mode)) {
        char text[PATH_MAX];
        const ssize_t got = ::readlink(path.constData(), text, sizeof text);
        entry.content = QByteArray(text, qsizetype(std::max<ssize_t>(got, 0)));
    }
    tree.insert(relative, entry);
    for (const QByteArray &name : rawNamesIn(path))
        addRawEntries(base, relative + '/' + name, tree);
}

// Everything in the folder `root`.
inline RawTree rawTree(const QString &root)
{
    RawTree tree;
    const QByteArray base = QFile::encodeName(root);
    for (const QByteArray &name : rawNamesIn(base))
        addRawEntries(base, name, tree);
    return tree;
}

// How `actual` differs from `expected`, its paths in their bytes.
inline QString differences(const RawTree &expected, const RawTree &actual)
{
    QStringList said;
    const auto shown = [](const QByteArray &path) { return QString::fromLatin1(path.toPercentEncoding("/ ")); };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            said.append(QStringLiteral("missing %1").arg(shown(it.key())));
        else if (const RawEntry &now = actual.value(it.key()); !(now == it.value()))
            said.append(QStringLiteral("changed %1 (%2)")
                            .arg(shown(it.key()),
                                 now.kind != it.value().kind         ? QStringLiteral("its kind")
                                 : now.content != it.value().content ? QStringLiteral("its bytes")
                                                                     : QStringLiteral("another file")));
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            said.append(QStringLiteral("more: %1").arg(shown(it.key())));
    }
    return said.join(QStringLiteral("; "));
}

class EntriesTheUserPutIn
{
public:
    static constexpr QLatin1StringView kFilesInAssets{"files the user put straight into assets"};
    static constexpr QLatin1StringView kNotUtf8{"a name that is not UTF-8"};
    static constexpr QLatin1StringView kLibrariesFile{"libraries is a file"};
    static constexpr QLatin1StringView kLibrariesFifo{"libraries is a FIFO"};
    static constexpr QLatin1StringView kLibrariesLink{"libraries is a link to a folder outside"};
    static constexpr QLatin1StringView kAssetsLink{"assets is a link"};
    // The user's files beside media the window deletes, whose files go with the next save.
    static constexpr QLatin1StringView kMediaDeleted{"media deleted in the window"};
    // The same for a recording, whose cursor files go with it.
    static constexpr QLatin1StringView kRecording{"a recording and its cursor files"};

    static QList<QLatin1StringView> states()
    {
        return {kFilesInAssets, kNotUtf8, kLibrariesFile, kLibrariesFifo, kLibrariesLink, kAssetsLink, kMediaDeleted,
                kRecording};
    }
    static bool isOneOf(const QString &state) { return states().contains(state); }

    // The names of what a save to the package at `package` can't keep and must name: an
    // "assets" that is a link.
    static QStringList notKept(const QString &package)
    {
        struct stat info{};
        return ::lstat(QFile::encodeName(package + QStringLiteral("/assets")).constData(), &info) == 0
                && S_ISLNK(info.st_mode)
            ? QStringList{QStringLiteral("assets")}
            : QStringList{};
    }

    // The row's entries go into the package at `package`; what they link to into a folder
    // "outside" in `folder`.
    EntriesTheUserPutIn(QString state, const QString &package, const QString &folder)
        : m_state(std::move(state)), m_package(QFile::encodeName(package)), m_folder(QFile::encodeName(folder)),
          m_outside(m_folder + "/outside")
    {
    }
    // Deletes what is named in bytes that are not UTF-8 wherever it went in the folder, which
    // nothing that removes by decoded names can.
    ~EntriesTheUserPutIn() { removeNamesNotUtf8(m_folder); }
    EntriesTheUserPutIn(const EntriesTheUserPutIn &) = delete;
    EntriesTheUserPutIn &operator=(const EntriesTheUserPutIn &) = delete;

    // Puts them there, as the user does with a file manager or a shell.
    bool put()
    {
        if (::mkdir(m_outside.constData(), 0755) != 0)
            return false;
        const QByteArray song(300'000, 's');
        if (m_state == kFilesInAssets) {
            m_roots = {"assets/song.mp3", "assets/notes.pdf", "assets/holiday.png", "assets/elsewhere.bin"};
            return write("assets/song.mp3", song) && write("assets/notes.pdf", "%PDF-1.4 the user's notes")
                && write("assets/holiday.png", "\x89PNG a picture no entry names")
                && writeBytes(QFile::decodeName(m_outside + "/elsewhere.bin"), "a file outside, linked in")
                && ::link(m_outside + "/elsewhere.bin", m_package + "/assets/elsewhere.bin") == 0;
        }
        if (m_state == kNotUtf8) {
            m_roots = {"caf\xe9.txt", "old", "libraries/biblioth\xe8que.lib", "assets/d\xe9j\xe0 vu"};
            return ::mkdir(m_package + "/old", 0755) == 0 && ::mkdir(m_package + "/libraries", 0755) == 0
                && ::mkdir(m_package + "/assets/d\xe9j\xe0 vu", 0755) == 0 && write("caf\xe9.txt", "x")
                && write("old/r\xe9sum\xe9.txt", "an old note") && write("libraries/biblioth\xe8que.lib", "a library")
                && write("assets/d\xe9j\xe0 vu/clip.bin", QByteArray(70'000, 'c'));
        }
        if (m_state.startsWith(QLatin1String("libraries is"))) {
            m_roots = {"libraries"};
            if (m_state == kLibrariesFile)
                return write("libraries", "a file of the user's named libraries");
            if (m_state == kLibrariesFifo)
                return ::mkfifo(m_package + "/libraries", 0644) == 0;
            m_behind = {"shared-libs"};
            return writeBytes(QFile::decodeName(m_outside + "/shared-libs/shared.lib"), "a shared library")
                && writeBytes(QFile::decodeName(m_outside + "/shared-libs/more/other.lib"), "another")
                && ::symlink(m_outside + "/shared-libs", m_package + "/libraries") == 0;
        }
        if (m_state == kAssetsLink) {
            // The media moved out of the package and linked back, with a folder beside them.
            m_roots = {"assets"};
            m_behind = {"shared-assets"};
            return ::rename(m_package + "/assets", m_outside + "/shared-assets") == 0
                && writeBytes(QFile::decodeName(m_outside + "/shared-assets/sub/clip.bin"), "a clip")
                && ::symlink(m_outside + "/shared-assets", m_package + "/assets") == 0;
        }
        m_roots = {"assets/song.mp3"};
        if (m_state == kMediaDeleted) {
            m_gone = {"assets/gone.png"};
            return list({assetJson("gone.png", "image/png")}) && write("assets/gone.png", "the deleted media's bytes")
                && write("assets/song.mp3", song);
        }
        // A recording listed with its track and one image as the importer lists them, a second
        // image named after its track that no entry lists, and a file of the user's merely named
        // like the image of a recording there is none of.
        m_roots.append("assets/X.cursor-1.png");
        m_gone = {"assets/" + kRecordingFile, "assets/" + kStem + ".cursor.json", "assets/" + kStem + ".cursor-1.png",
                  "assets/" + kStem + ".cursor-2.png"};
        QJsonObject recording = assetJson(QString::fromLatin1(kRecordingFile), "video/quicktime");
        recording.insert("cursorSrc", "plinkwave-asset://" + QString::fromLatin1(kStem) + ".cursor.json");
        for (const QByteArray &file : m_gone) {
            if (!write(file, "the recording's " + file))
                return false;
        }
        return list({recording, assetJson(QString::fromLatin1(kStem) + ".cursor.json", "application/json"),
                     assetJson(QString::fromLatin1(kStem) + ".cursor-1.png", "image/png")})
            && write("assets/song.mp3", song) && write("assets/X.cursor-1.png", "the user's own picture");
    }

    // Whether the row's state holds, as the code under test meets it, looked at without
    // following a link or reading what is behind one.
    bool holds() const
    {
        const RawTree part = usersPart(m_package);
        const QStringList listed = listedNames();
        for (const QByteArray &root : m_roots) {
            // There by its bytes; not found by a decoded name, where that differs; named by no entry.
            if (!part.contains(root) || (root.startsWith("assets/") && listed.contains(QFile::decodeName(root.mid(7))))
                || (QFile::encodeName(QFile::decodeName(root)) != root
                    && QFileInfo::exists(QFile::decodeName(m_package + '/' + root))))
                return false;
        }
        const mode_t rootKind = part.value(m_roots.first()).kind;
        if (m_state == kFilesInAssets) {
            struct stat outside{}, inside{};
            return ::lstat(m_outside + "/elsewhere.bin", &outside) == 0
                && ::lstat(m_package + "/assets/elsewhere.bin", &inside) == 0 && outside.st_ino == inside.st_ino
                && outside.st_nlink == 2 && part.size() == m_roots.size();
        }
        if (m_state == kNotUtf8)
            return part.value("old/r\xe9sum\xe9.txt").content == "an old note"
                && part.value("assets/d\xe9j\xe0 vu/clip.bin").content.size() == 70'000;
        if (m_state == kLibrariesFile)
            return rootKind == S_IFREG;
        if (m_state == kLibrariesFifo)
            return rootKind == S_IFIFO;
        if (m_state == kLibrariesLink || m_state == kAssetsLink) {
            struct stat behind{};
            return rootKind == S_IFLNK && part.value(m_roots.first()).content == m_outside + '/' + m_behind.first()
                && ::lstat(m_outside + '/' + m_behind.first(), &behind) == 0 && S_ISDIR(behind.st_mode)
                && (m_state == kLibrariesLink || behindHoldsListedFiles());
        }
        // The media the window deletes are listed and there.
        const RawTree package = rawTree(QFile::decodeName(m_package));
        return std::all_of(m_gone.cbegin(), m_gone.cend(), [&](const QByteArray &file) {
            return package.value(file).kind == S_IFREG
                && listed.contains(QFile::decodeName(file.mid(7))) != file.endsWith(".cursor-2.png");
        });
    }

    // The entries and the package are taken as they are now, and from now on what is behind the
    // links is watched (armBehind).
    void watch()
    {
        m_usersBefore = usersPart(m_package);
        m_packageBefore = rawTree(QFile::decodeName(m_package));
        m_expectedNames = QSet<QByteArray>(m_packageBefore.keyBegin(), m_packageBefore.keyEnd());
        for (const QByteArray &file : m_gone)
            m_expectedNames.remove(file);
        m_expectedNames.insert("libraries"); // a save writes an empty one where the user has none
        const QByteArray probe = m_outside + "/read-probe";
        m_readsShow = writeBytes(QFile::decodeName(probe), "probe") && setLongPast(probe)
            && !readBytes(QFile::decodeName(probe)).isEmpty() && !lastReadLongPast(probe);
        if (!m_readsShow)
            qInfo("this file system does not record readings: what is behind a link is judged without them");
        for (const QByteArray &behind : m_behind)
            addRawEntries(m_outside, behind, m_behindBefore);
        armBehind();
    }

    // What the user does in the window before the save: nothing is said about their entries
    // (but that "assets" is a link, which opening doesn't follow); then the media of the rows
    // that say so are deleted, as deleting them in the organizer or cleaning up unused media
    // does.
    bool inTheWindow(ProjectDocument &document) const
    {
        const QList<OpenNote> &notes = document.openNotes();
        if (m_state == kAssetsLink
                ? notes.size() != 1 || !notes.first().sentence.contains(QLatin1String("is a link"))
                : !notes.isEmpty())
            return false;
        QSet<QString> deleted;
        for (const QByteArray &file : m_gone)
            deleted.insert(QFile::decodeName(file.mid(7)));
        const qsizetype entries = document.assetEntries().size();
        if (m_state == kRecording) {
            const QString shown = "plinkwave-asset://" + QString::fromLatin1(kRecordingFile);
            const ScenePtr scene = document.project()->scenes().first();
            const qsizetype elements = scene->elements().size();
            scene->updateElements([&shown](QList<SceneElement> &list) {
                list.removeIf([&shown](const SceneElement &element) {
                    return element.content && element.content->src == shown;
                });
            });
            if (scene->elements().size() != elements - 1)
                return false;
        }
        document.removeAssetEntries(deleted);
        return document.assetEntries().size() == entries - (m_state == kRecording ? 3 : deleted.size());
    }

    // Whether a save over the package can keep all of it (not an "assets" that is a link).
    bool savable() const { return m_state != kAssetsLink; }

    // After the save at `target` (the package) and, where it went through, four more: each entry
    // as it was, name for name, byte for byte, that very file; the deleted media's files gone;
    // no hidden folder left beside; nothing behind a link read, linked or changed. Or, where
    // the save failed, the package as it was. Then the same through a save killed midway and
    // the openings after it.
    void keptAfterTheSaves(const QString &target, bool saved)
    {
        QCOMPARE(leftoversIn(QFileInfo(target).absolutePath()), QStringList());
        QCOMPARE(saved, savable());
        keptIn(target);
        if (!QTest::currentTestFailed() && saved)
            keptThroughAKilledSave(target);
    }

    // The package at `package` holds the entries as they were, and, as the save left it, no more
    // and no fewer names; or, where saves can't keep them, all it held as it was. A file the user
    // linked in from outside is still one file with the one outside, and only theirs.
    void keptIn(const QString &package)
    {
        keptAsItWas(package);
        if (QTest::currentTestFailed() || m_state != kFilesInAssets)
            return;
        struct stat outside{}, inside{};
        QVERIFY(::lstat(m_outside + "/elsewhere.bin", &outside) == 0
                && ::lstat(QFile::encodeName(package) + "/assets/elsewhere.bin", &inside) == 0);
        QCOMPARE(inside.st_ino, outside.st_ino);
        QCOMPARE(outside.st_nlink, nlink_t(2));
    }

private:
    static constexpr timespec kLongPast{978'307'200, 0}; // 2001-01-01
    static inline const QByteArray kRecordingFile = "7C3A9E51-2B4D-4F6E-8A1C-5D9B0E7F3A26.mov";
    static inline const QByteArray kStem = "E2B8D4F0-6C1A-4E3B-9D5F-7A0C2E4B6D81";

    void keptAsItWas(const QString &package)
    {
        nothingBehindALinkTouched();
        if (QTest::currentTestFailed())
            return;
        const QByteArray at = QFile::encodeName(package);
        if (!savable()) {
            const RawTree now = rawTree(package);
            QVERIFY2(now == m_packageBefore, qPrintable(differences(m_packageBefore, now)));
        } else {
            const RawTree part = usersPart(at);
            QVERIFY2(part == m_usersBefore, qPrintable(differences(m_usersBefore, part)));
            const RawTree now = rawTree(package);
            const QSet<QByteArray> names(now.keyBegin(), now.keyEnd());
            const auto shown = [](const QSet<QByteArray> &set) {
                QStringList list;
                for (const QByteArray &name : set)
                    list.append(QString::fromLatin1(name.toPercentEncoding("/ ")));
                return list.join(QStringLiteral(", "));
            };
            QVERIFY2(names == m_expectedNames, qPrintable(QStringLiteral("more: %1; fewer: %2")
                                                               .arg(shown(names - m_expectedNames),
                                                                    shown(m_expectedNames - names))));
        }
    }

    static void removeNamesNotUtf8(const QByteArray &folder)
    {
        for (const QByteArray &name : rawNamesIn(folder)) {
            const QByteArray path = folder + '/' + name;
            if (QFile::encodeName(QFile::decodeName(name)) != name)
                removeTree(path);
            else
                removeNamesNotUtf8(path);
        }
    }

    static void removeTree(const QByteArray &path)
    {
        for (const QByteArray &name : rawNamesIn(path))
            removeTree(path + '/' + name);
        if (::rmdir(path.constData()) != 0)
            ::unlink(path.constData());
    }

    bool write(const QByteArray &relative, const QByteArray &bytes) const
    {
        const int fd = ::open(m_package + '/' + relative, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return fd >= 0 && ::close(fd) == 0 && written;
    }

    // Adds entries to the package's manifest; a recording among them is shown by an element.
    bool list(const QJsonArray &entries) const
    {
        const QString package = QFile::decodeName(m_package);
        QJsonObject manifest = manifestOf(package);
        QJsonObject dependencies = manifest.value("dependencies").toObject();
        QJsonArray assets = dependencies.value("assets").toArray();
        for (const QJsonValue &entry : entries) {
            assets.append(entry);
            if (!entry.toObject().contains("cursorSrc"))
                continue;
            QJsonArray scenes = manifest.value("scenes").toArray();
            QJsonObject scene = scenes.first().toObject();
            const QJsonObject content{{"type", "video"},
                                      {"src", "plinkwave-asset://" + entry.toObject().value("filename").toString()},
                                      {"cursorSrc", entry.toObject().value("cursorSrc")}};
            scene.insert("elements", QJsonArray{QJsonObject{{"id", "00000001-AAAA-4BBB-8CCC-DDDDEEEEFF01"},
                                                            {"kind", "media"},
                                                            {"key", "pw-media-1"},
                                                            {"name", "Take 2"},
                                                            {"isAuthored", false},
                                                            {"content", content}}});
            scenes.replace(0, scene);
            manifest.insert("scenes", scenes);
        }
        dependencies.insert("assets", assets);
        manifest.insert("dependencies", dependencies);
        return writeBytes(package + QStringLiteral("/project.json"), QJsonDocument(manifest).toJson());
    }

    QStringList listedNames() const
    {
        QStringList names;
        const QJsonArray entries =
            manifestOf(QFile::decodeName(m_package)).value("dependencies").toObject().value("assets").toArray();
        for (const QJsonValue &entry : entries)
            names.append(entry.toObject().value("filename").toString());
        return names;
    }

    // The project's media behind an "assets" that is a link, looked at where they are.
    bool behindHoldsListedFiles() const
    {
        const QStringList listed = listedNames();
        return !listed.isEmpty() && std::all_of(listed.cbegin(), listed.cend(), [this](const QString &name) {
            struct stat info{};
            return ::lstat(m_outside + "/shared-assets/" + QFile::encodeName(name), &info) == 0 && S_ISREG(info.st_mode);
        });
    }

    // The row's entries in the package at `package`, with all they hold.
    RawTree usersPart(const QByteArray &package) const
    {
        RawTree part;
        for (const QByteArray &root : m_roots)
            addRawEntries(package, root, part);
        return part;
    }

    static bool setLongPast(const QByteArray &path)
    {
        const timespec times[2] = {kLongPast, {0, UTIME_OMIT}};
        return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    static bool lastReadLongPast(const QByteArray &path)
    {
        struct stat info{};
        return ::lstat(path.constData(), &info) == 0 && info.st_atim.tv_sec == kLongPast.tv_sec
            && info.st_atim.tv_nsec == kLongPast.tv_nsec;
    }

    // Sets the time of last reading of all that is behind the links long past, so that a reading
    // (or a listing) shows, and takes how each is linked and when it last changed.
    void armBehind()
    {
        for (auto it = m_behindBefore.cbegin(); it != m_behindBefore.cend(); ++it)
            setLongPast(m_outside + '/' + it.key());
        m_behindStatus = behindStatus();
    }

    // Of each entry behind the links: its file, its links, its times of change; looked at
    // without reading it.
    QList<QByteArray> behindStatus() const
    {
        QList<QByteArray> status;
        for (auto it = m_behindBefore.cbegin(); it != m_behindBefore.cend(); ++it) {
            struct stat info{};
            QByteArray entry = it.key();
            if (::lstat(m_outside + '/' + it.key(), &info) == 0) {
                for (const qint64 number : {qint64(info.st_ino), qint64(info.st_nlink), qint64(info.st_mtim.tv_sec),
                                            qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec),
                                            qint64(info.st_ctim.tv_nsec)})
                    entry += ' ' + QByteArray::number(number);
            }
            status.append(entry);
        }
        return status;
    }

    bool nothingBehindALinkRead() const
    {
        return std::all_of(m_behindBefore.keyBegin(), m_behindBefore.keyEnd(),
                           [this](const QByteArray &path) { return lastReadLongPast(m_outside + '/' + path); });
    }

    // Nothing behind a link was read, listed, linked or changed since it was last armed, and it
    // holds all it held and no more; then it is armed again.
    void nothingBehindALinkTouched()
    {
        QVERIFY2(!m_readsShow || nothingBehindALinkRead(), "what is behind a link was read");
        QVERIFY2(behindStatus() == m_behindStatus, "what is behind a link was linked or changed");
        RawTree now;
        for (const QByteArray &behind : m_behind)
            addRawEntries(m_outside, behind, now);
        QVERIFY2(now == m_behindBefore, qPrintable(differences(m_behindBefore, now)));
        armBehind();
    }

    // A save killed midway dies with the entries already in its hidden folder, each that very
    // entry, and the package whole; opening keeps the folder while it holds the only copy of
    // one, and removes it once the package holds that again.
    void keptThroughAKilledSave(const QString &target)
    {
        QProcess child;
        child.start(QStringLiteral(KINORA_KILLED_SAVE_CHILD), {target, QString::number(1024 * 1024)});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString folder = QFileInfo(target).absolutePath();
        const QStringList killed = leftoversIn(folder);
        QCOMPARE(killed.size(), 1);
        const RawTree left = usersPart(QFile::encodeName(folder + QLatin1Char('/') + killed.first()));
        QVERIFY2(left == m_usersBefore, qPrintable(differences(m_usersBefore, left)));
        keptAsItWas(target);
        if (QTest::currentTestFailed())
            return;
        const QByteArray moved = QFile::encodeName(target) + '/' + m_roots.first();
        const QByteArray aside = QFile::encodeName(folder) + "/aside";
        QVERIFY(::rename(moved, aside) == 0);
        QVERIFY(ProjectDocument::open(target));
        QCOMPARE(leftoversIn(folder), killed);
        QVERIFY(::rename(aside, moved) == 0);
        Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(target);
        QVERIFY(reopened);
        QCOMPARE((*reopened)->openNotes().size(), 0);
        QCOMPARE(leftoversIn(folder), QStringList());
        keptIn(target);
    }

    QString m_state;
    QByteArray m_package;
    QByteArray m_folder;
    QByteArray m_outside;
    QList<QByteArray> m_roots;  // the user's entries, by their place in the package
    QList<QByteArray> m_behind; // what a link of theirs leads to, in "outside"
    QList<QByteArray> m_gone;   // the files of the media the window deletes
    RawTree m_usersBefore;
    RawTree m_packageBefore;
    QSet<QByteArray> m_expectedNames;
    RawTree m_behindBefore;              // all behind the links, as it was
    QList<QByteArray> m_behindStatus;    // and how it was linked and last changed when last armed
    bool m_readsShow = false;
};

} // namespace kinora::test
