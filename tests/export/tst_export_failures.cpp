// What the user reads when an export fails: for every kind of failure, what failed and why in
// words, naming the size, file, scene or frame concerned, and what to do; the technical detail
// only on a line of its own after that.
#include "export/ExportFailure.h"

#include <QSet>
#include <QTest>
#include "media/ExportMetaTypes.h"
#include "support/TestMain.h"

using namespace kinora::exporting;

// Feeds exportFailureMessage and encodingName with made-up values and checks the text they return;
// no export runs and no file is touched. One table pairs each failure kind with the facts and the
// advice its words must contain, and a loop over the whole enum then checks that no two kinds
// share a message. The tables carry the kind as a column, which is why it is declared as a
// metatype here. A last test switches the offer to reload the preview on and off and watches the
// advice change. The tests share no state, so they can run singly and in any order.
Q_DECLARE_METATYPE(ExportFailureKind)

namespace {

// One full set of facts for all kinds, so a message has to pick out those that concern it. The
// expected texts in the table below repeat these values: a change here needs the same change
// there.
ExportFailureFacts sampleFacts()
{
    ExportFailureFacts facts;
    facts.format = QStringLiteral("H.264");
    facts.width = 100000;
    facts.height = 100000;
    // Must come out as plain digits: the table expects "1000000000 frames a second", without
    // grouping or an exponent.
    facts.fps = 1000000000;
    facts.place = QStringLiteral("/films/Launch.mp4");
    // A finished phrase, number and quoted title included, which the message must take over as it
    // stands.
    facts.scene = QStringLiteral("scene 2 (\"Intro\")");
    facts.frame = 37;
    return facts;
}

} // namespace

class ExportFailuresTest : public QObject
{
    Q_OBJECT
private slots:
    // One row for each of the 22 kinds. The texts are matched with their case, so they must be
    // written here exactly as the message has them.
    void saysWhatWhyAndWhatToDo_data()
    {
        QTest::addColumn<ExportFailureKind>("kind");
        QTest::addColumn<QStringList>("names"); // what the words must name
        QTest::addColumn<QString>("todo");      // the advice they end with
        using Kind = ExportFailureKind;
        // With the multiplication sign, not the letter x.
        const QString size = QStringLiteral("100000 × 100000");
        // The facts hold the bare path; the typographic quotes are expected from the message
        // itself.
        const QString file = QStringLiteral("“/films/Launch.mp4”");
        const QString settings = QStringLiteral("Project › Project Settings");
        QTest::newRow("project unexportable") << Kind::projectUnexportable << QStringList{QStringLiteral("frame rate")} << settings;
        // Only the words "file name" are asked for and no path, unlike in the other rows about
        // files.
        QTest::newRow("no file name") << Kind::destinationUnusable << QStringList{QStringLiteral("file name")}
                                      << QStringLiteral("Choose a file name");
        QTest::newRow("folder not made") << Kind::folderNotMade << QStringList{file} << QStringLiteral("Choose another place");
        QTest::newRow("format refused") << Kind::formatRefused << QStringList{QStringLiteral("H.264"), size}
                                        << QStringLiteral("Choose a smaller size");
        QTest::newRow("frame rate refused") << Kind::frameRateRefused
                                            << QStringList{QStringLiteral("H.264"), QStringLiteral("1000000000 frames a second")}
                                            << QStringLiteral("Choose a frame rate");
        QTest::newRow("file not created") << Kind::fileNotCreated << QStringList{file} << QStringLiteral("Choose another folder");
        QTest::newRow("music unreadable") << Kind::musicUnreadable << QStringList{QStringLiteral("music"), file}
                                          << QStringLiteral("Replace or remove the music track");
        QTest::newRow("scene not loaded") << Kind::sceneNotLoaded << QStringList{QStringLiteral("scene 2 (\"Intro\")")}
                                          << QStringLiteral("Wait until the preview shows the project");
        // This row and the next expect the same fact and the same advice, so they can't tell the
        // two kinds apart; eachKindHasItsOwnWords does that.
        QTest::newRow("preview stopped") << Kind::previewStopped << QStringList{QStringLiteral("frame 37")}
                                         << QStringLiteral("Wait until the preview shows the project");
        QTest::newRow("frame not captured") << Kind::frameNotCaptured << QStringList{QStringLiteral("frame 37")}
                                            << QStringLiteral("Wait until the preview shows the project");
        QTest::newRow("frame not composed") << Kind::frameNotComposed << QStringList{QStringLiteral("frame 37"), size}
                                            << QStringLiteral("Choose a smaller size");
        // In lower case, unlike in the next row: here the advice must appear inside a sentence,
        // there it opens one.
        QTest::newRow("poster not written") << Kind::posterNotWritten << QStringList{file} << QStringLiteral("free some disk space");
        QTest::newRow("frame not written") << Kind::frameNotWritten << QStringList{QStringLiteral("frame 37")}
                                           << QStringLiteral("Free some disk space");
        QTest::newRow("video not finished") << Kind::videoNotFinished << QStringList{file} << QStringLiteral("Free some disk space");
        QTest::newRow("embed not written") << Kind::embedNotWritten << QStringList{file} << QStringLiteral("Choose another folder");
        QTest::newRow("not moved into place") << Kind::notMovedIntoPlace << QStringList{file}
                                              << QStringLiteral("Choose another name or folder");
        QTest::newRow("still: export running") << Kind::exportRunning << QStringList{QStringLiteral("video export")}
                                               << QStringLiteral("Wait until it ends");
        QTest::newRow("still: no scene") << Kind::noScene << QStringList{QStringLiteral("playhead")} << QStringLiteral("Add a scene");
        QTest::newRow("still: preview not ready") << Kind::previewNotReady << QStringList{QStringLiteral("loading")}
                                                  << QStringLiteral("Wait until the preview shows the project");
        QTest::newRow("still: no picture") << Kind::pictureNotTaken << QStringList{QStringLiteral("picture")}
                                           << QStringLiteral("Wait until the preview shows the project");
        QTest::newRow("still: picture not made") << Kind::pictureNotMade << QStringList{size}
                                                 << QStringLiteral("Choose a smaller size");
        QTest::newRow("still: not written") << Kind::pictureNotWritten << QStringList{file}
                                            << QStringLiteral("Choose another folder");
    }
    void saysWhatWhyAndWhatToDo()
    {
        QFETCH(ExportFailureKind, kind);
        QFETCH(QStringList, names);
        QFETCH(QString, todo);
        // Looks like a raw error from the encoder, with a code name, a format in brackets and a
        // system message, so that any piece of it slipping into the words can be recognised below.
        const QString detail = QStringLiteral("VideoWriterError.unsupportedFormat(h264): opening an encoder: Invalid argument");
        const QStringList lines = exportFailureMessage(kind, sampleFacts(), detail).split(QLatin1Char('\n'));
        // Checked before lines[1] is read, as a message without the detail has a single line; the
        // comparison leaves the test when it fails.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], detail);
        const QString &words = lines[0];
        // What failed, then why after a colon, then what to do.
        const QString failed = words.section(QLatin1String(": "), 0, 0);
        // section() returns the whole text when there is no ": " in it, so the comparison with
        // words is what proves the colon is there. The check for emptiness catches a message that
        // begins with the colon.
        QVERIFY2(!failed.isEmpty() && failed != words, qPrintable(words));
        for (const QString &name : names)
            QVERIFY2(words.contains(name), qPrintable(words + QStringLiteral(" (names no ") + name + ')'));
        QVERIFY2(words.contains(todo), qPrintable(words));
        // Whatever the advice, the words close by telling the user to try again.
        QVERIFY2(words.endsWith(QLatin1String(" again.")), qPrintable(words));
        // The first three are pieces of the detail above. Case matters: the "H.264" that users may
        // read doesn't match "(h264)".
        for (const char *technical : {"Error", "(h264)", "Invalid argument", "errno"})
            QVERIFY2(!words.contains(QLatin1String(technical)), qPrintable(words));
    }

    // Each kind has words of its own; without a detail the message is the words alone.
    void eachKindHasItsOwnWords()
    {
        QSet<QString> seen;
        // Goes through the enum by number, which needs its values to be consecutive. A kind added
        // after pictureNotWritten is not reached until the upper bound is moved.
        for (int kind = int(ExportFailureKind::projectUnexportable); kind <= int(ExportFailureKind::pictureNotWritten); ++kind) {
            const QString message = exportFailureMessage(ExportFailureKind(kind), sampleFacts(), QString());
            // With an empty detail there must be no line break at all, not even one at the end.
            QVERIFY2(!message.isEmpty() && !message.contains(QLatin1Char('\n')), qPrintable(message));
            // All kinds get the same facts, so two of them sharing one wording with the same facts
            // filled in would collide here.
            QVERIFY2(!seen.contains(message), qPrintable(message));
            seen.insert(message);
        }
        // A kind added between the two bounds makes this fail, a reminder to give it a row in the
        // table above as well as to raise the number.
        QCOMPARE(seen.size(), 22);
    }

    // The three H.264 variants share one name: the differences between them are not part of what
    // the user reads.
    void encodingsAreNamedAsUsersKnowThem_data()
    {
        QTest::addColumn<kinora::media::VideoFormat>("format");
        QTest::addColumn<QString>("name");
        using kinora::media::VideoFormat;
        QTest::newRow("ProRes") << VideoFormat::proRes4444 << QStringLiteral("ProRes 4444");
        QTest::newRow("H.264") << VideoFormat::h264 << QStringLiteral("H.264");
        QTest::newRow("social") << VideoFormat::h264Social << QStringLiteral("H.264");
        QTest::newRow("web") << VideoFormat::h264Web << QStringLiteral("H.264");
        QTest::newRow("HEVC") << VideoFormat::hevc << QStringLiteral("HEVC");
        QTest::newRow("HEVC with alpha") << VideoFormat::hevcAlpha << QStringLiteral("HEVC with alpha");
    }
    void encodingsAreNamedAsUsersKnowThem()
    {
        QFETCH(kinora::media::VideoFormat, format);
        QFETCH(QString, name);
        // Compared as a whole, not by containment, since "HEVC" is also the beginning of "HEVC
        // with alpha".
        QCOMPARE(encodingName(format), name);
    }

    // Reload Preview is named only while the preview shows it: after the page was lost again
    // and again.
    void adviceNamesReloadOnlyWhenItIsThere_data()
    {
        // Kinds whose advice in the first table is to wait for the preview. sampleFacts leaves the
        // reload field at its default, and waiting is what that table expects then.
        QTest::addColumn<ExportFailureKind>("kind");
        QTest::newRow("a scene not loaded") << ExportFailureKind::sceneNotLoaded;
        QTest::newRow("a frame not captured") << ExportFailureKind::frameNotCaptured;
        QTest::newRow("no picture for a still") << ExportFailureKind::pictureNotTaken;
    }
    void adviceNamesReloadOnlyWhenItIsThere()
    {
        QFETCH(ExportFailureKind, kind);
        // Sets only the scene, the frame and the reload offer; the other facts keep their
        // defaults. The two calls compared below thus differ in nothing but the offer.
        const auto words = [kind](ReloadOffer reload) {
            return exportFailureMessage(kind, {.scene = QStringLiteral("scene 1"), .frame = 3, .reload = reload},
                                        QString());
        };
        QVERIFY2(!words(ReloadOffer::hidden).contains(QLatin1String("Reload Preview")), qPrintable(words(ReloadOffer::hidden)));
        // Leaving out the button is not enough: the message must still tell the user what to do
        // instead.
        QVERIFY(words(ReloadOffer::hidden).contains(QLatin1String("Wait until the preview shows the project")));
        // Asks for the verb too, so the button has to be named as something to do and not just
        // mentioned.
        QVERIFY2(words(ReloadOffer::shown).contains(QLatin1String("choose Reload Preview")), qPrintable(words(ReloadOffer::shown)));
    }
};

KINORA_TEST_MAIN(ExportFailuresTest)
#include "tst_export_failures.moc"
