// The application as `cmake --install` lays it out in a prefix of its own: the files land where
// desktops look for them, the validators accept the desktop entry and the metainfo, and the
// installed binary starts and serves the page from the installed data while the source tree
// and the build folder are out of its reach.
#include "platform/AppIdentity.h"
#include "platform/ui/ApplicationIcon.h"
#include "preview/PageModules.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <unistd.h>

using namespace kinora;

namespace {

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, process.errorString()};
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, QStringLiteral("timed out")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QString installedWindowTree()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(5000))
        return {};
    return QString::fromUtf8(xwininfo.readAllStandardOutput());
}

} // namespace

class InstalledAppTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefix;
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        const ToolRun install = runTool(QStringLiteral(KINORA_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(KINORA_BUILD_DIR), QStringLiteral("--prefix"),
                                 m_prefix.path()});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void filesLandWhereDesktopsLook()
    {
        const QString entry = QString(kDesktopEntryName);
        const QFileInfo binary(installed(QStringLiteral("bin/plinkwave-kinora")));
        QVERIFY(binary.isFile() && binary.isExecutable());
        QVERIFY(QFileInfo(installed(QStringLiteral("share/applications/") + entry + QStringLiteral(".desktop"))).isFile());
        QVERIFY(QFileInfo(installed(QStringLiteral("share/metainfo/com.plinkwave.kinora.metainfo.xml"))).isFile());
        QVERIFY(QFileInfo(installed(QStringLiteral("share/icons/hicolor/scalable/apps/") + entry + QStringLiteral(".svg")))
                    .isFile());
        for (const int side : ui::applicationIconSizes()) {
            const QString png = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(side) + entry
                                          + QStringLiteral(".png"));
            QCOMPARE(QImageReader(png).size(), QSize(side, side));
        }
        // The data the program reads at run time, beside it.
        const QDir data(installed(QStringLiteral("share/plinkwave-kinora")));
        for (const char *resource : {"resources/Catalog.json", "resources/CameraPresets.json",
                                     "resources/iPhone17ProMax-optimized.glb", "node_modules/three/package.json",
                                     "node_modules/gsap/package.json"})
            QVERIFY2(QFileInfo(data.filePath(QLatin1String(resource))).isFile(), resource);
        // Every library the page imports, unless the program carries a stand-in of its own.
        for (const preview::LibraryEntry &library : preview::libraryTable()) {
            if (!library.installedPath.isEmpty() && !QFileInfo::exists(QStringLiteral(":/kinora/page/lib/") + library.fileName))
                QVERIFY2(QFileInfo(data.filePath(QStringLiteral("node_modules/") + library.installedPath)).isFile(),
                         qPrintable(library.installedPath));
        }
    }

    void validatorsAcceptTheEntryAndTheMetainfo()
    {
        const QString desktopFile = installed(QStringLiteral("share/applications/plinkwave-kinora.desktop"));
        const ToolRun entry = runTool(QStringLiteral("desktop-file-validate"), {desktopFile});
        QVERIFY2(entry.exitCode == 0 && entry.output.trimmed().isEmpty(), qPrintable(entry.output));
        const ToolRun metainfo = runTool(QStringLiteral("appstreamcli"),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                  installed(QStringLiteral("share/metainfo/com.plinkwave.kinora.metainfo.xml"))});
        QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.output));

        // The entry starts the installed program with the packages it is given, under the
        // icon installed beside it.
        QFile file(desktopFile);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Exec=plinkwave-kinora %F")));
        QVERIFY(lines.contains(QStringLiteral("Icon=") + kDesktopEntryName));
        QVERIFY(lines.contains(QStringLiteral("Categories=AudioVideo;Video;AudioVideoEditing;")));
    }

    void installedProgramRunsWithoutTheBuild()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "this test runs under a virtual display");
        // A mount namespace of its own in which empty folders cover the source tree and the
        // build folder: whatever the program needs must come from the prefix.
        const QString hide = QStringLiteral(R"(for folder in "$1" "$2"; do mount -t tmpfs none "$folder" 2>/dev/null || test ! -e "$folder" || exit 97; done; shift 2; exec "$@")");
        QStringList arguments;
        if (::geteuid() != 0)
            arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        arguments << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c") << hide
                  << QStringLiteral("hide") << QStringLiteral(KINORA_BUILD_DIR) << QStringLiteral(KINORA_SOURCE_DIR)
                  << installed(QStringLiteral("bin/plinkwave-kinora"));
        QProcess app;
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral("unshare"), arguments);
        QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));

        QString output;
        const QRegularExpression window(QStringLiteral(R"("Untitled . Plinkwave Kinora".*\s(\d+)x(\d+)\+)"));
        const auto served = [&output] { return output.contains(QStringLiteral("[BundledLibs] serving three.core.js")); };
        // The page asks for its libraries from the window, so the window is up once they are served.
        (void)QTest::qWaitFor([&] {
            output += QString::fromUtf8(app.readAll());
            return served() || app.state() != QProcess::Running;
        }, 120000);
        output += QString::fromUtf8(app.readAll());
        QVERIFY2(app.state() == QProcess::Running, qPrintable(output));
        QVERIFY2(served(), qPrintable(output));
        QTRY_VERIFY2_WITH_TIMEOUT(window.match(installedWindowTree()).hasMatch(), qPrintable(installedWindowTree()), 30000);
        QVERIFY2(!output.contains(QStringLiteral("resource not in bundle")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("[BundledLibs] failed to read")), qPrintable(output));

        app.terminate();
        QVERIFY(app.waitForFinished(15000));
    }
};

KINORA_TEST_GUILESS_MAIN(InstalledAppTest)
#include "tst_installed_app.moc"
