#pragma once

#include "export/ExportPlan.h"
#include "platform/Result.h"

#include <QString>

namespace kinora::exporting {

// The files of one export while it runs. Each is written under a hidden temporary name in
// the destination folder and moved over its final name only by commit(), after the whole
// export succeeded; discard() removes what was staged. So a failed or cancelled export
// never touches an earlier export's files of the same names.
class ExportFiles
{
public:
    explicit ExportFiles(const ExportPlan &plan);

    // The web set's folder, made with its missing parents; an existing one is fine.
    Status<QString> makeFolder();

    QString stagedVideo() const { return m_stagedVideo; }
    QString stagedPoster() const { return m_stagedPoster; }
    // The poster was written to stagedPoster().
    void notePoster() { m_hasPoster = true; }
    // Writes the embed snippet (UTF-8) under its staged name.
    Status<QString> writeStagedEmbed(const QString &html);

    // Moves the video, then the poster and the snippet when they were written, over their
    // final names (replacing files there). The poster and the snippet only ever arrive after
    // their video.
    Status<QString> commit();
    // Removes every staged file not yet moved, and the folder when makeFolder() made it and
    // it is left empty.
    void discard();

private:
    QString staged(const QString &finalPath) const;

    ExportPlan m_plan;
    QString m_token;
    QString m_stagedVideo;
    QString m_stagedPoster;
    QString m_stagedEmbed;
    bool m_hasPoster = false;
    bool m_hasEmbed = false;
    bool m_madeFolder = false;
};

} // namespace kinora::exporting
