// Windows and dialogs of the application show their background colour from the moment the X
// server maps them, before their first frame is drawn: nothing shows black (or whatever was on the
// screen there) meanwhile.
#include "app/WindowBackdrop.h"
#include "platform/x11/X11Connection.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include "support/TestMain.h"

#include <memory>

using namespace kinora;

namespace {

// Waits, without handing the application a single event (so that it draws nothing), until the
// server shows `window`.
bool viewableUndrawn(x11::Connection &conn, xcb_window_t window)
{
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        x11::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(conn.get(), xcb_get_window_attributes(conn.get(), window), nullptr));
        if (!attributes)
            return false;
        if (attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            return true;
    }
    return false;
}

// The colour of the pixel at (x, y) of `window`, as the server shows it.
QColor shownAt(x11::Connection &conn, xcb_window_t window, int x, int y)
{
    x11::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        conn.get(), xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return {};
    const uint8_t *bgra = xcb_get_image_data(image.get());
    return QColor(bgra[2], bgra[1], bgra[0]);
}

} // namespace

class WindowBackdropTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<x11::Connection> m_conn;

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "this test runs under a virtual display");
        auto conn = x11::Connection::open();
        QVERIFY2(conn, conn ? "" : qPrintable(conn.error()));
        m_conn = *conn;
    }

    void shownBeforeDrawn_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("window, light") << false << QColor(0xEC, 0xEC, 0xEC);
        QTest::newRow("window, dark") << false << QColor(0x32, 0x32, 0x36);
        QTest::newRow("sheet over a window") << true << QColor(0x3C, 0x66, 0xA8);
    }
    void shownBeforeDrawn()
    {
        QFETCH(bool, dialog);
        QFETCH(QColor, colour);
        kinora::app::WindowBackdrop backdrop;
        qApp->installEventFilter(&backdrop);

        QWidget owner;
        std::unique_ptr<QDialog> sheet;
        QWidget *shown = &owner;
        if (dialog) {
            owner.resize(500, 400);
            owner.show();
            QVERIFY(QTest::qWaitForWindowExposed(&owner));
            sheet = std::make_unique<QDialog>(&owner);
            sheet->setWindowModality(Qt::WindowModal);
            shown = sheet.get();
        }
        QPalette palette = shown->palette();
        palette.setColor(QPalette::Window, colour);
        shown->setPalette(palette);
        shown->resize(300, 200);
        shown->show();
        const auto window = xcb_window_t(shown->winId());
        xcb_flush(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
        QVERIFY(viewableUndrawn(*m_conn, window));
        for (const QPoint at : {QPoint(10, 10), QPoint(150, 100), QPoint(290, 190)})
            QCOMPARE(shownAt(*m_conn, window, at.x(), at.y()), colour);
        qApp->removeEventFilter(&backdrop);
    }
};

KINORA_TEST_MAIN(WindowBackdropTest)
#include "tst_window_backdrop.moc"
