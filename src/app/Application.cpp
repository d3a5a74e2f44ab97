#include "app/Application.h"

#include "app/MainWindow.h"
#include "platform/AppIdentity.h"
#include "platform/analytics/UsageAnalytics.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace kinora::app {

bool hasDisplay()
{
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("QT_QPA_PLATFORM");
}

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(kApplicationName);
    QCoreApplication::setOrganizationName(kBundleIdentifier);
    QCoreApplication::setOrganizationDomain(kBundleIdentifier);
    QCoreApplication::setApplicationVersion(QStringLiteral(KINORA_VERSION));
    QGuiApplication::setApplicationDisplayName(kApplicationName);
    QGuiApplication::setDesktopFileName(kBundleIdentifier);
}

int runApplication(int argc, char **argv)
{
    if (!hasDisplay()) {
        std::fputs("needs an X display: try xvfb-run make run\n", stderr);
        return 1;
    }
    // The web engine only accepts scheme registrations made before the application exists.
    preview::registerPreviewSchemes();
    QApplication application(argc, argv);
    applyApplicationIdentity();
    analytics::startAnalytics(analytics::AnalyticsConfiguration::fromSettings());

    MainWindow window;
    window.show();
    return application.exec();
}

} // namespace kinora::app
