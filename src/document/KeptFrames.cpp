/*
 * Searches the backgrounds and elements of all given scenes for the asset's URL and stops at the
 * first use that kept frames cannot serve.
 */
#include "document/KeptFrames.h"

#include "model/ScreenContent.h"
#include "model/VideoScene.h"

namespace kinora {

bool shownFromKeptFrames(const QList<ScenePtr> &scenes, const QString &fileName, const KeptFrames &kept)
{
    // Calling an empty std::function throws, so it is turned away first.
    if (!kept)
        return false;
    const QString url = kAssetUrlPrefix + fileName;
    bool shown = false;
    for (const ScenePtr &scene : scenes) {
        const std::optional<SceneBackgroundImage> background = scene->backgroundImage();
        if (background && background->src == url)
            return false;
        for (const SceneElement &element : scene->elements()) {
            if (!element.content || element.content->src != url)
                continue;
            const ScreenContent &content = *element.content;
            // The key and the count are tested before they are dereferenced, and a count of 0
            // never reaches kept.
            if (content.type != ScreenContent::Kind::video || !content.framesKey || !content.frameCount
                || *content.frameCount <= 0 || !kept(*content.framesKey, *content.frameCount))
                return false;
            shown = true;
        }
    }
    return shown;
}

} // namespace kinora
