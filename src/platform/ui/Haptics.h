#pragma once

namespace kinora::ui {

// Plays haptic cues. A snapping drag plays the alignment cue once as it enters a snap. Linux
// desktops have no haptic trackpads, so the system performer does nothing; views take a
// performer by reference so that tests can count the cues.
class HapticPerformer
{
public:
    virtual ~HapticPerformer() = default;
    virtual void performAlignment() = 0;
};

// The desktop's performer: does nothing on Linux.
HapticPerformer &systemHapticPerformer();

// Counts the cues instead of playing them.
class CountingHapticPerformer final : public HapticPerformer
{
public:
    void performAlignment() override { ++m_alignments; }
    int alignmentCount() const { return m_alignments; }

private:
    int m_alignments = 0;
};

// The one rule of snapping drags: one alignment cue when the drag enters a snap, none while it
// stays snapped and none when it leaves. Feed it the snap state of every drag step.
class SnapCue
{
public:
    explicit SnapCue(HapticPerformer &performer) : m_performer(performer) {}

    void setSnapped(bool snapped);
    bool isSnapped() const { return m_snapped; }
    // A new drag starts unsnapped.
    void reset() { m_snapped = false; }

private:
    HapticPerformer &m_performer;
    bool m_snapped = false;
};

} // namespace kinora::ui
