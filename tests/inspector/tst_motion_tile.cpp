// The preset tile: its fill, ring and ink for each state in both schemes, that a click runs the
// action without moving the mark, and that a disabled tile ignores clicks; the keyboard focus
// of the inspector's tiles and swatches, marked or not.
#include "support/TestMain.h"
#include "support/ActiveWindow.h"

#include "inspector/BackgroundSection.h"
#include "inspector/MediaInspectorSection.h"
#include "inspector/MotionTile.h"
#include "widgets/NamedColors.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace kinora;
using namespace kinora::inspector;

// Checks how the inspector's tiles and swatches look and respond, at three depths. The colours
// come from MotionTile::look, which needs a palette but no widget; clicks are sent to real tiles
// and counted through their signal; focus is judged by comparing grabbed pixels in an active
// window. Declaring the function type as a metatype lets a widget factory be a column of the focus
// table, so one test body serves several kinds of button.
Q_DECLARE_METATYPE(std::function<QAbstractButton *(QWidget *, bool)>)

class MotionTileTest : public QObject
{
    Q_OBJECT

private slots:
    void look_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("fillAlpha"); // of the accent when selected; < 0: the quaternary fill
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("accentInk");
        QTest::addColumn<double>("opacity");
        QTest::newRow("light") << false << false << true << -1.0 << false << false << 1.0;
        // In the light scheme a selected tile has a stronger accent fill, 0.35 against 0.18 in the
        // dark one, and keeps the normal text colour; only the dark scheme inks it in the accent.
        QTest::newRow("light selected") << false << true << true << 0.35 << true << false << 1.0;
        QTest::newRow("dark selected") << true << true << true << 0.18 << true << true << 1.0;
        QTest::newRow("dark") << true << false << true << -1.0 << false << false << 1.0;
        // Disabling lowers the opacity to 0.4 and nothing else: fill, ring and ink match the
        // enabled rows of the same scheme.
        QTest::newRow("disabled") << false << false << false << -1.0 << false << false << 0.4;
        QTest::newRow("disabled selected") << true << true << false << 0.18 << true << true << 0.4;
    }
    void look()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        QFETCH(bool, enabled);
        QFETCH(double, fillAlpha);
        QFETCH(bool, ring);
        QFETCH(bool, accentInk);
        QFETCH(double, opacity);
        const QPalette palette = widgets::paletteFor(dark ? widgets::ColorScheme::dark : widgets::ColorScheme::light);
        const QColor accent = palette.color(QPalette::Highlight);
        const MotionTile::Look look = MotionTile::look(selected, enabled, palette);
        if (fillAlpha >= 0) {
            // rgb() leaves the alpha out, so hue and transparency are checked apart, the latter
            // with a small tolerance because a colour stores its alpha in whole steps.
            QCOMPARE(look.fill.rgb(), accent.rgb());
            QVERIFY(qAbs(look.fill.alphaF() - fillAlpha) < 0.01);
        } else {
            // An unselected tile is filled with a faint wash of the text colour, which therefore
            // follows the scheme.
            QCOMPARE(look.fill.rgb(), palette.color(QPalette::WindowText).rgb());
            QVERIFY(look.fill.alphaF() < 0.1);
        }
        // No ring is expressed as a fully transparent colour, so the alpha alone tells whether one
        // is drawn.
        QCOMPARE(look.ring.alpha() > 0, ring);
        if (ring)
            QCOMPARE(look.ring, accent);
        QCOMPARE(look.ink, accentInk ? accent : palette.color(QPalette::WindowText));
        QCOMPARE(look.opacity, opacity);
    }

    // A click runs the action; the mark is the section's to set and stays as it was.
    void clickKeepsTheMark_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("not selected") << false;
        QTest::newRow("selected") << true;
    }
    void clickKeepsTheMark()
    {
        QFETCH(bool, selected);
        MotionTile tile(QStringLiteral("Slow Push"), MotionTilePreview::symbol(QStringLiteral("plus.magnifyingglass")));
        tile.resize(tile.sizeHint().expandedTo(QSize(92, 0)));
        tile.setSelectedTile(selected);
        QSignalSpy clicked(&tile, &MotionTile::clicked);
        // The click lands near the corner, away from symbol and label, so the tile has to react
        // there as well. The tile is never shown; Qt Test delivers the event to the widget
        // directly.
        QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(tile.isSelectedTile(), selected);
        QCOMPARE(tile.accessibleName(), QStringLiteral("Slow Push"));
    }

    void disabledTileIgnoresClicks()
    {
        QWidget container;
        auto *tile = new MotionTile(QStringLiteral("None"), MotionTilePreview::symbol(QStringLiteral("slash.circle")),
                                    &container);
        tile->resize(92, tile->sizeHint().height());
        // The tile is disabled through its parent, without a call on the tile itself, since Qt
        // passes the disabled state down to children.
        container.setEnabled(false);
        QSignalSpy clicked(tile, &MotionTile::clicked);
        QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
        QCOMPARE(clicked.count(), 0);
    }

    // Each factory gives its button the parent it is passed, which then owns it, and sets the mark
    // through that class's own setter. The test can then treat them all as QAbstractButton.
    void focusShows_data()
    {
        using Make = std::function<QAbstractButton *(QWidget *, bool)>;
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("marked");
        const Make motion = [](QWidget *parent, bool marked) {
            auto *tile = new MotionTile(QStringLiteral("Flat"), MotionTilePreview::symbol(QStringLiteral("rectangle.dashed")), parent);
            tile->setFixedSize(92, tile->sizeHint().height());
            tile->setSelectedTile(marked);
            return tile;
        };
        const Make swatch = [](QWidget *parent, bool marked) {
            auto *button = new BackgroundSwatch(QStringLiteral("#FFFFFF"), parent);
            button->setFixedSize(30, 30);
            button->setChecked(marked);
            return button;
        };
        // White and black are both tried because a focus ring in one colour could disappear
        // against a swatch of the same colour.
        const Make darkSwatch = [](QWidget *parent, bool marked) {
            auto *button = new BackgroundSwatch(QStringLiteral("#000000"), parent);
            button->setFixedSize(30, 30);
            button->setChecked(marked);
            return button;
        };
        const Make tile = [](QWidget *parent, bool marked) {
            auto *button = new BackgroundTile(QStringLiteral("Sunset"), QStringLiteral("Sunset gradient"), parent);
            button->setGradient(QColor(0xff, 0x7a, 0x00), QColor(0x7a, 0x00, 0xff));
            button->setFixedSize(72, 40);
            button->setMarked(marked);
            return button;
        };
        const Make colorway = [](QWidget *parent, bool marked) {
            auto *button = new ColorwaySwatch(QStringLiteral("silver"), QColor(0xd0, 0xd0, 0xd4), parent);
            button->setChecked(marked);
            return button;
        };
        // Five kinds times two states make ten rows, each named after both.
        for (const bool marked : {false, true}) {
            const char *state = marked ? "marked" : "not marked";
            QTest::addRow("preset tile, %s", state) << motion << marked;
            QTest::addRow("white swatch, %s", state) << swatch << marked;
            QTest::addRow("black swatch, %s", state) << darkSwatch << marked;
            QTest::addRow("gradient tile, %s", state) << tile << marked;
            QTest::addRow("device colour, %s", state) << colorway << marked;
        }
    }
    // A tile or swatch with the keyboard focus shows it; on a marked one the focus ring stands
    // apart from the mark's accent ring: a good part of what the focus changes is drawn in
    // colours far from the accent.
    void focusShows()
    {
        using Make = std::function<QAbstractButton *(QWidget *, bool)>;
        QFETCH(Make, make);
        QFETCH(bool, marked);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // The line edit takes the focus first. Otherwise the button could already hold it when the
        // window becomes active, and the first grab would show the ring too.
        auto *elsewhere = new QLineEdit(&window);
        column->addWidget(elsewhere);
        QAbstractButton *button = make(&window, marked);
        column->addWidget(button);
        window.show();
        // A widget reports hasFocus() only in the active window, so the focus checks below would
        // time out without this.
        QVERIFY(kinora::testing::makeActive(window));
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        // Both grabs are converted to the same format without alpha, so that their pixels can be
        // compared channel by channel.
        const QImage without = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        const QImage with = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The loops run over the second image's size and read both images, so the sizes have to
        // agree first.
        QCOMPARE(with.size(), without.size());
        const QColor accent = button->palette().color(QPalette::Highlight);
        // Compares by the largest difference in a single channel. For (200, 100, 50) and (150,
        // 100, 50) that is 50: apart by 48, but not by 64.
        const auto apart = [](QRgb a, QRgb b, int by) {
            return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) >= by;
        };
        int changed = 0;
        int apartFromTheMark = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                const QRgb now = with.pixel(x, y);
                // Slight differences don't count as a change, so a barely visible focus mark
                // cannot pass.
                if (!apart(now, without.pixel(x, y), 48))
                    continue;
                ++changed;
                // What counts is the new colour of a changed pixel, not the one it replaced: a
                // focus ring drawn in the accent would merge with the mark's ring.
                if (apart(now, accent.rgb(), 64))
                    ++apartFromTheMark;
            }
        }
        QVERIFY2(changed >= 20, qPrintable(QString::number(changed)));
        // Both limits must hold: at least 20 pixels far from the accent, and at least a third of
        // all changed ones. With 90 changed, 30 are needed; with 45, a third is 15, so the floor
        // of 20 decides. An unmarked button has no accent ring to be confused with, so it skips
        // this.
        if (marked)
            QVERIFY2(apartFromTheMark >= 20 && apartFromTheMark * 3 >= changed,
                     qPrintable(QStringLiteral("%1 of %2").arg(apartFromTheMark).arg(changed)));
    }
};

KINORA_TEST_MAIN(MotionTileTest)
#include "tst_motion_tile.moc"
