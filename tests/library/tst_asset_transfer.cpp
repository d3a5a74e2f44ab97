/*
 * Exercises dragging organizer items between project windows. A drag starts in a slot under the id
 * of its source window, and receiveOrganizerDrop then resolves it for the target window's
 * controller: assets from another window are copied into the target document, while drops in the
 * same window and payloads tied to no project come back unchanged. The tests compare entries,
 * bytes and change counts on both sides. A drag serves one drop, so a second drop needs a new
 * start.
 */
#include "library/AssetFixture.h"

#include "library/AssetTransfer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "library/LibraryMetaTypes.h"

using namespace kinora;
using namespace kinora::library;
using kinora::testing::AssetFixture;
using kinora::testing::filenames;


namespace {

OrganizerItem itemNamed(const ProjectDocument &document, const QString &filename)
{
    // A missing asset here is a mistake in the test's setup, so it aborts at once instead of
    // letting an empty item go into a drag.
    const auto item = organizerItem(document, filename);
    if (!item)
        qFatal("no such asset");
    return *item;
}

QByteArray bytesOf(const ProjectDocument &document, const QString &filename)
{
    // An asset that is absent and one that can't be read both give an empty array, so callers
    // compare with content that isn't empty.
    const auto bytes = document.assets().constFind(filename);
    if (bytes == document.assets().cend())
        return {};
    return bytes->readAll().valueOr(QByteArray());
}

// Bytes i * 7 repeat every 256 positions; adding i / 4096 shifts each 4096-byte block by one. Byte
// 0 is 0 and byte 4096 is 1, so swapped or repeated neighbouring blocks show up in a comparison.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4096) & 0xff);
    return bytes;
}

// The ways the refusals test spoils a drag: started without the asset's files, ended before the
// drop, or dropped where the controller has no document.
enum class Refused { noCarriedFiles, stale, targetDocumentGone };

} // namespace

// QFETCH and addColumn pass the value through QVariant, which needs the type declared here,
// outside any namespace and before its first use.
Q_DECLARE_METATYPE(Refused)

class TestAssetTransfer : public QObject
{
    Q_OBJECT

private slots:
    void dropInAnotherWindowCopiesTheAsset();
    void dropInItsOwnWindowUsesTheAsset();
    void projectFreePayloadsCrossWindows();
    void refusals_data();
    void refusals();
    void copyOutlivesTheOtherPackage();
};

void TestAssetTransfer::dropInAnotherWindowCopiesTheAsset()
{
    const QUuid windowA = QUuid::createUuid();
    const QUuid windowB = QUuid::createUuid();
    AssetFixture a;
    AssetFixture b;
    // The recording brings REC.mov together with its cursor file and two cursor pictures, and the
    // copy has to take all of them along.
    const auto recording = a.recording(QStringLiteral("REC"), 2);
    a.show(a.scene(0), QStringLiteral("REC.mov"));
    b.asset(QStringLiteral("B.png"), QStringLiteral("image/png"));
    const QStringList sourceEntries = a.entryNames();
    OrganizerDragSlot slot;

    auto started = startAssetDrag(slot, windowA, *a.document, itemNamed(*a.document, QStringLiteral("REC.mov")));
    // Peeking doesn't use up the drag, so the drop below still succeeds.
    QVERIFY(slot.peekAcrossWindows(*started.data, windowB).ok());
    // A target that does not copy still refuses it.
    QCOMPARE(slot.peek(*started.data, windowB).error(), DragRefusal::otherWindow);

    const int changes = b.document->changeCount();
    const auto dropped = receiveOrganizerDrop(slot, b.controller(), *started.data, windowB);
    QVERIFY(dropped.ok());
    QVERIFY(std::holds_alternative<OrganizerItem>(dropped.value()));
    const OrganizerItem copy = std::get<OrganizerItem>(dropped.value());
    // The movie gets a fresh upper-case UUID as its file name and keeps its extension, so it can't
    // collide with a file in the target.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mov$"))
                .match(copy.filename)
                .hasMatch());
    QCOMPARE(copy.originalName, recording.originalName);
    QCOMPARE(copy.mediaType, recording.mediaType);
    QCOMPARE(copy.cursorSrc, recording.cursorSrc);
    QCOMPARE(copy.kind, OrganizerItem::Kind::video);
    QCOMPARE(copy.byteCount, qint64(5));
    QVERIFY(b.document->changeCount() > changes);
    QCOMPARE(bytesOf(*b.document, copy.filename), QByteArray("movie"));
    // The sidecars keep their names, as the copied item's cursorSrc is the same as the source's.
    // They are entered before the movie that needs them.
    QCOMPARE(b.entryNames(),
             QStringList({"B.png", "REC.cursor.json", "REC.cursor-0.png", "REC.cursor-1.png", copy.filename}));
    QCOMPARE(bytesOf(*b.document, QStringLiteral("REC.cursor.json")), QByteArray("{}"));
    // The organizer lists the new copy first, although its entry is the last in the document.
    QCOMPARE(organizerItems(b.controller()).value(0), copy);
    // The source window's project is untouched, and the drag is used up.
    QCOMPARE(a.entryNames(), sourceEntries);
    QCOMPARE(slot.peekAcrossWindows(*started.data, windowB).error(), DragRefusal::stale);

    // Dropped again: a second copy, sharing the sidecars copied the first time.
    started = startAssetDrag(slot, windowA, *a.document, itemNamed(*a.document, QStringLiteral("REC.mov")));
    const auto again = receiveOrganizerDrop(slot, b.controller(), *started.data, windowB);
    QVERIFY(again.ok());
    const OrganizerItem second = std::get<OrganizerItem>(again.value());
    // Each drop makes its own movie under a new name, but the three sidecars are already there and
    // are not added again.
    QVERIFY(second.filename != copy.filename);
    QCOMPARE(b.entryNames(), QStringList({"B.png", "REC.cursor.json", "REC.cursor-0.png", "REC.cursor-1.png",
                                          copy.filename, second.filename}));
}

void TestAssetTransfer::dropInItsOwnWindowUsesTheAsset()
{
    const QUuid window = QUuid::createUuid();
    AssetFixture a;
    a.recording(QStringLiteral("REC"), 1);
    const QStringList entries = a.entryNames();
    const int changes = a.document->changeCount();
    const OrganizerItem item = itemNamed(*a.document, QStringLiteral("REC.mov"));
    OrganizerDragSlot slot;

    const auto started = startAssetDrag(slot, window, *a.document, item);
    const auto dropped = receiveOrganizerDrop(slot, a.controller(), *started.data, window);
    QVERIFY(dropped.ok());
    // The window id of the drop equals that of the start, so the original item comes back and
    // nothing is copied.
    QVERIFY(dropped.value() == OrganizerDragPayload(item));
    QCOMPARE(a.entryNames(), entries);
    QCOMPARE(a.document->changeCount(), changes);
}

void TestAssetTransfer::projectFreePayloadsCrossWindows()
{
    AssetFixture b;
    OrganizerDragSlot slot;
    FavoriteItem favorite;
    favorite.id = QUuid::createUuid();
    favorite.filename = QStringLiteral("F.png");
    favorite.originalName = QStringLiteral("Logo.png");
    MediaCatalog::Track track;
    track.name = QStringLiteral("Morning Light");
    track.filename = QStringLiteral("morning-light.mp3");

    // Favourites and catalogue tracks belong to no project. They arrive unchanged between two
    // random window ids and leave the target without entries.
    for (const OrganizerDragPayload &payload : {OrganizerDragPayload(favorite), OrganizerDragPayload(track)}) {
        const auto started = slot.start(QUuid::createUuid(), payload);
        const auto dropped = receiveOrganizerDrop(slot, b.controller(), *started.data, QUuid::createUuid());
        QVERIFY(dropped.ok());
        QVERIFY(dropped.value() == payload);
    }
    QVERIFY(b.entryNames().isEmpty());
}

void TestAssetTransfer::refusals_data()
{
    QTest::addColumn<Refused>("scenario");
    QTest::addColumn<DragRefusal>("refusal");
    // Starting the slot directly with an item carries no files, so another window can't copy it
    // and refuses it as foreign.
    QTest::newRow("asset drag without its files") << Refused::noCarriedFiles << DragRefusal::otherWindow;
    QTest::newRow("drag already ended") << Refused::stale << DragRefusal::stale;
    QTest::newRow("target's document gone") << Refused::targetDocumentGone << DragRefusal::notCopied;
}

void TestAssetTransfer::refusals()
{
    QFETCH(Refused, scenario);
    QFETCH(DragRefusal, refusal);
    const QUuid windowA = QUuid::createUuid();
    const QUuid windowB = QUuid::createUuid();
    AssetFixture a;
    AssetFixture b;
    a.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    const OrganizerItem item = itemNamed(*a.document, QStringLiteral("A.png"));
    OrganizerDragSlot slot;
    auto started = scenario == Refused::noCarriedFiles ? slot.start(windowA, item)
                                                       : startAssetDrag(slot, windowA, *a.document, item);
    // Ending the drag by its nonce before the drop makes the payload stale, even though its data
    // object still exists.
    if (scenario == Refused::stale)
        slot.finish(started.nonce);
    if (scenario == Refused::targetDocumentGone)
        b.controller().setDocument(nullptr);

    const auto dropped = receiveOrganizerDrop(slot, b.controller(), *started.data, windowB);
    QVERIFY(!dropped.ok());
    QCOMPARE(dropped.error(), refusal);
    QVERIFY(b.entryNames().isEmpty());
    QCOMPARE(a.entryNames(), QStringList({"A.png"}));
}

void TestAssetTransfer::copyOutlivesTheOtherPackage()
{
    QTemporaryDir dir;
    const QString packageA = dir.filePath(QStringLiteral("A.kinora"));
    const QString packageB = dir.filePath(QStringLiteral("B.kinora"));
    // The size lies above the threshold so that the reopened asset stays in its file instead of
    // being held in memory.
    const QByteArray movie = pattern(AssetBytes::kFileThreshold + 12345);
    {
        // The inner block destroys the writing document, so what is opened next comes from the
        // saved package alone.
        AssetFixture writer;
        writer.asset(QStringLiteral("BIG.mov"), QStringLiteral("video/quicktime"), movie);
        QVERIFY(writer.document->save(packageA).ok());
    }
    auto opened = ProjectDocument::open(packageA);
    QVERIFY(opened.ok());
    std::unique_ptr<ProjectDocument> source = std::move(opened).value();
    // The rest of the test depends on this: bytes held in memory would survive the removal of the
    // package anyway.
    QVERIFY(source->assets().value(QStringLiteral("BIG.mov")).isFileBacked());

    AssetFixture b;
    OrganizerDragSlot slot;
    const QUuid windowA = QUuid::createUuid();
    const auto started = startAssetDrag(slot, windowA, *source, itemNamed(*source, QStringLiteral("BIG.mov")));
    const auto dropped = receiveOrganizerDrop(slot, b.controller(), *started.data, QUuid::createUuid());
    QVERIFY(dropped.ok());
    const QString copy = std::get<OrganizerItem>(dropped.value()).filename;

    // The other window closes and its package goes away.
    source.reset();
    QVERIFY(QDir(packageA).removeRecursively());

    QCOMPARE(bytesOf(*b.document, copy), movie);
    // Saving must also work from the copy alone, so the written file is read back and compared in
    // full.
    QVERIFY(b.document->save(packageB).ok());
    QFile saved(packageB + QStringLiteral("/assets/") + copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), movie);
}

KINORA_TEST_GUILESS_MAIN(TestAssetTransfer)
#include "tst_asset_transfer.moc"
