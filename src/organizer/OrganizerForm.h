#pragma once

namespace kinora::organizer {

// How a window shows its organizer: the bucket sidebar with the floating card, or the
// docked panel in the organizer column.
enum class OrganizerForm { floating, docked };

} // namespace kinora::organizer
