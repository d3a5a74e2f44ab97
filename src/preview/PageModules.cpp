/*
 * Names the page's modules and libraries, and reads the application's own modules from its Qt
 * resources. pageModuleFiles() is the base list: libraryTable() appends it to the installed
 * libraries with empty paths, and findLibrary() searches the result. An empty installedPath is
 * therefore what marks a row as one of our own, and the lookup by file name relies on it. Both
 * lists are built on first use and then stay unchanged, so references and pointers into them
 * remain valid.
 */
#include "preview/PageModules.h"

#include <QFile>

#include <algorithm>

namespace kinora::preview {

QString pageModuleName(PageModule module)
{
    // There is no default case, so a compiler can warn when a new enumerator is not handled. A
    // value outside the enumeration gives an empty name.
    switch (module) {
    case PageModule::runtime: return QStringLiteral("plinkwave-runtime");
    case PageModule::elements: return QStringLiteral("plinkwave-elements");
    case PageModule::postfx: return QStringLiteral("plinkwave-postfx");
    case PageModule::callout: return QStringLiteral("plinkwave-callout");
    }
    return {};
}

QString pageModuleFileName(PageModule module)
{
    return pageModuleName(module) + QStringLiteral(".js");
}

std::optional<QByteArray> pageModuleData(PageModule module)
{
    QFile file(QStringLiteral(":/kinora/page/") + pageModuleFileName(module));
    // A resource that cannot be opened gives nothing, which differs from an empty file, whose
    // result is an empty byte array.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> pageModuleData(const QString &fileName)
{
    // This loop is needed beside the table lookup because plinkwave-runtime.js has no row in the
    // table and is found only here.
    for (const PageModule module :
         {PageModule::runtime, PageModule::elements, PageModule::postfx, PageModule::callout}) {
        if (fileName == pageModuleFileName(module))
            return pageModuleData(module);
    }
    // Further modules of ours that the main modules import: table rows without a path.
    const LibraryEntry *entry = findLibrary(fileName);
    // Only names that match a row exactly reach the resource path, so a requested name cannot lead
    // to some other resource. An installed library such as three.core.js has a path and gives
    // nothing here.
    if (entry && entry->installedPath.isEmpty()) {
        QFile file(QStringLiteral(":/kinora/page/") + fileName);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

const QList<PageModuleFile> &pageModuleFiles()
{
    // Keep each module after its entry, since the order is the preload order. A module added here
    // also gets a row in the library table, and its second name must be the file name of an entry.
    static const QList<PageModuleFile> modules = [] {
        const auto entry = [](const char *file) { return PageModuleFile{QString::fromLatin1(file), {}}; };
        const auto under = [](const char *file, const char *entryFile) {
            return PageModuleFile{QString::fromLatin1(file), QString::fromLatin1(entryFile)};
        };
        return QList<PageModuleFile>{
            entry("plinkwave-postfx.js"),
            under("plinkwave-callout.js", "plinkwave-postfx.js"),
            under("plinkwave-screen.js", "plinkwave-postfx.js"),
            under("plinkwave-cursor.js", "plinkwave-postfx.js"),
            under("plinkwave-stillness.js", "plinkwave-postfx.js"),
            under("plinkwave-postfx-rules.js", "plinkwave-postfx.js"),
            under("plinkwave-canvas.js", "plinkwave-postfx.js"),
            under("plinkwave-backgrounds.js", "plinkwave-postfx.js"),
            under("plinkwave-effect-chain.js", "plinkwave-postfx.js"),
            under("plinkwave-blurs.js", "plinkwave-postfx.js"),
            under("plinkwave-capture.js", "plinkwave-postfx.js"),
            under("plinkwave-materials.js", "plinkwave-postfx.js"),
            entry("plinkwave-elements.js"),
            under("plinkwave-devices.js", "plinkwave-elements.js"),
            under("plinkwave-preparation.js", "plinkwave-elements.js"),
        };
    }();
    return modules;
}

QString pageModuleUrl(const PageModuleFile &module)
{
    const QString scheme = QStringLiteral("plinkwave-lib://");
    // The entry's name stands where a URL has its host, so "./plinkwave-callout.js" imported by
    // plinkwave-postfx.js resolves to the address built here. A browser keeps one module instance
    // per URL, so a different spelling would load the file again.
    return module.entry.isEmpty() ? scheme + module.fileName : scheme + module.entry + QLatin1Char('/') + module.fileName;
}

const QList<LibraryEntry> &libraryTable()
{
    static const QList<LibraryEntry> table = [] {
        const auto entry = [](const QString &fileName, const QString &path) {
            // Splits at the last dot: "three.webgpu.js" becomes the resource name "three.webgpu"
            // and the extension "js".
            const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
            return LibraryEntry{fileName, fileName.left(dot), fileName.mid(dot + 1), path};
        };
        const auto row = [&entry](const char *file, const char *path) {
            return entry(QString::fromLatin1(file), QString::fromLatin1(path));
        };
        QList<LibraryEntry> rows{
            row("three.webgpu.js", "three/build/three.webgpu.js"),
            row("three.core.js", "three/build/three.core.js"),
            row("three.tsl.js", "three/build/three.tsl.js"),
            row("gsap.min.js", "gsap/dist/gsap.min.js"),
            row("SplitText.min.js", "gsap/dist/SplitText.min.js"),
            row("GLTFLoader.js", "three/examples/jsm/loaders/GLTFLoader.js"),
            row("BufferGeometryUtils.js", "three/examples/jsm/utils/BufferGeometryUtils.js"),
            row("SkeletonUtils.js", "three/examples/jsm/utils/SkeletonUtils.js"),
            row("BloomNode.js", "three/examples/jsm/tsl/display/BloomNode.js"),
            row("GaussianBlurNode.js", "three/examples/jsm/tsl/display/GaussianBlurNode.js"),
            row("MotionBlur.js", "three/examples/jsm/tsl/display/MotionBlur.js"),
            row("SMAANode.js", "three/examples/jsm/tsl/display/SMAANode.js"),
            row("GTAONode.js", "three/examples/jsm/tsl/display/GTAONode.js"),
            row("AnamorphicNode.js", "three/examples/jsm/tsl/display/AnamorphicNode.js"),
            row("DepthOfFieldNode.js", "three/examples/jsm/tsl/display/DepthOfFieldNode.js"),
        };
        // Our own modules get an empty path, which pageModuleData() tests before it looks in the
        // resources.
        for (const PageModuleFile &module : pageModuleFiles())
            rows << entry(module.fileName, QString());
        return rows;
    }();
    return table;
}

const LibraryEntry *findLibrary(const QString &fileName)
{
    // Compares whole names with case and returns the first match. The pointer refers to the static
    // table, so the caller must not delete it.
    for (const LibraryEntry &entry : libraryTable()) {
        if (entry.fileName == fileName)
            return &entry;
    }
    return nullptr;
}

QStringList libraryFileNames()
{
    QStringList names;
    for (const LibraryEntry &entry : libraryTable())
        names << entry.fileName;
    // Sorts by character code, so capitals come first: "SplitText.min.js" stands before
    // "gsap.min.js".
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray libraryMimeType(const QString &extension)
{
    // Expects the extension without its dot and in lower case, as the table stores it. Browsers
    // refuse a module script that is not served with a JavaScript type, so a new script extension
    // has to be added here.
    if (extension == QLatin1String("js") || extension == QLatin1String("mjs"))
        return "application/javascript";
    if (extension == QLatin1String("json"))
        return "application/json";
    if (extension == QLatin1String("css"))
        return "text/css";
    return "application/octet-stream";
}

} // namespace kinora::preview
