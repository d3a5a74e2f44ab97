#pragma once

#include "widgets/inputs/HexColorDraft.h"
#include "widgets/inputs/InputCellEditor.h"

#include <QWidget>

#include <optional>

namespace kinora::widgets {

// The inspector's colour as six hexadecimal digits to read and type: three or six digits, with
// or without "#", are taken when the edit ends (Return, a click elsewhere); Escape or a refused
// text brings back the colour's digits. The colour is written at most once per edit, and only
// when it differs; while the user types, a colour changed elsewhere leaves the text alone.
class HexColorField : public QWidget
{
    Q_OBJECT

public:
    explicit HexColorField(QWidget *parent = nullptr);
    ~HexColorField() override;

    const std::optional<QColor> &color() const { return m_draft.color(); }
    // From the owner: the text follows unless the field is being edited.
    void setColor(const std::optional<QColor> &color);

    // The digits shown for the colour ("1E4D47").
    QString displayHex() const { return m_draft.displayHex(); }
    bool isTyping() const { return m_draft.isEditing(); }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user's edit wrote this colour.
    void colorEdited(const QColor &color);
    // The user committed typed text, as "#rrggbb", whether or not it changed the colour.
    void committed(const QString &code);
    // The user committed text that is no colour code; the reason says why.
    void refused(const QString &reason);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void typingEnded(InputTypingEnd end);
    void layoutParts();
    QFont hashFont() const;
    int hashWidth() const;

    HexColorDraft m_draft;
    bool m_hovering = false;
    InputCellEditor *m_editor = nullptr;
};

} // namespace kinora::widgets
