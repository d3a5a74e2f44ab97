#include "app/Acknowledgements.h"

#include "platform/AppPaths.h"
#include "platform/MediaLibraryInfo.h"
#include "platform/ui/Symbols.h"
#include "platform/update/Updater.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace kinora::app {

namespace {

// Gives the free functions and the plain struct's methods a tr(), which otherwise comes with
// QObject classes. Strings passed through it share one translation context, so their translations
// have to be filed under that name.
QString tr(const char *text)
{
    return QCoreApplication::translate("kinora::app::About", text);
}

// The label ends up in the entry's row, the file is the resource path that licenseText() opens
// later.
struct FfmpegLicense
{
    QString label;
    QString file;
};

// FFmpeg's own words for its build licence, as a short label and the text that goes with it.
FfmpegLicense ffmpegLicense(const QString &statement)
{
    // Only the start of the statement counts. "LGPL version 2.1 or later" gives the LGPL 2.1 pair,
    // and an LGPL statement cannot match a GPL test further down although it contains the same
    // letters.
    if (statement.startsWith(QLatin1String("LGPL version 2.1")))
        return {QStringLiteral("LGPL-2.1-or-later"), QStringLiteral("licenses/lgpl-2.1.txt")};
    if (statement.startsWith(QLatin1String("LGPL version 3")))
        return {QStringLiteral("LGPL-3.0-or-later"), QStringLiteral("licenses/lgpl-3.0.txt")};
    if (statement.startsWith(QLatin1String("GPL version 3")))
        return {QStringLiteral("GPL-3.0-or-later"), QStringLiteral("licenses/gpl-3.0.txt")};
    if (statement.startsWith(QLatin1String("GPL version 2")))
        return {QStringLiteral("GPL-2.0-or-later"), QStringLiteral("licenses/gpl-2.0.txt")};
    // A statement that fits no prefix becomes the label word for word, paired with the GPL 2 text.
    // An empty one gets the GPL 2 label as well, so neither field is left empty.
    return {statement.isEmpty() ? QStringLiteral("GPL-2.0-or-later") : statement,
            QStringLiteral("licenses/gpl-2.0.txt")};
}

} // namespace

QString Acknowledgement::licenseText() const
{
    QFile file(paths::resourcePath(licenseFile));
    // A file that cannot be opened gives an empty string rather than a lone heading, so a caller
    // can test the result for emptiness.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // An entry without a version, such as x264, gets just its name as the heading, with no
    // trailing space.
    const QString heading = version.isEmpty() ? name : name + QLatin1Char(' ') + version;
    return heading + QStringLiteral("\n\n") + text;
}

QString Acknowledgement::accessibleName() const
{
    // The space before the word belongs to the translated string; a translation that drops it
    // would run the label and the word together.
    return name + QStringLiteral(", ") + license + tr(" license");
}

QString Acknowledgement::toolTip() const
{
    return tr("Show ") + name + tr(" license");
}

QString Acknowledgement::subtitle() const
{
    const QString label = license + tr(" license");
    // Licence "MIT" with version "1.2" gives "MIT license · version 1.2"; without a version the
    // separator goes too, leaving "MIT license".
    return version.isEmpty() ? label : label + QStringLiteral(" · ") + tr("version %1").arg(version);
}

LibraryVersions LibraryVersions::current()
{
    LibraryVersions versions;
    // qVersion() reports the Qt loaded at run time, which can differ from the one the program was
    // compiled against.
    versions.qt = QString::fromLatin1(qVersion());
    versions.qtWebEngine = QString::fromLatin1(qWebEngineVersion());
    versions.chromium = QString::fromLatin1(qWebEngineChromiumVersion());
    // One query supplies both FFmpeg strings and both encoder flags, so the licence shown and the
    // encoders listed come from the same answer.
    const media::MediaLibraryInfo media = media::mediaLibraryInfo();
    versions.ffmpeg = QString::fromStdString(media.version);
    versions.ffmpegLicense = QString::fromStdString(media.license);
    versions.hasX264 = media.hasX264;
    versions.hasX265 = media.hasX265;
    const QString pageLibraries = paths::pageLibrariesDir();
    // The page libraries are packages on disk, so their versions are read from the package.json in
    // each folder. An unreadable one leaves the version empty and the entry is still listed.
    versions.threeJs = npmPackageVersion(pageLibraries + QStringLiteral("/three"));
    versions.gsap = npmPackageVersion(pageLibraries + QStringLiteral("/gsap"));
    // libxcb tells no version at run time: this is the one the build was made against.
    versions.xcb = QStringLiteral(KINORA_XCB_VERSION);
    versions.sodium = update::signingLibraryVersion();
    versions.lucide = ui::symbolSetVersion();
    return versions;
}

// What varies between builds comes in through the argument; nothing is queried here, so a
// hand-filled LibraryVersions gives a predictable list.
QList<Acknowledgement> acknowledgements(const LibraryVersions &versions)
{
    const FfmpegLicense ffmpeg = ffmpegLicense(versions.ffmpegLicense);
    // Entries are filled by position: name, summary, licence label, project link, licence link,
    // version, licence file. The last two are both strings, so swapping them would still compile.
    // An entry without a licence page of its own passes std::nullopt.
    QList<Acknowledgement> list{
        {QStringLiteral("Qt"), tr("Application framework: windows, widgets, settings, images and networking."),
         QStringLiteral("LGPL-3.0"), QUrl(QStringLiteral("https://www.qt.io")),
         QUrl(QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations")), versions.qt,
         QStringLiteral("licenses/lgpl-3.0.txt")},
        {QStringLiteral("Qt WebEngine"), tr("The preview's web view, built on Chromium %1.").arg(versions.chromium),
         QStringLiteral("LGPL-3.0"), QUrl(QStringLiteral("https://doc.qt.io/qt-6/qtwebengine-index.html")),
         std::nullopt, versions.qtWebEngine, QStringLiteral("licenses/lgpl-3.0.txt")},
        {QStringLiteral("Chromium"), tr("The browser engine that renders the preview."),
         QStringLiteral("BSD-3-Clause"), QUrl(QStringLiteral("https://www.chromium.org")), std::nullopt,
         versions.chromium, QStringLiteral("licenses/chromium-bsd-3-clause.txt")},
        {QStringLiteral("FFmpeg"), tr("Video and audio decoding, encoding and conversion."), ffmpeg.label,
         QUrl(QStringLiteral("https://ffmpeg.org")), QUrl(QStringLiteral("https://ffmpeg.org/legal.html")),
         versions.ffmpeg, ffmpeg.file},
    };
    // The encoders are appended before the remaining libraries so that they directly follow
    // FFmpeg, through which they are used. Their version stays empty, so their subtitle is the
    // licence alone.
    if (versions.hasX264) {
        list.append({QStringLiteral("x264"), tr("H.264 video encoder, used through FFmpeg."),
                     QStringLiteral("GPL-2.0-or-later"), QUrl(QStringLiteral("https://www.videolan.org/developers/x264.html")),
                     std::nullopt, QString(), QStringLiteral("licenses/gpl-2.0.txt")});
    }
    if (versions.hasX265) {
        list.append({QStringLiteral("x265"), tr("HEVC video encoder, used through FFmpeg."),
                     QStringLiteral("GPL-2.0-or-later"), QUrl(QStringLiteral("https://www.x265.org")), std::nullopt,
                     QString(), QStringLiteral("licenses/gpl-2.0.txt")});
    }
    // These entries do not depend on the build: the list has nine entries without the encoders and
    // eleven with both.
    list.append({
        {QStringLiteral("GSAP"), tr("Timeline-based animation engine."), QStringLiteral("GreenSock Standard"),
         QUrl(QStringLiteral("https://gsap.com")), QUrl(QStringLiteral("https://gsap.com/standard-license")),
         versions.gsap, QStringLiteral("licenses/gsap-standard-license.txt")},
        {QStringLiteral("Three.js"), tr("Web-based 3D rendering library."), QStringLiteral("MIT"),
         QUrl(QStringLiteral("https://threejs.org")), std::nullopt, versions.threeJs,
         QStringLiteral("licenses/three-mit.txt")},
        {QStringLiteral("libxcb"), tr("X11 protocol bindings: screen capture and the pointer."), QStringLiteral("MIT"),
         QUrl(QStringLiteral("https://xcb.freedesktop.org")), std::nullopt, versions.xcb,
         QStringLiteral("licenses/xcb-mit.txt")},
        {QStringLiteral("libsodium"), tr("Signature checks of downloaded updates."), QStringLiteral("ISC"),
         QUrl(QStringLiteral("https://libsodium.org")), std::nullopt, versions.sodium,
         QStringLiteral("licenses/libsodium-isc.txt")},
        {QStringLiteral("Lucide"), tr("Icons of the scene strip, the timeline and their menus."), QStringLiteral("ISC"),
         QUrl(QStringLiteral("https://lucide.dev")), QUrl(QStringLiteral("https://lucide.dev/license")), versions.lucide,
         QStringLiteral("licenses/lucide-isc.txt")},
    });
    return list;
}

QString aboutVersionText(const std::optional<QString> &version)
{
    // No value and an empty string are treated alike. The test for a value comes first because an
    // empty optional must not be dereferenced.
    const QString shown = version && !version->isEmpty() ? *version : QStringLiteral("—");
    return tr("Version ") + shown + tr(" Beta");
}

QString copyrightYear(const QDate &date)
{
    // QString::number() ignores the locale, so no digit grouping can turn 2026 into "2,026". An
    // invalid date gives "0".
    return QString::number(date.year());
}

QString copyrightLine(const QDate &date)
{
    return QStringLiteral("© ") + copyrightYear(date) + QStringLiteral(" Plinkwave");
}

QString npmPackageVersion(const QString &packageDir)
{
    QFile file(packageDir + QStringLiteral("/package.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each step passes a failure on as an empty value: broken JSON gives a null document, its
    // object is empty, and a missing field reads as an empty string. A version that is not a JSON
    // string ends up empty too.
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("version")).toString();
}

} // namespace kinora::app
