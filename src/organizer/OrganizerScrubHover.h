#pragma once

#include "library/OrganizerItem.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace kinora::organizer {

class OrganizerScrubStrip;
class ScrubStripCache;
struct OrganizerServices;

// The pointer scrubbing over a video tile's poster: where it is, the strip it shows, and the
// short wait before a strip is asked for, so that sweeping across a grid starts no frame work.
// The tile forwards its hover events and paints what this answers.
class OrganizerScrubHover : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStripDelayMs = 150;

    OrganizerScrubHover(OrganizerServices &environment, const library::OrganizerItem &item,
                        QObject *parent = nullptr);

    // Another file starts without a strip.
    void setItem(const library::OrganizerItem &item);
    // The pointer over the poster at `fraction` of its width (none while the width is unknown).
    void hover(std::optional<double> fraction);
    // The pointer left the poster: the wait ends and the strip stops loading; its frames stay.
    void leave();

    const std::optional<double> &fraction() const { return m_fraction; }
    const std::shared_ptr<OrganizerScrubStrip> &strip() const { return m_strip; }
    bool isWaiting() const { return m_delay.isActive(); }
    // The frame under the pointer: that slot's, or the nearest loaded one.
    std::optional<QImage> shownFrame() const;

signals:
    void changed();

private:
    ScrubStripCache &cache() const;
    void takeStrip();

    OrganizerServices &m_env;
    library::OrganizerItem m_item;
    std::optional<double> m_fraction;
    std::shared_ptr<OrganizerScrubStrip> m_strip;
    QTimer m_delay;
};

} // namespace kinora::organizer
