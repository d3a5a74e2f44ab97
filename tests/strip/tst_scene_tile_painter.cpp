// What a scene tile draws, read back from an image: the base colour, filmstrip cells with
// and without pictures, the selection outline in both appearances, and the label's text.
#include "model/VideoScene.h"
#include "strip/SceneTilePainter.h"
#include "widgets/NamedColors.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::strip;
using namespace kinora::widgets;

namespace {

FilmstripImage solidThumbnail(const QColor &color)
{
    auto image = std::make_shared<QImage>(160, 90, QImage::Format_RGB32);
    image->fill(color);
    return image;
}

// The tile drawn at (0, 0) on white, read back.
QImage paintedTile(const VideoScene &scene, SceneTileState state, widgets::ColorScheme scheme)
{
    QImage image(int(state.rect.width()), int(state.rect.height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintSceneTile(painter, scene, state, StripLook::of(widgets::paletteFor(scheme)));
    return image;
}

bool tilePixelNear(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString tileRgbText(const QColor &c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class SceneTilePainterTest : public QObject
{
    Q_OBJECT
private slots:
    void infoText_data()
    {
        QTest::addColumn<double>("previewed"); // below 0: no resize preview
        QTest::addColumn<bool>("snapped");
        QTest::addColumn<QString>("text");
        QTest::newRow("hovered") << -1.0 << false << "Scene 1    3s";
        QTest::newRow("resized, snapped") << 4.25 << true << "Scene 1    4.25s  = media";
        QTest::newRow("resized freely") << 6.0 << false << "Scene 1    6s";
    }
    void infoText()
    {
        QFETCH(double, previewed);
        QFETCH(bool, snapped);
        QFETCH(QString, text);
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 1"), 3);
        std::optional<ResizePreview> preview;
        if (previewed >= 0)
            preview = ResizePreview{scene->id(), previewed, snapped};
        QCOMPARE(sceneInfoText(*scene, preview), text);
    }

    void baseColour_data()
    {
        QTest::addColumn<QString>("background"); // empty: none
        QTest::addColumn<QColor>("base");
        QTest::newRow("none is black") << QString() << QColor(Qt::black);
        QTest::newRow("yellow") << "#F9D54B" << QColor(0xF9, 0xD5, 0x4B);
        QTest::newRow("hashes at both ends") << "##336699#" << QColor(0x33, 0x66, 0x99);
    }
    void baseColour()
    {
        QFETCH(QString, background);
        QFETCH(QColor, base);
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 3);
        if (!background.isEmpty())
            scene->setBackgroundColor(background);
        SceneTileState state;
        state.rect = QRectF(0, 0, 120, 56);
        const QImage image = paintedTile(*scene, state, widgets::ColorScheme::light);
        // In the padding beside the first cell, and in the gap after it.
        QVERIFY2(tilePixelNear(image.pixelColor(1, 28), base), qPrintable(tileRgbText(image.pixelColor(1, 28))));
        // An empty filmstrip shows placeholders: white at 30 % over the base.
        const QColor placeholder = QColor::fromRgbF(base.redF() * 0.7f + 0.3f, base.greenF() * 0.7f + 0.3f,
                                                    base.blueF() * 0.7f + 0.3f);
        QVERIFY2(tilePixelNear(image.pixelColor(40, 28), placeholder), qPrintable(tileRgbText(image.pixelColor(40, 28))));
    }

    // Entries 0, 1 and 2 over three cells: pictures where there are; the empty one between
    // shows the placeholder until its own is taken, never a picture of another time.
    void filmstripCellsShowTheirEntries()
    {
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 3);
        scene->setFilmstrip({solidThumbnail(Qt::red), FilmstripImage(), solidThumbnail(Qt::blue)});
        SceneTileState state;
        state.rect = QRectF(0, 0, 6 + 3 * 91, 56);
        state.projectWidth = 89;
        state.projectHeight = 50;
        const QImage image = paintedTile(*scene, state, widgets::ColorScheme::light);
        const int y = 28;
        QVERIFY2(tilePixelNear(image.pixelColor(3 + 44, y), Qt::red), qPrintable(tileRgbText(image.pixelColor(47, y))));
        const QColor placeholder = QColor::fromRgbF(0.3f, 0.3f, 0.3f); // white at 30 % over black
        QVERIFY2(tilePixelNear(image.pixelColor(3 + 91 + 44, y), placeholder),
                 qPrintable(tileRgbText(image.pixelColor(138, y))));
        QVERIFY2(tilePixelNear(image.pixelColor(3 + 182 + 44, y), Qt::blue), qPrintable(tileRgbText(image.pixelColor(229, y))));
        // The cells' corners are rounded: the very corner pixel is the base.
        QVERIFY2(tilePixelNear(image.pixelColor(3, 3), Qt::black, 12), qPrintable(tileRgbText(image.pixelColor(3, 3))));
    }

    // A tile narrower than a cell still shows one, cut off at its right edge.
    void narrowTileShowsACutOffCell()
    {
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 3);
        scene->setFilmstrip({solidThumbnail(Qt::red)});
        SceneTileState state;
        state.rect = QRectF(0, 0, 20, 56);
        const QImage image = paintedTile(*scene, state, widgets::ColorScheme::light);
        QVERIFY2(tilePixelNear(image.pixelColor(18, 28), Qt::red), qPrintable(tileRgbText(image.pixelColor(18, 28))));
    }

    void selectionOutline_data()
    {
        QTest::addColumn<widgets::ColorScheme>("scheme");
        QTest::addColumn<QColor>("outer");
        QTest::addColumn<QColor>("inner"); // over the black base
        QTest::newRow("light") << widgets::ColorScheme::light << QColor(0x2E, 0x2A, 0x21) << QColor(230, 230, 230);
        QTest::newRow("dark") << widgets::ColorScheme::dark << QColor(Qt::white) << QColor(0, 0, 0);
    }
    void selectionOutline()
    {
        QFETCH(widgets::ColorScheme, scheme);
        QFETCH(QColor, outer);
        QFETCH(QColor, inner);
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 3);
        SceneTileState state;
        state.rect = QRectF(0, 0, 120, 56);
        state.selected = true;
        const QImage image = paintedTile(*scene, state, scheme);
        QVERIFY2(tilePixelNear(image.pixelColor(0, 28), outer), qPrintable(tileRgbText(image.pixelColor(0, 28))));
        QVERIFY2(tilePixelNear(image.pixelColor(1, 28), outer), qPrintable(tileRgbText(image.pixelColor(1, 28))));
        QVERIFY2(tilePixelNear(image.pixelColor(2, 28), inner), qPrintable(tileRgbText(image.pixelColor(2, 28))));
        state.selected = false;
        QVERIFY(tilePixelNear(paintedTile(*scene, state, scheme).pixelColor(0, 28), Qt::black));
    }
};

KINORA_TEST_MAIN(SceneTilePainterTest)
#include "tst_scene_tile_painter.moc"
