/*
 * Checks how a typed asset name is turned into a stored one: the outer blanks are removed first,
 * and what remains is either accepted unchanged or refused with a reason. Each pair of slots is a
 * table of inputs and a test that runs once per row.
 */
#include "library/AssetNames.h"

#include <QTest>
#include "support/TestMain.h"
#include "library/LibraryMetaTypes.h"

using namespace kinora;
using namespace kinora::library;


class AssetNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void AssetNamesTest::accepted_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "Checkout flow" << "Checkout flow";
    // Only the ends are trimmed, line breaks included; the extension is kept as part of the name.
    QTest::newRow("blanks and a final line break") << "  Demo take.mov \t\n" << "Demo take.mov";
    QTest::newRow("inner blanks kept") << "a  b" << "a  b";
    QTest::newRow("dots inside a name") << "v1..final.mov" << "v1..final.mov";
    // Only one or two dots alone have a meaning in a path, so three dots are an ordinary name.
    QTest::newRow("three dots") << "..." << "...";
    QTest::newRow("leading dot") << ".hidden" << ".hidden";
    QTest::newRow("unicode") << "Écran – démo" << "Écran – démo";
}

void AssetNamesTest::accepted()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const auto name = checkedAssetName(typed);
    QVERIFY(name.ok());
    QCOMPARE(name.value(), stored);
}

void AssetNamesTest::refused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<AssetNameRefusal>("refusal");
    QTest::newRow("empty") << "" << AssetNameRefusal::blank;
    QTest::newRow("only blanks") << " \t " << AssetNameRefusal::blank;
    QTest::newRow("only line breaks") << "\n\r\n" << AssetNameRefusal::blank;
    QTest::newRow("slash") << "clips/demo.mov" << AssetNameRefusal::notOneComponent;
    QTest::newRow("absolute path") << "/etc/passwd" << AssetNameRefusal::notOneComponent;
    // Refused on every platform, including those where a backslash may be part of a filename.
    QTest::newRow("backslash") << "clips\\demo.mov" << AssetNameRefusal::notOneComponent;
    QTest::newRow("parent") << ".." << AssetNameRefusal::notOneComponent;
    // Trimming comes before this check. Tested the other way round, the blanks would hide the two
    // dots and the stored name would be a parent folder.
    QTest::newRow("parent with blanks") << " .. \n" << AssetNameRefusal::notOneComponent;
    QTest::newRow("current") << "." << AssetNameRefusal::notOneComponent;
    QTest::newRow("climbing out") << "../demo.mov" << AssetNameRefusal::notOneComponent;
}

void AssetNamesTest::refused()
{
    QFETCH(QString, typed);
    QFETCH(AssetNameRefusal, refusal);
    const auto name = checkedAssetName(typed);
    QVERIFY(!name.ok());
    QCOMPARE(name.error(), refusal);
}

KINORA_TEST_GUILESS_MAIN(AssetNamesTest)
#include "tst_asset_names.moc"
