#pragma once

#include "widgets/inputs/InputCell.h"

#include <QList>
#include <QWidget>

namespace kinora::widgets {

class ScrubField;

// Joins scrub fields into one segmented cell: each field gets its place (first, middle, last;
// `only` for a row of one) and the row's size, and the row draws the background the fields then
// leave out, open by a hairline between neighbours.
class ScrubFieldRow : public QWidget
{
    Q_OBJECT

public:
    explicit ScrubFieldRow(QWidget *parent = nullptr);

    // Takes the field into the row, at its end.
    void addField(ScrubField *field);
    const QList<ScrubField *> &fields() const { return m_fields; }

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeFields();

    QList<ScrubField *> m_fields;
    ControlSize m_controlSize = ControlSize::regular;
};

} // namespace kinora::widgets
