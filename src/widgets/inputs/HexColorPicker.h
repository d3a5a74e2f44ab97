#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
#include <QColorDialog>

namespace kinora::widgets {

class HexColorField;

// A colour swatch beside a hex colour field, both showing one colour. The swatch opens Qt's own
// colour dialog (no title, no opacity, modal to its window); the colour is written once when the
// dialog is accepted, and Cancel writes nothing. Text the field refuses is explained in red under
// the row until the next edit.
class HexColorPicker : public QWidget
{
    Q_OBJECT

public:
    explicit HexColorPicker(QWidget *parent = nullptr);

    const std::optional<QColor> &color() const { return m_color; }
    // From the owner.
    void setColor(const std::optional<QColor> &color);

    HexColorField *field() const { return m_field; }
    QAbstractButton *swatch() const { return m_swatch; }
    // The reason the last typed text was refused; hidden while there is none.
    QLabel *refusal() const { return m_refusal; }
    // The dialog while it is open.
    QColorDialog *dialog() const { return m_dialog; }

    // Opens the colour dialog on the current colour (what the swatch does).
    void openDialog();

signals:
    // The user wrote this colour, in the dialog or in the field.
    void colorEdited(const QColor &color);

private:
    void userWrote(const QColor &color);

    std::optional<QColor> m_color;
    QAbstractButton *m_swatch = nullptr;
    HexColorField *m_field = nullptr;
    QLabel *m_refusal = nullptr;
    QPointer<QColorDialog> m_dialog;
};

} // namespace kinora::widgets
