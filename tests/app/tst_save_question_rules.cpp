// The second line of the question asked before a save replaces what is at a package's place:
// only what the window knows, naming the folder the save would replace.
#include "app/SaveQuestionRules.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora::app;

// The table's columns and QFETCH carry values through Qt's meta-type system, so these nested enums
// have to be known to it.
Q_DECLARE_METATYPE(ForeignPlace::Holds)
Q_DECLARE_METATYPE(ForeignPlace::Known)

class SaveQuestionRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // The folder is the same in all rows; what varies is the link leading to it, what it holds and
    // how the window knows it. The text is built from two parts: a first sentence chosen by the
    // known value and a second chosen by what the folder holds.
    void saysWhatIsAtThePlace_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<ForeignPlace::Holds>("holds");
        QTest::addColumn<ForeignPlace::Known>("known");
        QTest::addColumn<QString>("text");
        using Holds = ForeignPlace::Holds;
        using Known = ForeignPlace::Known;
        // The first sentence shared by the rows without a link. It ends in a space so that the
        // second can be appended directly.
        const QString notOwn = QStringLiteral("The folder “/home/u/b.kinora” is not the one this window opened or last saved. ");
        QTest::newRow("a project") << QString() << Holds::project << Known::notOwn
                                   << notOwn + "It holds a project; replacing it will overwrite that project's contents.";
        QTest::newRow("an empty folder") << QString() << Holds::emptyFolder << Known::notOwn << notOwn + "It is empty.";
        QTest::newRow("other files")
            << QString() << Holds::otherFiles << Known::notOwn
            << notOwn + "It holds files that are not a project; replacing it will delete them.";
        QTest::newRow("a file") << QString() << Holds::notAFolder << Known::notOwn
                                << notOwn + "It is a file, not a folder; replacing it will delete that file.";
        // When the contents can't be read, the text says so and names no consequence, since
        // neither an overwrite nor a deletion could be foretold.
        QTest::newRow("can't be looked at") << QString() << Holds::unknown << Known::notOwn
                                            << notOwn + "What it holds can't be looked at.";
        // The folder is given with its full path but the link only by its file name:
        // "/home/u/a.kinora" appears as "a.kinora".
        QTest::newRow("behind a link") << QStringLiteral("/home/u/a.kinora") << Holds::project << Known::notOwn
                                       << QStringLiteral("The folder “/home/u/b.kinora” (where the link “a.kinora” "
                                                         "leads) is not the one this window opened or last saved. It "
                                                         "holds a project; replacing it will overwrite that project's "
                                                         "contents.");
        // Here ownership is open rather than denied, so only the first sentence changes; the one
        // about the project inside is the same as in the first row.
        QTest::newRow("recovered from a copy that does not record its folder")
            << QString() << Holds::project << Known::ownUnrecorded
            << QStringLiteral("This project was recovered from a copy that does not record which folder it was "
                              "opened from, so the folder “/home/u/b.kinora” may not be its own. It holds a project; "
                              "replacing it will overwrite that project's contents.");
    }
    void saysWhatIsAtThePlace()
    {
        QFETCH(QString, link);
        QFETCH(ForeignPlace::Holds, holds);
        QFETCH(ForeignPlace::Known, known);
        QFETCH(QString, text);
        const QString said = replacingForeignPlaceText({QStringLiteral("/home/u/b.kinora"), link, holds, known});
        QCOMPARE(said, text);
        // Nothing that the window does not know: no rename is claimed.
        QVERIFY(!said.contains(QStringLiteral("renamed")) && !said.contains(QStringLiteral("another project")));
    }
};

// The rule only builds strings, so the test needs no widgets.
KINORA_TEST_GUILESS_MAIN(SaveQuestionRulesTest)
#include "tst_save_question_rules.moc"
