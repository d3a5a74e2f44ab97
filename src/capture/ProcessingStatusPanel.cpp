/*
 * Shows the progress of media extraction in a small capsule near the bottom of a screen. The
 * constructor builds every widget once, and refresh() then decides from the controller's state
 * which of them are visible and what they say; four controller signals call it. The capsule hides
 * itself when the application becomes active. close() only hides the panel, which the controller's
 * signals go on refreshing; the destructor deletes it.
 */
#include "capture/ProcessingStatusPanel.h"

#include "capture/CaptureScreens.h"
#include "controller/ProjectController.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace kinora::capture {

namespace {

class StatusCapsule : public CapturePanel
{
public:
    StatusCapsule() : CapturePanel(Level::status, Keys::never) { setWindowTitle(QStringLiteral("Processing")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintCaptureCard(painter, QRectF(rect()).adjusted(8, 8, -8, -8), 12, 0.82);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        CapturePanel::resizeEvent(event);
        // The same rectangle and radius as the card painted above; the two must change together.
        setCardShape(rect().adjusted(8, 8, -8, -8), 12);
    }
};

} // namespace

// Until some progress is known the spinner stands in for the bar. A NaN progress compares false
// and gives the spinner too.
bool ProcessingStatusPanel::showsBar(bool isExtracting, double progress)
{
    return isExtracting && progress > 0;
}

QString ProcessingStatusPanel::percentText(double progress)
{
    // Tested for finiteness first, because clamp() passes NaN through and turning that into a
    // whole number is undefined. Rounding down keeps 100% for the end: 0.999 reads 99%.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    return QString::number(qint64(std::floor(clamped * 100))) + QLatin1Char('%');
}

ProcessingStatusPanel::ProcessingStatusPanel(ProjectController &controller, std::function<void()> onOpen,
                                             QScreen *screen)
    : m_controller(&controller)
{
    auto *panel = new StatusCapsule;
    m_panel = panel;
    panel->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-size: 12px; font-weight: 500; }"
        "QPushButton { color: white; font-size: 12px; font-weight: 600; background: rgba(255, 255, 255, 46);"
        " border: none; border-radius: 11px; padding: 5px 10px; }"
        "QProgressBar { max-height: 6px; border: none; border-radius: 3px; background: rgba(255, 255, 255, 46); }"
        "QProgressBar::chunk { border-radius: 3px; background: white; }"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8 + 16, 8 + 10, 8 + 16, 8 + 10);
    row->setSpacing(12);

    m_bar = new QProgressBar(panel);
    // Steps of a tenth of a percent: a progress of 0.25 sets 250.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(130);
    m_percent = new QLabel(panel);
    m_spinner = new QProgressBar(panel);
    m_spinner->setRange(0, 0); // busy
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(40);
    m_title = new QLabel(panel);
    m_stop = new QPushButton(panel);
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop->setCursor(Qt::PointingHandCursor);
    // The panel is the context of this and the connections below, so they end when it is deleted.
    QObject::connect(m_stop, &QPushButton::clicked, panel, [this] {
        if (m_controller)
            m_controller->cancelMediaExtractions();
    });
    m_open = new QPushButton(QStringLiteral("Open Plinkwave"), panel);
    m_open->setFocusPolicy(Qt::NoFocus);
    m_open->setCursor(Qt::PointingHandCursor);
    QObject::connect(m_open, &QPushButton::clicked, panel, [onOpen] {
        if (onOpen)
            onOpen();
    });
    row->addWidget(m_bar);
    row->addWidget(m_percent);
    row->addWidget(m_spinner);
    row->addWidget(m_title);
    row->addStretch(1); // the room of a hidden "Discard" goes before the buttons
    row->addWidget(m_stop);
    row->addWidget(m_open);

    // Fills the widgets from the current state, as the signals below report only later changes.
    refresh();
    m_observers << QObject::connect(&controller, &ProjectController::isExtractingMediaChanged, panel, [this] { refresh(); });
    m_observers << QObject::connect(&controller, &ProjectController::mediaExtractionProgressChanged, panel,
                                    [this] { refresh(); });
    m_observers << QObject::connect(&controller, &ProjectController::mediaProcessingTitleChanged, panel,
                                    [this] { refresh(); });
    m_observers << QObject::connect(&controller, &ProjectController::mediaExtractionsChanged, panel,
                                    [this] { refresh(); });

    // The layout is fixed from the widest state, so the capsule does not jump.
    m_percent->setText(QStringLiteral("100%"));
    m_bar->show();
    m_percent->show();
    m_stop->setText(QStringLiteral("Discard"));
    m_stop->show();
    panel->adjustSize();
    // Puts the real state back over the texts used for measuring. adjustSize() is not called
    // again, so the capsule keeps the measured size.
    refresh();
    if (!screen)
        screen = primaryOrFirstScreen();
    if (screen) {
        const QRect g = screen->geometry();
        // Centred, with the panel's lower edge 140 pixels above the screen's: on a screen 1080
        // high a panel 44 high starts at 1080 - 140 - 44 = 896.
        panel->move(g.center().x() + 1 - panel->width() / 2, g.bottom() + 1 - 140 - panel->height());
    }

    m_activation = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, panel,
                                    [this](Qt::ApplicationState state) {
                                        if (state != Qt::ApplicationActive)
                                            return;
                                        // Queued, so that close() does not cut this connection and
                                        // hide the panel while the signal is still being
                                        // delivered. The panel is the receiver, so the call is
                                        // dropped if it is deleted first.
                                        QMetaObject::invokeMethod(m_panel, [this] { close(); }, Qt::QueuedConnection);
                                    });
}

ProcessingStatusPanel::~ProcessingStatusPanel()
{
    close();
    // Deleted at once and not later: the lambdas connected with the panel as context hold `this`,
    // and none of them may run after this object is gone. If the panel has already gone the
    // pointer is null, which delete ignores.
    delete m_panel.data();
}

void ProcessingStatusPanel::refresh()
{
    if (!m_controller)
        return;
    const bool bar = showsBar(m_controller->isExtractingMedia(), m_controller->mediaExtractionProgress());
    const double progress = m_controller->mediaExtractionProgress();
    // Bar and percentage show together, and the spinner exactly when they do not.
    m_bar->setVisible(bar);
    m_percent->setVisible(bar);
    m_spinner->setVisible(!bar);
    if (bar) {
        // Clamped, as a value outside the range would be ignored by the progress bar and leave the
        // old one standing.
        m_bar->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
        m_percent->setText(percentText(progress));
    }
    m_title->setText(m_controller->mediaProcessingTitle() + QChar(0x2026));
    // Asked anew at each refresh, because both the label and whether cancelling is possible can
    // change. Without a label the button is hidden and keeps its old text.
    const std::optional<QString> stop =
        m_controller->canCancelMediaExtraction() ? m_controller->mediaExtractionCancelLabel() : std::nullopt;
    m_stop->setVisible(stop.has_value());
    if (stop)
        m_stop->setText(*stop);
}

void ProcessingStatusPanel::show()
{
    if (m_panel)
        m_panel->present(false);
}

void ProcessingStatusPanel::close()
{
    // The handle is emptied after disconnecting, so the destructor's close() after an earlier one
    // skips this step.
    if (m_activation) {
        QObject::disconnect(m_activation);
        m_activation = {};
    }
    if (m_panel)
        m_panel->hide();
}

} // namespace kinora::capture
