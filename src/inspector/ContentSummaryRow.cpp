/*
 * Lays out a label, a thumbnail and a file name in one line, and refills the last two on each call
 * of showContent. A call asks the thumbnail provider for a picture only for a still image with a
 * source; every other case, including a picture that is missing or null, falls back to a symbol.
 * m_symbol is set in step with the pixmap.
 */
#include "inspector/ContentSummaryRow.h"

#include "inspector/AssetThumbnails.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kinora::inspector {

ContentSummaryRow::ContentSummaryRow(const QString &label, AssetThumbnails &thumbnails, QWidget *parent)
    : QWidget(parent), m_thumbnails(thumbnails)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(label, this));
    row->addStretch(1);
    m_thumb = new QLabel(this);
    m_thumb->setObjectName(QStringLiteral("contentThumbnail"));
    m_thumb->setFixedSize(AssetThumbnails::side, AssetThumbnails::side);
    m_thumb->setAlignment(Qt::AlignCenter);
    row->addWidget(m_thumb);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("contentName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMaximumWidth(150);
    row->addWidget(m_name);
}

void ContentSummaryRow::showContent(const std::optional<ScreenContent> &content)
{
    std::optional<QImage> picture;
    if (content && content->type == ScreenContent::Kind::image && content->src)
        picture = m_thumbnails.thumbnail(*content->src);
    if (picture && !picture->isNull()) {
        m_symbol.clear();
        // Corners rounded at 4 points.
        QImage rounded(picture->size(), QImage::Format_ARGB32_Premultiplied);
        // The ratio is set before painting starts, so the painter works in points: a 64-pixel
        // picture at ratio 2 measures 32 points, and the corner radius of 4 covers 8 pixels.
        rounded.setDevicePixelRatio(picture->devicePixelRatio());
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), picture->deviceIndependentSize()), 4, 4);
        painter.setClipPath(clip);
        painter.drawImage(QPointF(0, 0), *picture);
        // Painting has to end before the image is converted to a pixmap.
        painter.end();
        m_thumb->setPixmap(QPixmap::fromImage(rounded));
    } else {
        const bool video = content && content->type == ScreenContent::Kind::video;
        // Absent content and a still image without a usable picture both get "photo".
        m_symbol = video ? QStringLiteral("film") : QStringLiteral("photo");
        m_thumb->setPixmap(ui::symbolIcon(m_symbol, palette().color(QPalette::PlaceholderText))
                               .pixmap(QSize(AssetThumbnails::side, AssetThumbnails::side), devicePixelRatioF()));
    }
    // Content that lacks an original name also reads "None", but keeps the normal text colour,
    // since the colour below depends on the content alone.
    const QString name = content && content->originalName ? *content->originalName : QStringLiteral("None");
    // Measured against the fixed maximum of 150 rather than the current width, so the result does
    // not depend on whether the row has been laid out. The tooltip carries the uncut name.
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, m_name->maximumWidth()));
    m_name->setToolTip(ui::plainToolTip(name));
    m_name->setForegroundRole(content ? QPalette::WindowText : QPalette::PlaceholderText);
}

} // namespace kinora::inspector
