#pragma once

#include <QByteArray>

namespace kinora::preview {

inline constexpr char kAssetScheme[] = "plinkwave-asset";
inline constexpr char kLibraryScheme[] = "plinkwave-lib";
inline constexpr char kProjectScheme[] = "plinkwave-project";

// Registers the preview's three URL schemes with the web engine. Must run before the
// application object exists; later calls do nothing.
void registerPreviewSchemes();

} // namespace kinora::preview
