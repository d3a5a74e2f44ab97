/*
 * Trims a typed asset name and answers it, or the reason it is refused.
 */
#include "library/AssetNames.h"

namespace kinora::library {

Result<QString, AssetNameRefusal> checkedAssetName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return Err(AssetNameRefusal::blank);
    // The dots must be the whole name: "a..b" passes, " .. " does not.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return Err(AssetNameRefusal::notOneComponent);
    return name;
}

} // namespace kinora::library
