/*
 * Brings the program up and runs it until the event loop ends. runApplication() works in a strict
 * order: display check, web engine set-up, the QApplication and its identity, the command line,
 * the theme, then the updater and the windows. The long-lived objects are locals of that function,
 * so they outlast the event loop and are destroyed in reverse order after it. Later theme changes
 * come back to applyTheme() through a signal.
 */
#include "app/Application.h"

#include "app/ColorResources.h"
#include "app/DocumentWindows.h"
#include "app/MainWindow.h"
#include "app/ShellWindows.h"
#include "app/WindowBackdrop.h"
#include "app/WelcomeGate.h"
#include "app/WelcomeSheet.h"
#include "document/UserPreferences.h"
#include "platform/AppIdentity.h"
#include "platform/analytics/UsageAnalytics.h"
#include "platform/desktop/FileReveal.h"
#include "platform/ui/ApplicationIcon.h"
#include "platform/update/UpdateReminder.h"
#include "platform/update/Updater.h"
#include "preview/EngineSwitches.h"
#include "preview/GLComposition.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

namespace kinora::app {

bool hasDisplay()
{
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        // A variable that is set but empty counts as unset.
        return value && *value;
    };
    // QT_QPA_PLATFORM=offscreen, for example, passes without DISPLAY.
    return set("DISPLAY") || set("QT_QPA_PLATFORM");
}

void applyApplicationIdentity()
{
    // A default-constructed QSettings finds its storage through the organisation and application
    // names, so these must be set before settings such as the recent documents are read.
    QCoreApplication::setApplicationName(kApplicationName);
    QCoreApplication::setOrganizationName(kBundleIdentifier);
    QCoreApplication::setOrganizationDomain(kBundleIdentifier);
    QCoreApplication::setApplicationVersion(QStringLiteral(KINORA_VERSION));
    QGuiApplication::setApplicationDisplayName(kApplicationName);
    QGuiApplication::setDesktopFileName(kDesktopEntryName);
    QGuiApplication::setWindowIcon(ui::applicationIcon());
}

void applyTheme(Theme theme)
{
    // Captured on the first call only, before this function replaces the palette. A palette set
    // elsewhere before that call would be taken for the system's.
    static const QPalette systemPalette = QApplication::palette();
    if (theme == Theme::automatic) {
        QApplication::setPalette(systemPalette);
        return;
    }
    // Fusion draws its controls from the palette, while a platform style may ignore parts of it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(widgets::paletteFor(colorSchemeFor(theme, systemPalette)));
}

int runApplication(int argc, char **argv)
{
    // Tested before the QApplication is constructed, because Qt aborts the process when it cannot
    // load a platform plug-in.
    if (!hasDisplay()) {
        std::fputs("needs an X display: try xvfb-run make run\n", stderr);
        return 1;
    }
    // The web engine reads its switches, and only accepts scheme registrations, before the
    // application exists.
    preview::applyEngineSwitches();
    preview::registerPreviewSchemes();
    // The GL share context is made once the first window is drawn, not in the constructor.
    preview::deferShareContext();
    QApplication application(argc, argv);
    applyApplicationIdentity();
    WindowBackdrop backdrop;
    application.installEventFilter(&backdrop);
    // No usage event leaves before the user has accepted the welcome sheet.
    WelcomeGate welcome([] { analytics::startAnalytics(analytics::AnalyticsConfiguration::fromSettings()); });
    welcome.applicationStarted();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Turns screen recordings into short product videos."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("package"),
                                 QStringLiteral("Project packages (.kinora folders) to open."),
                                 QStringLiteral("[package...]"));
    // Ends the process here for --help, --version or an unknown option, so no window is created
    // then. The version printed is the one applyApplicationIdentity() set.
    parser.process(application);

    // The signal reports only later changes, so the stored theme is applied once by hand, before
    // the document windows open.
    applyTheme(UserPreferences::shared().theme());
    QObject::connect(&UserPreferences::shared(), &UserPreferences::themeChanged, &application, &applyTheme);

    // Update checks run only when the settings (or the build) name a feed.
    update::Updater updater(update::UpdaterConfiguration::fromSettings(QStringLiteral(KINORA_VERSION)),
                            update::UpdateReminder::shared());
    ShellWindows shell(updater, update::UpdateReminder::shared(), UserPreferences::shared(),
                       &platform::revealInFileManager);

    // Declared after welcome and shell and so destroyed before them: its signal reaches both, and
    // the lambda below holds welcome by reference.
    DocumentWindows documents(RecoveryStore(RecoveryStore::defaultRoot()));
    QObject::connect(&documents, &DocumentWindows::windowShown, &shell, &ShellWindows::attach);
    QObject::connect(&documents, &DocumentWindows::windowShown, &application,
                     [&welcome](MainWindow *window) { WelcomeSheet::presentIfDue(welcome, window); });
    // Both windowShown connections must exist by now, or a window shown during start() would be
    // missed by them.
    documents.start(parser.positionalArguments());
    updater.startAutomaticChecks();
    return application.exec();
}

} // namespace kinora::app
