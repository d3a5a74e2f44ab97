/*
 * Holds a callback back until the mouse buttons are up, using a chain of single-shot timers. Each
 * timer's lambda owns a shared pointer to the wait state, so the state lives while a look is
 * pending and goes with the last one. The timers are bound to the context object, so its
 * destruction cancels them.
 */
#include "preview/MouseIdleWait.h"

#include "preview/PreviewEngine.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace kinora::preview {

bool mouseButtonHeld()
{
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}

namespace {

struct IdleWait : std::enable_shared_from_this<IdleWait>
{
    QPointer<QObject> context;
    std::function<void()> proceed;
    std::function<bool()> buttonHeld;

    void look()
    {
        if (!context)
            return;
        auto self = shared_from_this();
        if (buttonHeld()) {
            QTimer::singleShot(std::chrono::milliseconds(50), context.data(), [self] { self->look(); });
            return;
        }
        QTimer::singleShot(0, context.data(), [self] {
            if (self->buttonHeld())
                self->look();
            else
                self->proceed();
        });
    }
};

} // namespace

void waitUntilMouseIdle(QObject *context, std::function<void()> proceed, std::function<bool()> buttonHeld)
{
    auto wait = std::make_shared<IdleWait>();
    wait->context = context;
    wait->proceed = std::move(proceed);
    wait->buttonHeld = std::move(buttonHeld);
    wait->look();
}

void installMouseIdleWait(PreviewEngine &engine, std::function<bool()> buttonHeld)
{
    PreviewEngine *context = &engine;
    // buttonHeld is passed on as a copy, not moved, because the engine may call this wait more
    // than once.
    engine.setMouseIdleWait([context, buttonHeld = std::move(buttonHeld)](std::function<void()> proceed) {
        waitUntilMouseIdle(context, std::move(proceed), buttonHeld);
    });
}

} // namespace kinora::preview
