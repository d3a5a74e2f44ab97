#include "app/WelcomeSheet.h"

#include "app/AuxiliaryWindows.h"
#include "app/PolicyLinks.h"
#include "app/WelcomeGate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kinora::app {

WelcomeSheet::WelcomeSheet(WelcomeGate &gate, QWidget *window) : QDialog(window), m_gate(gate)
{
    setObjectName(QStringLiteral("welcomeSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Welcome to Plinkwave Kinora"));
    // No close button: the sheet ends only through its two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedWidth(400);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);

    if (QLabel *icon = applicationIconLabel(this, 84))
        layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(tr("Welcome to Plinkwave Kinora"), this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    auto *intro = new QLabel(tr("Turn your screen recordings into polished product commercials: capture, frame, "
                                "animate, export. Kinora is in beta, please share feedback."),
                             this);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    intro->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(intro);

    auto *consent = new QLabel(tr("By clicking “Continue”, I agree to the <a href=\"%1\">EULA</a> and "
                                  "<a href=\"%2\">Privacy Policy</a>")
                                   .arg(QLatin1String(kEulaUrl), QLatin1String(kPrivacyUrl)),
                               this);
    consent->setObjectName(QStringLiteral("consentLine"));
    consent->setTextFormat(Qt::RichText);
    consent->setOpenExternalLinks(true);
    consent->setWordWrap(true);
    consent->setAlignment(Qt::AlignHCenter);
    QFont captionFont = consent->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    consent->setFont(captionFont);
    consent->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(consent);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch();
    auto *quit = new QPushButton(tr("Quit"), this);
    quit->setObjectName(QStringLiteral("quitButton"));
    quit->setAutoDefault(false);
    auto *proceed = new QPushButton(tr("Continue"), this);
    proceed->setObjectName(QStringLiteral("continueButton"));
    proceed->setDefault(true);
    buttons->addWidget(quit);
    buttons->addWidget(proceed);
    buttons->addStretch();
    layout->addLayout(buttons);
    // As tall as the texts need once wrapped at the sheet's width: no band under the buttons.
    setFixedHeight(layout->totalHeightForWidth(400));

    auto *quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quitShortcut, &QShortcut::activated, quit, &QPushButton::click);
    connect(quit, &QPushButton::clicked, this, [this] {
        done(QDialog::Rejected);
        emit quitChosen();
    });
    connect(proceed, &QPushButton::clicked, this, [this] {
        m_gate.accept();
        done(QDialog::Accepted);
    });
}

void WelcomeSheet::reject()
{
    // Escape and the window manager's close must not get past the consent step.
}

void WelcomeSheet::presentIfDue(WelcomeGate &gate, QWidget *window)
{
    // Deferred so the sheet attaches to a window that has finished appearing.
    QTimer::singleShot(0, window, [&gate, target = QPointer<QWidget>(window)] {
        if (!target || !gate.isDue())
            return;
        // An alert the window opened with is answered first: two sheets over one window take
        // the keyboard from each other under a window manager, and keys then reach neither.
        if (auto *alert = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            alert && alert->parentWidget() == target) {
            connect(alert, &QDialog::finished, target, [&gate, target] { presentIfDue(gate, target); });
            return;
        }
        auto *sheet = new WelcomeSheet(gate, target);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &WelcomeSheet::quitChosen, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        sheet->open();
    });
}

} // namespace kinora::app
