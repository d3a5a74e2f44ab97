// A self-painted button: Return and Enter press it as Space does, other keys do not, and its
// keyboard focus ring shows only while it has the focus.
#include "widgets/ReturnPressButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"
#include "support/ActiveWindow.h"

using namespace kinora::widgets;

namespace {

class RingedButton final : public ReturnPressButton
{
public:
    using ReturnPressButton::ReturnPressButton;

protected:
    // The button paints nothing but the ring, so highlight-coloured pixels at its edge come from
    // there.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), 0, 2, Qt::SolidLine);
    }
};

} // namespace

class ReturnPressButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void keysThatPress_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
    }
    void keysThatPress()
    {
        QFETCH(int, key);
        QFETCH(int, clicks);
        RingedButton button;
        button.setFocusPolicy(Qt::StrongFocus);
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // keyClick sends a press and a release straight to the button, so it needs no visible
        // window. A count of exactly 1 also rules out a key that clicks once on each half.
        QTest::keyClick(&button, Qt::Key(key));
        QCOMPARE(clicked.size(), clicks);
    }

    void theRingShowsOnlyWithFocus()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *other = new QLineEdit(&window);
        auto *button = new RingedButton(&window);
        button->setFocusPolicy(Qt::StrongFocus);
        // The button has no text, and the fixed size gives the ring a known area to be sampled in.
        button->setFixedSize(40, 20);
        row->addWidget(other);
        row->addWidget(button);
        window.show();
        // QApplication::focusWidget() reports a widget only in the active window, so the focus
        // waits below depend on this.
        QVERIFY(kinora::testing::makeActive(window));
        const QColor highlight = button->palette().color(QPalette::Highlight);
        const auto ringAtTheEdge = [button, highlight] {
            // grab() renders through paintEvent at once, so there is no need to wait for a repaint
            // on screen.
            const QImage shot = button->grab().toImage();
            const int middle = shot.width() / 2;
            // The middles of the top and left edges are sampled, away from the corners: (20, 0)
            // and (0, 10) in a 40 by 20 image.
            return QColor(shot.pixel(middle, 0)) == highlight && QColor(shot.pixel(0, shot.height() / 2)) == highlight;
        };

        // The line edit takes the focus first, so the check without a ring runs in an active
        // window too.
        other->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), other);
        QVERIFY(!ringAtTheEdge());
        button->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QVERIFY(ringAtTheEdge());
    }
};

KINORA_TEST_MAIN(ReturnPressButtonTest)
#include "tst_return_press_button.moc"
