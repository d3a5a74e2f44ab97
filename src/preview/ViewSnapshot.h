#pragma once

#include <QImage>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace kinora::preview {

class PreviewEngine;

// What a web view shows now, transparency kept; null when it shows nothing.
QImage viewPicture(QWidget *view);

// Pictures of the engine's web view that show the page as it stood when they were asked
// for, never an older frame the view still held. The page paints a code into the view's
// corner (see PaintStamp.h); the view is grabbed each time it has drawn anew until a
// picture carries the code, which is then taken out again. A view that cannot show a new
// picture (hidden, its page replaced while waiting, no answer in time) gives a null image.
// Main thread only.
class ViewSnapshot : public QObject
{
    Q_OBJECT
public:
    // The whole wait, the page's answer included, a page building scenes on a loaded
    // machine included.
    static constexpr std::chrono::milliseconds timeout{20000};
    // While nothing says the view drew again, it is looked at this often.
    static constexpr std::chrono::milliseconds lookAgain{40};
    // A code set in a page that a load then replaced (asked for while the load was on its
    // way) is never shown: it is set again this often while the wait lasts.
    static constexpr std::chrono::milliseconds stampAgain{500};

    explicit ViewSnapshot(PreviewEngine &engine, QObject *parent = nullptr);
    ~ViewSnapshot() override;

    // Answers from the event loop, never from inside this call.
    void take(std::function<void(QImage)> done);
    // Once the page's background is off, the view lets its transparency through only from a
    // later frame on. Tells whether it does (false: no such picture within the time-out). The
    // page's content is hidden meanwhile and shown again before `done`.
    void awaitSeeThrough(std::function<void(bool)> done);

private:
    struct Wait;
    void start(const std::shared_ptr<Wait> &wait);
    void stamp(const std::shared_ptr<Wait> &wait);
    void stampAnswered(const std::shared_ptr<Wait> &wait, double cell);
    void attempt(const std::shared_ptr<Wait> &wait);
    void awaitRedraw(const std::shared_ptr<Wait> &wait);
    void finish(const std::shared_ptr<Wait> &wait, QImage image);
    QImage grab();

    PreviewEngine &m_engine;
    int m_nextCode = 0;
    bool m_grabbing = false;
};

} // namespace kinora::preview
