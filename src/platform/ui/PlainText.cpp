/*
 * Forces plain text on message boxes, their labels and tool tips. showPlainly() converts the
 * labels that already exist and leaves an event filter for those added later; warnPlainly()
 * applies it before the modal box opens.
 */
#include "platform/ui/PlainText.h"

#include <QChildEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace kinora::ui {

namespace {

// Makes each label its box gains plain as it is added.
class PlainLabels final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto *label = qobject_cast<QLabel *>(static_cast<QChildEvent *>(event)->child()))
                label->setTextFormat(Qt::PlainText);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void showPlainly(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel *label : box.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        label->setTextFormat(Qt::PlainText);
    // The box is the filter's parent, so the filter is deleted along with the box it watches.
    box.installEventFilter(new PlainLabels(&box));
}

void warnPlainly(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    showPlainly(box);
    box.exec();
}

QString plainToolTip(const QString &text)
{
    // Only text Qt would take for markup is escaped; the rest is returned unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace kinora::ui
