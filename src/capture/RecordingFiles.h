#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QString>

namespace kinora::capture {

// The folder that holds takes until they are imported: "Recordings" in the user's cache
// folder, created with mode 0700 and refused when it is a link or belongs to someone else.
// (Takes never go to a shared temporary folder where another user could guess the name.)
kinora::Result<QString> recordingsFolder();

// "Screen Recording yyyy-MM-dd at HH.mm.ss.mov" for the local time `when`.
QString recordingFileName(const QDateTime &when);

// Creates a new, empty movie file for a take in the recordings folder, exclusively
// (an existing name gets " 2", " 3", ... before the extension) and readable only by the
// user. Returns its path.
kinora::Result<QString> createRecordingFile(const QDateTime &when = QDateTime::currentDateTime());

} // namespace kinora::capture
