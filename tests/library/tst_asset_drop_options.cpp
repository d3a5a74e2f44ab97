// What a scene offers an organizer drop: media and logo, add or replace, by the scene's
// elements and the payload's type.
#include "library/AssetDropOptions.h"

#include <QTest>
#include "support/TestMain.h"
#include "library/LibraryMetaTypes.h"

using namespace kinora;
using namespace kinora::library;

namespace {

// The kind is derived from the media type, so the two agree unless a row changes one of them
// afterwards, as the last row of offers_data does.
OrganizerItem asset(const QString &mediaType)
{
    OrganizerItem item;
    item.filename = QStringLiteral("A1.bin");
    item.originalName = QStringLiteral("thing");
    item.mediaType = mediaType;
    item.kind = organizerKindForMediaType(mediaType);
    return item;
}

// Unlike an asset, a favourite gets no kind here; the media type is all that tells the rows apart.
FavoriteItem favorite(const QString &mediaType)
{
    FavoriteItem item;
    item.id = QUuid::createUuid();
    item.filename = QStringLiteral("F.bin");
    item.originalName = QStringLiteral("kept");
    item.mediaType = mediaType;
    return item;
}

// The track carries no media type, yet it must be refused just like an audio asset.
MediaCatalog::Track cataloguedTrack()
{
    MediaCatalog::Track track;
    track.id = QStringLiteral("calm-01");
    track.name = QStringLiteral("Morning Light");
    track.filename = QStringLiteral("morning-light.mp3");
    return track;
}

// Without a group the element counts as uncut; pieces of one clip share the same group id.
SceneElement element(SceneElement::Kind kind, std::optional<QUuid> sliceGroup = std::nullopt)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = kind;
    e.sliceGroupID = sliceGroup;
    return e;
}

// A scene's elements: `clips` media clips, of which the first is cut into `pieces` pieces
// when pieces > 1, and `logos` logos (with a text that no offer looks at).
std::shared_ptr<VideoScene> scene(int clips, int pieces, int logos)
{
    auto s = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 3.0);
    // The text comes first in every scene, so the code under test cannot simply look at the first
    // element.
    QList<SceneElement> elements{element(SceneElement::Kind::text)};
    for (int c = 0; c < clips; ++c) {
        // For clips 1 and pieces 2 the scene holds the text and two media elements with one shared
        // group. Pieces 0 or 1 adds a single uncut element, and with no clips the value of pieces
        // is ignored.
        if (c == 0 && pieces > 1) {
            const QUuid group = QUuid::createUuid();
            for (int p = 0; p < pieces; ++p)
                elements << element(SceneElement::Kind::media, group);
        } else {
            elements << element(SceneElement::Kind::media);
        }
    }
    for (int l = 0; l < logos; ++l)
        elements << element(SceneElement::Kind::logo);
    s->setElements(elements);
    return s;
}

// Short forms for the rows below, where an empty Verb() means that the destination is not offered.
constexpr auto add = AssetDropVerb::add;
constexpr auto replace = AssetDropVerb::replace;
using Verb = std::optional<AssetDropVerb>;

} // namespace

// Lets the optional verb be used as a column type. The macro specializes a Qt template, so it has
// to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<kinora::library::AssetDropVerb>)

class AssetDropOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    // The values of a row must follow the order and the exact types of these columns. Most items
    // are therefore wrapped in OrganizerDragPayload explicitly, as a bare item would not match the
    // column.
    void offers_data()
    {
        QTest::addColumn<int>("clips");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("logos");
        QTest::addColumn<OrganizerDragPayload>("payload");
        QTest::addColumn<Verb>("media");
        QTest::addColumn<Verb>("logo");

        const OrganizerDragPayload png = asset(QStringLiteral("image/png"));
        QTest::newRow("empty scene, PNG asset") << 0 << 0 << 0 << png << Verb(add) << Verb(add);
        // Exactly one element of a kind is a clear target, so the offer changes from add to
        // replace for both destinations.
        QTest::newRow("media and logo, JPEG favourite")
            << 1 << 0 << 1 << OrganizerDragPayload(favorite(QStringLiteral("image/jpeg"))) << Verb(replace)
            << Verb(replace);
        // Two pieces leave no single media element to replace, and adding is not offered either.
        // The logo is judged separately and stays open.
        QTest::newRow("one clip sliced in two, PNG asset") << 1 << 2 << 0 << png << Verb() << Verb(add);
        QTest::newRow("two clips, PNG asset") << 2 << 0 << 0 << png << Verb() << Verb(add);
        QTest::newRow("one media, video asset")
            << 1 << 0 << 0 << OrganizerDragPayload(asset(QStringLiteral("video/quicktime"))) << Verb(replace)
            << Verb();
        QTest::newRow("no media, GIF asset")
            << 0 << 0 << 0 << OrganizerDragPayload(asset(QStringLiteral("image/gif"))) << Verb(add) << Verb();
        // These can be shown as media but not used as a logo. The comparison is exact: image/PNG
        // fails by its case and image/jpg by its spelling, although image/png and image/jpeg are
        // accepted above.
        for (const char *type : {"image/webp", "image/heic", "image/svg+xml", "image/PNG", "image/jpg"})
            QTest::addRow("no media, %s asset gets no logo", type)
                << 0 << 0 << 0 << OrganizerDragPayload(asset(QString::fromLatin1(type))) << Verb(add) << Verb();
        // Nothing a media element cannot show is offered: it would be accepted and add nothing.
        QTest::newRow("one media, audio asset")
            << 1 << 0 << 0 << OrganizerDragPayload(asset(QStringLiteral("audio/mpeg"))) << Verb() << Verb();
        QTest::newRow("no media, audio asset")
            << 0 << 0 << 0 << OrganizerDragPayload(asset(QStringLiteral("audio/x-wav"))) << Verb() << Verb();
        QTest::newRow("one media, catalogue track")
            << 1 << 0 << 0 << OrganizerDragPayload(cataloguedTrack()) << Verb() << Verb();
        QTest::newRow("no media, audio favourite")
            << 0 << 0 << 0 << OrganizerDragPayload(favorite(QStringLiteral("audio/mpeg"))) << Verb() << Verb();
        QTest::newRow("no media, PDF asset")
            << 0 << 0 << 0 << OrganizerDragPayload(asset(QStringLiteral("application/pdf"))) << Verb() << Verb();
        // The same rule as for media: with two logos there is no single one to replace, even for a
        // type that could be a logo.
        QTest::newRow("two logos, PNG favourite")
            << 0 << 0 << 2 << OrganizerDragPayload(favorite(QStringLiteral("image/png"))) << Verb(add) << Verb();
        QTest::newRow("video favourite gets no logo")
            << 0 << 0 << 0 << OrganizerDragPayload(favorite(QStringLiteral("video/mp4"))) << Verb(add) << Verb();

        // An asset's offers go by its kind as well as its type.
        OrganizerItem pngAsOther = asset(QStringLiteral("image/png"));
        // Only the kind is changed, so this row fails if the offers look at the media type alone.
        pngAsOther.kind = OrganizerItem::Kind::other;
        QTest::newRow("PNG type on an item of kind other")
            << 0 << 0 << 0 << OrganizerDragPayload(pngAsOther) << Verb() << Verb();
    }

    void offers()
    {
        QFETCH(int, clips);
        QFETCH(int, pieces);
        QFETCH(int, logos);
        QFETCH(OrganizerDragPayload, payload);
        QFETCH(Verb, media);
        QFETCH(Verb, logo);

        const auto s = scene(clips, pieces, logos);
        const AssetDropOptions options = assetDropOptions(payload, *s);
        QCOMPARE(options.media, media);
        QCOMPARE(options.logo, logo);
        // The lookup by destination has to agree with the two fields, for refused offers too.
        QCOMPARE(options.verb(AssetDropDestination::media), media);
        QCOMPARE(options.verb(AssetDropDestination::logo), logo);
        QCOMPARE(options.isEmpty(), !media && !logo);
    }

    // The question is really whether the scene has at most one media element: two separate clips
    // give false although neither is cut, and a scene without media gives true.
    void mediaNotSliced_data()
    {
        QTest::addColumn<int>("clips");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<bool>("notSliced");
        QTest::newRow("no media") << 0 << 0 << true;
        QTest::newRow("one media element") << 1 << 0 << true;
        QTest::newRow("one clip in two pieces") << 1 << 2 << false;
        QTest::newRow("two clips") << 2 << 0 << false;
    }

    void mediaNotSliced()
    {
        QFETCH(int, clips);
        QFETCH(int, pieces);
        QFETCH(bool, notSliced);
        // The scene also gets one logo and the text, and neither may count as media.
        QCOMPARE(mediaIsNotSliced(*scene(clips, pieces, 1)), notSliced);
    }
};

KINORA_TEST_GUILESS_MAIN(AssetDropOptionsTest)
#include "tst_asset_drop_options.moc"
