#include "preview/GLComposition.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWidget>
#include <QWindow>

#if KINORA_GL_SWITCH_BUILT
#include <QBackingStore>
#include <qpa/qplatformbackingstore.h>

// Exported by Qt GUI; the web engine declares them the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE
#endif

namespace kinora::preview {

bool glSwitchApplies(bool built, QByteArrayView runningQt, QByteArrayView builtQt, QByteArrayView setting)
{
    return built && runningQt == builtQt && setting != "off";
}

bool turnsToGLInPlace()
{
    static const bool applies = glSwitchApplies(KINORA_GL_SWITCH_BUILT, qVersion(), QT_VERSION_STR,
                                                qgetenv("KINORA_GL_SWITCH"));
    return applies;
}

void deferShareContext()
{
#if KINORA_GL_SWITCH_BUILT
    if (!turnsToGLInPlace() || QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    // Set but not made: the web engine makes its own only when none is set. Cleanup routines
    // run last-added first, so this one runs after the web engine's, which still uses it.
    qt_gl_set_global_share_context(new QOpenGLContext);
    // Widgets that draw through GL look for the attribute, as after the engine's own set-up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qAddPostRoutine([] {
        QOpenGLContext *context = qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
        delete context;
    });
#endif
}

void ensureShareContext()
{
    // On the plain path the web engine made (or failed to make) the context already.
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    if (!turnsToGLInPlace() || !context || context->isValid())
        return;
    context->setScreen(QGuiApplication::primaryScreen());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
}

bool displayOffersOpenGL()
{
    ensureShareContext();
    const QOpenGLContext *context = QOpenGLContext::globalShareContext();
    return context && context->isValid();
}

QString missingOpenGLText()
{
    return QCoreApplication::translate("GLComposition",
                                       "This display offers no OpenGL, and the preview and export need it.");
}

void prepareForGL(QWidget &topLevel)
{
    if (!turnsToGLInPlace() || !topLevel.isWindow() || topLevel.testAttribute(Qt::WA_WState_Created))
        return;
    // The attribute has the widget's window object made now, before its native window, so
    // its surface type can still be set.
    topLevel.setAttribute(Qt::WA_NativeWindow);
    if (QWindow *window = topLevel.windowHandle())
        window->setSurfaceType(QSurface::OpenGLSurface);
}

bool composeThroughGL(QWidget &topLevel)
{
#if KINORA_GL_SWITCH_BUILT
    QWindow *window = topLevel.windowHandle();
    QBackingStore *store = topLevel.backingStore();
    if (!turnsToGLInPlace() || !window || !store || !store->handle()
        || window->surfaceType() != QSurface::OpenGLSurface)
        return false;
    if (store->handle()->rhi())
        return true;
    ensureShareContext();
    store->handle()->setRhiConfig(QPlatformBackingStoreRhiConfig(QPlatformBackingStoreRhiConfig::OpenGL));
    return store->handle()->rhi() != nullptr;
#else
    Q_UNUSED(topLevel);
    return false;
#endif
}

} // namespace kinora::preview
