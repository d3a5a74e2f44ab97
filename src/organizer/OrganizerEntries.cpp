/*
 * Draws and drives the entries of the organizer: rows for project assets, rows for favourites, and
 * media tiles. The base entry handles selection, the context menu and the start of a drag, and
 * asks the derived types for their selection value, menu and drag data. An entry can be reused for
 * another item: setItem then drops the old picture and loads anew, and answers that arrive late
 * are checked against the item now shown. Selection and favourites live in shared stores, whose
 * change signals make entries repaint or asset entries refresh their hearts.
 */
#include "organizer/OrganizerEntries.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "library/AssetQueries.h"
#include "library/AssetTransfer.h"
#include "library/LibraryImports.h"
#include "library/OrganizerAssets.h"
#include "library/OrganizerDrag.h"
#include "library/OrganizerPictures.h"
#include "organizer/OrganizerAudioPreview.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerButtons.h"
#include "organizer/OrganizerLazyList.h"
#include "organizer/OrganizerScrubHover.h"
#include "organizer/OrganizerTexts.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/TextStyles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

namespace kinora::organizer {

using library::OrganizerItem;
using widgets::Hierarchy;
using widgets::hierarchicalColor;

namespace {

// Shared by the painting and the button placement of both row types: the band is inset by 8 and
// the thumbnail by another 8, so the thumbnail starts at x = 16.
constexpr int kEntryOuterPadding = 8;
constexpr int kEntryInnerPadding = 8;
constexpr int kThumbSide = 40;
constexpr double kThumbRadius = 6;

// Uses the preview player of the services when one is set and the shared one otherwise. The row
// becomes the button's parent and so owns it.
OrganizerAudioPreviewButton *makePreviewButton(OrganizerServices &env, QWidget *row)
{
    return new OrganizerAudioPreviewButton(env.audioPreview ? *env.audioPreview : OrganizerAudioPreview::shared(), row);
}

// Over the centre of the row's thumbnail.
void placePreviewButton(QWidget &button, const QWidget &row)
{
    // A button of 20 px would land at x = 8 + 8 + (40 - 20) / 2 = 26. The row's height has to be
    // final, so this is called from the resize handlers.
    const int side = OrganizerAudioPreviewButton::kSide;
    button.move(kEntryOuterPadding + kEntryInnerPadding + (kThumbSide - side) / 2, (row.height() - side) / 2);
}

// Taken from the text colour at 12 percent, so the highlight darkens a light palette and lightens
// a dark one.
QColor unemphasizedSelection(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.12);
    return color;
}

void paintCheckerboard(QPainter &painter, const QRectF &rect, double cell, const QPalette &palette)
{
    painter.fillRect(rect, palette.color(QPalette::Window));
    const QColor filled = hierarchicalColor(palette, Hierarchy::quaternary);
    // Odd rows start one cell further right, which gives the alternation. In a 40 px square with
    // cells of 5 there are eight rows of four filled cells, at x = 0, 10, 20, 30 or at 5, 15, 25,
    // 35. Where the size is no multiple of the cell, the last cells reach past the rectangle and
    // rely on the caller's clip.
    for (int row = 0; row * cell < rect.height(); ++row) {
        for (double x = (row % 2) ? cell : 0; x < rect.width(); x += 2 * cell)
            painter.fillRect(QRectF(rect.left() + x, rect.top() + row * cell, cell, cell), filled);
    }
}

// The 40-point thumbnail: pictures whole on a checkerboard, other images filling the square,
// the kind's symbol on a faint square while there is none.
void paintEntryThumb(QPainter &painter, const QRectF &rect, const std::optional<QImage> &image,
                     OrganizerItem::Kind kind, const QPalette &palette)
{
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, kThumbRadius, kThumbRadius);
    painter.setClipPath(clip);
    if (image && !image->isNull()) {
        if (kind == OrganizerItem::Kind::image) {
            paintCheckerboard(painter, rect, 5, palette);
            const QRectF box = rect.adjusted(2, 2, -2, -2);
            // The picture keeps its proportions inside the 36 px box: 1600 by 900 becomes 36 by
            // 20.25, centred, with the checkerboard showing above and below.
            QSizeF size = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), *image);
        } else {
            // Scaled until the shorter side fills the square: 1600 by 900 becomes about 71 by 40,
            // and the clip cuts off the overhang on the left and right.
            const QSizeF size = QSizeF(image->size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size), *image);
        }
    } else {
        painter.fillRect(rect, hierarchicalColor(palette, Hierarchy::quaternary));
        const QRectF symbol(rect.center() - QPointF(6, 6), QSizeF(12, 12));
        ui::paintSymbol(painter, symbol, kindSymbol(kind), hierarchicalColor(palette, Hierarchy::tertiary));
    }
    painter.restore();
}

// The kind's small symbol and the name, cut in the middle when too long.
void paintEntryTitle(QPainter &painter, const QRectF &rect, OrganizerItem::Kind kind, const QString &name,
                     const QWidget &widget)
{
    const QPalette &palette = widget.palette();
    const QRectF symbol(rect.left(), rect.center().y() - 5, 10, 10);
    ui::paintSymbol(painter, symbol, kindSymbol(kind), hierarchicalColor(palette, Hierarchy::secondary));
    const QFont font = widgets::fontOfPixelSize(widget.font(), 12);
    painter.setFont(font);
    painter.setPen(hierarchicalColor(palette, Hierarchy::primary));
    // The text starts 14 px in: 10 for the symbol and a gap of 4. The cut goes in the middle so
    // that the end of the name, where a file extension stands, stays readable.
    const QRectF text = rect.adjusted(14, 0, 0, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(name, Qt::ElideMiddle, text.width()));
}

void paintEntrySubtitle(QPainter &painter, const QRectF &rect, const QString &text, const QWidget &widget)
{
    const QFont font = widgets::captionFont(widget.font());
    painter.setFont(font);
    painter.setPen(hierarchicalColor(widget.palette(), Hierarchy::secondary));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

// The heart of an asset: removes the favourite holding its content, or saves it.
void toggleAssetFavorite(OrganizerServices &env, const OrganizerItem &item, const std::optional<QString> &hash,
                         QObject *requester)
{
    // Favourites are matched by content, not by filename. While the hash is still unknown the
    // click goes on to the save below. The save's callback does nothing, since the entries learn
    // of the change from the store's itemsChanged signal.
    if (hash && env.favorites.contains(*hash)) {
        if (const std::optional<FavoriteItem> favorite = env.favorites.itemWithContentHash(*hash))
            env.favorites.remove(*favorite);
        return;
    }
    library::saveItemToFavorites(env.controller, item, env.favorites, requester, [](std::optional<FavoriteItem>) {});
}

// Registers the drag in the slot and returns its data, which the caller then owns. The nonce goes
// out through the parameter because runOrganizerDrag needs it to finish this very drag. Without a
// document the payload is built from the item alone.
std::unique_ptr<QMimeData> startAssetDragData(OrganizerServices &env, const OrganizerItem &item, QUuid &nonce)
{
    library::OrganizerDragSlot::Started started =
        env.controller.document()
            ? library::startAssetDrag(env.dragSlot, env.windowId, *env.controller.document(), item)
            : env.dragSlot.start(env.windowId, library::OrganizerDragPayload(item));
    nonce = started.nonce;
    return std::move(started.data);
}

// An entry's picture and content hash. Each answer is taken only while the entry still shows
// the file it was asked for: a list reuses an entry for another item, and the answer for the
// old one may come last.
void loadAssetAnswers(OrganizerServices &env, QObject *entry, const OrganizerItem &item,
                      std::function<QString()> shownFile, std::function<void(std::optional<QImage>)> takePicture,
                      std::function<void(std::optional<QString>)> takeHash)
{
    const QString filename = item.filename;
    library::organizerThumbnail(env.controller, item, entry,
                                [filename, shownFile, takePicture](std::optional<QImage> image) {
                                    if (shownFile() == filename)
                                        takePicture(std::move(image));
                                });
    // The picture and the hash arrive independently and in either order, so each callback makes
    // its own check. Comparing filenames is enough: setItem also treats an equal filename as the
    // same file and keeps what was loaded.
    library::contentHash(env.controller, filename, entry, [filename, shownFile, takeHash](std::optional<QString> hash) {
        if (shownFile() == filename)
            takeHash(std::move(hash));
    });
}

// Empty when the project yields no screen content for the file, and also when that content has no
// duration.
std::optional<double> videoLengthOf(const ProjectController &controller, const QString &filename)
{
    const std::optional<ScreenContent> content = library::screenContentForAsset(controller.project(), filename);
    return content ? content->videoDuration() : std::nullopt;
}

} // namespace

// ---- OrganizerEntry ----

OrganizerEntry::OrganizerEntry(OrganizerServices &environment, QWidget *parent)
    : QWidget(parent), m_env(environment)
{
    // Whether an entry is selected is worked out while painting and not stored, so each change of
    // the selection has to repaint the entry that lost it as well as the one that gained it.
    connect(&m_env.state, &OrganizerHostState::selectionChanged, this, qOverload<>(&QWidget::update));
}

// The comparison is by value, so two entries that show the same file are highlighted together.
bool OrganizerEntry::isSelected() const
{
    return m_env.state.selection() == selectionValue();
}

void OrganizerEntry::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Selects on the press, not on the release, and remembers the point from which mouseMoveEvent
    // measures the drag distance. Other buttons go to the base class and leave the selection
    // alone.
    m_env.state.setSelection(selectionValue());
    m_pressAt = event->position().toPoint();
    event->accept();
}

void OrganizerEntry::contextMenuEvent(QContextMenuEvent *event)
{
    // Built for this opening from the project as it is now; gone once closed.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("organizerItemMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, menuEntries());
    // popup() returns at once and the menu lives on until it closes, which is why it is allocated
    // on the heap and deletes itself.
    menu->popup(event->globalPos());
    event->accept();
}

void OrganizerEntry::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // With a start distance of 10, a move by (6, 3) counts as 9 and is still a click, while (6, 4)
    // counts as 10 and starts the drag.
    if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Forgotten before the drag runs, so further moves of the same press cannot start a second
    // one. An entry that may not be dragged uses up its press here too.
    m_pressAt.reset();
    if (dragAllowed())
        runDrag();
}

void OrganizerEntry::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressAt.reset();
    QWidget::mouseReleaseEvent(event);
}

// Runs one drag from start to end and returns when it is over. The source must outlive the call,
// since its busy property is reset afterwards. The property comes from the lazy list and stays set
// for the whole drag, because exec() processes events while it waits and the list could be updated
// during that time.
void runOrganizerDrag(QWidget &source, OrganizerServices &env, std::unique_ptr<QMimeData> data, const QUuid &nonce)
{
    library::OrganizerDragSlot &slot = env.dragSlot;
    source.setProperty(OrganizerLazyList::kBusyProperty, true);
    if (env.runDrag) {
        // The replacement for the platform drag takes over the data, just as QDrag does below,
        // where release() hands it over to avoid a double delete.
        env.runDrag(&source, std::move(data));
    } else {
        auto *drag = new QDrag(&source);
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
    }
    source.setProperty(OrganizerLazyList::kBusyProperty, false);
    // A drop that came later could otherwise still take this drag's payload.
    slot.finish(nonce);
}

void OrganizerEntry::runDrag()
{
    // The selection may have moved since the press, so the dragged entry is selected once more.
    m_env.state.setSelection(selectionValue());
    QUuid nonce;
    std::unique_ptr<QMimeData> data = startDrag(nonce);
    runOrganizerDrag(*this, m_env, std::move(data), nonce);
}

// Leaves the painter with no pen and the highlight brush when it has painted, so later steps have
// to set what they need themselves.
void OrganizerEntry::paintSelection(QPainter &painter, const QRectF &rect, double radius) const
{
    if (!isSelected())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(unemphasizedSelection(palette()));
    painter.drawRoundedRect(rect, radius, radius);
}

// ---- OrganizerItemRow ----

OrganizerItemRow::OrganizerItemRow(const OrganizerItem &item, OrganizerServices &environment, QWidget *parent)
    : OrganizerEntry(environment, parent), m_item(item),
      m_title(library::assetDisplayTitle(item.originalName, item.filename))
{
    // load() has to come last in this constructor: it sets the source of the preview button and
    // the state of the heart, so both must exist by then.
    setFixedHeight(kHeight);
    m_heart = new OrganizerFavoriteButton(this);
    connect(m_heart, &QAbstractButton::clicked, this, &OrganizerItemRow::toggleFavorite);
    connect(&m_env.favorites, &FavoritesStore::itemsChanged, this, &OrganizerItemRow::refreshStar);
    m_preview = makePreviewButton(m_env, this);
    load();
}

// Replaces the title derived from the item. The next setItem derives it again, so a caller with a
// title of its own has to set it after setItem.
void OrganizerItemRow::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void OrganizerItemRow::setItem(const OrganizerItem &item)
{
    // Compared before m_item is overwritten. A change of the name alone keeps the picture and the
    // hash, since the file behind them is the same.
    const bool newFile = item.filename != m_item.filename;
    m_item = item;
    m_title = library::assetDisplayTitle(item.originalName, item.filename);
    if (newFile) {
        m_thumbnail.reset();
        m_contentHash.reset();
        load();
    }
    update();
}

OrganizerMenuEntries OrganizerItemRow::menuEntries()
{
    return assetMenuEntries(m_item, m_env);
}

void OrganizerItemRow::load()
{
    // The bytes the document holds now, read when the button is pressed.
    m_preview->setSource(m_item.filename, m_item.kind == OrganizerItem::Kind::audio ? m_item.mediaType : QString(),
                         [guard = QPointer<ProjectController>(&m_env.controller),
                          filename = m_item.filename]() -> std::optional<PreviewBytes> {
                             // The button may ask for the bytes long after this call, so the
                             // controller is held by a guarded pointer and its absence is answered
                             // with no bytes.
                             if (!guard)
                                 return std::nullopt;
                             return library::assetBytes(*guard, filename);
                         });
    // For a new file the hash is empty at this point, so the heart goes blank at once and does not
    // show the previous file's state until the new hash arrives.
    refreshStar();
    loadAssetAnswers(
        m_env, this, m_item, [this] { return m_item.filename; },
        [this](std::optional<QImage> image) {
            m_thumbnail = std::move(image);
            update();
        },
        [this](std::optional<QString> hash) {
            m_contentHash = std::move(hash);
            refreshStar();
        });
}

// False until the hash is known. Since the hash stands for the content, two files with equal bytes
// are starred together.
bool OrganizerItemRow::isStarred() const
{
    return m_contentHash && m_env.favorites.contains(*m_contentHash);
}

void OrganizerItemRow::refreshStar()
{
    const bool starred = isStarred();
    m_heart->setStarred(starred, favoriteHelp(starred));
}

void OrganizerItemRow::toggleFavorite()
{
    // The heart is not switched here: that happens in refreshStar, once the store reports the
    // change.
    toggleAssetFavorite(m_env, m_item, m_contentHash, this);
}

// Worked out anew at each paint, so the use in the project, the video's length and the time from
// now() are those of the moment and need no cache to invalidate.
QString OrganizerItemRow::subtitle() const
{
    const bool used = library::assetUsage(m_env.controller.project(), m_item.filename).isUsed();
    return assetRowSubtitle(m_item, videoLengthOf(m_env.controller, m_item.filename), used, m_env.now());
}

OrganizerSelection OrganizerItemRow::selectionValue() const
{
    return OrganizerSelection::asset(m_item.filename);
}

// Audio that isPlayableAudio() turns down, and kinds other than image, video and audio, can be
// selected but not dragged.
bool OrganizerItemRow::dragAllowed() const
{
    return m_item.kind == OrganizerItem::Kind::image || m_item.kind == OrganizerItem::Kind::video
        || m_item.isPlayableAudio();
}

std::unique_ptr<QMimeData> OrganizerItemRow::startDrag(QUuid &nonce)
{
    return startAssetDragData(m_env, m_item, nonce);
}

void OrganizerItemRow::resizeEvent(QResizeEvent *)
{
    placePreviewButton(*m_preview, *this);
    // Laid out from the right edge: a row 300 wide has its content end at 284, which puts a 20 px
    // heart at x = 264.
    const int right = width() - kEntryOuterPadding - kEntryInnerPadding;
    m_heart->move(right - kButtonSide, (height() - kButtonSide) / 2);
}

void OrganizerItemRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF band = QRectF(rect()).adjusted(kEntryOuterPadding, 0, -kEntryOuterPadding, 0);
    paintSelection(painter, band, 6);
    const QRectF thumb(band.left() + kEntryInnerPadding, (height() - kThumbSide) / 2.0, kThumbSide, kThumbSide);
    paintEntryThumb(painter, thumb, m_thumbnail, m_item.kind, palette());
    // QRectF::right() is the true edge, 16 + 40 = 56, so the text starts at 64. It ends 4 px
    // before the heart, which resizeEvent must have placed. The title takes the 16 px above the
    // middle line and the subtitle the 14 px starting 1 px below it.
    const double textLeft = thumb.right() + 8;
    const double textRight = m_heart->geometry().left() - 4;
    const double mid = height() / 2.0;
    paintEntryTitle(painter, QRectF(textLeft, mid - 16, textRight - textLeft, 16), m_item.kind, m_title, *this);
    paintEntrySubtitle(painter, QRectF(textLeft, mid + 1, textRight - textLeft, 14), subtitle(), *this);
}

// ---- FavoriteItemRow ----

FavoriteItemRow::FavoriteItemRow(const FavoriteItem &item, bool inProject, OrganizerServices &environment,
                                 QWidget *parent)
    : OrganizerEntry(environment, parent), m_item(item), m_inProject(inProject)
{
    setFixedHeight(kHeight);
    m_add = new OrganizerAddToProjectButton(this);
    m_add->setAdded(isAdded());
    m_heart = new OrganizerFavoriteButton(this);
    // The heart is filled from the start and not refreshed later: each item of this row is a
    // favourite already, and a click on the heart removes it.
    m_heart->setStarred(true, favoriteHelp(true));
    connect(m_add, &QAbstractButton::clicked, this, &FavoriteItemRow::addToProject);
    connect(m_heart, &QAbstractButton::clicked, this, &FavoriteItemRow::removeFromFavorites);
    m_preview = makePreviewButton(m_env, this);
    load();
}

void FavoriteItemRow::setItem(const FavoriteItem &item)
{
    // The identity is the favourite's id, not its filename. With a new id the mark of an addition
    // made from this row is dropped too; m_inProject stays as it is, so the caller has to update
    // it through setInProject.
    const bool newItem = item.id != m_item.id;
    m_item = item;
    if (newItem) {
        m_justAdded = false;
        m_add->setAdded(isAdded());
        m_thumbnail.reset();
        load();
    }
    update();
}

// A changed answer from the caller replaces the row's own m_justAdded mark. An unchanged one
// returns early and leaves that mark standing.
void FavoriteItemRow::setInProject(bool inProject)
{
    if (inProject == m_inProject)
        return;
    m_inProject = inProject;
    m_justAdded = false;
    m_add->setAdded(isAdded());
}

void FavoriteItemRow::load()
{
    // The prefix keeps the key of a favourite apart from the plain filenames that asset rows pass
    // as theirs. The path is captured by value, so the reading needs neither the row nor the
    // store.
    m_preview->setSource(QStringLiteral("favorite-") + m_item.id.toString(QUuid::WithoutBraces).toUpper(),
                         m_item.mediaType, [path = QDir(m_env.favorites.directory()).filePath(m_item.filename)] {
                             // Opened and read by the preview's worker: a favourite's file may
                             // be large.
                             return std::optional(PreviewBytes([path]() -> Result<QByteArray, QString> {
                                 auto bytes = AssetBytes::fromFile(path);
                                 if (!bytes)
                                     return Err(bytes.error());
                                 return bytes->readAll();
                             }));
                         });
    const OrganizerItem::Kind kind = library::organizerKindForMediaType(m_item.mediaType);
    // Audio and other kinds have no picture to load and keep showing their symbol.
    if (kind != OrganizerItem::Kind::image && kind != OrganizerItem::Kind::video)
        return;
    // Read and decoded off the GUI thread: a favourite may be a large file.
    const QString path = m_env.favorites.directory() + QLatin1Char('/') + m_item.filename;
    // Kept for the check at the end: if the row shows another favourite when the picture is ready,
    // the picture is thrown away.
    const QUuid id = m_item.id;
    // A child of the row, so a row that goes away takes the watcher with it and a task still
    // running then reports to nobody. The signal is connected before setFuture, as a quick task
    // could otherwise finish unnoticed.
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        if (id != m_item.id)
            return;
        m_thumbnail = watcher->result();
        update();
    });
    watcher->setFuture(QtConcurrent::run([path, kind]() -> std::optional<QImage> {
        // Runs on a pool thread, so it works only with the copied path and kind and touches no
        // widget or member.
        return kind == OrganizerItem::Kind::image ? library::makeThumbnail(path, library::kAssetThumbnailSide)
                                                  : library::makeVideoPoster(path);
    }));
}

QString FavoriteItemRow::subtitle() const
{
    return favoriteRowSubtitle(m_item, m_env.now());
}

void FavoriteItemRow::removeFromFavorites()
{
    // The question is asked only when the project does not hold the file, since only then would
    // its last copy be lost. The services can supply the answer in place of the message box.
    if (!isAdded()) {
        const bool confirmed = m_env.confirmFavoriteRemoval
                                 ? m_env.confirmFavoriteRemoval(this, m_item)
                                 : [this] {
                                       QMessageBox box(QMessageBox::Warning, removeFavoriteQuestion(m_item),
                                                       removeFavoriteQuestion(m_item), QMessageBox::NoButton, window());
                                       ui::showPlainly(box);
                                       box.setInformativeText(
                                           tr("The project doesn\u2019t hold this file: removing it deletes the only "
                                              "copy. This can\u2019t be undone."));
                                       QPushButton *remove = box.addButton(tr("Remove"), QMessageBox::DestructiveRole);
                                       QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
                                       box.setDefaultButton(cancel);
                                       box.setEscapeButton(cancel);
                                       box.exec();
                                       // True only for a click on Remove itself: Escape and
                                       // closing the box report Cancel.
                                       return box.clickedButton() == remove;
                                   }();
        if (!confirmed)
            return;
    }
    // The store owns the list this row comes from: take a copy before it changes.
    const FavoriteItem item = m_item;
    // This has to stay the last step: the store's change may make the list drop this row, so no
    // member may be used afterwards.
    m_env.favorites.remove(item);
}

void FavoriteItemRow::addToProject()
{
    QPointer<FavoriteItemRow> guard(this);
    const QUuid id = m_item.id;
    library::addFavoriteToProject(m_env.controller, m_item, m_env.favorites, this,
                                  [this, id](std::optional<OrganizerItem> item) {
                                      // A row that was given another favourite in the meantime
                                      // neither marks itself as added nor emits addFinished. If
                                      // the row still fits, the signal is sent for a failure too,
                                      // with false, and the button keeps its state.
                                      if (id != m_item.id)
                                          return;
                                      if (item) {
                                          m_justAdded = true;
                                          m_add->setAdded(true);
                                      }
                                      emit addFinished(item.has_value());
                                  });
}

OrganizerSelection FavoriteItemRow::selectionValue() const
{
    return OrganizerSelection::favorite(m_item.id);
}

bool FavoriteItemRow::dragAllowed() const
{
    const QString &type = m_item.mediaType;
    // Decided by the media type alone: audio/mpeg may be dragged, audio/ogg and text/plain may
    // not. The comparison is case-sensitive and expects lower case.
    const bool usable = type.startsWith(QLatin1String("image/")) || type.startsWith(QLatin1String("video/"))
        || (type.startsWith(QLatin1String("audio/")) && type != QLatin1String("audio/ogg"));
    return usable;
}

std::unique_ptr<QMimeData> FavoriteItemRow::startDrag(QUuid &nonce)
{
    // The payload is built from the favourite itself, so no open document is needed for this drag.
    library::OrganizerDragSlot::Started started = m_env.dragSlot.start(m_env.windowId, library::OrganizerDragPayload(m_item));
    nonce = started.nonce;
    return std::move(started.data);
}

void FavoriteItemRow::resizeEvent(QResizeEvent *)
{
    placePreviewButton(*m_preview, *this);
    const int right = width() - kEntryOuterPadding - kEntryInnerPadding;
    const int top = (height() - kButtonSide) / 2;
    m_heart->move(right - kButtonSide, top);
    // With 20 px buttons in a row 300 wide, the heart is at 264 and this one at 284 - 40 - 8 =
    // 236, which leaves 8 px between them.
    m_add->move(right - 2 * kButtonSide - 8, top);
}

OrganizerMenuEntries FavoriteItemRow::menuEntries()
{
    // The removal takes this row, and with it the menu, away: it runs once the menu is done
    // with the click, never inside the menu's own handling of it.
    return favoriteMenuEntries(m_item, isAdded(), m_env, [self = QPointer<FavoriteItemRow>(this)] {
        // The row may be gone by the time the menu entry is chosen.
        if (self)
            QMetaObject::invokeMethod(self.data(), &FavoriteItemRow::removeFromFavorites, Qt::QueuedConnection);
    });
}

void FavoriteItemRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF band = QRectF(rect()).adjusted(kEntryOuterPadding, 0, -kEntryOuterPadding, 0);
    paintSelection(painter, band, 6);
    const OrganizerItem::Kind kind = library::organizerKindForMediaType(m_item.mediaType);
    const QRectF thumb(band.left() + kEntryInnerPadding, (height() - kThumbSide) / 2.0, kThumbSide, kThumbSide);
    paintEntryThumb(painter, thumb, m_thumbnail, kind, palette());
    const double textLeft = thumb.right() + 8;
    // The text ends at the add button, the leftmost of the two, and not at the heart as in an
    // asset row.
    const double textRight = m_add->geometry().left() - 4;
    const double mid = height() / 2.0;
    paintEntryTitle(painter, QRectF(textLeft, mid - 16, textRight - textLeft, 16), kind,
                    library::assetDisplayTitle(m_item.originalName, m_item.filename), *this);
    paintEntrySubtitle(painter, QRectF(textLeft, mid + 1, textRight - textLeft, 14), subtitle(), *this);
}

// ---- OrganizerMediaTile ----

namespace {
constexpr int kTilePadding = 6;
constexpr int kTileSpacing = 5;
// The title's 16 px, a gap of 1 and the subtitle's 14. paintEvent places the two lines by the same
// numbers, so they have to change together.
constexpr int kTileCaption = 16 + 1 + 14;
} // namespace

OrganizerMediaTile::OrganizerMediaTile(const OrganizerItem &item, OrganizerServices &environment, QWidget *parent)
    : OrganizerEntry(environment, parent), m_item(item),
      m_title(library::assetDisplayTitle(item.originalName, item.filename))
{
    // Makes Qt send the hover events that event() handles, also while no mouse button is pressed.
    setAttribute(Qt::WA_Hover);
    m_heart = new OrganizerFavoriteButton(this);
    connect(m_heart, &QAbstractButton::clicked, this,
            [this] { toggleAssetFavorite(m_env, m_item, m_contentHash, this); });
    connect(&m_env.favorites, &FavoritesStore::itemsChanged, this, &OrganizerMediaTile::refreshHeart);
    // The check mark in the caption depends on whether the project uses the file, which is looked
    // up while painting, so a change of the scenes has to trigger a repaint.
    connect(&m_env.controller.project(), &Project::scenesChanged, this, qOverload<>(&QWidget::update));
    m_scrub = new OrganizerScrubHover(m_env, m_item, this);
    connect(m_scrub, &OrganizerScrubHover::changed, this, qOverload<>(&QWidget::update));
    load();
}

OrganizerMenuEntries OrganizerMediaTile::menuEntries()
{
    return assetMenuEntries(m_item, m_env);
}

// While the pointer scrubs over the poster, the frame under it takes precedence; without one the
// loaded poster is shown, which may itself still be empty.
std::optional<QImage> OrganizerMediaTile::shownImage() const
{
    if (std::optional<QImage> frame = m_scrub->shownFrame())
        return frame;
    return m_poster;
}

// The height a tile needs for a given width, with a poster of 16 to 9. A width of 172 gives a
// poster of 160 by 90 and a height of 6 + 90 + 5 + 31 + 6 = 138. Widths below the padding count as
// a poster of zero width.
int OrganizerMediaTile::heightForTileWidth(int width)
{
    const int posterWidth = std::max(0, width - 2 * kTilePadding);
    return kTilePadding + int(std::lround(posterWidth * 9.0 / 16.0)) + kTileSpacing + kTileCaption + kTilePadding;
}

// Uses the same formula as heightForTileWidth. If the two differed, the caption would no longer
// fit the height set aside for it.
QRect OrganizerMediaTile::posterRect() const
{
    const int posterWidth = std::max(0, width() - 2 * kTilePadding);
    return QRect(kTilePadding, kTilePadding, posterWidth, int(std::lround(posterWidth * 9.0 / 16.0)));
}

void OrganizerMediaTile::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void OrganizerMediaTile::setItem(const OrganizerItem &item)
{
    const bool newFile = item.filename != m_item.filename;
    m_item = item;
    m_title = library::assetDisplayTitle(item.originalName, item.filename);
    // The scrubber holds an item of its own, so it is updated on each call and not only for a new
    // file.
    m_scrub->setItem(item);
    if (newFile) {
        m_poster.reset();
        m_contentHash.reset();
        load();
    }
    update();
}

void OrganizerMediaTile::load()
{
    refreshHeart();
    loadAssetAnswers(
        m_env, this, m_item, [this] { return m_item.filename; },
        [this](std::optional<QImage> image) {
            m_poster = std::move(image);
            update();
        },
        [this](std::optional<QString> hash) {
            m_contentHash = std::move(hash);
            refreshHeart();
        });
}

bool OrganizerMediaTile::isStarred() const
{
    return m_contentHash && m_env.favorites.contains(*m_contentHash);
}

// True when the project uses the file somewhere, not merely when the file is in its library.
bool OrganizerMediaTile::isInProject() const
{
    return library::assetUsage(m_env.controller.project(), m_item.filename).isUsed();
}

void OrganizerMediaTile::refreshHeart()
{
    const bool starred = isStarred();
    m_heart->setStarred(starred, favoriteHelp(starred));
    // A starred tile shows its heart permanently; the others show it only while the pointer is
    // over the poster, so it can be clicked there.
    m_heart->setVisible(starred || m_hovering);
}

QString OrganizerMediaTile::subtitle() const
{
    return tileSubtitle(m_item, videoLengthOf(m_env.controller, m_item.filename), m_env.now());
}

OrganizerSelection OrganizerMediaTile::selectionValue() const
{
    return OrganizerSelection::asset(m_item.filename);
}

std::unique_ptr<QMimeData> OrganizerMediaTile::startDrag(QUuid &nonce)
{
    return startAssetDragData(m_env, m_item, nonce);
}

bool OrganizerMediaTile::event(QEvent *event)
{
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter
        || event->type() == QEvent::HoverLeave) {
        const QRect poster = posterRect();
        // The cast is valid because each of the three event types admitted above is delivered as a
        // QHoverEvent.
        const QPointF at = static_cast<QHoverEvent *>(event)->position();
        // Only the poster counts: moving onto the caption or the padding is treated like leaving
        // the tile.
        const bool over = event->type() != QEvent::HoverLeave && poster.contains(at.toPoint());
        if (over != m_hovering) {
            m_hovering = over;
            refreshHeart();
        }
        // The position becomes a share of the poster's width: with the poster at x = 6 and 160
        // wide, a pointer at 86 gives 0.5. A poster without width gives no share, which avoids a
        // division by zero.
        if (over)
            m_scrub->hover(poster.width() > 0 ? std::optional<double>((at.x() - poster.left()) / poster.width())
                                              : std::nullopt);
        else
            m_scrub->leave();
    }
    return OrganizerEntry::event(event);
}

void OrganizerMediaTile::resizeEvent(QResizeEvent *)
{
    // QRect::right() is the last pixel inside, hence the + 1 below. For a poster from 6 to 165 the
    // heart goes to x = 138 and covers 138 to 157, the disc reaches 160, and 5 px stay free to the
    // edge.
    const QRect poster = posterRect();
    // Inside the poster's corner, on a dark disc of 3 px around the 20 px button.
    m_heart->move(poster.right() - 5 - 3 - kButtonSide + 1, poster.top() + 5 + 3);
}

void OrganizerMediaTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintSelection(painter, QRectF(rect()), 12);
    // Converted to QRectF, whose right() and bottom() are the true edges, unlike those of QRect.
    const QRectF poster = posterRect();
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(poster, 9, 9);
    painter.setClipPath(clip);
    if (const std::optional<QImage> shown = shownImage(); shown && !shown->isNull()) {
        const QSizeF size = QSizeF(shown->size()).scaled(poster.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(poster.center() - QPointF(size.width() / 2, size.height() / 2), size), *shown);
    } else {
        painter.fillRect(poster, hierarchicalColor(palette(), Hierarchy::quaternary));
        ui::paintSymbol(painter, QRectF(poster.center() - QPointF(11, 11), QSizeF(22, 22)), kindSymbol(m_item.kind),
                        hierarchicalColor(palette(), Hierarchy::tertiary));
    }
    // The scrub bar grows from the poster's left edge to the pointer.
    if (const std::optional<double> fraction = m_scrub->fraction(); fraction && poster.width() > 0) {
        // At least 2 px wide, so the bar can be seen at the very left edge; a share of 0.25 on a
        // 160 px poster gives 40. It is painted before restore(), so the rounded corners clip it
        // too.
        const QRectF bar(poster.left(), poster.bottom() - 2, std::max(*fraction * poster.width(), 2.0), 2);
        painter.fillRect(bar.adjusted(-1, -1, 1, 1), QColor(0, 0, 0, int(0.45 * 255 / 2)));
        painter.fillRect(bar, QColor(255, 255, 255, int(0.9 * 255)));
    }
    // Lifts the clip to the poster, without which the caption below it would not appear.
    painter.restore();
    // The disc belongs to the tile and the heart is a child widget, which is painted after its
    // parent and so lands on top of it.
    if (m_heart->isVisible()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
        painter.drawEllipse(QRectF(m_heart->geometry()).adjusted(-3, -3, 3, 3));
    }

    const double captionTop = poster.bottom() + kTileSpacing;
    const double left = poster.left();
    double titleRight = poster.right();
    const bool used = isInProject();
    const QFont titleFont = widgets::fontOfPixelSize(font(), 12, QFont::Medium);
    const QString &title = m_title;
    // Room for the mark is taken from the title before it is shortened: a gap of 4 and the 9 px
    // symbol. Even the longest title leaves the mark inside the poster's width.
    const double markWidth = used ? 13 : 0;
    const QString shown =
        QFontMetricsF(titleFont).elidedText(title, Qt::ElideMiddle, titleRight - left - markWidth);
    painter.setFont(titleFont);
    painter.setPen(hierarchicalColor(palette(), Hierarchy::primary));
    const QRectF titleRect(left, captionTop, titleRight - left - markWidth, 16);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (used) {
        // Measured on the shortened text, so the mark follows directly after the last visible
        // letter and does not stick to the right edge.
        const double x = left + QFontMetricsF(titleFont).horizontalAdvance(shown) + 4;
        ui::paintSymbol(painter, QRectF(x, captionTop + 3.5, 9, 9), u"checkmark.circle.fill",
                        hierarchicalColor(palette(), Hierarchy::secondary));
    }
    paintEntrySubtitle(painter, QRectF(left, captionTop + 17, poster.width(), 14), subtitle(), *this);
}

} // namespace kinora::organizer
