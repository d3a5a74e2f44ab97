#pragma once

#include "library/OrganizerBucket.h"

#include <QWidget>

#include <optional>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kinora::organizer {

// The window's organizer column: "Media", the two ways of bringing media in, and the bucket
// list whose rows present their bucket in the floating card. The selected row follows the
// presented bucket whoever sets it (the strip, the timeline, the card's close).
class FloatingOrganizerSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 200;
    static constexpr int kIdealWidth = 230;
    static constexpr int kMaximumWidth = 280;

    explicit FloatingOrganizerSidebar(QWidget *parent = nullptr);

    std::optional<library::OrganizerBucket> selection() const;
    // The window's presented bucket changed: the selection follows without asking back.
    void setPresentedBucket(std::optional<library::OrganizerBucket> bucket);
    // What a user does: choosing a row (or clearing the selection) presents that bucket.
    void choose(std::optional<library::OrganizerBucket> bucket);

    QListWidget *list() const { return m_list; }
    QPushButton *recordButton() const { return m_record; }
    QPushButton *importButton() const { return m_import; }
    // The list's row of a bucket; null for a bucket without one.
    QListWidgetItem *rowOf(library::OrganizerBucket bucket) const;

    QSize sizeHint() const override { return {kIdealWidth, 400}; }

signals:
    void presentedBucketRequested(std::optional<library::OrganizerBucket> bucket);
    void newScreenRecordingRequested();
    void importMediaRequested();

private:
    void selectionChangedByList();
    void showSelection(std::optional<library::OrganizerBucket> bucket);

    QListWidget *m_list = nullptr;
    QPushButton *m_record = nullptr;
    QPushButton *m_import = nullptr;
    bool m_following = false;
};

} // namespace kinora::organizer
