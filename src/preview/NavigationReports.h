#pragma once

#include <QtGlobal>

namespace kinora::preview {

// What the web view has reported of the navigations asked of it, and when it has stopped
// reporting the newest one.
//
// The web engine folds a navigation asked for while the page before it still loads into that
// page's load: the newer navigation gets no start of its own. When the older page then finishes
// before the newer one has committed, the engine ends its load under the older page's address
// and forgets it; the newer navigation commits and loads, and its end is never reported.
class NavigationReports
{
public:
    enum class Report { started, ended };

    // A navigation was asked for; it is the newest from now on.
    void requested(quint64 id);

    // The view reported `report` for navigation `id` (0: not one the port asked for). Answers
    // whether the view has just ended its load under an older navigation before saying anything
    // of the newest: the newest's end will not be reported, and has to be looked for (answered
    // once per navigation).
    bool reported(quint64 id, Report report);

    // Whether `id` is the newest navigation and nothing has been heard of it yet.
    bool unheard(quint64 id) const { return id != 0 && id == m_newest && !m_newestHeard; }

private:
    quint64 m_newest = 0;
    bool m_newestHeard = false;
    bool m_newestLookedFor = false;
};

} // namespace kinora::preview
