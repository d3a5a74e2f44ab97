#pragma once

// The packages of the save table of tst_package_keeping: the original with its listed files, the
// other packages a save may replace, and what the user puts in a package in the rows that say so.
#include "document/PackageTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kinora::test {

// A listed file of the original package: its name there, the name the user knows it by, its bytes.
struct ListedFile
{
    QString name;
    QString shown;
    QByteArray bytes;
};

// The original's files: a picture, a recording large enough to be read from its file when
// needed, and a logo. The picture is the one whose own state a row sets.
inline const QList<ListedFile> &listedFiles()
{
    static const QList<ListedFile> files{
        {QStringLiteral("backdrop.png"), QStringLiteral("backdrop.png"), QByteArray("backdrop bytes")},
        {QStringLiteral("4B1D0C3E-5A6F-4E2D-9C8B-7A6F5E4D3C2B.mov"), QStringLiteral("Take 1"),
         QByteArray(2 * 1024 * 1024, 't')},
        {QStringLiteral("logo.png"), QStringLiteral("logo.png"), QByteArray("logo bytes")},
    };
    return files;
}

inline const QString kPicture = QStringLiteral("backdrop.png");
// A listed name longer than any file system holds (a hand-edited or foreign package).
inline const QString kLongName = QString(296, QLatin1Char('l')) + QStringLiteral(".png");

inline bool makeOriginal(const QString &path)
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
inline bool makeOther(const QString &path)
{
    return makePackage(path, withAssets(minimalManifest(), QJsonArray{assetJson("other.png", "image/png")}),
                       {{"other.png", "other bytes"}});
}

// The project the user puts where the original was, once that was renamed: its own picture of
// 5,000 bytes, and a note that can't be read in the rows that say so.
inline const QString kTheirPicture = QStringLiteral("mine.png");
inline const QString kTheirNote = QStringLiteral("notes.png");

inline bool makeAnother(const QString &path)
{
    return makePackage(path,
                       withAssets(minimalManifest(), QJsonArray{assetJson(kTheirPicture, "image/png"),
                                                                assetJson(kTheirNote, "image/png")}),
                       {{kTheirPicture, QByteArray(5000, 'm')}, {kTheirNote, "their notes"}});
}

// What the user put in the package in the rows that say so, by its place in the package: a
// project of its own (its listed "mine.png" and a note) at the top, in "assets", in a folder
// below it, or in a folder not named as a project; or a file and folders of theirs.
inline QStringList usersEntries(const QString &state)
{
    if (state == QLatin1String("a project inside the package, at its top"))
        return {QStringLiteral("c.kinora")};
    if (state == QLatin1String("a project inside the package, in assets"))
        return {QStringLiteral("assets/d.kinora")};
    if (state == QLatin1String("a project inside the package, in assets/sub"))
        return {QStringLiteral("assets/sub")};
    if (state == QLatin1String("a project inside the package, an unnamed project folder"))
        return {QStringLiteral("assets/n")};
    if (state == QLatin1String("a file and a folder the user put in the package"))
        return {QStringLiteral("notes.txt"), QStringLiteral("extras"), QStringLiteral("assets/raw"),
                QStringLiteral("libraries/mine.lib")};
    return {};
}

inline bool putUsersEntries(const QString &state, const QString &package)
{
    if (state.startsWith(QLatin1String("a project inside the package"))) {
        const QString project = package + QLatin1Char('/') + usersEntries(state).first();
        return makeAnother(state.endsWith(QLatin1String("assets/sub")) ? project + QStringLiteral("/e.kinora")
                                                                          : project);
    }
    return writeBytes(package + QStringLiteral("/notes.txt"), "the user's notes")
        && writeBytes(package + QStringLiteral("/extras/cut.txt"), "a cut")
        && QDir().mkpath(package + QStringLiteral("/extras/empty"))
        && writeBytes(package + QStringLiteral("/assets/raw/clip.bin"), QByteArray(70'000, 'c'))
        && writeBytes(package + QStringLiteral("/libraries/mine.lib"), "a library of theirs");
}

// Those entries of `package` with all they hold, bytes by path; empty where there are none.
inline QMap<QString, QByteArray> usersPart(const QString &state, const QString &package)
{
    QMap<QString, QByteArray> part;
    for (const QString &entry : usersEntries(state)) {
        const QString path = package + QLatin1Char('/') + entry;
        if (QFileInfo(path).isFile()) {
            part.insert(entry, readBytes(path));
            continue;
        }
        const QMap<QString, QByteArray> inside = treeListing(path);
        for (auto it = inside.cbegin(); it != inside.cend(); ++it)
            part.insert(entry + QLatin1Char('/') + it.key(), it.value());
    }
    return part;
}

inline QStringList listedNames(const QString &package)
{
    QStringList names;
    const QJsonArray entries = manifestOf(package).value("dependencies").toObject().value("assets").toArray();
    for (const QJsonValue &entry : entries)
        names.append(entry.toObject().value("filename").toString());
    return names;
}

} // namespace kinora::test
