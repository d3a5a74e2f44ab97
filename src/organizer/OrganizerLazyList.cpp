/*
 * Lays entries out in full-width rows and columns of cells, but keeps widgets only for those that
 * meet the viewport. New entries, a new shape or a resize go through relayout(), which computes
 * the content rectangles and the scroll range and then calls place(); scrolling calls place()
 * alone. Live widgets are found by entry key, so they survive a new list that still has their key.
 */
#include "organizer/OrganizerLazyList.h"

#include <QScrollBar>

namespace kinora::organizer {

OrganizerLazyList::OrganizerLazyList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void OrganizerLazyList::setShape(const Shape &shape)
{
    m_shape = shape;
    relayout();
}

// Keys must be unique within the list, since one key maps to one live widget. The callbacks
// receive indexes into this list.
void OrganizerLazyList::setEntries(const QList<Entry> &entries, HeightFor heightFor, Factory factory, Refresh refresh)
{
    m_entries = entries;
    m_heightFor = std::move(heightFor);
    m_factory = std::move(factory);
    m_refresh = std::move(refresh);
    QSet<QString> keys;
    for (const Entry &entry : m_entries)
        keys.insert(entry.key);
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!keys.contains(it.key())) {
            let(it.value());
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    // A kept widget may now stand at another index or show changed data. Entries without a widget
    // are left to the factory.
    if (m_refresh) {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (QWidget *widget = m_live.value(m_entries[i].key))
                m_refresh(widget, i);
        }
    }
    relayout();
}

// Null also for a valid entry that is scrolled out of view, as it has no widget.
QWidget *OrganizerLazyList::widgetAt(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return m_live.value(m_entries[index].key);
}

QRect OrganizerLazyList::entryRect(int index) const
{
    return index >= 0 && index < m_rects.size() ? m_rects[index] : QRect();
}

void OrganizerLazyList::scrollToEntry(int index)
{
    const QRect rect = entryRect(index);
    QScrollBar *bar = verticalScrollBar();
    // An entry above the view is brought to the upper edge, one below it to the lower. Rows 500 to
    // 547 in a viewport 400 high give 547 - 400 + 1 = 148, so the view ends exactly at 547.
    if (rect.top() < bar->value())
        bar->setValue(rect.top());
    else if (rect.bottom() > bar->value() + viewport()->height())
        bar->setValue(rect.bottom() - viewport()->height() + 1);
}

void OrganizerLazyList::relayout()
{
    m_rects.clear();
    const int width = viewport()->width() - m_shape.margins.left() - m_shape.margins.right();
    const int columns = std::max(1, m_shape.columns);
    // Three columns with spacing 6 in a width of 300 give (300 - 12) / 3 = 96. The division rounds
    // down, so a few pixels can stay free at the right.
    const int cellWidth = std::max(0, (width - (columns - 1) * m_shape.columnSpacing) / columns);
    int y = m_shape.margins.top();
    int column = 0;
    int rowHeight = 0;
    bool first = true;
    // Does nothing when no row is open, so a row that filled up is not counted again by a
    // full-width entry or by the end of the list.
    const auto endRow = [&] {
        if (column > 0) {
            y += rowHeight;
            column = 0;
            rowHeight = 0;
        }
    };
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].fullWidth) {
            endRow();
            if (!first)
                y += m_shape.rowSpacing;
            const int height = m_heightFor ? m_heightFor(i, width) : 0;
            m_rects.append(QRect(m_shape.margins.left(), y, width, height));
            y += height;
        } else {
            if (column == 0 && !first)
                y += m_shape.rowSpacing;
            const int height = m_heightFor ? m_heightFor(i, cellWidth) : 0;
            m_rects.append(QRect(m_shape.margins.left() + column * (cellWidth + m_shape.columnSpacing), y, cellWidth,
                                 height));
            // Cells keep their own heights; the tallest decides where the next row starts.
            rowHeight = std::max(rowHeight, height);
            if (++column == columns)
                endRow();
        }
        first = false;
    }
    endRow();
    m_contentHeight = y + m_shape.margins.bottom();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The rectangles must be complete by now: a shorter range can pull the scroll value back,
    // which runs place() from within this call.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    place();
}

// The caller takes the widget out of the live map itself. A busy widget only waits hidden, and its
// key is free for a new one meanwhile.
void OrganizerLazyList::let(QWidget *widget)
{
    // An entry whose drag is running is inside its own event handler: it goes afterwards.
    if (widget->property(kBusyProperty).toBool()) {
        widget->hide();
        m_leaving.append(widget);
        return;
    }
    delete widget;
}

void OrganizerLazyList::place()
{
    // Widgets set aside earlier go here once they are no longer busy, so they wait for the next
    // layout or scroll.
    for (auto it = m_leaving.begin(); it != m_leaving.end();) {
        if (!*it) {
            it = m_leaving.erase(it);
        } else if (!(*it)->property(kBusyProperty).toBool()) {
            delete it->data();
            it = m_leaving.erase(it);
        } else {
            ++it;
        }
    }
    const int top = verticalScrollBar()->value();
    const QRect visible(0, top, viewport()->width(), viewport()->height());
    QSet<QString> inView;
    for (int i = 0; i < m_entries.size(); ++i) {
        const QRect rect = m_rects[i];
        if (!rect.intersects(visible) || rect.isEmpty())
            continue;
        const QString &key = m_entries[i].key;
        inView.insert(key);
        QWidget *widget = m_live.value(key);
        if (!widget && m_factory) {
            widget = m_factory(i, viewport());
            if (!widget)
                continue;
            m_live.insert(key, widget);
        }
        // From content to viewport coordinates: an entry at 500 with the bar at 300 lands at 200.
        widget->setGeometry(rect.translated(0, -top));
        widget->show();
    }
    // Whatever a widget alone remembers is lost when it scrolls out; the factory builds a new one
    // on return.
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!inView.contains(it.key())) {
            let(it.value());
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
}

void OrganizerLazyList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void OrganizerLazyList::scrollContentsBy(int, int)
{
    // The deltas are not needed, as positions are worked out from the bar's value.
    place();
}

bool OrganizerLazyList::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace kinora::organizer
