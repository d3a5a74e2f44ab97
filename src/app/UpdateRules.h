#pragma once

#include <QString>

namespace kinora::app {

// The update pill's hover help: "Plinkwave Kinora 1.4.0 is available. Click to review and install".
QString updatePillHelp(const QString &pendingVersion);

// What a click on the update pill does: offer the downloaded and verified package when one
// is kept, otherwise check now as if the user had chosen "Check for Updates…".
enum class PillAction { showVerifiedFile, checkForUpdates };
PillAction pillAction(const QString &verifiedFile, bool verifiedFileExists);

// The texts of the update messages: a title, the main text and the detail.
struct UpdateMessage
{
    QString title;
    QString text;
    QString detail;
};

// A check the user asked for found `version`; `canDownload` says whether a signing key is
// configured, without which nothing is downloaded; `downloading` that "Automatically update"
// already fetches it.
UpdateMessage updateFoundMessage(const QString &version, const QString &currentVersion, bool canDownload,
                                 bool downloading);
UpdateMessage upToDateMessage(const QString &currentVersion);
UpdateMessage checkFailedMessage(const QString &error);
UpdateMessage downloadFailedMessage(const QString &error);
UpdateMessage verifiedDownloadMessage(const QString &version);
// "Show in Folder" found nothing on this desktop that could open the folder of `path`.
UpdateMessage folderNotOpenedMessage(const QString &path);

} // namespace kinora::app
