#pragma once

#include <QDialog>

namespace kinora::app {

class WelcomeGate;

// The welcome sheet over a document window until the user accepts: it introduces the
// product and offers only "Quit" and "Continue". Escape does not dismiss it.
class WelcomeSheet : public QDialog
{
    Q_OBJECT

public:
    WelcomeSheet(WelcomeGate &gate, QWidget *window);

    // Shows the sheet over `window` on a later turn of the event loop, when the gate is due.
    static void presentIfDue(WelcomeGate &gate, QWidget *window);

signals:
    // "Quit" was chosen: the application should end.
    void quitChosen();

public slots:
    void reject() override;

private:
    WelcomeGate &m_gate;
};

} // namespace kinora::app
