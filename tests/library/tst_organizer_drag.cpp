/*
 * Checks the drag slot of the organizer by playing both ends of a drag. A test calls start() with
 * a window id and a payload, gets back a nonce and mime data with a token, and then offers that
 * mime data to peek() and take() as a drop target would. The data functions feed payloads, media
 * types and refusal scenarios to the test functions of the same name. Each test builds its own
 * slot, so no drag leaks from one row into the next.
 */
#include "library/OrganizerDrag.h"

#include <QMimeData>
#include <QTest>
#include "support/TestMain.h"
#include "library/LibraryMetaTypes.h"

using namespace kinora;
using namespace kinora::library;


namespace {

// The date is a fixed UTC time, so the item is the same on each call and in any time zone.
OrganizerItem assetItem()
{
    OrganizerItem item;
    item.filename = QStringLiteral("0B1E.mov");
    item.originalName = QStringLiteral("Checkout flow.mov");
    item.mediaType = QStringLiteral("video/quicktime");
    item.cursorSrc = QStringLiteral("plinkwave-asset://0B1E.cursor.json");
    item.addedAt = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    item.origin = QStringLiteral("record");
    item.byteCount = 4096;
    item.kind = OrganizerItem::Kind::video;
    return item;
}

// The id is new on each call, so two favourites never compare equal. The round trip still works
// because it compares against the one payload stored in its data row.
FavoriteItem favorite()
{
    FavoriteItem item;
    item.id = QUuid::createUuid();
    item.filename = QStringLiteral("F.png");
    item.originalName = QStringLiteral("Logo.png");
    item.mediaType = QStringLiteral("image/png");
    item.contentHash = QStringLiteral("ab12");
    item.byteCount = 12;
    return item;
}

MediaCatalog::Track catalogTrack()
{
    MediaCatalog::Track track;
    track.id = QStringLiteral("calm-01");
    track.name = QStringLiteral("Morning Light");
    track.filename = QStringLiteral("morning-light.mp3");
    track.duration = 92.5;
    return track;
}

// The token of a drag with these ids, as another process could write it.
QByteArray token(const QUuid &window, const QUuid &nonce)
{
    // The ids are written without braces, and the field names and their order are spelled out by
    // hand. With the right window and nonce this stands for a well-formed token, so a test can
    // spoil one part of it at a time.
    return QStringLiteral("{\"window\":\"%1\",\"nonce\":\"%2\"}")
        .arg(window.toString(QUuid::WithoutBraces), nonce.toString(QUuid::WithoutBraces))
        .toUtf8();
}

// Names what happens between starting a drag and trying to drop it. The switch in refusals() has a
// case for each value, so a new value needs a case there and a row in refusals_data().
enum class Scenario {
    plainText,
    tokenNotJson,
    tokenMissingNonce,
    tokenExtraField,
    guessedNonce,
    afterFinish,
    replacedByLaterDrag,
    afterSceneTileDrag,
    alreadyTaken,
    otherWindow,
};

} // namespace

// Lets a Scenario travel in a test data column. The macro has to stand at global scope, outside
// the unnamed namespace, and ahead of the first addColumn<Scenario>().
Q_DECLARE_METATYPE(Scenario)

class OrganizerDragTest : public QObject
{
    Q_OBJECT

private slots:
    void itemKind_data();
    void itemKind();
    void roundTrip_data();
    void roundTrip();
    void refusals_data();
    void refusals();
    void finishingAnEarlierDragKeepsTheLaterOne();
};

void OrganizerDragTest::itemKind_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("playable");
    QTest::newRow("png") << "image/png" << "Image" << false;
    QTest::newRow("quicktime") << "video/quicktime" << "Video" << false;
    QTest::newRow("mpeg audio") << "audio/mpeg" << "Audio" << true;
    // Being audio is not enough to be playable: this row has the Audio title and still expects
    // false, unlike audio/mpeg above.
    QTest::newRow("ogg is not playable") << "audio/ogg" << "Audio" << false;
    QTest::newRow("font") << "font/ttf" << "File" << false;
    // A capital letter in the prefix makes the type fall through to File, just as the empty type
    // does.
    QTest::newRow("prefix is case-sensitive") << "Audio/mpeg" << "File" << false;
    QTest::newRow("empty") << "" << "File" << false;
}

void OrganizerDragTest::itemKind()
{
    QFETCH(QString, mediaType);
    QFETCH(QString, title);
    QFETCH(bool, playable);
    OrganizerItem item;
    item.mediaType = mediaType;
    item.kind = organizerKindForMediaType(mediaType);
    QCOMPARE(organizerKindText(item.kind), title);
    // Reading the title back must give the same kind, so no two kinds may share a title. The kind
    // is wrapped in an optional because QCOMPARE wants the same type on both sides.
    QCOMPARE(organizerKindFromText(title), std::optional(item.kind));
    QCOMPARE(item.isPlayableAudio(), playable);
}

void OrganizerDragTest::roundTrip_data()
{
    QTest::addColumn<OrganizerDragPayload>("payload");
    QTest::addColumn<QString>("text");
    // The payload is built explicitly because a data row takes the static type of what is streamed
    // into it, and that has to match the column's type. The text beside it is the original name
    // for files and the track name for the catalogue.
    QTest::newRow("asset") << OrganizerDragPayload(assetItem()) << "Checkout flow.mov";
    QTest::newRow("favourite") << OrganizerDragPayload(favorite()) << "Logo.png";
    QTest::newRow("catalogue track") << OrganizerDragPayload(catalogTrack()) << "Morning Light";
}

void OrganizerDragTest::roundTrip()
{
    QFETCH(OrganizerDragPayload, payload);
    QFETCH(QString, text);
    const QUuid window = QUuid::createUuid();
    OrganizerDragSlot slot;

    const auto started = slot.start(window, payload);
    QVERIFY(!started.nonce.isNull());
    QCOMPARE(started.data->text(), text);
    QVERIFY(started.data->hasFormat(OrganizerDragSlot::tokenMimeType()));

    // peek() yields something to dereference, while take() below yields the payload itself.
    const auto peeked = slot.peek(*started.data, window);
    QVERIFY(peeked.ok());
    QVERIFY(*peeked.value() == payload);
    // Hovering does not use the drag up.
    QVERIFY(slot.peek(*started.data, window).ok());

    // This uses up the drag, which is why the copy test below has to start a new one.
    const auto taken = slot.take(*started.data, window);
    QVERIFY(taken.ok());
    QVERIFY(taken.value() == payload);

    // Through a copy of the mime data, as a drop target in the same process receives it.
    const auto again = slot.start(window, payload);
    // QMimeData is a QObject and cannot be copied, so each format's bytes are moved over one by
    // one. The drop must be recognised by those bytes and not by the address of the object.
    QMimeData copy;
    for (const QString &format : again.data->formats())
        copy.setData(format, again.data->data(format));
    const auto fromCopy = slot.take(copy, window);
    QVERIFY(fromCopy.ok());
    QVERIFY(fromCopy.value() == payload);
}

// The refusals fall into four groups: no token at all, a token that cannot be read as expected, a
// readable token that matches no live drag, and a live drag offered to the wrong window.
void OrganizerDragTest::refusals_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<DragRefusal>("refusal");
    QTest::newRow("plain text drag") << Scenario::plainText << DragRefusal::notOrganizerDrag;
    QTest::newRow("token not json") << Scenario::tokenNotJson << DragRefusal::malformed;
    QTest::newRow("token without nonce") << Scenario::tokenMissingNonce << DragRefusal::malformed;
    QTest::newRow("token with extra field") << Scenario::tokenExtraField << DragRefusal::malformed;
    QTest::newRow("forged token, guessed nonce") << Scenario::guessedNonce << DragRefusal::stale;
    QTest::newRow("drag already ended") << Scenario::afterFinish << DragRefusal::stale;
    QTest::newRow("replaced by a later drag") << Scenario::replacedByLaterDrag << DragRefusal::stale;
    QTest::newRow("scene tile drag since") << Scenario::afterSceneTileDrag << DragRefusal::stale;
    QTest::newRow("dropped twice") << Scenario::alreadyTaken << DragRefusal::stale;
    QTest::newRow("drop in another window") << Scenario::otherWindow << DragRefusal::otherWindow;
}

void OrganizerDragTest::refusals()
{
    QFETCH(Scenario, scenario);
    QFETCH(DragRefusal, refusal);
    const QUuid window = QUuid::createUuid();
    const QUuid otherWindow = QUuid::createUuid();
    OrganizerDragSlot slot;
    auto started = slot.start(window, assetItem());
    // A reference, so the cases below alter the very mime data that is offered to the slot
    // afterwards.
    QMimeData &data = *started.data;
    QUuid target = window;

    switch (scenario) {
    case Scenario::plainText:
        // Clearing first removes the token format as well, which leaves plain text that merely
        // looks like an id.
        data.clear();
        data.setText(QStringLiteral("1F0C6A52-0000-4000-8000-000000000000"));
        break;
    case Scenario::tokenNotJson:
        data.setData(OrganizerDragSlot::tokenMimeType(), "not a token");
        break;
    case Scenario::tokenMissingNonce:
        data.setData(OrganizerDragSlot::tokenMimeType(),
                     QStringLiteral("{\"window\":\"%1\"}").arg(window.toString(QUuid::WithoutBraces)).toUtf8());
        break;
    case Scenario::tokenExtraField: {
        QByteArray bytes = token(window, started.nonce);
        // Cuts off the closing brace so that another field and a new brace can follow:
        // {"window":…,"nonce":…} becomes {"window":…,"nonce":…,"payload":"x"}. Both ids stay
        // right, so the extra field alone must cause the refusal.
        bytes.chop(1);
        data.setData(OrganizerDragSlot::tokenMimeType(), bytes + ",\"payload\":\"x\"}");
        break;
    }
    case Scenario::guessedNonce:
        // The window is the right one here, so the refusal can only come from the nonce.
        data.setData(OrganizerDragSlot::tokenMimeType(), token(window, QUuid::createUuid()));
        break;
    case Scenario::afterFinish:
        slot.finish(started.nonce);
        break;
    case Scenario::replacedByLaterDrag:
        (void)slot.start(window, favorite());
        break;
    case Scenario::afterSceneTileDrag:
        slot.clear();
        break;
    case Scenario::alreadyTaken:
        // The first take has to succeed, otherwise the refusal checked below would not show that a
        // drag can be used just once.
        QVERIFY(slot.take(data, window).ok());
        break;
    case Scenario::otherWindow:
        target = otherWindow;
        break;
    }

    // Hovering and dropping must give the same reason, so both are asked with the same data and
    // target.
    const auto peeked = slot.peek(data, target);
    QVERIFY(!peeked.ok());
    QCOMPARE(peeked.error(), refusal);
    const auto taken = slot.take(data, target);
    QVERIFY(!taken.ok());
    QCOMPARE(taken.error(), refusal);
    if (scenario == Scenario::otherWindow) {
        // The refused drop leaves the drag to the window that started it.
        QVERIFY(slot.take(data, window).ok());
    }
}

// The end of a drag may be reported after the next one has begun. finish() therefore goes by
// nonce: finishing the first drag must leave the second one, a catalogue track, ready to be taken.
void OrganizerDragTest::finishingAnEarlierDragKeepsTheLaterOne()
{
    const QUuid window = QUuid::createUuid();
    OrganizerDragSlot slot;
    const auto first = slot.start(window, assetItem());
    const auto second = slot.start(window, OrganizerDragPayload(catalogTrack()));
    QVERIFY(first.nonce != second.nonce);
    slot.finish(first.nonce);
    const auto taken = slot.take(*second.data, window);
    QVERIFY(taken.ok());
    QVERIFY(std::holds_alternative<MediaCatalog::Track>(taken.value()));
}

KINORA_TEST_GUILESS_MAIN(OrganizerDragTest)
#include "tst_organizer_drag.moc"
