#pragma once

#include "platform/Result.h"

#include <QString>

namespace kinora::library {

enum class AssetNameRefusal {
    blank,           // nothing left once white space is trimmed
    notOneComponent, // holds "/" or "\", or is "." or ".."
};

// The name a user typed for an asset, trimmed of white space and line breaks at both ends.
// It stays one path component so that using it as a file name never leaves the folder.
Result<QString, AssetNameRefusal> checkedAssetName(const QString &typed);

} // namespace kinora::library
