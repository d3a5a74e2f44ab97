#pragma once

#include <QString>
#include <QStringList>

namespace kinora {

// What a finished export says beside its success: the media it drew empty because the project
// has no file for them, those it drew from frames kept on this computer instead, music whose
// file gave no sound from where the music starts, and music whose file is damaged.
struct ExportNotice
{
    enum class Output { video, picture };

    Output output = Output::video;
    QStringList emptyMedia; // as the user knows them, in the project's order
    QStringList keptFramesMedia; // the same, for media drawn from kept frames
    QString silentMusic; // the music as the user knows it; empty when it played or there was none
    QString damagedMusic; // the same, for music silent where its file is damaged; empty when none is
    double damagedAt = 0; // where that damage begins, seconds into the file
    bool damagedTimeEstimated = false; // where what follows the damage plays is only estimated

    bool operator==(const ExportNotice &) const = default;
};

// The notice naming the first `listed` media (the empty ones first, and one of each kind at
// least), then how many more of each kind ("…and 3 more"); the silent music is always named.
QString exportNoticeText(const ExportNotice &notice, qsizetype listed);
// The notice naming every media.
QString exportNoticeText(const ExportNotice &notice);

} // namespace kinora
