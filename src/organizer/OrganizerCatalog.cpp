/*
 * Draws the built-in samples, music tracks and backgrounds, and passes clicks and drags on to the
 * project. The free functions work out texts, colours and button states from plain values or the
 * controller; the three widgets store the hover and paint the results. A music row recomputes its
 * buttons in refresh() whenever the hover, the preview or the project's music changes, while a
 * background tile follows the selected scene. Importing a track and decoding a thumbnail finish
 * later through callbacks, so both are tied to the lifetime of an object. The height functions and
 * the paint methods share the same measures and must change together.
 */
#include "organizer/OrganizerCatalog.h"

#include "controller/ProjectController.h"
#include "controller/SceneBackgrounds.h"
#include "document/MimeTypes.h"
#include "document/ProjectDocument.h"
#include "library/LibraryImports.h"
#include "library/OrganizerDrag.h"
#include "library/OrganizerPictures.h"
#include "organizer/OrganizerAudioPreview.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerMenus.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/TextStyles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QtConcurrent>

#include <cmath>

namespace kinora::organizer {

using widgets::Hierarchy;
using widgets::hierarchicalColor;

namespace {

// Looks the text up in one fixed context for the whole catalogue; without a translation the source
// text comes back.
QString catalogTr(const char *text)
{
    return QCoreApplication::translate("kinora::organizer::Catalog", text);
}

// The platform's standard named colours.
const QColor kCatalogIndigo(88, 86, 214);
const QColor kCatalogTeal(48, 176, 199);
const QColor kCatalogOrange(255, 149, 0);
const QColor kCatalogMint(0, 199, 190);
const QColor kCatalogPink(255, 45, 85);
const QColor kCatalogPurple(175, 82, 222);
const QColor kCatalogGray(142, 142, 147);

QColor catalogAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The tint fades along the diagonal from opacity `from` at the top left to `to` at the bottom
// right.
void paintCatalogArtwork(QPainter &painter, const QRectF &rect, double radius, const QColor &tint, double from,
                         double to)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, catalogAlpha(tint, from));
    gradient.setColorAt(1, catalogAlpha(tint, to));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect, radius, radius);
}

void paintHoverBorder(QPainter &painter, const QRectF &rect, double radius)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.35 * 255)), 2));
    // A 2-pixel pen straddles its path, so the path is moved in by 1 to keep the border inside the
    // artwork, and the radius shrinks by 1 to stay parallel to the corner.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

// Updates the flag and returns true only for hover enter and leave; hover moves and other events
// leave it alone. Callers still pass the event on to QWidget.
bool hoverEventTurns(QEvent *event, bool &hovering)
{
    if (event->type() != QEvent::HoverEnter && event->type() != QEvent::HoverLeave)
        return false;
    hovering = event->type() == QEvent::HoverEnter;
    return true;
}

} // namespace

const QList<SceneSample> &sceneSamples()
{
    // Built on the first call and kept, so the names stay in the language that was active then.
    static const QList<SceneSample> samples{
        {catalogTr("Hero Reveal"), catalogTr("8s \u2022 1 media slot"), QStringLiteral("sparkles"), kCatalogIndigo},
        {catalogTr("App Demo"), catalogTr("14s \u2022 Screen recording slot"), QStringLiteral("macwindow"),
         kCatalogTeal},
        {catalogTr("Feature Callout"), catalogTr("6s \u2022 Media + caption"), QStringLiteral("text.bubble"),
         kCatalogOrange},
        {catalogTr("Metrics Pop"), catalogTr("7s \u2022 Text + counters"), QStringLiteral("chart.bar.fill"),
         kCatalogMint},
        {catalogTr("Testimonial"), catalogTr("9s \u2022 Quote + logo"), QStringLiteral("quote.bubble"), kCatalogPink},
        {catalogTr("Outro CTA"), catalogTr("5s \u2022 Logo + text"), QStringLiteral("arrow.right.circle"),
         kCatalogPurple},
    };
    return samples;
}

QString catalogMetaLine(double duration, const QString &mood)
{
    // The finite check comes first because rounding NaN or infinity has no defined result; these
    // and negative lengths show as 0:00. Rounding precedes the split into minutes, so 59.5 becomes
    // 60 and then 1:00, and 125.4 becomes 2:05.
    const long total = std::isfinite(duration) ? std::lround(std::max(0.0, duration)) : 0;
    return QString::asprintf("%ld:%02ld", total / 60, total % 60) + QStringLiteral(" \u2022 ") + mood;
}

// The category is compared as stored, with case and without translation; a name that matches none
// of the three gets gray.
QColor catalogTint(const QString &category)
{
    if (category == QLatin1String("Uplifting"))
        return kCatalogOrange;
    if (category == QLatin1String("Epic"))
        return kCatalogIndigo;
    if (category == QLatin1String("Minimal"))
        return kCatalogMint;
    return kCatalogGray;
}

// A track named Dawn with the extension mp3 gives Dawn.mp3; without an extension the name stands
// alone. isCurrentCatalogTrack() compares this with the asset's original name, so a different form
// here would stop it recognising imported tracks.
QString expectedOriginalName(const MediaCatalog::Track &track)
{
    const QString extension = pathExtension(track.filename);
    return extension.isEmpty() ? track.name : track.name + QLatin1Char('.') + extension;
}

QString catalogPreviewKey(const MediaCatalog::Track &track)
{
    return QStringLiteral("catalog-music-") + track.id;
}

// The project's music names only an asset file, so the asset entries are searched for that file to
// learn where it came from. The first entry with the filename decides; no music, no document or no
// such entry means false.
bool isCurrentCatalogTrack(const ProjectController &controller, const MediaCatalog::Track &track)
{
    const std::optional<MusicTrack> music = controller.project().musicTrack();
    const ProjectDocument *document = controller.document();
    if (!music || !document)
        return false;
    const QString expected = expectedOriginalName(track);
    for (const ProjectDocument::AssetEntry &entry : document->assetEntries()) {
        if (entry.filename == music->assetFilename)
            return entry.origin == QLatin1String("catalog") && entry.originalName == expected;
    }
    return false;
}

// The current track's button stays visible without hover but is disabled, so it serves as a mark.
// Being current outweighs projectHasMusic, which only picks between the texts for replacing and
// setting.
CatalogUseButton catalogUseButton(bool hovering, bool current, bool projectHasMusic)
{
    CatalogUseButton button;
    button.shown = hovering || current;
    button.enabled = !current;
    button.symbol = current ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle");
    button.help = current           ? catalogTr("Currently set as the project's music track")
                  : projectHasMusic ? catalogTr("Replace the project's music track")
                                    : catalogTr("Set as the project's music track");
    return button;
}

QString backgroundTileHelp(bool sceneSelected)
{
    return sceneSelected ? catalogTr("Set as the selected scene's background")
                         : catalogTr("Add a scene first. Backgrounds apply to the selected scene");
}

// The import may finish after the controller is gone, so the callback holds a guarded pointer and
// checks it before each use. An import that yields no item calls done(false); once the controller
// is destroyed, done is not called at all.
void useCatalogTrackAsMusic(ProjectController &controller, const MediaCatalog::Track &track,
                            std::function<void(bool)> done)
{
    const QPointer<ProjectController> guard(&controller);
    library::importCatalogTrack(controller, track, &controller,
                                [guard, done = std::move(done)](std::optional<library::OrganizerItem> item) {
                                    const bool set = guard && item && useAsProjectMusic(*guard, *item, u"catalog");
                                    if (done && guard)
                                        done(set);
                                });
}

// ---- SceneSampleTile ----

SceneSampleTile::SceneSampleTile(const SceneSample &sample, QWidget *parent) : QWidget(parent), m_sample(sample)
{
    setAttribute(Qt::WA_Hover);
}

// Adds the 16:9 artwork, a gap of 6, a title line of 16, a gap of 1 and a caption of 14. A width
// of 160 gives 90 + 6 + 16 + 1 + 14 = 127.
int SceneSampleTile::heightForTileWidth(int width)
{
    return int(std::lround(width * 9.0 / 16.0)) + 6 + 16 + 1 + 14;
}

bool SceneSampleTile::event(QEvent *event)
{
    if (hoverEventTurns(event, m_hovering))
        update();
    return QWidget::event(event);
}

void SceneSampleTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded as in heightForTileWidth(), so the text below starts where the layout expects it.
    const QRectF art(0, 0, width(), std::lround(width() * 9.0 / 16.0));
    paintCatalogArtwork(painter, art, 10, m_sample.tint, 0.75, 0.4);
    ui::paintSymbol(painter, QRectF(art.center() - QPointF(12, 12), QSizeF(24, 24)), m_sample.symbol,
                    QColor(255, 255, 255, int(0.9 * 255)), ui::SymbolWeight::medium);
    if (m_hovering)
        paintHoverBorder(painter, art, 10);
    const QFont title = widgets::fontOfPixelSize(font(), 12, QFont::Medium);
    painter.setFont(title);
    painter.setPen(hierarchicalColor(palette(), Hierarchy::primary));
    const QRectF line(0, art.bottom() + 6, width(), 16);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(title).elidedText(m_sample.name, Qt::ElideRight, width()));
    painter.setFont(widgets::captionFont(font()));
    painter.setPen(hierarchicalColor(palette(), Hierarchy::secondary));
    // 17 is the title's 16 plus the gap of 1.
    painter.drawText(line.translated(0, 17), Qt::AlignLeft | Qt::AlignVCenter, m_sample.meta);
}

// ---- CatalogMusicRow ----

CatalogMusicRow::CatalogMusicRow(const MediaCatalog::Track &track, OrganizerServices &environment, QWidget *parent)
    : QWidget(parent), m_track(track), m_env(environment)
{
    // Without this attribute Qt sends no hover enter and leave events, and event() would have
    // nothing to follow.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    // A preview supplied by the services wins over the shared one. The services are held by
    // reference and must outlive the row.
    OrganizerAudioPreview &preview = m_env.audioPreview ? *m_env.audioPreview : OrganizerAudioPreview::shared();
    m_preview = new OrganizerAudioPreviewButton(preview, this);
    m_preview->setSource(catalogPreviewKey(track), mimeTypeForPathExtension(pathExtension(track.filename)),
                         [filename = track.filename]() -> std::optional<PreviewBytes> {
                             const std::optional<QString> path = MediaCatalog::resourceFilePath(filename);
                             if (!path)
                                 return std::nullopt;
                             return PreviewBytes::ofFile(*path);
                         });
    m_use = new QToolButton(this);
    m_use->setObjectName(QStringLiteral("catalogUseAsMusic"));
    m_use->setAutoRaise(true);
    m_use->setIconSize(QSize(16, 16));
    m_use->setFixedSize(24, 24);
    connect(m_use, &QToolButton::clicked, this, &CatalogMusicRow::useAsMusic);
    connect(&preview, &OrganizerAudioPreview::playingKeyChanged, this, &CatalogMusicRow::refresh);
    connect(&m_env.controller.project(), &Project::musicTrackChanged, this, &CatalogMusicRow::refresh);
    // The signals above report only changes, so the starting state has to be computed once here.
    refresh();
}

void CatalogMusicRow::refresh()
{
    const bool current = isCurrentCatalogTrack(m_env.controller, m_track);
    const CatalogUseButton look =
        catalogUseButton(m_hovering, current, m_env.controller.project().musicTrack().has_value());
    m_use->setVisible(look.shown);
    m_use->setEnabled(look.enabled);
    m_use->setToolTip(look.help);
    m_use->setAccessibleName(look.help);
    m_use->setIcon(ui::symbolIcon(look.symbol, hierarchicalColor(palette(), current ? Hierarchy::primary
                                                                                    : Hierarchy::secondary)));
    // The preview button stays while its track plays, even after the pointer has left, so it can
    // still be reached.
    m_preview->setVisible(m_hovering || m_preview->isPlaying());
    // paintEvent() reads the visibility of both buttons for the note symbol and the text width, so
    // the row is repainted after they are set.
    update();
}

void CatalogMusicRow::useAsMusic()
{
    // The method is public and can be called without the button, so it checks again that the track
    // is not already the music; this avoids a second import.
    if (isCurrentCatalogTrack(m_env.controller, m_track))
        return;
    useCatalogTrackAsMusic(m_env.controller, m_track);
}

bool CatalogMusicRow::event(QEvent *event)
{
    // Hover shows and hides child buttons here, so a repaint alone would not be enough.
    if (hoverEventTurns(event, m_hovering))
        refresh();
    return QWidget::event(event);
}

void CatalogMusicRow::resizeEvent(QResizeEvent *)
{
    // Centres the preview button on the 40-pixel artwork that paintEvent() draws 6 pixels from the
    // left edge.
    m_preview->move(6 + (40 - OrganizerAudioPreviewButton::kSide) / 2, (height() - OrganizerAudioPreviewButton::kSide) / 2);
    m_use->move(width() - 6 - m_use->width(), (height() - m_use->height()) / 2);
}

void CatalogMusicRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(hierarchicalColor(palette(), Hierarchy::quaternary));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const QRectF art(6, (height() - 40) / 2.0, 40, 40);
    paintCatalogArtwork(painter, art, 8, catalogTint(m_track.category), 0.7, 0.35);
    // The note gives way to the preview button, which lies over the same spot.
    if (!m_preview->isVisible()) {
        ui::paintSymbol(painter, QRectF(art.center() - QPointF(7.5, 7.5), QSizeF(15, 15)), u"music.note",
                        QColor(255, 255, 255, int(0.9 * 255)), ui::SymbolWeight::medium);
    }
    const double left = art.right() + 10;
    // The text ends 10 pixels before the use button, or before the right margin while that is
    // hidden. In a row 300 wide the button starts at 270, so the text ends at 260, or at 284
    // without it.
    const double right = (m_use->isVisible() ? m_use->x() : width() - 6) - 10;
    const QFont title = widgets::fontOfPixelSize(font(), 12, QFont::Medium);
    painter.setFont(title);
    painter.setPen(hierarchicalColor(palette(), Hierarchy::primary));
    const double mid = height() / 2.0;
    painter.drawText(QRectF(left, mid - 16, right - left, 15), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(title).elidedText(m_track.name, Qt::ElideRight, right - left));
    painter.setFont(widgets::captionFont(font()));
    painter.setPen(hierarchicalColor(palette(), Hierarchy::secondary));
    painter.drawText(QRectF(left, mid + 1, right - left, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     catalogMetaLine(m_track.duration, m_track.mood));
}

void CatalogMusicRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a drag; mouseMoveEvent() measures its distance from this point.
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void CatalogMusicRow::mouseMoveEvent(QMouseEvent *event)
{
    // A drag needs an armed press, the left button still down and at least the platform's drag
    // distance, so the small shake of a click does not start one.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return QWidget::mouseMoveEvent(event);
    // Disarmed before the drag runs, so further moves of the same press cannot start another.
    m_pressAt.reset();
    // The data and the nonce come from the same start() call and are handed on together.
    library::OrganizerDragSlot::Started started = m_env.dragSlot.start(m_env.windowId, m_track);
    runOrganizerDrag(*this, m_env, std::move(started.data), started.nonce);
}

// ---- CatalogBackgroundTile ----

CatalogBackgroundTile::CatalogBackgroundTile(const MediaCatalog::Background &background, ProjectController &controller,
                                             QWidget *parent)
    : QWidget(parent), m_background(background), m_controller(controller)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Runs on each change of selection and once directly below, so the help and the dimming are
    // right from the start.
    const auto follow = [this] {
        setToolTip(backgroundTileHelp(!isDimmed()));
        update();
    };
    connect(&controller.project(), &Project::selectedSceneChanged, this, follow);
    follow();
    // Decoded off the main thread; a tile gone meanwhile drops the picture.
    const std::optional<QString> path = MediaCatalog::resourceFilePath(background.filename);
    // Without a file the tile keeps its plain placeholder and thumbnailLoaded() is not emitted.
    if (!path || !QFileInfo::exists(*path))
        return;
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    // Connected before setFuture(), so a quick decode cannot finish unnoticed. The signal is
    // emitted even when the result is empty, so receivers have to check thumbnail().
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_thumbnail = watcher->result();
        watcher->deleteLater();
        update();
        emit thumbnailLoaded();
    });
    // The worker gets a copy of the path and nothing of the tile. The watcher is the tile's child
    // and goes with it, so a late result has nobody left to notify.
    watcher->setFuture(QtConcurrent::run([path = *path] { return library::makeThumbnail(path, kThumbnailSide); }));
}

// The square picture, a gap of 5 and a name line of 15: a width of 150 gives 170.
int CatalogBackgroundTile::heightForTileWidth(int width)
{
    return width + 5 + 15;
}

bool CatalogBackgroundTile::isDimmed() const
{
    return !m_controller.project().selectedScene();
}

void CatalogBackgroundTile::applyBackground()
{
    setCatalogBackground(m_controller, m_background);
}

bool CatalogBackgroundTile::event(QEvent *event)
{
    if (hoverEventTurns(event, m_hovering))
        update();
    return QWidget::event(event);
}

void CatalogBackgroundTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the tile, so moving off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        applyBackground();
    QWidget::mouseReleaseEvent(event);
}

void CatalogBackgroundTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set before save(), so the opacity still holds after restore() and dims the name as well as
    // the picture.
    painter.setOpacity(isDimmed() ? 0.5 : 1.0);
    const QRectF square(0, 0, width(), width());
    QPainterPath clip;
    clip.addRoundedRect(square, 9, 9);
    painter.save();
    painter.setClipPath(clip);
    if (m_thumbnail && !m_thumbnail->isNull()) {
        // Fills the square and lets the longer side run over: a 400 × 225 picture in a 160 square
        // becomes about 284 × 160, and the clip cuts off some 62 pixels on each side.
        const QSizeF size = QSizeF(m_thumbnail->size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size), *m_thumbnail);
    } else {
        painter.fillRect(square, hierarchicalColor(palette(), Hierarchy::quaternary));
    }
    // Lifts the rounded clip, which would otherwise hide the name below the square.
    painter.restore();
    if (m_hovering && !isDimmed())
        paintHoverBorder(painter, square, 9);
    painter.setFont(widgets::captionFont(font(), QFont::Medium));
    painter.setPen(hierarchicalColor(palette(), Hierarchy::primary));
    painter.drawText(QRectF(0, square.bottom() + 5, width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(m_background.name, Qt::ElideRight, width()));
}

} // namespace kinora::organizer
