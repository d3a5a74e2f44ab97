#pragma once

#include <QByteArrayView>
#include <QString>

class QWidget;

namespace kinora::preview {

// The web view draws through GL, and the window holding it is composed through GL. Making the
// GL contexts and compiling the compositor's shaders takes a while in software GL, so the
// application's first window is drawn on the raster path and turns to GL only when the view
// arrives. The window keeps showing its last raster frame until the first GL one.
//
// That turn uses Qt's private backing-store calls, which change between Qt releases: it is
// built only where they compile as used, and taken only on the Qt it was built against. Elsewhere
// the functions below do nothing and the window takes the plain path: the web engine makes the
// GL share context in the application's constructor, and Qt makes the native window again when
// the view joins it (the start is slower; nothing else changes).

// Whether the turn applies: built with it (`built`), the running Qt's version the one built
// against, and not set aside by `setting` (the environment's KINORA_GL_SWITCH; "off" takes the
// plain path, so that the window tests can run there too).
bool glSwitchApplies(bool built, QByteArrayView runningQt, QByteArrayView builtQt, QByteArrayView setting);
// The same for this build and process.
bool turnsToGLInPlace();

// Before the application exists: the GL context all others share with is made by
// ensureShareContext() instead of in the application's constructor, where the web engine
// would make it.
void deferShareContext();

// Makes the shared GL context if it was deferred and not made yet. Any GL context made
// before it would fail, so everything that starts GL work calls this first.
void ensureShareContext();

// Whether the display gives the application OpenGL (making the shared context first if it was
// deferred). Without it the web view cannot be shown: Qt ends the process when it flushes a
// window holding it.
bool displayOffersOpenGL();
// What the user is told when it does not.
QString missingOpenGLText();

// Before a top-level is first shown: its native window is made able to show GL, while
// everything in it is still drawn on the raster path. Does nothing for a window already made.
void prepareForGL(QWidget &topLevel);

// Before a widget that draws through GL joins the window: the window's contents are
// composed through GL from now on. Without this, the GL widget would have Qt make the native
// window again (it vanishes and comes back blank for a moment); with it, the window stays
// and shows its last frame until the first composed one. True when the window is composed
// through GL; false when the window was not prepared (Qt then makes it again, as before).
bool composeThroughGL(QWidget &topLevel);

} // namespace kinora::preview
