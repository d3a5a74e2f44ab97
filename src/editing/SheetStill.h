#pragma once

#include <QImage>

#include <memory>
#include <optional>

namespace kinora::editing {

// The sheet's context `shown` with the still its opening made, for publishing again: the
// still, or word that none comes. A context has `image` and `stillMissing`.
template <typename Context>
std::shared_ptr<Context> contextWithStill(const Context &shown, const std::optional<QImage> &still)
{
    auto filled = std::make_shared<Context>(shown);
    filled->image = still ? *still : QImage();
    filled->stillMissing = filled->image.isNull();
    return filled;
}

} // namespace kinora::editing
