// The list of the opening alert: as many notes as fit, and how many more changes were made.
#include "app/OpenNotesRules.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora::app;

class OpenNotesRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void listsWhatFitsAndCountsTheRest_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("fitting"); // the longest list that fits
        QTest::addColumn<int>("listed");
        QTest::newRow("all fit") << 3 << 100 << 3;
        QTest::newRow("all fit exactly") << 5 << 5 << 5;
        QTest::newRow("one fits") << 5 << 1 << 1;
        QTest::newRow("none fits") << 5 << 0 << 0;
        QTest::newRow("one note, none fits") << 1 << 0 << 0;
        QTest::newRow("a few of many") << 10000 << 37 << 37;
        QTest::newRow("all but one") << 64 << 63 << 63;
    }
    void listsWhatFitsAndCountsTheRest()
    {
        QFETCH(int, count);
        QFETCH(int, fitting);
        QFETCH(int, listed);
        QStringList notes;
        for (int i = 0; i < count; ++i)
            notes.append(QStringLiteral("Change %1.").arg(i + 1));
        qsizetype longestTried = 0;
        const qsizetype found = notesThatFit(count, [&](qsizetype n) {
            longestTried = std::max(longestTried, n);
            return n <= fitting;
        });
        QCOMPARE(found, qsizetype(listed));
        // A long list is never laid out whole to find the few that fit.
        QVERIFY2(longestTried <= std::max(2 * qsizetype(fitting), qsizetype(1)) || longestTried == count,
                 qPrintable(QString::number(longestTried)));

        const QStringList lines = openNotesList(notes, found).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < found; ++i)
            QCOMPARE(lines.at(i), QStringLiteral("• Change %1.").arg(i + 1));
        const qsizetype more = count - found;
        if (more == 0)
            QCOMPARE(lines.size(), found);
        else
            QCOMPARE(lines.last(), more == 1 ? QStringLiteral("…and 1 more change.")
                                             : QStringLiteral("…and %1 more changes.").arg(more));
    }
};

KINORA_TEST_GUILESS_MAIN(OpenNotesRulesTest)
#include "tst_open_notes_rules.moc"
