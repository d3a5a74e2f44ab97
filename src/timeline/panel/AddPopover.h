#pragma once

#include <QAbstractButton>
#include <QFrame>

#include <functional>

class QVBoxLayout;

namespace kinora::timeline {

// One way to add something, in an add row's popover: a symbol, a title and a line under it.
// A click closes the popover first and runs the action on a later turn of the event loop, once
// the popover is gone (the action may open a dialog or start a capture). A disabled option is
// drawn faded and does nothing.
class PopoverOptionRow : public QAbstractButton
{
    Q_OBJECT
public:
    PopoverOptionRow(const QString &symbol, const QString &title, const QString &subtitle, std::function<void()> action,
                     QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString subtitle() const { return m_subtitle; }
    // 1 when enabled, 0.45 when not.
    double contentOpacity() const { return isEnabled() ? 1.0 : 0.45; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    QString m_subtitle;
    std::function<void()> m_action;
    bool m_hovered = false;
};

// The list of ways to add media that the "Media" row opens, 260 px wide; it closes on a click
// outside it or when one of its options is chosen.
class MediaAddPopover : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    explicit MediaAddPopover(QWidget *parent = nullptr);

    PopoverOptionRow *addOption(const QString &symbol, const QString &title, const QString &subtitle,
                                std::function<void()> action);
    QList<PopoverOptionRow *> optionRows() const;

private:
    QVBoxLayout *m_options;
};

} // namespace kinora::timeline
