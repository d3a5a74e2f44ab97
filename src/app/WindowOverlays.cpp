/*
 * Covers the document window with a dimmed layer and one card that follows an export or a media
 * conversion. WindowOverlays::refresh() is the hub: the controller's change signals call it,
 * windowOverlay() picks the card, and the card is created or deleted when that choice changes,
 * then given the current values through display(). The cards know nothing of the controller; their
 * buttons emit signals that refresh() has tied to controller calls. place() then fits the layer
 * and card to the window, and paintEvent() draws the shadow around the geometry it set.
 */
#include "app/WindowOverlays.h"

#include "controller/ProjectController.h"
#include "platform/ui/Shadows.h"
#include "platform/ui/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kinora::app {

namespace {

// Progress from 0 to 1 is shown in thousandths; on a bar 260 pixels wide one step is about a
// quarter of a pixel, so the movement looks smooth.
constexpr int kBarSteps = 1000;
// Each radius is used twice, for the card's style sheet and for its shadow, so that the corners of
// both agree.
constexpr int kExportCardRadius = 16;
constexpr int kMediaCardRadius = 14;
// The notice of media an export drew empty: its lines' width, and how many lines it may take.
constexpr int kNoticeWidth = 320;
constexpr int kNoticeLines = 8;

// The card's shadow is painted by the overlay beneath it (paintEvent), from a cached blurred
// pixmap: a graphics effect would render the card offscreen and blur it again on every repaint,
// and the export card repaints with every progress step.
void styleCard(QFrame *card, int radius)
{
    // The style sheet below selects by this name, which keeps the background and the rounding off
    // the labels and buttons inside the card. Renaming one without the other loses the card's
    // background.
    card->setObjectName(QStringLiteral("overlayCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#overlayCard { background: palette(window); border-radius: %1px; }").arg(radius));
}

ui::ShadowStyle overlayCardShadow(int radius)
{
    // The alpha comes to 84 of 255. The radius has to be the one given to styleCard(), or the
    // shadow's corners would not follow the card's.
    return ui::ShadowStyle{QColor(0, 0, 0, int(0.33 * 255)), 20, QPointF(0, 0), qreal(radius)};
}

QLabel *headline(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    // Relative to the label's own font, so the cards follow the user's font size: 10 points become
    // 11 here and 9 in secondary().
    font.setPointSizeF(font.pointSizeF() * 1.1);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QLabel *secondary(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    // Wrapping makes the label's height depend on its width, which is why place() asks a card for
    // its height at a given width.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

QProgressBar *progressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setFixedWidth(260);
    bar->setTextVisible(false);
    bar->setRange(0, kBarSteps);
    return bar;
}

int barValue(double progress)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0 instead of
    // reaching the conversion to int. In between the value is cut down: 0.4567 gives 456, and
    // anything from 1 up gives 1000.
    if (!(progress > 0))
        return 0;
    return progress >= 1 ? kBarSteps : int(progress * kBarSteps);
}

// In the secondary colour, drawn by the application whatever the desktop's icon theme holds.
QPixmap symbol(QStringView name, const QPalette &palette)
{
    return ui::symbolIcon(name, palette.color(QPalette::PlaceholderText)).pixmap(40, 40);
}

} // namespace

// Creates the widgets for all states at once as children of the card, which owns them; display()
// then only shows, hides and fills them. Hidden widgets take no room in the layout, so the card
// shrinks to what its state needs.
ExportProgressCard::ExportProgressCard(ClipboardWriter clipboard, QWidget *parent)
    : QFrame(parent), m_model(std::move(clipboard)), m_bar(progressBar(this)), m_symbol(new QLabel(this)),
      m_heading(headline(this)), m_explanation(secondary(this)), m_failure(secondary(this)),
      m_notice(secondary(this)), m_location(secondary(this)), m_cancel(new QPushButton(this)), m_copy(new QPushButton(this)),
      m_show(new QPushButton(tr("Show in Folder"), this)), m_done(new QPushButton(tr("Done"), this))
{
    styleCard(this, kExportCardRadius);
    setMinimumWidth(260);
    // A click on the card brings the keys to keyPressEvent(), while Tab passes the card itself by
    // and stops only at its buttons.
    setFocusPolicy(Qt::ClickFocus);
    m_symbol->setAlignment(Qt::AlignHCenter);
    m_heading->setObjectName(QStringLiteral("exportHeading"));
    m_explanation->setObjectName(QStringLiteral("embedExplanation"));
    m_explanation->setText(tr("Paste the embed code where the video should appear. It's also saved in the "
                              "exported folder."));
    m_explanation->setFixedWidth(300);
    m_failure->setObjectName(QStringLiteral("exportFailure"));
    m_failure->setMaximumWidth(320);
    // Plain text, so that a message or path with angle brackets is shown as it is and not read as
    // markup.
    m_failure->setTextFormat(Qt::PlainText);
    m_notice->setObjectName(QStringLiteral("exportNotice"));
    m_notice->setFixedWidth(kNoticeWidth); // the width its text is fitted to
    m_notice->setTextFormat(Qt::PlainText);
    m_location->setObjectName(QStringLiteral("exportLocation"));
    m_location->setFixedWidth(300); // a long path wraps at its slashes instead of widening the card
    m_location->setTextFormat(Qt::PlainText);
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_show->setObjectName(QStringLiteral("showInFolder"));
    m_cancel->setObjectName(QStringLiteral("exportCancel"));
    m_copy->setObjectName(QStringLiteral("copyEmbedCode"));
    m_done->setObjectName(QStringLiteral("exportDone"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 32, 36, 32);
    layout->setSpacing(16);
    // The bar and the symbol share the top place: display() shows the bar while the export runs
    // and the symbol once it has ended.
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_heading);
    layout->addWidget(m_explanation, 0, Qt::AlignHCenter);
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    layout->addWidget(m_notice, 0, Qt::AlignHCenter);
    layout->addWidget(m_location, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_show);
    buttons->addWidget(m_done);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The model is handed the request as a callback and keeps the cancelling state; the
        // button's title and enabled state are then read back from it.
        m_model.cancel([this] { emit cancelRequested(); });
        refreshButtons();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // The snippet is the one from the latest display(), and without one there is nothing to
        // copy.
        if (m_snippet)
            m_model.copyEmbedSnippet(*m_snippet);
        refreshButtons();
    });
    connect(m_show, &QPushButton::clicked, this, &ExportProgressCard::showInFolderRequested);
    connect(m_done, &QPushButton::clicked, this, &ExportProgressCard::doneRequested);
    // Puts the card into its running state before it is first seen, with the widgets of the other
    // states hidden. The state does not change here, so the first takeFocus() relies on
    // m_focusPending starting out true.
    display(0, false, std::nullopt, std::nullopt);
}

// Called again for every progress step, so whatever must not be repeated, such as moving the focus
// or rewriting the location, is tied to a change from the previous call.
void ExportProgressCard::display(double progress, bool completed, const std::optional<QString> &embedSnippet,
                                 const std::optional<QString> &failureMessage, const std::optional<QString> &exportedPath,
                                 const std::optional<ExportNotice> &notice)
{
    const ExportOverlayState before = m_state;
    m_state = exportOverlayState(completed, embedSnippet, failureMessage);
    m_snippet = embedSnippet;
    const bool finished =
        m_state == ExportOverlayState::completed || m_state == ExportOverlayState::completedWithEmbedCode;
    // Rewritten only when the path or state changes. Setting it on every call would wipe out the
    // message of showFolderNotOpened() and any text the user has selected. The state is part of
    // the test because the path may be known before the export counts as finished.
    if (exportedPath != m_exportedPath || before != m_state) {
        m_exportedPath = exportedPath;
        m_location->setText(finished && exportedPath
                                ? exportLocationText(*exportedPath, m_state == ExportOverlayState::completedWithEmbedCode)
                                : QString());
    }
    m_location->setVisible(finished && exportedPath);
    m_show->setVisible(finished && exportedPath);
    const bool running = m_state == ExportOverlayState::inProgress;
    const bool failed = m_state == ExportOverlayState::failed;
    m_bar->setVisible(running);
    m_bar->setValue(barValue(progress));
    m_symbol->setVisible(!running);
    if (!running) {
        m_symbol->setPixmap(symbol(failed ? u"exclamationmark.triangle" : u"checkmark.circle", palette()));
    }
    m_heading->setText(running ? exportingText(progress) : failed ? tr("Export failed") : tr("Export completed"));
    m_explanation->setVisible(m_state == ExportOverlayState::completedWithEmbedCode);
    m_failure->setVisible(failed);
    m_failure->setText(failureMessage.value_or(QString()));
    m_notice->setVisible(finished && notice);
    m_notice->setText(notice ? exportNoticeShown(*notice, m_notice->fontMetrics(), kNoticeWidth, kNoticeLines) : QString());
    m_cancel->setVisible(running);
    m_copy->setVisible(m_state == ExportOverlayState::completedWithEmbedCode);
    m_done->setVisible(!running);
    refreshButtons();
    // Only a new state asks for the focus, so progress steps do not pull it back from a button the
    // user has moved to.
    if (before != m_state)
        m_focusPending = true;
}

// While the card or the overlay around it is hidden, the request stays pending for a later call.
// refresh() therefore calls this after showing both, and after display(), which has made Done
// visible if the export has ended.
void ExportProgressCard::takeFocus()
{
    if (!m_focusPending || !isVisible())
        return;
    m_focusPending = false;
    // A finished card's Done takes Return and Space; a running card holds the keys itself, so
    // that no key reaches its Cancel by accident.
    if (m_state == ExportOverlayState::inProgress)
        setFocus(Qt::OtherFocusReason);
    else
        m_done->setFocus(Qt::OtherFocusReason);
}

void ExportProgressCard::showFolderNotOpened()
{
    // The message stays until display() sees another path or state.
    if (m_exportedPath)
        m_location->setText(folderNotOpenedText(*m_exportedPath));
}

// Also gets the keys that a focused button inside the card ignores, since Qt passes those on to
// the parent.
void ExportProgressCard::keyPressEvent(QKeyEvent *event)
{
    // Return and Escape close a finished or failed export; the running one's Cancel has no
    // key, so that a stray key never throws a long export away.
    const bool closing = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier);
    if (closing && m_state != ExportOverlayState::inProgress) {
        // Goes through the button so that the keyboard and the mouse take the same way out. The
        // click can end in refresh() deleting this card, so nothing of it may be touched
        // afterwards.
        m_done->click();
        return;
    }
    // Keeps these keys from travelling on to the window. Return during a running export ends up
    // here, as does Escape with a modifier on a finished card: both are swallowed without closing
    // anything.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Titles and the cancelling state live in the model, so this has to follow each click that goes
// through it. Cancel is disabled once cancelling has begun, which prevents a second request.
void ExportProgressCard::refreshButtons()
{
    m_cancel->setText(m_model.cancelTitle());
    m_cancel->setEnabled(!m_model.cancelling());
    m_copy->setText(m_model.copyTitle());
}

MediaProcessingCard::MediaProcessingCard(QWidget *parent)
    : QFrame(parent), m_bar(progressBar(this)), m_heading(headline(this)), m_detail(secondary(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    styleCard(this, kMediaCardRadius);
    m_heading->setObjectName(QStringLiteral("mediaHeading"));
    m_detail->setObjectName(QStringLiteral("mediaDetail"));
    m_cancel->setObjectName(QStringLiteral("mediaCancel"));
    // Stays hidden until display() is given a label for it.
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &MediaProcessingCard::cancelRequested);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(14);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    layout->addWidget(m_heading);
    layout->addWidget(m_detail);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
}

void MediaProcessingCard::display(const QString &title, double progress, const std::optional<QString> &cancelLabel)
{
    m_cancel->setVisible(cancelLabel.has_value());
    if (cancelLabel)
        m_cancel->setText(*cancelLabel);
    const bool determinate = mediaProgressIsDeterminate(progress);
    // A bar with an empty range spins: the indicator of work with no progress yet.
    m_bar->setRange(0, determinate ? kBarSteps : 0);
    // Set after the range, because QProgressBar resets a value that its new range leaves out. A
    // progress of 0.25 gives 250 of 1000.
    m_bar->setValue(barValue(progress));
    m_heading->setText(mediaProcessingHeading(title));
    m_detail->setVisible(determinate);
    m_detail->setText(determinate ? mediaProcessingDetail(title, progress) : QString());
}

// The window must not be null: it becomes the parent and is watched for size changes. The overlay
// starts hidden, and refresh() decides whether it shows.
WindowOverlays::WindowOverlays(ProjectController &controller, QWidget *window, ClipboardWriter clipboard)
    : QWidget(window), m_controller(&controller), m_clipboard(std::move(clipboard))
{
    setObjectName(QStringLiteral("windowOverlays"));
    setFocusPolicy(Qt::StrongFocus);
    hide();
    window->installEventFilter(this);
    // The signals can share one list because their member pointers have the same type; a signal
    // with other arguments needs a connect of its own. Each runs a full refresh that reads the
    // controller afresh, so the order they arrive in does not matter.
    for (auto signal : {&ProjectController::isExportingChanged, &ProjectController::exportProgressChanged,
                        &ProjectController::exportCompletedChanged, &ProjectController::webEmbedSnippetChanged,
                        &ProjectController::exportFailureMessageChanged, &ProjectController::isExtractingMediaChanged,
                        &ProjectController::mediaExtractionProgressChanged,
                        &ProjectController::mediaProcessingTitleChanged, &ProjectController::mediaExtractionsChanged,
                        &ProjectController::exportedFilePathChanged, &ProjectController::exportNoticeChanged})
        connect(&controller, signal, this, &WindowOverlays::refresh);
    // Picks up an export or conversion that was already under way when the overlay was created.
    refresh();
}

void WindowOverlays::refresh()
{
    // With the controller gone nothing is wanted, which removes any card still up.
    const WindowOverlay wanted = m_controller ? windowOverlay(overlayInputsOf(*m_controller)) : WindowOverlay::none;
    if (wanted != m_shown) {
        // The export card's cancelling and copied marks live as long as it stays up.
        delete m_exportCard;
        delete m_mediaCard;
        if (wanted == WindowOverlay::exportProgress) {
            m_exportCard = new ExportProgressCard(m_clipboard, this);
            connect(m_exportCard, &ExportProgressCard::cancelRequested, this, [this] {
                // Only asks the task to stop. The card stays until the controller's state calls
                // for another overlay.
                if (m_controller && m_controller->exportTask())
                    m_controller->exportTask()->cancel();
            });
            connect(m_exportCard, &ExportProgressCard::showInFolderRequested, this, [this] {
                // The card is tested after the attempt to open the folder, in case it was deleted
                // during that call.
                if (m_controller && !m_controller->revealExportedFile() && m_exportCard)
                    m_exportCard->showFolderNotOpened();
            });
            connect(m_exportCard, &ExportProgressCard::doneRequested, this, [this] {
                // The card is not closed here: clearing the result changes the controller's state,
                // and the refresh that follows takes the card down.
                if (m_controller)
                    m_controller->clearExportResult();
            });
        } else if (wanted == WindowOverlay::mediaProcessing) {
            m_mediaCard = new MediaProcessingCard(this);
            connect(m_mediaCard, &MediaProcessingCard::cancelRequested, this, [this] {
                if (m_controller)
                    m_controller->cancelMediaExtractions();
            });
        }
        m_shown = wanted;
    }
    // A card at this point means a live controller: without one the block above has deleted both
    // cards, and their weak pointers are null.
    if (m_exportCard) {
        m_exportCard->display(m_controller->exportProgress(), m_controller->exportCompleted(),
                              m_controller->webEmbedSnippet(), m_controller->exportFailureMessage(),
                              m_controller->exportedFilePath(), m_controller->exportNotice());
        m_exportCard->setVisible(true);
    }
    if (m_mediaCard) {
        // Without a label the button is hidden; "Cancel" is used when the work can be stopped but
        // the controller names no label.
        m_mediaCard->display(m_controller->mediaProcessingTitle(), m_controller->mediaExtractionProgress(),
                             m_controller->canCancelMediaExtraction()
                                 ? std::optional<QString>(m_controller->mediaExtractionCancelLabel().value_or(QStringLiteral("Cancel")))
                                 : std::nullopt);
        m_mediaCard->setVisible(true);
    }
    const bool visible = m_shown != WindowOverlay::none;
    // The overlay is raised and focused when it appears, not on each progress step. It takes the
    // focus itself because the media card asks for none; an export card takes it over below.
    if (visible != isVisible()) {
        setVisible(visible);
        if (visible) {
            raise();
            setFocus();
        }
    }
    // Needed on every refresh, since new texts or hidden widgets change the card's size.
    place();
    // Once the card is up: the keys go to it, not to what it covers.
    if (m_exportCard)
        m_exportCard->takeFocus();
}

void WindowOverlays::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    QRect area = window->rect();
    // The menus stay reachable; everything under them is covered.
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->menuWidget())
        area.setTop(main->menuWidget()->geometry().bottom() + 1);
    // QRect::bottom() is the last row inside, so a menu bar 24 pixels high ends at row 23 and the
    // overlay starts at 24. This comes before the loop, which centres the cards in the overlay's
    // new size.
    setGeometry(area);
    for (QWidget *card : {static_cast<QWidget *>(m_exportCard.data()), static_cast<QWidget *>(m_mediaCard.data())}) {
        if (!card)
            continue;
        card->adjustSize();
        QSize size = card->sizeHint().expandedTo(card->minimumSizeHint());
        // Tall enough for every line its wrapped labels take at the card's width: the size hint
        // alone leaves a wrapped label its first lines.
        if (card->hasHeightForWidth())
            size.setHeight(std::max(size.height(), card->heightForWidth(size.width())));
        // Centred in the overlay: a card 400 wide in an overlay of 1000 starts at 300. One larger
        // than the overlay gets a negative offset and hangs over equally on both sides.
        card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
    update(); // the cards' shadows follow them
}

// Only follows the window and leaves the event to it. The layout request covers changes inside the
// window, such as another menu bar height, that come without a resize.
bool WindowOverlays::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

// A parent is painted before its children, so the shadow lies under the card. Card geometry is in
// the overlay's coordinates, the same as the painter's, and needs no mapping.
void WindowOverlays::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255)));
    if (m_exportCard && m_exportCard->isVisible())
        ui::paintShadow(painter, m_exportCard->geometry(), overlayCardShadow(kExportCardRadius));
    if (m_mediaCard && m_mediaCard->isVisible())
        ui::paintShadow(painter, m_mediaCard->geometry(), overlayCardShadow(kMediaCardRadius));
}

// Accepted here and in the two handlers below because QWidget ignores mouse events by default,
// which would pass them on to the window.
void WindowOverlays::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void WindowOverlays::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void WindowOverlays::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace kinora::app
