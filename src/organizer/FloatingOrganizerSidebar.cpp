/*
 * Builds the media sidebar, a header with two action buttons above a sectioned list of buckets,
 * and keeps the list's selection in step with the bucket being presented. Each bucket row carries
 * its bucket as item data, which is how a selection is turned back into a bucket and a bucket into
 * its row. Changes made by the user in the list go out as requests, while changes made from code
 * pass through one routine that silences the list's signal. The selected row is the only record of
 * the current bucket kept here.
 */
#include "organizer/FloatingOrganizerSidebar.h"

#include "organizer/OrganizerBuckets.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/TextStyles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kinora::organizer {

using library::OrganizerBucket;

namespace {
// Set on bucket rows only; section headings have no value under this role, which is what tells the
// two apart.
constexpr int kBucketRole = Qt::UserRole + 1;
}

FloatingOrganizerSidebar::FloatingOrganizerSidebar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("organizerSidebar"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    auto *column = new QVBoxLayout(this);
    // No side margins here, so the divider and list span the full width; the header and buttons
    // bring their own 10 px insets.
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 0, 10, 10);
    auto *title = new QLabel(tr("Media"), this);
    title->setFont(widgets::fontOfPixelSize(font(), 15, QFont::DemiBold));
    title->setAccessibleDescription(tr("Header"));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);

    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 12);
    buttons->setSpacing(8);
    m_record = new QPushButton(ui::symbolIcon(u"record.circle"), tr("New Screen Recording"), this);
    m_record->setObjectName(QStringLiteral("organizerNewScreenRecording"));
    m_record->setMinimumHeight(32);
    m_import = new QPushButton(ui::symbolIcon(u"square.and.arrow.down"), tr("Import Media\u2026"), this);
    m_import->setObjectName(QStringLiteral("organizerImportMedia"));
    m_import->setFlat(true);
    connect(m_record, &QPushButton::clicked, this, &FloatingOrganizerSidebar::newScreenRecordingRequested);
    connect(m_import, &QPushButton::clicked, this, &FloatingOrganizerSidebar::importMediaRequested);
    buttons->addWidget(m_record);
    buttons->addWidget(m_import);
    column->addLayout(buttons);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("organizerBuckets"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the sidebar's own background show through behind the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setIconSize(QSize(16, 16));
    m_list->setContentsMargins(0, 12, 0, 0);
    const QFont sectionFont = widgets::captionFont(font(), QFont::DemiBold);
    for (const SidebarSection &section : sidebarSections()) {
        auto *heading = new QListWidgetItem(section.title, m_list);
        // Without flags a heading can be neither selected nor focused, so selection() can count on
        // a selected item holding a bucket.
        heading->setFlags(Qt::NoItemFlags);
        heading->setFont(sectionFont);
        heading->setForeground(widgets::hierarchicalColor(palette(), widgets::Hierarchy::secondary));
        for (OrganizerBucket bucket : section.buckets) {
            auto *row = new QListWidgetItem(ui::symbolIcon(bucketSymbol(bucket)), bucketText(bucket), m_list);
            row->setData(kBucketRole, int(bucket));
        }
    }
    connect(m_list, &QListWidget::itemSelectionChanged, this, &FloatingOrganizerSidebar::selectionChangedByList);
    // The stretch gives the list all the height the header and buttons leave over.
    column->addWidget(m_list, 1);
}

QListWidgetItem *FloatingOrganizerSidebar::rowOf(OrganizerBucket bucket) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        // The validity test is needed because a missing value converts to 0, and a heading would
        // then match a bucket whose number is 0.
        if (item->data(kBucketRole).isValid() && item->data(kBucketRole).toInt() == int(bucket))
            return item;
    }
    return nullptr;
}

std::optional<OrganizerBucket> FloatingOrganizerSidebar::selection() const
{
    // Holds at most one item, since the list is in single selection mode. It can be empty, as
    // Ctrl+click deselects the selected row.
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return OrganizerBucket(selected.first()->data(kBucketRole).toInt());
}

void FloatingOrganizerSidebar::showSelection(std::optional<OrganizerBucket> bucket)
{
    // Clearing and selecting each make the list report a change; the flag keeps
    // selectionChangedByList() from passing these steps on as user requests. It must stay set
    // until the last of them is done.
    m_following = true;
    m_list->clearSelection();
    if (bucket) {
        // A bucket without a row leaves the list with nothing selected.
        if (QListWidgetItem *row = rowOf(*bucket)) {
            row->setSelected(true);
            // Moves the current item too, so arrow keys continue from the shown bucket.
            m_list->setCurrentItem(row);
        }
    }
    m_following = false;
}

void FloatingOrganizerSidebar::setPresentedBucket(std::optional<OrganizerBucket> bucket)
{
    // Follows a bucket decided elsewhere and emits nothing, so the owner can call it in answer to
    // a request without setting off another.
    if (bucket != selection())
        showSelection(bucket);
}

void FloatingOrganizerSidebar::choose(std::optional<OrganizerBucket> bucket)
{
    // Choosing what is already selected is not a request, so nothing is emitted.
    if (bucket == selection())
        return;
    showSelection(bucket);
    // Sends what the list ended up selecting rather than the argument: a bucket that has no row
    // goes out as no bucket. The silenced update above makes this the single signal for the
    // choice.
    emit presentedBucketRequested(selection());
}

void FloatingOrganizerSidebar::selectionChangedByList()
{
    if (m_following)
        return;
    // An empty selection is passed on as well, asking for no bucket to be presented.
    emit presentedBucketRequested(selection());
}

} // namespace kinora::organizer
