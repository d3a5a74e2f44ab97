/*
 * Keeps the latest snapshot with its state and offers it again once two successive snapshots in
 * that state were equal.
 */
#include "export/SnapshotReuse.h"

namespace kinora::exporting {

std::optional<QImage> SnapshotReuse::reusable(const std::optional<QString> &state) const
{
    if (!state || !m_trusted || m_state != state)
        return std::nullopt;
    return m_snapshot;
}

void SnapshotReuse::taken(const std::optional<QString> &state, const QImage &snapshot)
{
    // Decided before the fields are overwritten, since it compares with the previous snapshot.
    m_trusted = state && m_state == state && !snapshot.isNull() && snapshot == m_snapshot;
    m_state = state;
    m_snapshot = snapshot;
}

void SnapshotReuse::clear()
{
    m_state.reset();
    m_snapshot = QImage();
    m_trusted = false;
}

} // namespace kinora::exporting
