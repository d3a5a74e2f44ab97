#pragma once

#include <QByteArray>
#include <QStringView>

namespace kinora::preview {

// The MIME type of a file-name extension (without the dot, compared in lower case) from
// the asset scheme's fixed table of media, font, script, JSON and model types (not the
// document package's table: this one serves device models and frame-time files);
// "application/octet-stream" for any other extension or none.
QByteArray mimeTypeForExtension(QStringView extension);

// The same for a whole file name: the text after its last ".", if any.
QByteArray mimeTypeForFileName(QStringView fileName);

} // namespace kinora::preview
