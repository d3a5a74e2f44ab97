/*
 * Counts seeks sent but not yet answered: `ask` raises the count or parks a seek, and `answered`
 * lowers it and releases the parked one at zero.
 */
#include "controller/PageSeekPacer.h"

#include <utility>

namespace kinora {

std::optional<PageSeekPacer::Seek> PageSeekPacer::ask(const Seek &seek, bool playing)
{
    if (playing && m_unanswered > 0) {
        const std::optional<QUuid> before = m_waiting ? m_waiting->previousSceneID : seek.previousSceneID;
        m_waiting = Seek{seek.time, before};
        return std::nullopt;
    }
    // A seek sent now supersedes the one waiting.
    m_waiting.reset();
    ++m_unanswered;
    return seek;
}

std::optional<PageSeekPacer::Seek> PageSeekPacer::answered()
{
    if (m_unanswered > 0)
        --m_unanswered;
    // After two seeks sent while stopped, the first answer still leaves one outstanding and
    // releases nothing.
    if (m_unanswered > 0 || !m_waiting)
        return std::nullopt;
    ++m_unanswered;
    return std::exchange(m_waiting, std::nullopt);
}

} // namespace kinora
