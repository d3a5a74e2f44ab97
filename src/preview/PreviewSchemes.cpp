#include "preview/PreviewSchemes.h"

#include <QWebEngineUrlScheme>

namespace kinora::preview {

void registerPreviewSchemes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *name : {kAssetScheme, kLibraryScheme, kProjectScheme}) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Secure and CORS-enabled so the page may load ES modules and media from them;
        // local, so the page file opened from the temporary folder may use them while
        // web content from the network may not.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                        | QWebEngineUrlScheme::LocalScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

} // namespace kinora::preview
