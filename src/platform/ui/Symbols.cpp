#include "platform/ui/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kinora::ui {

// Shared by the icon engine and the painting functions below.
QPixmap symbolPixmap(QStringView name, int pixelSize, const QColor &color, SymbolWeight weight);

namespace {

QString symbolText(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The stroke width in the drawings' 24-unit grid. The icons are drawn for 24 px with a 2 px
// stroke; at the 9 to 12 px of the strip and the timeline that would thin to under a pixel and
// fade, so small sizes keep a stroke of at least about a pixel (more for heavier weights), in
// steps of a quarter unit so that few variants are made.
double symbolStrokeUnits(SymbolWeight weight, int pixelSize)
{
    double units = 2;
    double leastPixels = 1.15;
    switch (weight) {
    case SymbolWeight::regular: units = 1.5; leastPixels = 0.95; break;
    case SymbolWeight::medium: break;
    case SymbolWeight::bold: units = 2.75; leastPixels = 1.6; break;
    }
    const double least = leastPixels * 24.0 / std::max(pixelSize, 1);
    return std::ceil(std::max(units, least) * 4) / 4;
}

// The SVG as drawn: every colour black (tinting replaces it), the stroke width of the weight,
// and for filled symbols the shapes filled too.
QByteArray symbolSvgSource(const SymbolTableEntry &entry, double strokeUnits)
{
    QFile file(symbolText(entry.resource));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", "#000");
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeUnits) + '"');
    if (entry.style == SymbolStyle::filled)
        svg.replace("fill=\"none\"", "fill=\"#000\"");
    return svg;
}

// The drawing's alpha, black, at a size. Renderers are kept per name and stroke width; the
// whole table is a few dozen small files.
QImage symbolMask(const SymbolTableEntry &entry, int pixelSize, SymbolWeight weight)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    const double stroke = symbolStrokeUnits(weight, pixelSize);
    const QString key = symbolText(entry.name) + QLatin1Char('/') + QString::number(stroke);
    std::shared_ptr<QSvgRenderer> &renderer = renderers[key];
    if (!renderer)
        renderer = std::make_shared<QSvgRenderer>(symbolSvgSource(entry, stroke));
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (renderer->isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    }
    return image;
}

class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString name, std::optional<QColor> color, SymbolWeight weight)
        : m_name(std::move(name)), m_color(std::move(color)), m_weight(weight)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        paintSymbol(*painter, rect, m_name, colorFor(mode), m_weight);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = qMax(1, qRound(qMin(size.width(), size.height()) * scale));
        QPixmap pixmap = symbolPixmap(m_name, side, colorFor(mode), m_weight);
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color, m_weight); }
    QString key() const override { return QStringLiteral("kinora-symbol"); }
    QString iconName() override { return m_name; }
    bool isNull() override { return !symbolNamed(m_name); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        const QPalette palette = QGuiApplication::palette();
        if (mode == QIcon::Disabled)
            return palette.color(QPalette::Disabled, QPalette::ButtonText);
        if (m_color)
            return *m_color;
        return palette.color(mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::ButtonText);
    }

    QString m_name;
    std::optional<QColor> m_color;
    SymbolWeight m_weight;
};

} // namespace

std::optional<SymbolTableEntry> symbolNamed(QStringView name)
{
    const std::span<const SymbolTableEntry> table = symbolTable();
    const auto found = std::find_if(table.begin(), table.end(), [&](const SymbolTableEntry &entry) {
        return name == QStringView(entry.name.data(), qsizetype(entry.name.size()));
    });
    if (found == table.end())
        return std::nullopt;
    return *found;
}

// The tinted symbol as a pixmap, from the pixmap cache when it was drawn before.
QPixmap symbolPixmap(QStringView name, int pixelSize, const QColor &color, SymbolWeight weight)
{
    const std::optional<SymbolTableEntry> entry = symbolNamed(name);
    if (!entry || pixelSize <= 0)
        return {};
    const QString key = QStringLiteral("kinora-symbol/%1/%2/%3/%4")
                            .arg(name.toString())
                            .arg(pixelSize)
                            .arg(quint64(color.rgba64()), 0, 16)
                            .arg(int(weight));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap::fromImage(tintedTemplate(symbolMask(*entry, pixelSize, weight), color));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QImage tintedTemplate(QImage image, const QColor &color)
{
    if (image.isNull())
        return image;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Source-in keeps each pixel's alpha and takes the colour: a tint, not a fill.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), image.size()), color);
    painter.end();
    return image;
}

QImage symbolImage(QStringView name, int pixelSize, const QColor &color, SymbolWeight weight)
{
    return symbolPixmap(name, pixelSize, color, weight).toImage();
}

void paintSymbol(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color, SymbolWeight weight)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap = symbolPixmap(name, qMax(1, qRound(side * ratio)), color, weight);
    if (pixmap.isNull())
        return;
    pixmap.setDevicePixelRatio(ratio);
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

QIcon symbolIcon(QStringView name, std::optional<QColor> color, SymbolWeight weight)
{
    return QIcon(new SymbolIconEngine(name.toString(), std::move(color), weight));
}

QString symbolSetVersion()
{
    return QStringLiteral(KINORA_LUCIDE_VERSION);
}

} // namespace kinora::ui
