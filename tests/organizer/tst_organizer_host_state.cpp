/*
 * Checks the state the organizer's views share and the scan that fills its set of project hashes.
 * A scan takes a list of filenames, asks its hasher for one file at a time and puts the finished
 * set into OrganizerHostState after the last answer. HeldHashes stands in as a hasher whose
 * answers wait for the test, so a cancelled scan can be answered late; the last test uses the real
 * controller's hasher.
 */
#include "library/AssetFixture.h"

#include "organizer/OrganizerHostState.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::AssetFixture;

namespace {

// Hashes answered when the test says so, in any order.
struct HeldHashes
{
    struct Ask
    {
        QString filename;
        // Turns null when the requester is destroyed; answer() then drops the question without
        // calling done.
        QPointer<QObject> requester;
        std::function<void(std::optional<QString>)> done;
    };
    QList<Ask> asks;

    ProjectHashScan::Hasher hasher()
    {
        // The returned function keeps a pointer to this object, so the HeldHashes has to outlive
        // the scan. The tests declare it first for that reason.
        return [this](const QString &filename, QObject *requester, std::function<void(std::optional<QString>)> done) {
            asks.append({filename, requester, std::move(done)});
        };
    }
    // Answers the oldest question about `filename` with "h-<filename>".
    void answer(const QString &filename)
    {
        for (qsizetype i = 0; i < asks.size(); ++i) {
            if (asks[i].filename != filename)
                continue;
            // Taken off the list before done runs: done can lead straight to the next question,
            // which appends to asks and could invalidate a reference into it.
            Ask ask = asks.takeAt(i);
            if (ask.requester)
                ask.done(QStringLiteral("h-") + filename);
            // One answer per call: a second question about the same file, from a newer scan, stays
            // open.
            return;
        }
        QFAIL(qPrintable("nobody asked for " + filename));
    }
};

QString hostSha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestOrganizerHostState : public QObject
{
    Q_OBJECT

private slots:
    void renameRequestSetsTextBeforeTarget();
    void settersNotifyOnlyOnChange();
    void cancelledScanKeepsTheOldSet();
    void sameListDoesNotRestart();
    void scanOnRealController();
};

void TestOrganizerHostState::renameRequestSetsTextBeforeTarget()
{
    OrganizerHostState state;
    library::OrganizerItem item;
    item.filename = QStringLiteral("a.png");
    item.originalName = QStringLiteral("Holiday.png");
    QString textWhenShown;
    // Reads the text at the moment the signal arrives. If requestRename set the target first, this
    // would catch "previous".
    connect(&state, &OrganizerHostState::pendingRenameChanged, this, [&] { textWhenShown = state.renameText(); });
    state.setRenameText(QStringLiteral("previous"));
    state.requestRename(item);
    QCOMPARE(textWhenShown, QStringLiteral("Holiday.png"));
    QVERIFY(std::holds_alternative<library::OrganizerItem>(*state.pendingRename()));

    FavoriteItem favorite;
    favorite.id = QUuid::createUuid();
    favorite.originalName = QStringLiteral("Loop.wav");
    state.requestRename(favorite);
    QCOMPARE(textWhenShown, QStringLiteral("Loop.wav"));
    QCOMPARE(std::get<FavoriteItem>(*state.pendingRename()).id, favorite.id);
    state.clearPendingRename();
    QVERIFY(!state.pendingRename());
}

void TestOrganizerHostState::settersNotifyOnlyOnChange()
{
    OrganizerHostState state;
    QSignalSpy selection(&state, &OrganizerHostState::selectionChanged);
    state.setSelection(OrganizerSelection::asset(QStringLiteral("a")));
    state.setSelection(OrganizerSelection::asset(QStringLiteral("a")));
    QCOMPARE(selection.size(), 1);
    const QUuid id = QUuid::createUuid();
    state.setSelection(OrganizerSelection::favorite(id));
    QCOMPARE(selection.size(), 2);
    QVERIFY(*state.selection() == OrganizerSelection::favorite(id));
    QVERIFY(!(*state.selection() == OrganizerSelection::asset(QStringLiteral("a"))));

    QSignalSpy hashes(&state, &OrganizerHostState::projectHashesChanged);
    // No set at all means that nothing has been scanned yet, which differs from an empty project;
    // projectHolds answers false meanwhile.
    QVERIFY(!state.projectHashes());
    QVERIFY(!state.projectHolds(QStringLiteral("x")));
    state.setProjectHashes({});
    QCOMPARE(hashes.size(), 1); // none → empty set is a change
    state.setProjectHashes({});
    QCOMPARE(hashes.size(), 1);
}

void TestOrganizerHostState::cancelledScanKeepsTheOldSet()
{
    OrganizerHostState state;
    HeldHashes held;
    ProjectHashScan scan(state, held.hasher());

    scan.scan({QStringLiteral("a")});
    QVERIFY(!state.projectHashes()); // none until the first scan finishes
    held.answer(QStringLiteral("a"));
    QCOMPARE(*state.projectHashes(), QSet<QString>{QStringLiteral("h-a")});

    // A new asset: the scan starts again; the old set stays meanwhile.
    scan.scan({QStringLiteral("b"), QStringLiteral("a")});
    QVERIFY(scan.isRunning());
    // Another one arrives before "b" is hashed: the first rescan is cancelled.
    scan.scan({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    // This must neither add "h-b" to the set nor make the cancelled scan go on to ask for "a".
    held.answer(QStringLiteral("b")); // the cancelled scan's late answer
    QCOMPARE(*state.projectHashes(), QSet<QString>{QStringLiteral("h-a")});
    // Only the current scan asks on.
    QCOMPARE(held.asks.size(), 1);
    QCOMPARE(held.asks.first().filename, QStringLiteral("c"));
    held.answer(QStringLiteral("c"));
    // A new scan takes nothing over: "b", just answered for the cancelled scan, and "a", already
    // in the old set, are both asked for again.
    held.answer(QStringLiteral("b"));
    QCOMPARE(*state.projectHashes(), QSet<QString>{QStringLiteral("h-a")}); // "a" still to come
    held.answer(QStringLiteral("a"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(*state.projectHashes(), (QSet<QString>{QStringLiteral("h-a"), QStringLiteral("h-b"), QStringLiteral("h-c")}));
    QVERIFY(!scan.isRunning());
}

void TestOrganizerHostState::sameListDoesNotRestart()
{
    OrganizerHostState state;
    HeldHashes held;
    ProjectHashScan scan(state, held.hasher());
    scan.scan({QStringLiteral("a"), QStringLiteral("b")});
    scan.scan({QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(held.asks.size(), 1);
    // Order counts: the list changed.
    held.answer(QStringLiteral("a"));
    scan.scan({QStringLiteral("b"), QStringLiteral("a")});
    // Answering "a" made the first scan ask for "b". The reordered list starts a new scan that
    // also begins with "b", so two questions about "b" are open.
    QCOMPARE(held.asks.size(), 2);
    QCOMPARE(held.asks.last().filename, QStringLiteral("b"));
    // Empty project: an empty set.
    scan.scan({});
    // Set at once, without an answer, although two questions are still open.
    QCOMPARE(*state.projectHashes(), QSet<QString>{});
}

void TestOrganizerHostState::scanOnRealController()
{
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"), QByteArray("first"));
    f.asset(QStringLiteral("B.mp3"), QStringLiteral("audio/mpeg"), QByteArray()); // no bytes: left out
    f.asset(QStringLiteral("C.mov"), QStringLiteral("video/mp4"), QByteArray("third"));
    OrganizerHostState state;
    ProjectHashScan scan(state, ProjectHashScan::controllerHasher(f.controller()));
    scan.scan(kinora::testing::filenames(library::organizerItems(f.controller())));
    QTRY_VERIFY(state.projectHashes().has_value());
    // Two hashes for three files: one without a hash does not hold up the rest of the scan.
    QCOMPARE(*state.projectHashes(), (QSet<QString>{hostSha256("first"), hostSha256("third")}));
}

KINORA_TEST_MAIN(TestOrganizerHostState)
#include "tst_organizer_host_state.moc"
