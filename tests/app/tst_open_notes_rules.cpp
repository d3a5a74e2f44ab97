// The list of the opening alert: as many notes as fit, and how many more changes were made.
#include "app/OpenNotesRules.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::app;

namespace {

const QString kMissingMedia = QStringLiteral(
    "The files of these media are missing from the package's “assets” folder, so they show empty: %1.");

// An alert's room: its text wrapped at `columns` characters, in at most `lines` lines.
bool fitsRoom(const QString &list, qsizetype columns, qsizetype lines)
{
    qsizetype used = 0;
    for (const QStringView line : QStringView(list).split(QLatin1Char('\n')))
        used += std::max(qsizetype(1), (line.size() + columns - 1) / columns);
    return used <= lines;
}

} // namespace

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
        QList<OpenNote> notes;
        for (int i = 0; i < count; ++i)
            notes.append({QStringLiteral("Change %1.").arg(i + 1), {}});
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

    // A note that names more media than the room left holds keeps its sentence and its first
    // names and says how many more; it is never left out for a count, nor laid out whole.
    void aLongNoteIsShortenedWithinItself_data()
    {
        QTest::addColumn<int>("before"); // notes before the one naming media
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("after"); // notes after it
        QTest::addColumn<int>("lines"); // the room, in lines of 70 characters
        QTest::newRow("120 names, 1280 × 800") << 0 << 120 << 0 << 33;
        QTest::newRow("20,000 names, 1920 × 1080") << 0 << 20000 << 0 << 48;
        QTest::newRow("120 names among other notes") << 3 << 120 << 2 << 33;
        QTest::newRow("all names fit") << 1 << 5 << 1 << 33;
    }
    void aLongNoteIsShortenedWithinItself()
    {
        QFETCH(int, before);
        QFETCH(int, names);
        QFETCH(int, after);
        QFETCH(int, lines);
        constexpr qsizetype kColumns = 70;
        QList<OpenNote> notes;
        for (int i = 0; i < before; ++i)
            notes.append({QStringLiteral("Change %1.").arg(i + 1), {}});
        OpenNote missing{kMissingMedia, {}};
        for (int i = 0; i < names; ++i) {
            missing.names.append(QStringLiteral("Screen Recording 2025-03-01 at %1.%2.%3")
                                     .arg(9 + i / 3600, 2, 10, QLatin1Char('0'))
                                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0')));
        }
        notes.append(missing);
        for (int i = 0; i < after; ++i)
            notes.append({QStringLiteral("Change %1.").arg(before + i + 2), {}});

        qsizetype longestTried = 0;
        const auto fits = [&](const QString &list) {
            longestTried = std::max(longestTried, list.size());
            return fitsRoom(list, kColumns, lines);
        };
        const QString list = fittingOpenNotesList(notes, fits);
        QVERIFY2(fitsRoom(list, kColumns, lines), qPrintable(list));
        // The whole note is laid out only when it fits.
        QVERIFY2(longestTried <= 4 * kColumns * lines || missing.text().size() <= kColumns * lines,
                 qPrintable(QString::number(longestTried)));

        const QStringList shown = list.split(QLatin1Char('\n'));
        QVERIFY2(shown.size() > before, qPrintable(list));
        for (int i = 0; i < before; ++i)
            QCOMPARE(shown.at(i), QStringLiteral("• Change %1.").arg(i + 1));
        // The note keeps its sentence, names its first media and says how many more.
        const QString note = shown.at(before);
        qsizetype named = 0;
        while (named < names && note.contains(missing.names.at(named)))
            ++named;
        QVERIFY2(named >= 1, qPrintable(note));
        const qsizetype more = names - named;
        const QString expected = more == 0 ? missing.text()
            : kMissingMedia.arg(QStringList(missing.names.first(named)).join(QStringLiteral(", "))
                                + QStringLiteral(", …and %1 more").arg(more));
        QCOMPARE(note, QStringLiteral("• ") + expected);
        if (more > 0) {
            // As many names as fit.
            QVERIFY(!fitsRoom(openNotesList(notes, before, named + 1), kColumns, lines));
            QCOMPARE(shown.size(), before + (after > 0 ? 2 : 1));
            if (after > 0)
                QCOMPARE(shown.last(), QStringLiteral("…and %1 more changes.").arg(after));
        } else {
            QCOMPARE(shown.size(), before + 1 + after);
        }
    }
};

KINORA_TEST_GUILESS_MAIN(OpenNotesRulesTest)
#include "tst_open_notes_rules.moc"
