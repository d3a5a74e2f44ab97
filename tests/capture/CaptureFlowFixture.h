#pragma once

// The recording flow on the test's X display with openbox: a project and its controller, a
// coordinator on the live desk and backend, clicks by the real pointer, and a watch that
// closes alerts nobody expected.
#include "platform/x11/X11TestKit.h"

#include "controller/ControllerRig.h"

#include "capture/CaptureToolbar.h"
#include "capture/DisplayPicker.h"
#include "capture/RecordingHud.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "capture/WidgetCaptureDesk.h"
#include "platform/MediaInput.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>
#include <optional>

namespace kinora::testing {

// The frame size of a movie's first video stream; empty when it has none.
inline QSize movieSize(const QString &path)
{
    auto input = media::MediaInput::openFile(path);
    if (!input)
        return {};
    const int index = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (index < 0)
        return {};
    const AVCodecParameters *codec = input->stream(index)->codecpar;
    return QSize(codec->width, codec->height);
}

class CaptureFlowFixture
{
protected:
    QTemporaryDir m_cache;
    std::shared_ptr<x11::Connection> m_conn;
    std::unique_ptr<testkit::WindowManager> m_wm;
    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<ControllerRig> m_rig;
    capture::WidgetCaptureDesk *m_desk = nullptr;
    std::unique_ptr<capture::ScreenRecordingCoordinator> m_coordinator;
    // The files the desk was asked to show in the file manager.
    QStringList m_revealed;
    // Alerts nobody expected: noted and closed, so that a failure shows instead of a modal
    // loop waiting for ever.
    QStringList m_unexpectedAlerts;
    bool m_expectsAlert = false;

    // Points the caches at a folder of the test's own, opens the display, starts the window
    // manager and the alert watch. For initTestCase.
    void startDisplay()
    {
        QVERIFY(m_cache.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        auto conn = x11::Connection::open();
        QVERIFY2(conn, qPrintable(conn ? QString() : conn.error()));
        m_conn = std::move(conn).value();
        m_wm = std::make_unique<testkit::WindowManager>(*m_conn);
        QVERIFY(m_wm->isRunning());
        m_alertWatch.setInterval(200);
        QObject::connect(&m_alertWatch, &QTimer::timeout, &m_alertWatch, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || m_expectsAlert)
                return;
            m_unexpectedAlerts << box->text() + QStringLiteral(": ") + box->informativeText();
            box->reject();
        });
        m_alertWatch.start();
    }

    // A new project, and a coordinator for it on a live desk. For init.
    void openProject()
    {
        m_document = ProjectDocument::createNew();
        m_rig = std::make_unique<ControllerRig>(*m_document->project(), m_document.get());
        makeCoordinator();
        m_unexpectedAlerts.clear();
        m_expectsAlert = false;
    }

    // Replaces the coordinator with a new one on a new live desk; the caller sets its importer.
    void makeCoordinator()
    {
        m_coordinator.reset();
        auto desk = std::make_unique<capture::WidgetCaptureDesk>();
        m_desk = desk.get();
        m_desk->setFileRevealer([this](const QString &path) { m_revealed << path; });
        m_coordinator = std::make_unique<capture::ScreenRecordingCoordinator>(
            std::move(desk), std::make_unique<capture::LiveCaptureBackend>());
        m_coordinator->setEventSink({});
        m_revealed.clear();
    }

    // Discards a take still running the user's way, so that the next test starts clean,
    // and lets the project go. For cleanup.
    void closeProject()
    {
        if (m_coordinator->isRecording() && m_desk->hud()) {
            m_desk->hud()->discardButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!m_coordinator->isActive(), 60000);
        }
        m_coordinator.reset();
        m_rig.reset();
        m_document.reset();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A real click of the pointer's first button at the middle of `widget`.
    void click(QWidget *widget)
    {
        // Openbox passes a click on a window through its own click-to-focus grab, and a click
        // that comes while it is still giving that very window the keyboard can stay with
        // openbox. A click whose press the widget's window never got is made again.
        QPointer<QWidget> target(widget);
        QVERIFY(target && target->window()->windowHandle());
        PressWatch pressed;
        target->window()->windowHandle()->installEventFilter(&pressed);
        for (int attempt = 0; attempt < 3 && !pressed.seen && target; ++attempt) {
            pointAt(target);
            if (QTest::currentTestFailed())
                return;
            testkit::fakeButton(*m_conn, 1, true);
            testkit::fakeButton(*m_conn, 1, false);
            testkit::settle(*m_conn);
            QTest::qWaitFor([&] { return pressed.seen || !target; }, 3000);
        }
        QVERIFY2(pressed.seen || !target, "the click never reached the widget's window");
    }

    // Begins a take's picking and waits for the toolbar and the display picker it opens with on
    // screen. A click sent while the window manager still maps the picker's panels can land on a
    // panel that went over the toolbar after the pointer was found over it.
    void beginPicking()
    {
        m_coordinator->begin(*m_rig->controller);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->toolbar() && m_desk->toolbar()->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(m_desk->toolbar(), 10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker() && !m_desk->displayPicker()->dims().isEmpty(), 10000);
        for (const auto &panel : m_desk->displayPicker()->dims() + m_desk->displayPicker()->buttons())
            QVERIFY(panel && QTest::qWaitForWindowExposed(panel, 10000));
        testkit::settle(*m_conn);
    }

private:
    QTimer m_alertWatch;

    // Notes a press on the window it filters.
    class PressWatch : public QObject
    {
    public:
        bool seen = false;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            seen = seen || event->type() == QEvent::MouseButtonPress;
            return false;
        }
    };

    // Moves the pointer over the middle of `target` until the widget and the server agree it is
    // there.
    void pointAt(const QPointer<QWidget> &target)
    {
        // The window manager may still be placing the panel: point again until the widget
        // knows the pointer is over it. A picker's layer mapped over the panel for a moment
        // makes the server send a leave and then an enter, and Qt can hand the widgets the
        // leave last; pointing at the same spot again is no movement and changes nothing, so
        // each new try leaves the panel's window first and comes back.
        bool again = false;
        QVERIFY(QTest::qWaitFor([&] {
            if (!target)
                return false;
            if (again) {
                const QRect frame = target->window()->frameGeometry();
                testkit::fakeMotion(*m_conn, QPoint(frame.center().x(), frame.top() > 8 ? frame.top() - 8 : frame.bottom() + 8));
            }
            again = true;
            testkit::fakeMotion(*m_conn, target->mapToGlobal(target->rect().center()));
            testkit::settle(*m_conn);
            // Qt's own idea can be stale: the window manager may have moved the panel since
            // the pointer entered it, so the server must also find the pointer over it.
            return QTest::qWaitFor([&] {
                return target && target->underMouse() && testkit::pointerIsOver(*m_conn, target->window()->winId());
            }, 300);
        }, 15000));
    }
};

} // namespace kinora::testing
