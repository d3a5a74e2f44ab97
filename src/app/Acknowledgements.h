#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kinora::app {

// One open-source library this build uses, as the About window lists it.
struct Acknowledgement
{
    QString name;
    QString summary;
    // The short licence label ("MIT", "LGPL-3.0", ...), shown followed by " license".
    QString license;
    QUrl projectUrl;
    std::optional<QUrl> licenseUrl;
    // The version the library reports while the program runs; empty when it reports none.
    QString version;
    // The resource file ("licenses/…") that holds the full licence text.
    QString licenseFile;

    // The full licence text shipped with the application; empty when the file is missing.
    QString licenseText() const;
    // "Three.js, MIT license".
    QString accessibleName() const;
    // "Show Three.js license".
    QString toolTip() const;
    // The licence label and " license", with the version when there is one.
    QString subtitle() const;
};

// What the running libraries tell of themselves.
struct LibraryVersions
{
    QString qt;
    QString qtWebEngine;
    QString chromium;
    QString ffmpeg;
    // FFmpeg's own statement of the licence it was built under.
    QString ffmpegLicense;
    bool hasX264 = false;
    bool hasX265 = false;
    QString threeJs;
    QString gsap;
    QString xcb;
    QString sodium;
    // The icon set the symbols were copied from at build time.
    QString lucide;

    static LibraryVersions current();
};

// The libraries of this build, in the order the About window lists them.
QList<Acknowledgement> acknowledgements(const LibraryVersions &versions);

// "Version 1.4.2 Beta"; without a version, an em dash stands in: "Version — Beta".
QString aboutVersionText(const std::optional<QString> &version);
// The copyright year as a plain whole number in every locale ("2026").
QString copyrightYear(const QDate &date);
QString copyrightLine(const QDate &date);

// The "version" field of an npm package's package.json in `packageDir`; empty when unreadable.
QString npmPackageVersion(const QString &packageDir);

} // namespace kinora::app
