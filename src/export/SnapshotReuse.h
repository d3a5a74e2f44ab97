#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace kinora::exporting {

// The snapshots of an export's page elements: a picture of the view costs the view a redraw
// and the run a wait for it on every frame, while the elements mostly stand still. The page
// states what its elements look like (a text; none when they may change by themselves); a
// snapshot stands for a later frame whose state is the same. A state is trusted once two
// snapshots taken in it came out alike, so a view that showed a picture not yet settled
// (a picture still decoding, say) is pictured again.
class SnapshotReuse
{
public:
    // The snapshot that stands for page elements in `state`, if one does.
    std::optional<QImage> reusable(const std::optional<QString> &state) const;
    // A snapshot taken while the page elements were in `state`.
    void taken(const std::optional<QString> &state, const QImage &snapshot);
    // A new page: nothing taken before stands for it.
    void clear();

private:
    std::optional<QString> m_state;
    QImage m_snapshot;
    bool m_trusted = false;
};

} // namespace kinora::exporting
