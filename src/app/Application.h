#pragma once

#include "document/UserPreferences.h"

namespace kinora::app {

// True when a GUI can be shown: an X display is set, or Qt was told which
// platform plug-in to use.
bool hasDisplay();

// Names the running QApplication: name, organisation, identifier and version.
void applyApplicationIdentity();

// Sets the widget palette for a theme; automatic keeps the system's.
void applyTheme(Theme theme);

// The process entry: start-up, the first document window and the event loop.
int runApplication(int argc, char **argv);

} // namespace kinora::app
