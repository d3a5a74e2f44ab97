#pragma once

#include "model/Keyframes.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>

#include <functional>

// Small helpers of scene editing that live with the element type so every editor uses one copy.
namespace kinora {

// A new page object key for an element of `kind`: "pw-text-", "pw-model-", "pw-media-" or
// "pw-logo-" and the first eight upper-case hex digits of a new UUID.
QString makeObjectKey(SceneElement::Kind kind);

// A new key from `make` that no element of `taken` uses yet (eight hex digits collide rarely,
// but a clash would make two elements answer to one page object).
QString makeFreeObjectKey(SceneElement::Kind kind, const QList<SceneElement> &taken,
                          const std::function<QString(SceneElement::Kind)> &make = makeObjectKey);

// `animation` with the entrance keyframes of `effect` for an element visible from
// `visibleStart` to `visibleEnd` at entrance `speed` (at least 0.1): for each property the
// recipe starts, two keyframes with the recipe's ease, from its start value at `visibleStart`
// to its resting value (latest keyframe, else its default) at the entrance's end, which is at
// least 0.05 s later. Properties the recipe names but `animation` lacks are appended.
AnimationProps makeEntranceKeyframes(SceneElement::EntranceEffect effect, double visibleStart, double visibleEnd,
                                     double speed, AnimationProps animation);

} // namespace kinora
