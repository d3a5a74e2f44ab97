/*
 * Installs an event filter, owned by the sheet, on the top-level window of the sheet's parent,
 * which raises and activates the sheet after that window is activated.
 */
#include "editing/SheetKeyboard.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kinora::editing {

namespace {

class SheetKeyboardKeeper : public QObject
{
public:
    explicit SheetKeyboardKeeper(QWidget &sheet) : QObject(&sheet), m_sheet(&sheet) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            // The zero timer lets the current activation finish first; the sheet may be hidden by
            // then, so visibility is checked inside.
            QTimer::singleShot(0, this, [this] {
                if (m_sheet && m_sheet->isVisible()) {
                    m_sheet->raise();
                    m_sheet->activateWindow();
                }
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_sheet;
};

} // namespace

void keepKeyboardOnSheet(QWidget &sheet)
{
    if (QWidget *parent = sheet.parentWidget())
        parent->window()->installEventFilter(new SheetKeyboardKeeper(sheet));
}

} // namespace kinora::editing
