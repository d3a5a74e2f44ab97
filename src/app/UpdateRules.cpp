/*
 * Words the update messages and decides what a click on the pill does, keeping no state. The
 * caller gathers the facts, such as whether the file exists, and passes them in; the functions
 * only choose and fill in texts.
 */
#include "app/UpdateRules.h"

#include <QCoreApplication>
#include <QDir>

namespace kinora::app {

namespace {

// Free functions have no QObject::tr(), so the context is named here. It is part of the lookup
// key: changing it would leave existing translations unfound.
QString tr(const char *text)
{
    return QCoreApplication::translate("kinora::app::Updates", text);
}

} // namespace

// The spaces around the version belong to the translated pieces, so a translation has to keep
// them.
QString updatePillHelp(const QString &pendingVersion)
{
    return tr("Plinkwave Kinora ") + pendingVersion + tr(" is available. Click to review and install");
}

// Both conditions must hold: a recorded path whose file has vanished leads to a check, and so does
// an empty path.
PillAction pillAction(const QString &verifiedFile, bool verifiedFileExists)
{
    return !verifiedFile.isEmpty() && verifiedFileExists ? PillAction::showVerifiedFile : PillAction::checkForUpdates;
}

// Without canDownload, the value of downloading makes no difference: the text about the missing
// key is used.
UpdateMessage updateFoundMessage(const QString &version, const QString &currentVersion, bool canDownload,
                                 bool downloading)
{
    if (canDownload && downloading) {
        return {tr("Software Update"), tr("Plinkwave Kinora %1 is available.").arg(version),
                tr("You have version %1. The new version is downloading; it is kept only if its signature "
                   "verifies, and you will be told when it is ready.")
                    .arg(currentVersion)};
    }
    return {tr("Software Update"), tr("Plinkwave Kinora %1 is available.").arg(version),
            canDownload ? tr("You have version %1. Download the new version now? It is checked against the "
                             "publisher's signature before it is kept.")
                              .arg(currentVersion)
                        : tr("You have version %1. This copy has no update signing key, so the new version "
                             "can't be downloaded from here.")
                              .arg(currentVersion)};
}

UpdateMessage upToDateMessage(const QString &currentVersion)
{
    return {tr("Software Update"), tr("You're up to date!"),
            tr("Plinkwave Kinora %1 is the newest version available.").arg(currentVersion)};
}

// The error is shown as the detail exactly as received, so it should already be readable and
// translated.
UpdateMessage checkFailedMessage(const QString &error)
{
    return {tr("Software Update"), tr("Couldn't check for updates."), error};
}

UpdateMessage downloadFailedMessage(const QString &error)
{
    return {tr("Software Update"), tr("The update couldn't be downloaded."), error};
}

UpdateMessage verifiedDownloadMessage(const QString &version)
{
    return {tr("Software Update"), tr("Plinkwave Kinora %1 is ready to install.").arg(version),
            tr("The new version was downloaded and its signature verified. Nothing was installed or run: "
               "open its folder to install it.")};
}

// Gives the full path, in the platform's own notation, so the user can still find the file by
// hand.
UpdateMessage folderNotOpenedMessage(const QString &path)
{
    return {tr("Software Update"), tr("Couldn't open the folder."),
            tr("No file manager or folder handler on this desktop could open it. The update is at %1")
                .arg(QDir::toNativeSeparators(path))};
}

} // namespace kinora::app
