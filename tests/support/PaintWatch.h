#pragma once

// Watches what a shown window repaints: paint events per widget, the region painted in the
// window's coordinates, and the other events a widget gets when a setter does not compare
// (tooltip, layout, move and resize). flush() is a sync point: it updates a 2 px sentinel in
// the window's bottom right corner and waits until it has painted, so every earlier update
// has been painted by then.
#include <QHash>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QPointer>
#include <QWidget>

namespace kinora::testing {

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *window) : m_window(window)
    {
        m_sentinel = new QWidget(window);
        m_sentinel->setGeometry(window->width() - 2, window->height() - 2, 2, 2);
        m_sentinel->show();
        m_sentinel->installEventFilter(this);
        window->installEventFilter(this);
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child != m_sentinel)
                child->installEventFilter(this);
        }
    }
    ~PaintWatch() override { delete m_sentinel; }

    // Waits until the window has painted what was asked so far; false on a timeout.
    bool flush()
    {
        const int before = m_sentinelPaints;
        m_sentinel->update();
        return QTest::qWaitFor([&] { return m_sentinelPaints > before; });
    }
    void reset()
    {
        m_paints.clear();
        m_others.clear();
        painted = QRegion();
    }
    int paintsOf(const QWidget *widget) const { return m_paints.value(widget); }
    int paintsWithin(const QWidget *ancestor) const { return countWithin(m_paints, ancestor); }
    // Tooltip, layout, move and resize events of `ancestor` and its descendants.
    int othersWithin(const QWidget *ancestor) const { return countWithin(m_others, ancestor); }
    QRect sentinelRect() const { return m_sentinel->geometry(); }

    QRegion painted; // less the sentinel's own paints

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Paint:
            if (widget == m_sentinel) {
                ++m_sentinelPaints;
                break;
            }
            ++m_paints[widget];
            painted += static_cast<QPaintEvent *>(event)->region().translated(
                widget == m_window ? QPoint() : widget->mapTo(m_window, QPoint(0, 0)));
            break;
        case QEvent::ToolTipChange:
        case QEvent::LayoutRequest:
        case QEvent::Move:
        case QEvent::Resize:
            ++m_others[widget];
            break;
        default: break;
        }
        return false;
    }

private:
    static int countWithin(const QHash<const QWidget *, int> &counts, const QWidget *ancestor)
    {
        int total = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.key() == ancestor || ancestor->isAncestorOf(it.key()))
                total += it.value();
        }
        return total;
    }

    QWidget *m_window;
    QPointer<QWidget> m_sentinel;
    int m_sentinelPaints = 0;
    QHash<const QWidget *, int> m_paints;
    QHash<const QWidget *, int> m_others;
};

} // namespace kinora::testing
