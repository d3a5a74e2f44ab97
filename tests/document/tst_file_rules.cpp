/*
 * Pins down which text counts as a single file name, how an extension is cut from a name, and how
 * extensions map to media types. Most checks are table-driven: a slot ending in _data fills named
 * rows, and Qt Test runs the slot of the same name without the suffix once per row, where QFETCH
 * reads the columns back. Column names and types must therefore agree between the two slots. The
 * rules under test take strings and return values, so no files or shared state are involved.
 */
#include "document/FileNames.h"
#include "document/MimeTypes.h"

#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;

class TestFileRules : public QObject
{
    Q_OBJECT

private slots:
    void singleFileNames_data();
    void singleFileNames();
    void mimeTable_data();
    void mimeTable();
    void extensionsAreCaseSensitive();
    void pathExtension_data();
    void pathExtension();
    void mediaTypeRepair_data();
    void mediaTypeRepair();
};

void TestFileRules::singleFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain") << "clip.mov" << true;
    QTest::newRow("uuid with extension") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.png" << true;
    QTest::newRow("cursor image") << "K.cursor-1.png" << true;
    // Two dots are refused as a whole name, not as part of one, so a plain search for ".." would
    // wrongly reject this row.
    QTest::newRow("dots inside a name") << "take..final.mov" << true;
    QTest::newRow("hidden file") << ".notes" << true;
    QTest::newRow("spaces and unicode") << "Screen Recording — 1.mov" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent path") << "../clip.mov" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("subfolder") << "assets/clip.mov" << false;
    QTest::newRow("trailing slash") << "clip/" << false;
    // Joined from QString pieces because a C string literal would end at the NUL and test plain
    // "clip.mov", which is accepted.
    QTest::newRow("nul") << QStringLiteral("clip.mov") + QChar(u'\0') + QStringLiteral("x") << false;
}

void TestFileRules::singleFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(files::isSingleFileName(name), accepted);
    // Holds the two functions to the same verdict: an accepted name has no problem text, and a
    // refused one must have some.
    QCOMPARE(files::fileNameProblem(name).isEmpty(), accepted);
}

void TestFileRules::mimeTable_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");

    const QList<std::pair<const char *, const char *>> rows{
        {"png", "image/png"},      {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},      {"webp", "image/webp"},   {"svg", "image/svg+xml"},
        {"heic", "image/heic"},    {"heif", "image/heif"},   {"mp4", "video/mp4"},
        {"webm", "video/webm"},    {"mov", "video/quicktime"}, {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},      {"ogg", "audio/ogg"},     {"aac", "audio/aac"},
        {"m4a", "audio/mp4"},      {"flac", "audio/flac"},   {"aiff", "audio/aiff"},
        {"aif", "audio/aiff"},     {"woff", "font/woff"},    {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},       {"otf", "font/otf"},      {"css", "text/css"},
        {"js", "application/javascript"},
    };
    // Guards the table's length: adding or dropping a pair means changing this number too, or the
    // slot fails before any row is made.
    QCOMPARE(rows.size(), 25);
    for (const auto &[ext, type] : rows)
        QTest::newRow(ext) << QString::fromLatin1(ext) << QString::fromLatin1(type);
    QTest::newRow("unknown") << "xyz" << "application/octet-stream";
    QTest::newRow("json is not in the table") << "json" << "application/octet-stream";
    QTest::newRow("empty") << "" << "application/octet-stream";
}

void TestFileRules::mimeTable()
{
    QFETCH(QString, extension);
    QFETCH(QString, type);
    QCOMPARE(mimeTypeForPathExtension(extension), type);
    // An unknown extension gives no value here but the generic type above. This works as a test
    // because no listed extension maps to the generic type itself.
    QCOMPARE(knownMimeType(extension).has_value(), type != QLatin1String("application/octet-stream"));
}

void TestFileRules::extensionsAreCaseSensitive()
{
    // The lookup does not fold case, so "PNG" is as unknown as "xyz".
    QCOMPARE(mimeTypeForPathExtension(u"PNG"), QStringLiteral("application/octet-stream"));
    QVERIFY(!knownMimeType(u"Mov"));
}

void TestFileRules::pathExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    // The extension keeps the case it has in the name; lower-casing is left to whoever looks it
    // up.
    QTest::newRow("simple") << "clip.MOV" << "MOV";
    QTest::newRow("last dot wins") << "K.cursor.json" << "json";
    QTest::newRow("none") << "README" << "";
    // Gives the same empty result as a name with no dot, so a caller cannot tell the two apart.
    QTest::newRow("trailing dot") << "name." << "";
}

void TestFileRules::pathExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    // Qualified because inside this class the bare name finds the test slot, which takes no
    // arguments.
    QCOMPARE(kinora::pathExtension(name), extension);
}

void TestFileRules::mediaTypeRepair_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("repaired");

    // The extension comes out as "MOV", which the case-sensitive table lacks, so the repair has to
    // handle case itself to reach video/quicktime.
    QTest::newRow("upper-case extension") << "application/octet-stream" << "clip.MOV" << "video/quicktime";
    QTest::newRow("unknown extension keeps the type") << "application/octet-stream" << "notes.xyz"
                                                      << "application/octet-stream";
    QTest::newRow("no extension") << "application/octet-stream" << "README" << "application/octet-stream";
    // The extension would suggest image/png, but a type other than the generic one wins over it.
    QTest::newRow("a real type is kept") << "image/jpeg" << "x.png" << "image/jpeg";
    QTest::newRow("only the exact generic text is repaired") << "Application/Octet-Stream" << "x.png"
                                                             << "Application/Octet-Stream";
}

void TestFileRules::mediaTypeRepair()
{
    QFETCH(QString, mediaType);
    QFETCH(QString, fileName);
    QFETCH(QString, repaired);
    QCOMPARE(repairedMediaType(mediaType, fileName), repaired);
}

KINORA_TEST_GUILESS_MAIN(TestFileRules)
#include "tst_file_rules.moc"
