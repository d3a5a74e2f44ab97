/*
 * Turns a drag's stream of snap states into single alignment cues, sent on the change from
 * unsnapped to snapped, and supplies a performer that ignores them.
 */
#include "platform/ui/Haptics.h"

namespace kinora::ui {
namespace {

class SilentHapticPerformer final : public HapticPerformer
{
public:
    void performAlignment() override {}
};

} // namespace

HapticPerformer &systemHapticPerformer()
{
    static SilentHapticPerformer performer;
    return performer;
}

void SnapCue::setSnapped(bool snapped)
{
    if (snapped && !m_snapped)
        m_performer.performAlignment();
    m_snapped = snapped;
}

} // namespace kinora::ui
