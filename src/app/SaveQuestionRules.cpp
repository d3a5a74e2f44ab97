/*
 * Builds the explanation for a save question from a ForeignPlace by joining two translated
 * sentences: why the folder may not be the window's own, and what replacing it would overwrite or
 * delete.
 */
#include "app/SaveQuestionRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kinora::app {

namespace {

QString saveQuestionText(const char *text)
{
    return QCoreApplication::translate("kinora::app::SaveQuestion", text);
}

} // namespace

QString replacingForeignPlaceText(const ForeignPlace &place)
{
    const QString folder = QDir::toNativeSeparators(place.folder);
    // A link adds its own name: folder /data/film reached through /home/current reads “/data/film”
    // (where the link “current” leads). Both values go into one arg() call, so a "%2" inside the
    // folder's name is not taken for a placeholder.
    const QString named = place.link.isEmpty()
        ? saveQuestionText("“%1”").arg(folder)
        : saveQuestionText("“%1” (where the link “%2” leads)").arg(folder, QFileInfo(place.link).fileName());
    const QString whose = place.known == ForeignPlace::Known::notOwn
        ? saveQuestionText("The folder %1 is not the one this window opened or last saved.").arg(named)
        : saveQuestionText("This project was recovered from a copy that does not record which folder it was "
                           "opened from, so the folder %1 may not be its own.")
              .arg(named);
    // Each enumerator needs its case here: one without would leave this empty and end the text
    // after the first sentence.
    QString holds;
    switch (place.holds) {
    case ForeignPlace::Holds::project:
        holds = saveQuestionText("It holds a project; replacing it will overwrite that project's contents.");
        break;
    case ForeignPlace::Holds::emptyFolder: holds = saveQuestionText("It is empty."); break;
    case ForeignPlace::Holds::otherFiles:
        holds = saveQuestionText("It holds files that are not a project; replacing it will delete them.");
        break;
    case ForeignPlace::Holds::notAFolder:
        holds = saveQuestionText("It is a file, not a folder; replacing it will delete that file.");
        break;
    case ForeignPlace::Holds::unknown: holds = saveQuestionText("What it holds can't be looked at."); break;
    }
    return whose + QLatin1Char(' ') + holds;
}

} // namespace kinora::app
