// When the web view will say nothing more of the newest navigation: the reports it gives, in the
// orders seen from the web engine, and whether the newest navigation's end has to be looked for.
#include "preview/NavigationReports.h"

#include <QTest>
#include "support/TestMain.h"

using kinora::preview::NavigationReports;
using Report = NavigationReports::Report;

class NavigationReportsTest : public QObject
{
    Q_OBJECT

private slots:
    void newestEndLookedFor_data()
    {
        // Steps: "ask N" (a navigation asked for), "start N" / "end N" (reported for navigation N;
        // 0: one the port did not ask for). `lookedFor`: the step after which the newest
        // navigation's end has to be looked for (-1: never). `unheard`: whether nothing has been heard of the
        // newest, at the end.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("lookedFor");
        QTest::addColumn<bool>("unheard");

        QTest::newRow("one navigation, reported") << QStringList{"ask 1", "start 1", "end 1"} << -1 << false;
        QTest::newRow("one navigation, its end not yet reported") << QStringList{"ask 1", "start 1"} << -1 << false;
        QTest::newRow("a second asked while the first loads, the first ended under its own address")
            << QStringList{"ask 6", "start 6", "ask 7", "end 6"} << 3 << true;
        QTest::newRow("the same, the newest then reported after all")
            << QStringList{"ask 6", "start 6", "ask 7", "end 6", "start 7"} << 3 << false;
        QTest::newRow("a second asked while the first loads, ended under the second's address")
            << QStringList{"ask 4", "start 4", "ask 5", "end 5"} << -1 << false;
        QTest::newRow("the second started on its own before the first's end")
            << QStringList{"ask 1", "start 1", "ask 2", "start 2", "end 1"} << -1 << false;
        QTest::newRow("the first's end after the second's")
            << QStringList{"ask 1", "start 1", "ask 2", "end 2", "end 1"} << -1 << false;
        QTest::newRow("an older one's start, late") << QStringList{"ask 1", "ask 2", "start 1"} << -1 << true;
        QTest::newRow("two older ends: looked for once")
            << QStringList{"ask 1", "ask 2", "ask 3", "end 1", "end 2"} << 3 << true;
        QTest::newRow("an end not of the port's") << QStringList{"ask 1", "ask 2", "end 0"} << -1 << true;
        QTest::newRow("a newer navigation asked while one is looked for")
            << QStringList{"ask 1", "ask 2", "end 1", "ask 3"} << 2 << true;
        QTest::newRow("an end of a navigation not asked for yet") << QStringList{"ask 1", "end 2"} << -1 << true;
    }

    void newestEndLookedFor()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, lookedFor);
        QFETCH(bool, unheard);
        NavigationReports reports;
        quint64 newest = 0;
        for (int i = 0; i < steps.size(); ++i) {
            const QStringList parts = steps.at(i).split(QLatin1Char(' '));
            const quint64 id = parts.at(1).toULongLong();
            bool answer = false;
            if (parts.at(0) == QLatin1String("ask")) {
                reports.requested(id);
                newest = id;
            } else {
                answer = reports.reported(id, parts.at(0) == QLatin1String("start") ? Report::started : Report::ended);
            }
            QVERIFY2(answer == (i == lookedFor), qPrintable(steps.at(i)));
        }
        QCOMPARE(reports.unheard(newest), unheard);
        QVERIFY(!reports.unheard(0));
        QVERIFY(!reports.unheard(newest + 1));
    }
};

KINORA_TEST_GUILESS_MAIN(NavigationReportsTest)
#include "tst_navigation_reports.moc"
