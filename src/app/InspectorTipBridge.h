#pragma once

#include "app/RichTipRules.h"
#include "inspector/InspectorTips.h"

namespace kinora::app {

// The inspector's tips as the window's rich tips: an eager explanation comes up after the
// short delay, a shortcut is drawn as a key cap (pressing it stays the window's business).
RichTipContent richTipOf(const inspector::InspectorTip &tip);

// The hook the window hands its inspector.
inspector::InspectorTipHook inspectorRichTips();

} // namespace kinora::app
