/*
 * Builds the text shown after an export, one sentence for each kind of trouble the notice holds,
 * joined by spaces. A limit on listed names is spent on the empty media first and what remains
 * goes to the media drawn from kept frames. With nothing to report the text is empty.
 */
#include "controller/ExportNotice.h"

#include "controller/ControllerText.h"

#include <algorithm>

namespace kinora {

namespace {

// The first `listed` of the names, then how many more.
QString namedList(const QStringList &names, qsizetype listed)
{
    // Five names with a limit of 2 give "a, b …and 3 more"; a limit of 9 is cut to 5 and no rest
    // is mentioned.
    listed = std::clamp<qsizetype>(listed, 0, names.size());
    const int more = int(names.size() - listed);
    QString named = names.mid(0, listed).join(QStringLiteral(", "));
    if (more > 0)
        named = ControllerText::tr("%1 …and %n more", nullptr, more).arg(named);
    return named;
}

} // namespace

QString exportNoticeText(const ExportNotice &notice, qsizetype listed)
{
    const bool video = notice.output == ExportNotice::Output::video;
    QStringList sentences;
    qsizetype left = listed;
    if (!notice.emptyMedia.isEmpty()) {
        // With a limit of 3, five empty media and two kept ones, the empty ones take all 3. When
        // no other list follows, the limit passes through as it is, since namedList() clamps it.
        const qsizetype empty =
            notice.keptFramesMedia.isEmpty() ? left : std::clamp<qsizetype>(left, 1, notice.emptyMedia.size());
        const QString named = namedList(notice.emptyMedia, empty);
        sentences.append(
            video ? ControllerText::tr("These media have no file in the project, so the video shows them empty: %1.")
                        .arg(named)
                  : ControllerText::tr("These media have no file in the project, so the picture shows them empty: %1.")
                        .arg(named));
        left -= empty;
    }
    if (!notice.keptFramesMedia.isEmpty()) {
        // The limit may be used up by now; in the example above 0 is left, and one name is still
        // shown.
        const QString named = namedList(notice.keptFramesMedia, std::max<qsizetype>(left, 1));
        sentences.append(video ? ControllerText::tr("These media have no file in the project; the video shows "
                                                    "frames kept on this computer: %1.")
                                     .arg(named)
                               : ControllerText::tr("These media have no file in the project; the picture shows "
                                                    "frames kept on this computer: %1.")
                                     .arg(named));
    }
    if (!notice.silentMusic.isEmpty())
        sentences.append(ControllerText::tr("This music's file holds nothing to play from where the music starts, "
                                            "so the video has no sound: %1.")
                             .arg(notice.silentMusic));
    // Both strings go into one arg() call, which fills the places in a single pass: a title that
    // itself contains "%2" stays as written.
    if (!notice.damagedMusic.isEmpty())
        sentences.append((notice.damagedTimeEstimated
                              ? ControllerText::tr("The music \u201C%1\u201D is damaged at %2 s: the time of what plays "
                                                   "after it is estimated.")
                              : ControllerText::tr("The music \u201C%1\u201D is damaged at %2 s: the video is silent where "
                                                   "it couldn\u2019t be read."))
                             .arg(notice.damagedMusic, QString::number(notice.damagedAt, 'f', 1)));
    return sentences.join(QLatin1Char(' '));
}

QString exportNoticeText(const ExportNotice &notice)
{
    // The sum is just enough: with 3 empty and 2 kept media the first list uses 3 of 5 and leaves
    // 2 for the second.
    return exportNoticeText(notice, notice.emptyMedia.size() + notice.keptFramesMedia.size());
}

} // namespace kinora
