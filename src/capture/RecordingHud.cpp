/*
 * Builds and runs the floating display of a running take. A timer calls refresh, which reads the
 * duration provider into the model, and the model's change signal rewrites the time label. The
 * buttons only hand clicks to the callbacks given at construction. The card is painted by the
 * panel itself, inside an 8-pixel margin that the layout, the painting and the window shape must
 * agree on.
 */
#include "capture/RecordingHud.h"

#include "capture/CaptureGlyphs.h"
#include "capture/CaptureRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace kinora::capture {

void RecordingHudModel::setElapsed(double seconds)
{
    // Repeated equal readings, such as the 0 it starts with, don't cause a label update.
    if (m_elapsed == seconds)
        return;
    m_elapsed = seconds;
    emit elapsedChanged();
}

namespace {

// The stop button's face: a red ring with a rounded square over the elapsed-time pill.
QIcon stopMark()
{
    // At ratio 2 the 48 device pixels are 24 logical ones, the unit of the coordinates below. The
    // ring spans 1 to 23, which leaves room for the outer half of its 2-wide pen.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(255, 59, 48);
    p.setPen(QPen(red, 2));
    p.drawEllipse(QRectF(1, 1, 22, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRoundedRect(QRectF(7, 7, 10, 10), 2, 2);
    return QIcon(pixmap);
}

// Three rows of two dots: the place to drag the display by.
class DragGrip : public QWidget
{
public:
    explicit DragGrip(QWidget *parent) : QWidget(parent)
    {
        // Dots of 3 placed 6 apart need 6 + 3 = 9 across and 12 + 3 = 15 down.
        setFixedSize(9, 15);
        // Lets a press on the grip reach the panel, whose mousePressEvent starts the move.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(0.45 * 255 + 0.5)));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawEllipse(QRectF(col * 6, row * 6, 3, 3));
    }
};

const QString kHudStyle = QStringLiteral(
    "QToolButton { color: white; background: transparent; border: none; }"
    "QToolButton#discard { border: 1.5px solid rgba(255, 255, 255, 179); border-radius: 15px; }"
    "QToolButton#restart { font-size: 11px; font-weight: 500; }"
    "QLabel#elapsed { color: white; background: rgb(255, 59, 48); border-radius: 8px; padding: 1px 7px;"
    " font-size: 11px; font-weight: 600; }");

} // namespace

RecordingHudPanel::RecordingHudPanel(QScreen *screen, std::function<double()> durationProvider,
                                     std::function<void()> onStop, std::function<void()> onRestart,
                                     std::function<void()> onDiscard)
    : CapturePanel(Level::status, Keys::never), m_durationProvider(std::move(durationProvider))
{
    setWindowTitle(QStringLiteral("Recording"));
    setStyleSheet(kHudStyle);
    auto *row = new QHBoxLayout(this);
    // The 8 is the clear margin around the painted card; 18 and 10 are the padding inside it.
    row->setContentsMargins(8 + 18, 8 + 10, 8 + 18, 8 + 10);
    row->setSpacing(14);

    m_discard = new QToolButton(this);
    m_discard->setObjectName(QStringLiteral("discard"));
    m_discard->setIcon(captureGlyph(Glyph::close, 16));
    m_discard->setFixedSize(30, 30);
    m_discard->setToolTip(QStringLiteral("Discard Recording"));
    row->addWidget(m_discard);

    auto *separator = new QWidget(this);
    separator->setFixedSize(1, 40);
    separator->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 46);"));
    row->addWidget(separator);

    m_restart = new QToolButton(this);
    m_restart->setObjectName(QStringLiteral("restart"));
    m_restart->setText(QStringLiteral("Restart"));
    m_restart->setIcon(captureGlyph(Glyph::restart, 18));
    m_restart->setIconSize(QSize(18, 18));
    m_restart->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_restart->setFixedSize(56, 48);
    m_restart->setToolTip(QStringLiteral("Discard and start over"));
    row->addWidget(m_restart);

    // The stop button: the mark over the time, both taking the click.
    m_stop = new QToolButton(this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setToolTip(QStringLiteral("Stop and add to project"));
    m_stop->setFixedHeight(48);
    auto *stack = new QVBoxLayout(m_stop);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    auto *mark = new QLabel(m_stop);
    mark->setPixmap(stopMark().pixmap(24, 24));
    mark->setAlignment(Qt::AlignHCenter);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_elapsedLabel = new QLabel(m_stop);
    m_elapsedLabel->setObjectName(QStringLiteral("elapsed"));
    m_elapsedLabel->setAlignment(Qt::AlignCenter);
    m_elapsedLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Digits of equal width keep the pill from changing size as the time counts up.
    QFont digits = m_elapsedLabel->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    m_elapsedLabel->setFont(digits);
    stack->addWidget(mark, 0, Qt::AlignHCenter);
    stack->addWidget(m_elapsedLabel, 0, Qt::AlignHCenter);
    m_elapsedLabel->setText(elapsedText(0));
    // A tool button takes its size hint from its own text and icon, not from a layout placed in
    // it, so the width comes from the label. The text must be set before this to be measured.
    m_stop->setMinimumWidth(m_elapsedLabel->sizeHint().width());
    row->addWidget(m_stop);

    row->addSpacing(2 - row->spacing() + 2);
    row->addWidget(new DragGrip(this));

    connect(m_discard, &QToolButton::clicked, this, [onDiscard] { if (onDiscard) onDiscard(); });
    connect(m_restart, &QToolButton::clicked, this, [onRestart] { if (onRestart) onRestart(); });
    connect(m_stop, &QToolButton::clicked, this, [onStop] { if (onStop) onStop(); });
    connect(&m_model, &RecordingHudModel::elapsedChanged, this,
            [this] { m_elapsedLabel->setText(elapsedText(m_model.elapsed())); });

    // The size has to be settled first, because placement centres the panel by it.
    adjustSize();
    if (screen)
        move(placement(screen->geometry(), size()));

    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &RecordingHudPanel::refresh);
    m_timer.start();
    // Takes a first reading now instead of half a second later.
    refresh();
}

QPoint RecordingHudPanel::placement(const QRect &screen, QSize size)
{
    // QRect's bottom() is the last row inside, hence the + 1. On a 1920 × 1080 screen at the
    // origin, a 300 × 84 panel goes to x = 959 + 1 - 150 = 810 and y = 1080 - 120 - 84 = 876. The
    // size includes the margin, so the visible card ends 128 above the edge.
    return QPoint(screen.center().x() + 1 - size.width() / 2, screen.bottom() + 1 - 120 - size.height());
}

void RecordingHudPanel::refresh()
{
    if (m_durationProvider)
        m_model.setElapsed(m_durationProvider());
}

void RecordingHudPanel::closeHud()
{
    // Stopped before the panel is disposed of, so that no later tick calls the provider.
    m_timer.stop();
    dispose(this);
}

void RecordingHudPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCaptureCard(painter, QRectF(rect()).adjusted(8, 8, -8, -8), 18, 0.85);
}

void RecordingHudPanel::resizeEvent(QResizeEvent *event)
{
    CapturePanel::resizeEvent(event);
    // Follows each size change with the same inset and radius as paintEvent; the two must be
    // changed together.
    setCardShape(rect().adjusted(8, 8, -8, -8), 18);
}

void RecordingHudPanel::mousePressEvent(QMouseEvent *event)
{
    // The window system carries out the drag, which needs a native window; windowHandle() is null
    // until there is one.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}

} // namespace kinora::capture
