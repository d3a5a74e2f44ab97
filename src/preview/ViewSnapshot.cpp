#include "preview/ViewSnapshot.h"

#include "preview/PaintStamp.h"
#include "preview/PreviewEngine.h"

#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kinora::preview {

struct ViewSnapshot::Wait
{
    enum class Want { picture, seeThrough };
    Want want = Want::picture;
    std::function<void(QImage)> done;
    int code = 0;
    double cell = 0;
    bool finished = false;
    bool attemptQueued = false;
    int lookToken = 0; // the look that is due; earlier ones lapse
    QMetaObject::Connection replaced;
    QMetaObject::Connection redrawn;
};

ViewSnapshot::ViewSnapshot(PreviewEngine &engine, QObject *parent) : QObject(parent), m_engine(engine) {}

ViewSnapshot::~ViewSnapshot() = default;

void ViewSnapshot::take(std::function<void(QImage)> done)
{
    auto wait = std::make_shared<Wait>();
    wait->done = std::move(done);
    start(wait);
}

void ViewSnapshot::awaitSeeThrough(std::function<void(bool)> done)
{
    auto wait = std::make_shared<Wait>();
    wait->want = Wait::Want::seeThrough;
    QPointer<ViewSnapshot> self(this);
    wait->done = [self, done = std::move(done)](QImage picture) {
        const bool seen = !picture.isNull();
        if (!self)
            return done(seen);
        // The content comes back whatever happened; a page that went has none to restore.
        self->m_engine.pageCalls().call(paintstamp::restoreScript(), [done, seen](const PageCallResult &) { done(seen); });
    };
    start(wait);
}

void ViewSnapshot::start(const std::shared_ptr<Wait> &wait)
{
    wait->code = m_nextCode;
    m_nextCode = (m_nextCode + 1) % paintstamp::codes;

    QWidget *view = m_engine.webView();
    // A hidden view gets no new frames from its page: what it holds may be any older one.
    if (!view || !view->isVisible()) {
        QTimer::singleShot(0, this, [this, wait] { finish(wait, QImage()); });
        return;
    }
    QTimer::singleShot(timeout, this, [this, wait] { finish(wait, QImage()); });
    // A code set in a page that is being replaced is never shown.
    if (auto *web = qobject_cast<QWebEngineView *>(view))
        wait->replaced = connect(web->page(), &QWebEnginePage::loadStarted, this, [this, wait] { finish(wait, QImage()); });

    stamp(wait);
}

void ViewSnapshot::stamp(const std::shared_ptr<Wait> &wait)
{
    QPointer<ViewSnapshot> self(this);
    m_engine.pageCalls().call(
        wait->want == Wait::Want::seeThrough ? paintstamp::showOverEmptyPageScript(wait->code)
                                             : paintstamp::showScript(wait->code),
        [self, wait](const PageCallResult &result) {
            if (!self || wait->finished)
                return;
            bool ok = false;
            const double cell = result.value.toDouble(&ok);
            if (!result.ok || !ok)
                return self->finish(wait, QImage());
            if (wait->cell <= 0)
                self->stampAnswered(wait, cell);
        },
        timeout);
    QTimer::singleShot(stampAgain, this, [this, wait] {
        if (!wait->finished)
            stamp(wait);
    });
}

void ViewSnapshot::stampAnswered(const std::shared_ptr<Wait> &wait, double cell)
{
    if (paintstamp::corner(cell).isEmpty())
        return finish(wait, QImage());
    wait->cell = cell;
    // The page answers before it has drawn the code: the view cannot show it yet.
    awaitRedraw(wait);
}

void ViewSnapshot::attempt(const std::shared_ptr<Wait> &wait)
{
    wait->attemptQueued = false;
    if (wait->finished)
        return;
    QWidget *view = m_engine.webView();
    if (!view || !view->isVisible())
        return finish(wait, QImage());
    QImage picture = grab();
    if (paintstamp::carries(picture, wait->code, wait->cell)) {
        if (wait->want == Wait::Want::picture) {
            paintstamp::erase(picture, wait->cell);
            return finish(wait, std::move(picture));
        }
        if (paintstamp::clearCellSeeThrough(picture, wait->cell))
            return finish(wait, std::move(picture));
    }
    awaitRedraw(wait);
}

void ViewSnapshot::awaitRedraw(const std::shared_ptr<Wait> &wait)
{
    // The view draws again when its page has handed it a new frame; grabbing it makes it
    // draw as well, which is not news. Should it not say so, it is looked at regularly.
    if (!wait->redrawn) {
        QWidget *view = m_engine.webView();
        if (auto *surface = view ? view->findChild<QQuickWidget *>() : nullptr) {
            QPointer<ViewSnapshot> self(this);
            wait->redrawn = connect(
                surface->quickWindow(), &QQuickWindow::afterRendering, this,
                [self, wait] {
                    if (!self || self->m_grabbing || wait->finished || wait->attemptQueued)
                        return;
                    wait->attemptQueued = true;
                    const int token = ++wait->lookToken;
                    QTimer::singleShot(0, self.data(), [self, wait, token] {
                        if (self && token == wait->lookToken)
                            self->attempt(wait);
                    });
                },
                Qt::DirectConnection);
        }
    }
    const int token = ++wait->lookToken;
    QTimer::singleShot(lookAgain, this, [this, wait, token] {
        if (token == wait->lookToken)
            attempt(wait);
    });
}

void ViewSnapshot::finish(const std::shared_ptr<Wait> &wait, QImage image)
{
    if (wait->finished)
        return;
    wait->finished = true;
    ++wait->lookToken;
    disconnect(wait->replaced);
    disconnect(wait->redrawn);
    m_engine.pageCalls().call(paintstamp::hideScript(wait->code), [](const PageCallResult &) {});
    auto done = std::move(wait->done);
    done(std::move(image));
}

QImage viewPicture(QWidget *view)
{
    if (!view)
        return {};
    QImage image;
    // The view draws the page in a child of its own; its framebuffer keeps the page's
    // transparency, which a grab of the view would paint over.
    if (auto *surface = view->findChild<QQuickWidget *>())
        image = surface->grabFramebuffer();
    if (image.isNull())
        image = view->grab().toImage();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ViewSnapshot::grab()
{
    m_grabbing = true;
    QImage image = viewPicture(m_engine.webView());
    m_grabbing = false;
    return image;
}

} // namespace kinora::preview
