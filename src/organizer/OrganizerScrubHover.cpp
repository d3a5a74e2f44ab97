/*
 * Turns the pointer's place over an entry into a preview frame of its file. hover keeps the place
 * as a fraction from 0 to 1 and starts a short delay, after which the file's strip is taken from
 * the cache; shownFrame then picks a frame from it. leave clears the place and cancels frame
 * generation but keeps the strip for the next hover.
 */
#include "organizer/OrganizerScrubHover.h"

#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerScrubStrip.h"

#include <algorithm>

namespace kinora::organizer {

OrganizerScrubHover::OrganizerScrubHover(OrganizerServices &environment, const library::OrganizerItem &item,
                                         QObject *parent)
    : QObject(parent), m_env(environment), m_item(item)
{
    m_delay.setSingleShot(true);
    m_delay.setTimerType(Qt::PreciseTimer);
    m_delay.setInterval(kStripDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &OrganizerScrubHover::takeStrip);
}

ScrubStripCache &OrganizerScrubHover::cache() const
{
    return m_env.scrubStrips ? *m_env.scrubStrips : ScrubStripCache::shared();
}

void OrganizerScrubHover::setItem(const library::OrganizerItem &item)
{
    const bool newFile = item.filename != m_item.filename;
    m_item = item;
    if (!newFile)
        return;
    // Both old sources are cut off: the timer could still fire, and the old strip, shared through
    // the cache, could report frames after it is let go here.
    m_delay.stop();
    if (m_strip)
        m_strip->disconnect(this);
    m_strip.reset();
    emit changed();
}

void OrganizerScrubHover::hover(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction != m_fraction) {
        m_fraction = fraction;
        emit changed();
    }
    if (!m_fraction)
        return;
    // A strip already held is used without a delay. Otherwise a running delay is not restarted, so
    // a moving pointer cannot put it off.
    if (m_strip)
        m_strip->startIfNeeded(m_item, m_env.controller);
    else if (!m_delay.isActive())
        m_delay.start();
}

void OrganizerScrubHover::leave()
{
    m_delay.stop();
    if (m_fraction) {
        m_fraction.reset();
        emit changed();
    }
    // Through the cache, as every tile of the file shares its strip; a strip the cache has
    // dropped is stopped directly.
    cache().cancelGeneration(m_item.filename);
    if (m_strip)
        m_strip->cancelGeneration();
}

void OrganizerScrubHover::takeStrip()
{
    m_strip = cache().strip(m_item, m_env.controller);
    connect(m_strip.get(), &OrganizerScrubStrip::framesChanged, this, &OrganizerScrubHover::changed);
    emit changed();
}

std::optional<QImage> OrganizerScrubHover::shownFrame() const
{
    if (!m_fraction || !m_strip)
        return std::nullopt;
    return m_strip->frameNear(scrubSlotForFraction(*m_fraction));
}

} // namespace kinora::organizer
