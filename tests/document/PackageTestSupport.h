#pragma once

#include "document/AssetBytes.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// Small helpers for tests that build, copy and inspect project packages on disk.
namespace kinora::test {

inline QString fixturePackage()
{
    return QStringLiteral(KINORA_TEST_DATA_DIR "/fixture.kinora");
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All the bytes of an asset, or a text naming the read error (which then compares unequal
// to any expected content).
inline QByteArray contentOf(const AssetBytes &asset)
{
    Result<QByteArray, QString> bytes = asset.readAll();
    return bytes ? *bytes : QByteArray("unreadable: ") + bytes.error().toUtf8();
}

inline bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo &info : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        if (info.isDir() ? !copyFolder(info.filePath(), target) : !QFile::copy(info.filePath(), target))
            return false;
    }
    return true;
}

// Every entry under `root` (relative path, "/" after folders) with a hash of each file's
// bytes: two equal listings mean the same tree with the same contents. What is neither a folder
// nor a file (a FIFO, a link to a folder) is listed without being opened: opening a FIFO waits
// for a writer.
inline QMap<QString, QByteArray> treeListing(const QString &root)
{
    QMap<QString, QByteArray> listing;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(path);
        if (info.isDir() && !info.isSymLink())
            listing.insert(relative + QLatin1Char('/'), {});
        else if (info.isFile())
            listing.insert(relative, QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256));
        else
            listing.insert(relative, QByteArrayLiteral("neither a folder nor a file"));
    }
    return listing;
}

// Names directly in `folder`, hidden ones included.
inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A valid manifest with no scenes and no assets, to be extended by a test.
inline QJsonObject minimalManifest()
{
    return QJsonObject{
        {QStringLiteral("formatVersion"), 1},
        {QStringLiteral("name"), QStringLiteral("Minimal")},
        {QStringLiteral("fps"), 60},
        {QStringLiteral("width"), 1920},
        {QStringLiteral("height"), 1080},
        {QStringLiteral("scenes"), QJsonArray{}},
        {QStringLiteral("dependencies"),
         QJsonObject{{QStringLiteral("assets"), QJsonArray{}}, {QStringLiteral("external"), QJsonArray{}}}},
    };
}

inline QJsonObject sceneJson(const QString &id, const QString &label, double duration, const QJsonArray &elements = {})
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("duration"), duration},
                       {QStringLiteral("elements"), elements}};
}

inline QJsonObject assetJson(const QString &filename, const QString &mediaType)
{
    return QJsonObject{{QStringLiteral("filename"), filename},
                       {QStringLiteral("originalName"), filename},
                       {QStringLiteral("mediaType"), mediaType}};
}

inline QJsonObject withAssets(QJsonObject manifest, const QJsonArray &assets)
{
    QJsonObject dependencies = manifest.value(QStringLiteral("dependencies")).toObject();
    dependencies.insert(QStringLiteral("assets"), assets);
    manifest.insert(QStringLiteral("dependencies"), dependencies);
    return manifest;
}

// Writes a package folder: the manifest and the named asset files.
inline bool makePackage(const QString &path, const QJsonObject &manifest, const QMap<QString, QByteArray> &assets = {})
{
    if (!QDir().mkpath(path + QStringLiteral("/assets")))
        return false;
    if (!writeBytes(path + QStringLiteral("/project.json"), QJsonDocument(manifest).toJson()))
        return false;
    for (auto it = assets.cbegin(); it != assets.cend(); ++it) {
        if (!writeBytes(path + QStringLiteral("/assets/") + it.key(), it.value()))
            return false;
    }
    return true;
}

inline QJsonObject manifestOf(const QString &packagePath)
{
    return QJsonDocument::fromJson(readBytes(packagePath + QStringLiteral("/project.json"))).object();
}

} // namespace kinora::test
