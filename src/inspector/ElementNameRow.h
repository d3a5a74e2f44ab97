#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace kinora::inspector {

// A caption above a control: caption type, the secondary style.
QLabel *inspectorCaptionLabel(const QString &text, QWidget *parent);

// The Name row of an element's section: the caption "Name" over a field. Typing only edits;
// Return submits. Leaving the field commits nothing, and what was typed stays until the owner
// shows another name.
class ElementNameRow : public QWidget
{
    Q_OBJECT

public:
    explicit ElementNameRow(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    void showName(const QString &name, const QString &placeholder);

signals:
    void edited(const QString &name);
    void submitted();

private:
    QLineEdit *m_field;
};

} // namespace kinora::inspector
