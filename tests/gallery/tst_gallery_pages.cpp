/*
 * Checks the gallery's page list itself, then builds each listed page in the light and the dark
 * scheme and looks at the pixels it paints. The rows of the paint test carry only a page's id, so
 * that test relies on the lookup by name which the list test checks. The scheme is applied before
 * a page is made, and the page is grabbed without a window being shown.
 */
#include "GalleryPages.h"
#include "support/TestMain.h"

#include <QImage>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace kinora;

Q_DECLARE_METATYPE(widgets::ColorScheme)

// Every page of the gallery builds and paints in both schemes: the screenshots of the pages
// are only worth taking if none of them is broken.
class GalleryPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void pagesAreListedOnce()
    {
        QSet<QString> ids;
        for (const gallery::GalleryPage &page : gallery::galleryPages()) {
            QVERIFY2(!ids.contains(page.id), qPrintable(page.id));
            ids.insert(page.id);
            QVERIFY(!page.description.isEmpty());
            // Compares addresses, not contents: the lookup must hand back the list's own entry, so
            // both functions have to work on one lasting list.
            QCOMPARE(gallery::galleryPageNamed(page.id), &page);
        }
        QVERIFY(ids.contains(QStringLiteral("palette")));
        QVERIFY(ids.contains(QStringLiteral("symbols")));
        QVERIFY(!gallery::galleryPageNamed(u"no-such-page"));
    }

    void everyPagePaints_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<widgets::ColorScheme>("scheme");
        for (const gallery::GalleryPage &page : gallery::galleryPages()) {
            QTest::addRow("%s light", qPrintable(page.id)) << page.id << widgets::ColorScheme::light;
            QTest::addRow("%s dark", qPrintable(page.id)) << page.id << widgets::ColorScheme::dark;
        }
    }

    void everyPagePaints()
    {
        QFETCH(QString, id);
        QFETCH(widgets::ColorScheme, scheme);
        gallery::applyGalleryScheme(scheme);
        const gallery::GalleryPage *page = gallery::galleryPageNamed(id);
        QVERIFY(page);
        std::unique_ptr<QWidget> widget(page->make(gallery::GalleryContext{scheme}));
        widget->setAutoFillBackground(true);
        widget->adjustSize();
        // Asks the finished page's palette, so a page that ends up with the other scheme's colours
        // fails even if it paints well.
        QCOMPARE(widgets::colorSchemeOf(widget->palette()), scheme);
        const QImage image = widget->grab().toImage();
        QVERIFY(image.width() > 100 && image.height() > 100);
        // More than a background: a page shows many colours.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        // Reading one pixel in three both ways covers about a ninth of the image, which is enough
        // to tell a page from a blank one.
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    }
};

KINORA_TEST_MAIN(GalleryPagesTest)

#include "tst_gallery_pages.moc"
