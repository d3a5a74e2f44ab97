#pragma once

#include "widgets/NamedColors.h"

#include <QList>
#include <QString>
#include <QStringView>

class QApplication;
class QWidget;

namespace kinora::gallery {

// What a page is built for. Pages read their colour scheme from their own palette
// (app::colorSchemeOf), as the application's widgets do; the scheme is here for fixtures.
struct GalleryContext
{
    widgets::ColorScheme scheme = widgets::ColorScheme::light;
    // What the page shows selected, for pages that offer a choice (--select); empty: the page's
    // own choice of states.
    QString selection;
};

using GalleryPageFactory = QWidget *(*)(const GalleryContext &context);

struct GalleryPage
{
    QString id;
    QString description;
    GalleryPageFactory make;
};

// Every page of GalleryPages.def, in its order.
const QList<GalleryPage> &galleryPages();
const GalleryPage *galleryPageNamed(QStringView id);

// The application's look in a scheme: the Fusion style with our palette, as the window has
// under a light or dark theme.
void applyGalleryScheme(widgets::ColorScheme scheme);

// A titled section for pages built of several parts.
QWidget *gallerySection(const QString &title, QWidget *content);

} // namespace kinora::gallery
