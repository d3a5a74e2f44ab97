/*
 * Exercises the music, background and sample parts of the organizer, from pure helper functions up
 * to clicks and drags on real widgets. The table-driven tests call the helpers directly and
 * compare texts, colours and button states. The widget tests build their own OrganizerRig, act on
 * a row or tile, then read the outcome back from the rig's project, waiting with the QTRY macros
 * where the result comes after the call returns. Analytics events go to one local endpoint that is
 * kept for the whole run, so event counts add up across tests and are compared as differences.
 */
#include "OrganizerRig.h"

#include "library/LibraryImports.h"
#include "organizer/OrganizerAudioPreview.h"
#include "organizer/OrganizerCatalog.h"
#include "platform/analytics/LocalEndpoint.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QHoverEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include "support/ReplaceableResources.h"
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::OrganizerRig;

namespace {

// Upper limit in milliseconds, one minute. The waits end as soon as their condition holds, so the
// size costs time only when something fails.
constexpr int kEventWait = 60000;

// Everything but the filename is fixed, because the tests spell out what follows from it: the name
// gives "Morning Light.m4a" and the id gives the key "catalog-music-t1".
MediaCatalog::Track catalogTrack(const QString &filename)
{
    MediaCatalog::Track track;
    track.id = QStringLiteral("t1");
    track.name = QStringLiteral("Morning Light");
    track.filename = filename;
    track.category = QStringLiteral("Ambient");
    track.mood = QStringLiteral("Calm");
    track.duration = 12;
    return track;
}

// The point is taken from the widget's current rectangle, so a widget has to get its size before
// it is clicked.
void clickAt(QWidget &widget)
{
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
}

// What happens between the click on the first background and the moment its picture may be read.
enum class WhileBackgroundRead { nothing, otherBackgroundClicked };

} // namespace

// Makes the enum usable as a test data column. It specialises a Qt template, so it has to stand
// outside the unnamed namespace, at global scope.
Q_DECLARE_METATYPE(WhileBackgroundRead)

class TestOrganizerCatalog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metaLines_data();
    void metaLines();
    void tints_data();
    void tints();
    void shippedCategoriesEachHaveATint();
    void expectedNames_data();
    void expectedNames();
    void useButtonStates_data();
    void useButtonStates();
    void currentTrackNeedsTheCatalogsAsset();
    void useAsMusicReportsOnce();
    void backgroundsApplyToTheSelectedScene();
    void missingBackgroundKeepsThePlaceholder();
    void backgroundsAreReadOffTheGuiThread_data();
    void backgroundsAreReadOffTheGuiThread();
    void samplesAreForDisplayOnly();
    void trackDragCarriesItsPayloadUntilItEnds();

private:
    int musicAddedAfterMarker();

    // Set in initTestCase, which QtTest runs before the other slots. It keeps the events received
    // so far, from earlier tests too.
    LocalEndpoint *m_endpoint = nullptr;
    // Number of markers sent in this run. The endpoint keeps the old ones, so the second call has
    // to wait for two markers, not for one.
    int m_markers = 0;
};

void TestOrganizerCatalog::initTestCase()
{
    m_endpoint = LocalEndpoint::receivingAnalytics(this);
    // When this fails QtTest runs none of the tests, which take entries from these two lists by
    // position.
    QVERIFY2(!MediaCatalog::shared().music.isEmpty() && !MediaCatalog::shared().backgrounds.isEmpty(),
             "the shipped catalogue is not found");
}

// Returns how many music_added events have arrived since the run began. The marker is sent last
// and waited for, so with events arriving in the order they were sent, those reported before this
// call are already counted. This also lets a caller show that an event was not sent, without a
// fixed delay.
int TestOrganizerCatalog::musicAddedAfterMarker()
{
    const QString marker = QStringLiteral("catalog_test_marker");
    analytics::trackEvent(marker);
    ++m_markers;
    // A marker that fails to arrive gives a warning only; the count is then what has come in so
    // far, and the caller's comparison decides.
    if (!QTest::qWaitFor([&] { return m_endpoint->eventsNamed(marker).size() == m_markers; }, kEventWait))
        qWarning("the marker event did not arrive");
    return int(m_endpoint->eventsNamed(QStringLiteral("music_added")).size());
}

void TestOrganizerCatalog::metaLines_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("line");
    // 125 seconds are 2 minutes and 5 seconds, with the seconds padded to two digits.
    QTest::newRow("125 s") << 125.0 << QStringLiteral("2:05 \u2022 Calm");
    // Rounding comes before the split into minutes: 59.5 becomes 60 and then 1:00, where rounding
    // the seconds afterwards would show 0:60.
    QTest::newRow("59.5 s rounds up") << 59.5 << QStringLiteral("1:00 \u2022 Calm");
    QTest::newRow("0 s") << 0.0 << QStringLiteral("0:00 \u2022 Calm");
    // Minutes are not carried into hours, so 3600 seconds read 60:00.
    QTest::newRow("an hour") << 3600.0 << QStringLiteral("60:00 \u2022 Calm");
}

void TestOrganizerCatalog::metaLines()
{
    QFETCH(double, duration);
    QFETCH(QString, line);
    QCOMPARE(catalogMetaLine(duration, QStringLiteral("Calm")), line);
}

void TestOrganizerCatalog::tints_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QColor>("tint");
    // The fallback for a category without a tint: unknown, empty or differing only in case.
    const QColor gray(142, 142, 147);
    QTest::newRow("Uplifting") << "Uplifting" << QColor(255, 149, 0);
    QTest::newRow("Epic") << "Epic" << QColor(88, 86, 214);
    QTest::newRow("Minimal") << "Minimal" << QColor(0, 199, 190);
    QTest::newRow("lower case is another category") << "uplifting" << gray;
    QTest::newRow("empty") << "" << gray;
    QTest::newRow("Ambient") << "Ambient" << gray;
}

void TestOrganizerCatalog::tints()
{
    QFETCH(QString, category);
    QFETCH(QColor, tint);
    QCOMPARE(catalogTint(category), tint);
}

// Every category of the shipped catalogue has a tint of its own, none the fallback grey.
void TestOrganizerCatalog::shippedCategoriesEachHaveATint()
{
    const QList<MediaCatalog::Group> groups = MediaCatalog::groupedByCategory(MediaCatalog::shared().music);
    // With a single category the comparison of tints below could not tell whether they differ.
    QVERIFY(groups.size() >= 2);
    // Equal colours fall together in the set, so two categories with the same tint leave it
    // smaller than the list of groups.
    QSet<QRgb> tints;
    for (const MediaCatalog::Group &group : groups) {
        const QColor tint = catalogTint(group.category);
        QVERIFY2(tint != QColor(142, 142, 147), qPrintable(group.category));
        tints.insert(tint.rgb());
    }
    QCOMPARE(tints.size(), groups.size());
}

void TestOrganizerCatalog::expectedNames_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("expected");
    // The name comes from the track and the extension from its file: "Morning Light" and
    // "catalog-x.m4a" give "Morning Light.m4a".
    QTest::newRow("with an extension") << "catalog-x.m4a" << "Morning Light.m4a";
    QTest::newRow("without") << "catalog-x" << "Morning Light";
}

void TestOrganizerCatalog::expectedNames()
{
    QFETCH(QString, filename);
    QFETCH(QString, expected);
    QCOMPARE(expectedOriginalName(catalogTrack(filename)), expected);
    // The key depends on the track's id, not on its file, so both rows expect the same one.
    QCOMPARE(catalogPreviewKey(catalogTrack(filename)), QStringLiteral("catalog-music-t1"));
}

void TestOrganizerCatalog::useButtonStates_data()
{
    QTest::addColumn<bool>("hovering");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("hasMusic");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("help");
    // Even while hidden the button carries its symbol and help, and stays enabled.
    QTest::newRow("at rest") << false << false << false << false << true << "plus.circle"
                             << "Set as the project's music track";
    QTest::newRow("hovered, no music") << true << false << false << true << true << "plus.circle"
                                       << "Set as the project's music track";
    QTest::newRow("hovered, other music") << true << false << true << true << true << "plus.circle"
                                          << "Replace the project's music track";
    // Being the current track wins over the missing hover: the button shows as a mark and cannot
    // be pressed.
    QTest::newRow("current, not hovered") << false << true << true << true << false << "checkmark.circle.fill"
                                          << "Currently set as the project's music track";
}

void TestOrganizerCatalog::useButtonStates()
{
    QFETCH(bool, hovering);
    QFETCH(bool, current);
    QFETCH(bool, hasMusic);
    const CatalogUseButton button = catalogUseButton(hovering, current, hasMusic);
    // QTEST compares with the column of that name in the current data row, so these strings have
    // to match the column names.
    QTEST(button.shown, "shown");
    QTEST(button.enabled, "enabled");
    QTEST(button.symbol, "symbol");
    QTEST(button.help, "help");
}

// A track counts as current when the music's name is the one the catalogue would give it and the
// asset behind it came from the catalogue. The three steps change one of these at a time: same
// name without the origin, same name with it, then another expected name.
void TestOrganizerCatalog::currentTrackNeedsTheCatalogsAsset()
{
    OrganizerRig rig;
    const MediaCatalog::Track track = catalogTrack(QStringLiteral("catalog-x.m4a"));
    // The user's own file of that very name.
    ProjectDocument::AssetEntry own;
    own.filename = QStringLiteral("own.m4a");
    own.originalName = QStringLiteral("Morning Light.m4a");
    own.mediaType = QStringLiteral("audio/mp4");
    // Both assets hold the same bytes under the same original name, which leaves the origin as the
    // difference that matters.
    QVERIFY(rig.assets.document->addAsset(own, AssetBytes(QByteArray("sound"))));
    MusicTrack music;
    music.assetFilename = own.filename;
    music.originalName = QStringLiteral("Morning Light.m4a");
    rig.assets.project().setMusicTrack(music);
    QVERIFY(!isCurrentCatalogTrack(rig.assets.controller(), track));

    // The catalogue's asset of that name.
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("cat.m4a");
    entry.originalName = QStringLiteral("Morning Light.m4a");
    entry.mediaType = QStringLiteral("audio/mp4");
    entry.origin = QStringLiteral("catalog");
    QVERIFY(rig.assets.document->addAsset(entry, AssetBytes(QByteArray("sound"))));
    // Only the file the music points at changes; its original name stays "Morning Light.m4a".
    music.assetFilename = entry.filename;
    rig.assets.project().setMusicTrack(music);
    QVERIFY(isCurrentCatalogTrack(rig.assets.controller(), track));
    // With an mp3 file the expected name becomes "Morning Light.mp3", which no longer matches the
    // music track.
    QVERIFY(!isCurrentCatalogTrack(rig.assets.controller(), catalogTrack(QStringLiteral("catalog-x.mp3"))));
}

void TestOrganizerCatalog::useAsMusicReportsOnce()
{
    OrganizerRig rig;
    OrganizerAudioPreview preview;
    // Set before the rows are created, since they receive the env in their constructors.
    rig.env.audioPreview = &preview;
    const MediaCatalog::Track track = MediaCatalog::shared().music.first();
    // Two rows in a window, the pointer below them.
    QWidget window;
    window.resize(320, 3 * CatalogMusicRow::kHeight);
    CatalogMusicRow row(track, rig.env);
    // The row lives on the stack and is declared after the window, so it is destroyed first and
    // leaves its parent. In the other order the window would delete it as a child.
    row.setParent(&window);
    row.setGeometry(0, 0, 320, CatalogMusicRow::kHeight);
    CatalogMusicRow other(MediaCatalog::shared().music.at(1), rig.env);
    other.setParent(&window);
    other.setGeometry(0, CatalogMusicRow::kHeight, 320, CatalogMusicRow::kHeight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Wherever the test's pointer was when the window came up, it is on neither row now.
    for (QWidget *left : {static_cast<QWidget *>(&row), static_cast<QWidget *>(&other)}) {
        // Sent straight to the row, with a position outside it, so the hover ends without moving
        // the real pointer.
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
        QApplication::sendEvent(left, &leave);
    }
    QVERIFY(!row.isHovering());
    QVERIFY(!row.useButton()->isVisible());
    // The starting point for the counts below, as the endpoint may hold events from before.
    const int before = musicAddedAfterMarker();

    row.useAsMusic();
    QTRY_VERIFY(rig.assets.project().musicTrack());
    QCOMPARE(rig.assets.project().musicTrack()->originalName, expectedOriginalName(track));
    // Current: shown without hover, disabled, with its help; a second use does nothing.
    QTRY_VERIFY(row.useButton()->isVisible());
    QVERIFY(!row.useButton()->isEnabled());
    QCOMPARE(row.useButton()->toolTip(), QStringLiteral("Currently set as the project's music track"));
    row.useAsMusic();
    // A report from the second use would have been sent before this marker, and the count would be
    // two higher instead of one.
    QCOMPARE(musicAddedAfterMarker(), before + 1);
    const QJsonObject properties = m_endpoint->eventsNamed(QStringLiteral("music_added")).last();
    QCOMPARE(properties.value(QStringLiteral("source")).toString(), QStringLiteral("catalog"));

    // Another track replaces it; this row loses its mark.
    other.useAsMusic();
    // Waits for the name, because a music track is already set and its presence alone would say
    // nothing about the change.
    QTRY_COMPARE(rig.assets.project().musicTrack()->originalName, expectedOriginalName(MediaCatalog::shared().music.at(1)));
    QTRY_VERIFY(!row.useButton()->isVisible());
    QVERIFY(other.useButton()->isVisible() && !other.useButton()->isEnabled());
}

// Uses one tile for both halves: it has to follow the project's selection by itself, in its
// dimming, its tooltip and what a click does.
void TestOrganizerCatalog::backgroundsApplyToTheSelectedScene()
{
    OrganizerRig rig;
    const MediaCatalog::Background background = MediaCatalog::shared().backgrounds.first();
    rig.assets.project().setSelectedSceneID(std::nullopt);
    CatalogBackgroundTile tile(background, rig.assets.controller());
    tile.resize(160, CatalogBackgroundTile::heightForTileWidth(160));
    tile.show();
    QTRY_VERIFY(tile.thumbnail());
    // The limit holds for the longer side, whichever that is.
    QVERIFY(std::max(tile.thumbnail()->width(), tile.thumbnail()->height()) <= CatalogBackgroundTile::kThumbnailSide);

    // No scene selected: dimmed, its help says why, a click applies nothing.
    QVERIFY(tile.isDimmed());
    QCOMPARE(tile.toolTip(), QStringLiteral("Add a scene first. Backgrounds apply to the selected scene"));
    // Planted so that its removal can be seen: a click clears the previous error even when there
    // is no scene to apply the background to.
    rig.assets.controller().setBackgroundImportError(QStringLiteral("an old error"));
    clickAt(tile);
    QVERIFY(!rig.assets.controller().backgroundImportError());
    const ScenePtr scene = rig.assets.scene(0);
    QVERIFY(!scene->backgroundImage());

    rig.assets.project().setSelectedSceneID(scene->id());
    QVERIFY(!tile.isDimmed());
    QCOMPARE(tile.toolTip(), QStringLiteral("Set as the selected scene's background"));
    clickAt(tile);
    // The image reaches the scene some time after the click has returned.
    QTRY_VERIFY(scene->backgroundImage());
    QCOMPARE(scene->backgroundImage()->originalName, std::optional(background.name + QStringLiteral(".png")));
}

void TestOrganizerCatalog::missingBackgroundKeepsThePlaceholder()
{
    OrganizerRig rig;
    MediaCatalog::Background missing;
    missing.id = QStringLiteral("gone");
    missing.name = QStringLiteral("Gone");
    missing.filename = QStringLiteral("catalog-not-shipped.png");
    CatalogBackgroundTile tile(missing, rig.assets.controller());
    tile.resize(160, CatalogBackgroundTile::heightForTileWidth(160));
    tile.show();
    clickAt(tile);
    QCoreApplication::processEvents();
    QVERIFY(!tile.thumbnail());
    QVERIFY(!rig.assets.scene(0)->backgroundImage());
    // No asset was added either, so a failed read leaves nothing behind in the project.
    QVERIFY(rig.assets.entryNames().isEmpty());
}

void TestOrganizerCatalog::backgroundsAreReadOffTheGuiThread_data()
{
    QTest::addColumn<WhileBackgroundRead>("event");
    QTest::newRow("nothing") << WhileBackgroundRead::nothing;
    QTest::newRow("another background clicked") << WhileBackgroundRead::otherBackgroundClicked;
}

// A click returns before the picture is read: the picture file is replaced after the click
// and before the shared pool may run, and the scene gets what the file holds then. A second
// background clicked while the first is read is the one the scene gets.
void TestOrganizerCatalog::backgroundsAreReadOffTheGuiThread()
{
    QFETCH(WhileBackgroundRead, event);
    QVERIFY(MediaCatalog::shared().backgrounds.size() >= 2);
    const MediaCatalog::Background first = MediaCatalog::shared().backgrounds.at(0);
    const MediaCatalog::Background second = MediaCatalog::shared().backgrounds.at(1);
    // Declared before the rig and the tiles, so it is destroyed after them.
    const testing::ReplaceableResources resources;
    QVERIFY(resources.isValid());

    OrganizerRig rig;
    const ScenePtr scene = rig.assets.scene(0);
    rig.assets.project().setSelectedSceneID(scene->id());
    CatalogBackgroundTile one(first, rig.assets.controller());
    CatalogBackgroundTile other(second, rig.assets.controller());
    for (CatalogBackgroundTile *tile : {&one, &other}) {
        tile->resize(160, CatalogBackgroundTile::heightForTileWidth(160));
        tile->show();
    }
    // Both thumbnails are in before the gate closes and the files change, so the tiles' own
    // loading cannot mix with what the clicks start.
    QTRY_VERIFY(one.thumbnail() && other.thumbnail());

    // Holds back the shared thread pool until release(), which fixes the order: click, replace the
    // file, then read.
    testing::SharedPoolGate gate;
    clickAt(one);
    // The size marks the new content: a scene that ends up with 64 by 32 got the file as it was
    // after the click.
    QVERIFY(resources.replacePicture(first.filename, QSize(64, 32)));
    if (event == WhileBackgroundRead::otherBackgroundClicked) {
        clickAt(other);
        // Another size than the first one, so the result shows which of the two files was read.
        QVERIFY(resources.replacePicture(second.filename, QSize(48, 40)));
    }
    // Has to be checked while the gate is still closed; after the release the image may arrive at
    // any moment.
    QVERIFY(!scene->backgroundImage());
    gate.release();

    QTRY_VERIFY_WITH_TIMEOUT(scene->backgroundImage(), kEventWait);
    // The first image to arrive need not be the last. Waiting for the pool and then handling the
    // queued events lets a late result of the first click show itself before the picture is copied
    // and compared.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const SceneBackgroundImage picture = *scene->backgroundImage();
    if (event == WhileBackgroundRead::nothing) {
        QCOMPARE(picture.originalName, std::optional(first.name + QStringLiteral(".png")));
        // A missing width or height counts as 0, so the comparison fails with readable sizes
        // instead of reading an empty optional.
        QCOMPARE(QSize(int(picture.width.value_or(0)), int(picture.height.value_or(0))), QSize(64, 32));
    } else {
        QCOMPARE(picture.originalName, std::optional(second.name + QStringLiteral(".png")));
        QCOMPARE(QSize(int(picture.width.value_or(0)), int(picture.height.value_or(0))), QSize(48, 40));
    }
    // One asset in both cases: the background that was overtaken by the second click leaves no
    // file in the project.
    QCOMPARE(rig.assets.entryNames().size(), 1);
}

void TestOrganizerCatalog::samplesAreForDisplayOnly()
{
    QStringList names;
    for (const SceneSample &sample : sceneSamples())
        names << sample.name + QLatin1Char('|') + sample.meta;
    // Joined into one string per sample, so a changed name, text or order shows up in a single
    // comparison.
    QCOMPARE(names, (QStringList{"Hero Reveal|8s \u2022 1 media slot", "App Demo|14s \u2022 Screen recording slot",
                                 "Feature Callout|6s \u2022 Media + caption", "Metrics Pop|7s \u2022 Text + counters",
                                 "Testimonial|9s \u2022 Quote + logo", "Outro CTA|5s \u2022 Logo + text"}));
    OrganizerRig rig;
    SceneSampleTile tile(sceneSamples().first());
    tile.resize(180, SceneSampleTile::heightForTileWidth(180));
    tile.show();
    // Taken before the click, as the test is about the click adding no scene, whatever number the
    // rig starts with.
    const int scenes = int(rig.assets.project().scenes().size());
    clickAt(tile);
    QCOMPARE(int(rig.assets.project().scenes().size()), scenes);
}

void TestOrganizerCatalog::trackDragCarriesItsPayloadUntilItEnds()
{
    OrganizerRig rig;
    const MediaCatalog::Track track = MediaCatalog::shared().music.first();
    std::unique_ptr<QMimeData> dropped;
    bool carried = false;
    // Takes the place of the real drag, which would block in its own event loop. While this
    // function runs the drag counts as under way, and it ends when the function returns.
    rig.env.runDrag = [&](QWidget *, std::unique_ptr<QMimeData> data) {
        // The first dereference opens the result of peek and the second the payload it points to,
        // so the check for success has to come first.
        const auto payload = rig.slot.peek(*data, rig.windowId);
        carried = payload && std::holds_alternative<MediaCatalog::Track>(**payload)
            && std::get<MediaCatalog::Track>(**payload) == track;
        QCOMPARE(data->text(), track.name);
        // Keeps the data alive beyond the drag, to offer the very same object again afterwards.
        dropped = std::move(data);
    };
    CatalogMusicRow row(track, rig.env);
    row.resize(320, CatalogMusicRow::kHeight);
    row.show();
    // The press is at x 100 and the move at x 140. These 40 pixels are well beyond Qt's usual
    // start distance of 10, so the move starts a drag.
    QTest::mousePress(&row, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    // A move has no button of its own; the left one is passed as held, which is how a widget
    // recognises a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 20), row.mapToGlobal(QPointF(140, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &move);
    QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, QPoint(140, 20));
    QVERIFY(dropped);
    QVERIFY(carried);
    // Ended: a late drop of that drag takes nothing.
    const auto late = rig.slot.peek(*dropped, rig.windowId);
    QVERIFY(!late);
    // The data and the window are the same as during the drag, so the refusal comes from the drag
    // being over.
    QCOMPARE(late.error(), library::DragRefusal::stale);
}

KINORA_TEST_MAIN(TestOrganizerCatalog)
#include "tst_organizer_catalog.moc"
