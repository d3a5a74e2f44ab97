#pragma once

#include "platform/AppIdentity.h"

#include <QString>

namespace kinora::platform {

// A progress indicator on the application's launcher icon (the export's progress).
class ProgressIndicator
{
public:
    virtual ~ProgressIndicator() = default;
    // Hides the indicator and sets it back to 0.
    virtual void reset() = 0;
    // Shows `fraction` (clamped to 0...1).
    virtual void setProgress(double fraction) = 0;
};

// The desktop's launcher-entry progress: the "Update" signal of the
// "com.canonical.Unity.LauncherEntry" interface on the session bus, which the KDE Plasma
// task manager and the GNOME docks show on the application's icon. Silent when there is
// no session bus.
class LauncherEntryProgress final : public ProgressIndicator
{
public:
    // `desktopFileId` names the application's desktop entry ("plinkwave-kinora.desktop").
    explicit LauncherEntryProgress(QString desktopFileId = QString(kDesktopEntryName) + QStringLiteral(".desktop"));

    void reset() override;
    void setProgress(double fraction) override;

    // The object path the signal is sent from and the application id it names.
    QString objectPath() const;
    QString appUri() const { return QStringLiteral("application://") + m_desktopFileId; }

private:
    void send(double progress, bool visible);
    QString m_desktopFileId;
};

} // namespace kinora::platform
