/*
 * Stages the output files of one export beside their final places, then either renames them into
 * place or deletes them. The constructor fixes the staged paths from its copy of the plan, and the
 * later steps set flags for what they put on disk. commit() and discard() both use up those paths
 * and flags, so a discard() after a full commit() removes nothing, and one after a half-done
 * commit() removes just the rest.
 */
#include "export/ExportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kinora::exporting {

namespace {

// rename(2): replaces the target in one step, unlike QFile::rename.
Status<QString> moveOver(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return Err(QStringLiteral("%1 could not be replaced: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
    return Done{};
}

} // namespace

ExportFiles::ExportFiles(const ExportPlan &plan)
    : m_plan(plan), m_token(QUuid::createUuid().toString(QUuid::Id128).left(12))
{
    // An export that could not be planned has an empty plan; the staged paths then stay empty and
    // discard() skips them.
    if (m_plan.videoPath.isEmpty())
        return;
    m_stagedVideo = staged(m_plan.videoPath);
    if (m_plan.isWeb()) {
        m_stagedPoster = staged(m_plan.posterPath);
        m_stagedEmbed = staged(m_plan.embedPath);
    }
}

QString ExportFiles::staged(const QString &finalPath) const
{
    // The staged file stays in its target's folder because rename(2) cannot cross file systems.
    // "out/clip.mov" is staged as "out/.clip.mov.", the token and ".part".
    const QFileInfo info(finalPath);
    return QDir(info.path()).filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".") + m_token
                                      + QStringLiteral(".part"));
}

Status<QString> ExportFiles::makeFolder()
{
    const QFileInfo folder(m_plan.folder);
    if (folder.isDir())
        return Done{};
    if (folder.exists())
        return Err(QStringLiteral("%1 exists and is not a folder").arg(m_plan.folder));
    if (!QDir().mkpath(m_plan.folder))
        return Err(QStringLiteral("%1 could not be created").arg(m_plan.folder));
    // Left false for a folder that was already there, so discard() does not remove it.
    m_madeFolder = true;
    return Done{};
}

Status<QString> ExportFiles::writeStagedEmbed(const QString &html)
{
    QSaveFile file(m_stagedEmbed);
    const QByteArray bytes = html.toUtf8();
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Err(QStringLiteral("%1: %2").arg(m_plan.embedPath, file.errorString()));
    m_hasEmbed = true;
    return Done{};
}

Status<QString> ExportFiles::commit()
{
    if (auto moved = moveOver(m_stagedVideo, m_plan.videoPath); !moved)
        return moved;
    m_stagedVideo.clear();
    if (m_hasPoster) {
        if (auto moved = moveOver(m_stagedPoster, m_plan.posterPath); !moved)
            return moved;
        m_hasPoster = false;
    }
    if (m_hasEmbed) {
        if (auto moved = moveOver(m_stagedEmbed, m_plan.embedPath); !moved)
            return moved;
        m_hasEmbed = false;
    }
    m_stagedPoster.clear();
    m_stagedEmbed.clear();
    m_madeFolder = false;
    return Done{};
}

void ExportFiles::discard()
{
    for (const QString &path : {m_stagedVideo, m_stagedPoster, m_stagedEmbed}) {
        if (!path.isEmpty())
            QFile::remove(path);
    }
    m_stagedVideo.clear();
    m_stagedPoster.clear();
    m_stagedEmbed.clear();
    m_hasPoster = false;
    m_hasEmbed = false;
    if (m_madeFolder) {
        QDir folder(m_plan.folder);
        // Hidden entries count as content, so a folder that gained some other file stays.
        if (folder.exists() && folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            folder.rmdir(m_plan.folder);
        m_madeFolder = false;
    }
}

} // namespace kinora::exporting
