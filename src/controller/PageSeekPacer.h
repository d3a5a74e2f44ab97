#pragma once

#include <QUuid>

#include <optional>

namespace kinora {

// Decides when the preview page is sent the playhead's time. While the project plays, the
// clock seeks at the project's frame rate, many times faster than a page drawing in software
// GL can take: every seek sent would queue on the page's only thread ahead of its next draw,
// and each would be worked through there (timelines applied, the recording's frame drawn)
// for a picture nobody sees. So while playing, a seek waits while the page has not answered
// the one sent before it, and a newer seek replaces the waiting one: the page works on at
// most one time behind the one it shows, and goes straight to the playhead's time when it is
// free. While stopped, every seek goes at once (a scrub or a step must not be dropped).
//
// The scene that was selected before a waiting seek replaced others is the one before the
// first of them, so whoever acts on a change of scene sees every change the page skipped.
class PageSeekPacer
{
public:
    struct Seek
    {
        double time = 0;
        std::optional<QUuid> previousSceneID; // the selected scene before the seek
        bool operator==(const Seek &) const = default;
    };

    // A seek asked for: what to send now, if anything. A seek returned counts as sent.
    std::optional<Seek> ask(const Seek &seek, bool playing);
    // The page answered a seek sent: the waiting seek to send now, if any (counted as sent).
    std::optional<Seek> answered();
    // The waiting seek is not wanted any more (the page is being replaced, an export drives it).
    void dropWaiting() { m_waiting.reset(); }

    int unanswered() const { return m_unanswered; }
    const std::optional<Seek> &waiting() const { return m_waiting; }

private:
    int m_unanswered = 0;
    std::optional<Seek> m_waiting;
};

} // namespace kinora
