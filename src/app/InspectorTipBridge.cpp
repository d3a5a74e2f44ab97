/*
 * Turns inspector tips into rich tips, where only the eager delay sets the last flag, and wraps
 * that in an attaching hook.
 */
#include "app/InspectorTipBridge.h"

#include "app/RichTips.h"

namespace kinora::app {

RichTipContent richTipOf(const inspector::InspectorTip &tip)
{
    return RichTipContent{tip.title, tip.message, std::nullopt, tip.shortcut, tip.delay == inspector::TipDelay::eager};
}

inspector::InspectorTipHook inspectorRichTips()
{
    return [](QWidget *site, const inspector::InspectorTip &tip) { attachRichTip(site, richTipOf(tip)); };
}

} // namespace kinora::app
