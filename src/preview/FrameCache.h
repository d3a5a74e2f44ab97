#pragma once

#include <QString>

// Where the screen-recording side keeps the frames it extracts from videos, and how it
// names them. The preview's asset scheme reads from this folder.
namespace kinora::preview::framecache {

// "<application data folder>/ScreenFrames". Not created here.
QString rootDirectory();

// "<frames key>_<frame number, at least six digits>.jpg"; frame numbers count from 1.
QString frameFileName(const QString &framesKey, qint64 frameNumber);

// "<frames key>_times.json"
QString frameTimesFileName(const QString &framesKey);

} // namespace kinora::preview::framecache
