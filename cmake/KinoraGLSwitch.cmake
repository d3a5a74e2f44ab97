# Whether the first window's turn to GL composition (src/preview/GLComposition.cpp) can be built:
# it uses Qt GUI's private backing-store calls and share-context functions, which compile only
# against the Qt releases that have them in this form. Sets KINORA_GL_SWITCH_BUILT; with
# -DKINORA_GL_SWITCH=OFF it is off whatever the Qt, and the application always takes the plain
# path.
option(KINORA_GL_SWITCH "Build the first window's turn to GL composition where Qt allows it" ON)

if(NOT KINORA_GL_SWITCH)
  set(KINORA_GL_SWITCH_BUILT OFF)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Gui)
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_LIBRARIES Qt6::GuiPrivate)
set(CMAKE_REQUIRED_QUIET ON)
# The calls exactly as GLComposition.cpp makes them.
check_cxx_source_compiles([[
#include <QBackingStore>
#include <QOpenGLContext>
#include <qpa/qplatformbackingstore.h>
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE
int main()
{
    qt_gl_set_global_share_context(qt_gl_global_share_context());
    QBackingStore *store = nullptr;
    store->handle()->setRhiConfig(QPlatformBackingStoreRhiConfig(QPlatformBackingStoreRhiConfig::OpenGL));
    return store->handle()->rhi() != nullptr;
}
]] KINORA_GL_SWITCH_COMPILES)
cmake_pop_check_state()

if(KINORA_GL_SWITCH_COMPILES)
  set(KINORA_GL_SWITCH_BUILT ON)
else()
  set(KINORA_GL_SWITCH_BUILT OFF)
  message(STATUS "Qt ${Qt6_VERSION}'s private backing-store calls differ: the first window takes the plain path to GL")
endif()
