#pragma once

// Adding a text element to a scene, styled and placed after the texts already there.
namespace kinora {
class ProjectController;
}

namespace kinora::editing {

// "Add Text" in the selected scene (none: nothing): "New Text" named "Text <n>". The first
// text of a scene stands centred in the frame; a later one copies the style and timing of
// the lowest text and stands below it. Beside laid-out media it takes the media's text
// column, and the scene's texts are placed around the media again in the same step. The
// new text is not selected.
void addText(ProjectController &controller);

} // namespace kinora::editing
