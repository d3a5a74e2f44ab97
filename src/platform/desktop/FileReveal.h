#pragma once

#include <QString>
#include <QUrl>

namespace kinora::platform {

// Shows a file in the desktop's file manager with the file selected, through the
// "org.freedesktop.FileManager1" service's ShowItems on the session bus; without that
// service, opens the folder that holds the file. Answers whether either was done.
bool revealInFileManager(const QString &filePath);

// The folder opened when the file manager cannot select the file.
QUrl containingFolderUrl(const QString &filePath);

} // namespace kinora::platform
