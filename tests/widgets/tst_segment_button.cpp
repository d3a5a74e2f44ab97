// The options of a segmented row: every option of an exclusive group stays in the Tab chain,
// whichever is checked and however often the focus passed through, and Space presses the
// focused option.
#include "widgets/SegmentButton.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"
#include "support/ActiveWindow.h"

using namespace kinora::widgets;

class SegmentButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void everyOptionTakesTab_data()
    {
        QTest::addColumn<int>("checked"); // -1: none
        QTest::newRow("none checked") << -1;
        QTest::newRow("the first checked") << 0;
        QTest::newRow("the last checked") << 2;
    }

    void everyOptionTakesTab()
    {
        QFETCH(int, checked);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        row->addWidget(before);
        QButtonGroup group;
        QList<SegmentButton *> options;
        for (const char *name : {"One", "Two", "Three"}) {
            auto *option = new SegmentButton(QString::fromLatin1(name), &window);
            group.addButton(option);
            row->addWidget(option);
            options << option;
        }
        auto *after = new QLineEdit(&window);
        row->addWidget(after);
        if (checked >= 0)
            options.at(checked)->setChecked(true);
        window.show();
        QVERIFY(kinora::testing::makeActive(window));

        // Twice through, forward and back: the first pass's focus changes nothing for the second.
        const QList<QWidget *> forward{options.at(0), options.at(1), options.at(2), after};
        for (int pass = 0; pass < 2; ++pass) {
            before->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), before);
            for (QWidget *expected : forward) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), expected);
            }
            for (int i = options.size() - 1; i >= 0; --i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
                QCOMPARE(QApplication::focusWidget(), options.at(i));
            }
        }

        // Space on a focused option chooses it.
        QSignalSpy clicked(&group, &QButtonGroup::buttonClicked);
        options.at(1)->setFocus();
        QTest::keyClick(options.at(1), Qt::Key_Space);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(options.at(1)->isChecked());
        QCOMPARE(group.checkedButton(), options.at(1));
    }
};

KINORA_TEST_MAIN(SegmentButtonTest)
#include "tst_segment_button.moc"
