#pragma once

#include <QToolButton>

namespace kinora::widgets {

// One option of a segmented row: a checkable tool button in an exclusive QButtonGroup that keeps
// every option of its group in the Tab chain. Qt's buttons take the group's unchecked options out
// of the chain as soon as one of them gets focus, which left options (and, before any is checked,
// the checked one too) out of reach of the keyboard; the window's arrow keys belong to the playhead,
// so moving within the group by arrows is no way to reach them either.
class SegmentButton : public QToolButton
{
    Q_OBJECT

public:
    explicit SegmentButton(const QString &text, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};

} // namespace kinora::widgets
