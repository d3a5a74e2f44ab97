/*
 * Builds the table of gallery pages and finds a page in it by id. GalleryPages.def is included
 * twice with two meanings of one macro: first to declare a factory per entry, then to fill the
 * table, so an entry without its make function fails to link. The look and the titled sections
 * that pages share are also made here.
 */
#include "GalleryPages.h"

#include <QApplication>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace kinora::gallery {

#define KINORA_GALLERY_PAGE(id, description) QWidget *make_##id##_GalleryPage(const GalleryContext &context);
#include "GalleryPages.def"
#undef KINORA_GALLERY_PAGE

const QList<GalleryPage> &galleryPages()
{
    // Built on the first call and kept from then on, so pointers from galleryPageNamed stay valid.
    static const QList<GalleryPage> pages{
#define KINORA_GALLERY_PAGE(id, description) {QStringLiteral(#id), QStringLiteral(description), &make_##id##_GalleryPage},
#include "GalleryPages.def"
#undef KINORA_GALLERY_PAGE
    };
    return pages;
}

const GalleryPage *galleryPageNamed(QStringView id)
{
    for (const GalleryPage &page : galleryPages()) {
        if (page.id == id)
            return &page;
    }
    return nullptr;
}

void applyGalleryScheme(widgets::ColorScheme scheme)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(widgets::paletteFor(scheme));
}

QWidget *gallerySection(const QString &title, QWidget *content)
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *heading = new QLabel(title);
    QFont font = heading->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addWidget(content);
    return section;
}

} // namespace kinora::gallery
