/*
 * Answers true once when an older navigation ends before the newest has reported anything; ids
 * must grow from request to request, since they are compared by size.
 */
#include "preview/NavigationReports.h"

namespace kinora::preview {

void NavigationReports::requested(quint64 id)
{
    m_newest = id;
    m_newestHeard = false;
    m_newestLookedFor = false;
}

bool NavigationReports::reported(quint64 id, Report report)
{
    if (id == 0 || id > m_newest)
        return false;
    if (id == m_newest) {
        m_newestHeard = true;
        return false;
    }
    if (report != Report::ended || m_newestHeard || m_newestLookedFor)
        return false;
    m_newestLookedFor = true;
    return true;
}

} // namespace kinora::preview
