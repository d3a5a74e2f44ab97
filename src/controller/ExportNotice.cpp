#include "controller/ExportNotice.h"

#include "controller/ControllerText.h"

#include <algorithm>

namespace kinora {

QString exportNoticeText(const ExportNotice &notice, qsizetype listed)
{
    listed = std::clamp<qsizetype>(listed, 0, notice.emptyMedia.size());
    const int more = int(notice.emptyMedia.size() - listed);
    QString named = notice.emptyMedia.mid(0, listed).join(QStringLiteral(", "));
    if (more > 0)
        named = ControllerText::tr("%1 …and %n more", nullptr, more).arg(named);
    return notice.output == ExportNotice::Output::video
        ? ControllerText::tr("These media have no file in the project, so the video shows them empty: %1.").arg(named)
        : ControllerText::tr("These media have no file in the project, so the picture shows them empty: %1.").arg(named);
}

QString exportNoticeText(const ExportNotice &notice)
{
    return exportNoticeText(notice, notice.emptyMedia.size());
}

} // namespace kinora
