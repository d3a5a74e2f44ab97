#pragma once

#include "inspector/TextInspectorRules.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace kinora::inspector {

// The line height input: a handle to drag sideways (0.02 a pixel, Shift ×10, the fine
// modifier ×0.1; see LineHeightScrub) beside a plain field that reads and writes the value in
// the user's locale, empty for Auto. It owns no model data: every write is valueEdited and
// every finished edit (end of a scrub, Return, loss of focus) is committed; Up and Down step the
// value by 0.05 while typing. Normalising typed values is the owner's.
class LineHeightRow : public QWidget
{
    Q_OBJECT

public:
    explicit LineHeightRow(QWidget *parent = nullptr);

    const std::optional<double> &value() const { return m_value; }
    // From the owner: shown unless the user has typed text of their own.
    void setValue(std::optional<double> value);

    // One step up (+1) or down (-1) from outside the field (assistive technology): written and
    // committed at once.
    void stepBy(int direction);
    // A whole value from outside the field (assistive technology), as if typed and confirmed:
    // written and committed at once. Normalising it is the owner's, as for typed values.
    void setValueFromUser(double value);

    QLineEdit *field() const { return m_field; }
    QWidget *handle() const { return m_handle; }
    bool isScrubbing() const { return m_scrub.isScrubbing(); }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueEdited(std::optional<double> value);
    // An edit ended: the owner decides what it stores.
    void committed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class LineHeightHandle;

    void handlePressed(QPointF globalPosition);
    void handleMoved(QPointF globalPosition, Qt::KeyboardModifiers modifiers);
    void handleReleased();
    void write(std::optional<double> value);
    // Typed text into the value (unreadable text leaves it), then the commit.
    void takeTypedText();
    void showValue();

    std::optional<double> m_value;
    LineHeightScrub m_scrub;
    bool m_pressed = false;
    QPointF m_pressPosition;
    bool m_hovering = false;
    QWidget *m_handle = nullptr;
    QLineEdit *m_field = nullptr;
};

} // namespace kinora::inspector
