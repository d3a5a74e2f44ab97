/*
 * Stores each new value before emitting its signal, so slots that read it back see the current
 * one.
 */
#include "app/OrganizerCardState.h"

namespace kinora::app {

void OrganizerCardState::setBucket(std::optional<library::OrganizerBucket> bucket, double springResponse)
{
    // Closing a closed card emits nothing.
    if (bucket == m_bucket)
        return;
    m_bucket = bucket;
    emit bucketChanged(springResponse);
}

void OrganizerCardState::sceneTileMoved(std::optional<double> midX)
{
    if (midX == m_selectedSceneMidX)
        return;
    m_selectedSceneMidX = midX;
    emit selectedSceneMidXChanged();
}

} // namespace kinora::app
