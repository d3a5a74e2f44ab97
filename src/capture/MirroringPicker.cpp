/*
 * Drives the phone picker: a timer and a checklist model keep one panel up to date until a window
 * is picked or the picker is closed. start() finds or launches the mirroring program, looks
 * through the windows the caller already had, shows the panel and starts the timer. Each poll()
 * asks the system anew, check() stores the candidate and sets the model, and the model's changed
 * signal leads to refreshPanel(). A program launched here lives by the lease in m_receiver, so
 * whoever wants to keep it must take the lease before close().
 */
#include "capture/MirroringPicker.h"

#include "capture/CaptureGlyphs.h"
#include "capture/CaptureScreens.h"
#include "platform/ProcessList.h"
#include "platform/x11/X11Connection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace kinora::capture {

namespace {

class ChecklistCard : public CapturePanel
{
public:
    ChecklistCard() : CapturePanel(Level::front, Keys::taken) { setWindowTitle(QStringLiteral("Record iPhone")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintCaptureCard(painter, QRectF(rect()).adjusted(8, 8, -8, -8), 18, 0.85);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        CapturePanel::resizeEvent(event);
        // The same inset and radius as in paintEvent(), set again at each size so that the shape
        // follows the painted card; change them together.
        setCardShape(rect().adjusted(8, 8, -8, -8), 18);
    }
};

QString mirroringProgram()
{
    return QStandardPaths::findExecutable(QString(kMirroringProgram));
}

// Asked to end first, so that it withdraws its announcement on the network; killed when it
// has not ended after a while. The object goes once the process has.
void endLeasedProcess(QProcess *process)
{
    // A process that has already ended sends no more finished(), so waiting for the signal would
    // keep the object for good.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    // The process is the timer's context: when it ends within the 3 seconds and is deleted, the
    // kill is dropped with it. Both paths need a running event loop.
    QTimer::singleShot(std::chrono::seconds(3), process, [process] { process->kill(); });
}

} // namespace

std::shared_ptr<void> startLeasedProcess(const QString &program, const QStringList &arguments, qint64 *pid)
{
    if (program.isEmpty())
        return nullptr;
    // Without a parent, as the lease alone owns it.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // Nobody reads the output, and QProcess would otherwise gather it in memory for as long as the
    // program runs.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // Answers once the program runs or could not be run, which takes no time to speak of.
    if (!process->waitForStarted()) {
        delete process;
        return nullptr;
    }
    // Written only on success; after a failed start the caller's value is untouched.
    if (pid)
        *pid = process->processId();
    // The custom deleter asks the program to end instead of deleting the object at once, which
    // would kill it. It works on the QProcess, so the last copy has to go in the thread that
    // started it.
    return std::shared_ptr<void>(process, [](void *held) { endLeasedProcess(static_cast<QProcess *>(held)); });
}

MirroringPickController::System MirroringPickController::System::live()
{
    System system;
    system.runningMirroringPids = [] { return platform::processIdsNamed(QString(kMirroringProgram)); };
    system.windowsOnScreen = []() -> std::optional<std::vector<x11::WindowInfo>> {
        auto conn = x11::Connection::open();
        // Nothing means that the windows could not be asked for, while an empty list means that
        // there are none: poll() keeps the last candidate in the first case and drops it in the
        // second.
        if (!conn)
            return std::nullopt;
        auto windows = x11::listWindows(**conn, x11::WindowScope::onScreenOnly);
        if (!windows)
            return std::nullopt;
        return std::move(windows).value();
    };
    // When the program is not found its path is empty, startLeasedProcess() answers nothing, and
    // the checklist shows a failed launch.
    system.launch = [] { return startLeasedProcess(mirroringProgram(), {}); };
    return system;
}

bool MirroringPickController::isMirroringInstalled()
{
    return !mirroringProgram().isEmpty();
}

MirroringPickController::MirroringPickController(const ShareableContent &content,
                                                 std::function<void(const x11::WindowInfo &)> onPick,
                                                 std::function<void()> onCancel, System system)
    : m_content(content), m_onPick(std::move(onPick)), m_onCancel(std::move(onCancel)), m_system(std::move(system))
{
    m_timer.setInterval(kPollMs);
    // Both senders are members, so these connections end with the controller whose `this` they
    // hold.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    QObject::connect(&m_model, &MirroringChecklist::changed, [this] { refreshPanel(); });
}

MirroringPickController::~MirroringPickController()
{
    close();
}

void MirroringPickController::start()
{
    launchOrActivate();
    // Comes before the panel exists, so the model's signals find no m_panel and do nothing;
    // showPanel() then draws the state once.
    check(m_content.windows);
    showPanel();
    m_timer.start();
}

// A program that already runs is left alone and m_receiver stays empty, so close() does not end
// what the picker did not start. After a launch of its own the running mark waits for poll() to
// see the process. That first poll has m_timer as its context and is dropped if the controller
// goes first.
void MirroringPickController::launchOrActivate()
{
    if (!m_system.runningMirroringPids().isEmpty()) {
        m_model.setIsAppRunning(true);
        return;
    }
    m_receiver = m_system.launch();
    if (!m_receiver) {
        m_model.setLaunchFailed(true);
        return;
    }
    // Its window takes a moment; the first look comes from the loop, the rest every second.
    QTimer::singleShot(0, &m_timer, [this] { poll(); });
}

void MirroringPickController::poll()
{
    // The single shot from launchOrActivate() does not depend on the timer running, so it can
    // still arrive after close().
    if (m_isClosed)
        return;
    const bool running = !m_system.runningMirroringPids().isEmpty();
    m_model.setIsAppRunning(running);
    // Takes back a failed launch once the program is seen running, for example after the user
    // opened it by hand as the status line asks.
    if (running && m_model.launchFailed())
        m_model.setLaunchFailed(false);
    // Closed is tested again because the calls above run callbacks and signals, which may have
    // closed the picker.
    if (auto windows = m_system.windowsOnScreen(); windows && !m_isClosed)
        check(*windows);
}

// The candidate is replaced on every look, so a pick hands over the latest geometry even when no
// mark changes, and a vanished window clears it. It is stored before the model signals, so a slot
// that reads candidate() sees the new one.
void MirroringPickController::check(const std::vector<x11::WindowInfo> &windows)
{
    m_candidate = findMirroringWindow(windows, m_system.runningMirroringPids());
    m_model.setHasWindow(m_candidate.has_value());
    m_model.setShowsQualityHint(m_candidate && mirroringWindowIsSmall(m_candidate->frameGeometry));
}

void MirroringPickController::pickCandidate()
{
    if (m_candidate && m_onPick)
        m_onPick(*m_candidate);
}

void MirroringPickController::showPanel()
{
    auto *panel = new ChecklistCard;
    panel->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    auto *card = new QVBoxLayout(panel);
    // 8 pixels up to the painted card, then 18 inside it.
    card->setContentsMargins(8 + 18, 8 + 18, 8 + 18, 8 + 18);
    card->setSpacing(12);

    auto *header = new QLabel(QStringLiteral("Record iPhone"), panel);
    header->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    card->addWidget(header);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(8);
    const QString texts[2] = {QStringLiteral("UxPlay is running"), QStringLiteral("iPhone window found")};
    // The order of the rows must match `checked` in refreshPanel().
    for (int i = 0; i < 2; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        m_marks[i] = new QLabel(panel);
        m_marks[i]->setFixedSize(14, 14);
        m_rows[i] = new QLabel(texts[i], panel);
        row->addWidget(m_marks[i]);
        row->addWidget(m_rows[i]);
        row->addStretch();
        rows->addLayout(row);
    }
    card->addLayout(rows);

    m_status = new QLabel(panel);
    m_status->setWordWrap(true);
    // Fixed, because the text changes and may be empty while the panel keeps the size it gets once
    // below. The width is what the margins leave: 288 - 2 * 26 = 236.
    m_status->setFixedSize(236, 28);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setStyleSheet(QStringLiteral("font-size: 11px; color: rgba(255, 255, 255, 140);"));
    card->addWidget(m_status);

    m_start = new QPushButton(QStringLiteral("Start Recording"), panel);
    m_start->setIcon(captureGlyph(Glyph::record, 14));
    m_start->setToolTip(QStringLiteral("Record the UxPlay window"));
    m_start->setFocusPolicy(Qt::NoFocus);
    m_start->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-size: 13px; font-weight: 600; border: none; border-radius: 17px;"
        " padding: 9px; background: rgb(255, 59, 48); }"
        "QPushButton:disabled { background: rgba(255, 255, 255, 31); color: rgba(255, 255, 255, 150); }"));
    QObject::connect(m_start, &QPushButton::clicked, panel, [this] { pickCandidate(); });
    card->addWidget(m_start);

    panel->setFixedWidth(272 + 2 * 8);
    panel->onEscape = m_onCancel;
    // Set only when all labels and the button exist, since refreshPanel() takes a non-null m_panel
    // as leave to use them.
    m_panel = panel;
    refreshPanel();
    panel->adjustSize();
    if (QScreen *screen = primaryOrFirstScreen()) {
        const QRect g = screen->geometry();
        // bottom() is the last row inside the screen, so + 1 gives its edge. On a screen 1080 high
        // a panel 200 high starts at 1080 - 232 - 200 = 648.
        panel->move(g.center().x() + 1 - panel->width() / 2, g.bottom() + 1 - 232 - panel->height());
    }
    panel->present(true);
}

void MirroringPickController::refreshPanel()
{
    if (!m_panel)
        return;
    const bool checked[2] = {m_model.isAppRunning(), m_model.hasWindow()};
    for (int i = 0; i < 2; ++i) {
        // 28 device pixels at ratio 2 make 14 by 14 in painter units, the size of the mark's
        // label, so the coordinates below run from 0 to 14.
        QPixmap mark(28, 28);
        mark.setDevicePixelRatio(2);
        mark.fill(Qt::transparent);
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        if (checked[i]) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(52, 199, 89));
            p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(4, 7.2), QPointF(6.2, 9.4), QPointF(10, 5)}));
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 102), 1.2));
            p.drawEllipse(QRectF(1, 1, 12, 12));
        }
        // The painter has to let go of the pixmap before the label takes it.
        p.end();
        m_marks[i]->setPixmap(mark);
        m_rows[i]->setStyleSheet(checked[i] ? QStringLiteral("font-size: 12px; color: white;")
                                            : QStringLiteral("font-size: 12px; color: rgba(255, 255, 255, 179);"));
    }
    m_status->setText(m_model.statusText());
    // check() sets this flag together with the candidate, so an enabled button has a window to
    // hand over.
    m_start->setEnabled(m_model.hasWindow());
}

void MirroringPickController::close()
{
    m_isClosed = true;
    m_timer.stop();
    CapturePanel::dispose(m_panel);
    // refreshPanel() now returns early, as it must: the labels are children of the panel and go
    // with it.
    m_panel.clear();
    // Ends the program when this was the last copy of the lease; after takeReceiverLease() the
    // pointer is empty and nothing happens.
    m_receiver.reset();
}

} // namespace kinora::capture
