#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

// A scrolling list or grid that holds widgets only for the entries in view: an entry gets its
// widget when it scrolls in and loses it when it scrolls out, so a bucket of a thousand assets
// makes a screenful of rows, and their thumbnail and hash requests, not a thousand.
namespace kinora::organizer {

class OrganizerLazyList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Entry
    {
        QString key;            // an entry's identity: its widget survives a new list that keeps it
        bool fullWidth = true;  // a row or header; otherwise a cell of the grid
    };
    struct Shape
    {
        int columns = 1; // cells per grid row
        int columnSpacing = 0;
        int rowSpacing = 0;
        QMargins margins;
    };
    // The entry's height at a width; its widget; a kept widget brought up to date.
    using HeightFor = std::function<int(int index, int width)>;
    using Factory = std::function<QWidget *(int index, QWidget *parent)>;
    using Refresh = std::function<void(QWidget *widget, int index)>;

    // A widget with this property true (an entry running its drag) is hidden rather than
    // deleted when it leaves the view, and deleted at a later placement.
    static constexpr const char *kBusyProperty = "organizerEntryBusy";

    explicit OrganizerLazyList(QWidget *parent = nullptr);

    void setShape(const Shape &shape);
    // A new list. Widgets of keys still listed are kept (and refreshed), the others go.
    void setEntries(const QList<Entry> &entries, HeightFor heightFor, Factory factory, Refresh refresh = {});

    int entryCount() const { return int(m_entries.size()); }
    // The widget of an entry while it is in view; null otherwise.
    QWidget *widgetAt(int index) const;
    int liveWidgetCount() const { return int(m_live.size()); }
    // Where an entry lies in the content (before scrolling).
    QRect entryRect(int index) const;
    int contentHeight() const { return m_contentHeight; }
    // Scrolls so that the entry is in view.
    void scrollToEntry(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    void place();
    void let(QWidget *widget);

    Shape m_shape;
    QList<Entry> m_entries;
    QList<QRect> m_rects;
    int m_contentHeight = 0;
    HeightFor m_heightFor;
    Factory m_factory;
    Refresh m_refresh;
    QHash<QString, QWidget *> m_live;
    QList<QPointer<QWidget>> m_leaving;
};

} // namespace kinora::organizer
