#pragma once

// A project on a fake page for the action bar: three scenes (2, 3 and 4 s), the first
// selected, with named elements of every kind a selection can hold, one zoom and one callout.
#include "controller/EditFixture.h"

#include "controller/Selection.h"
#include "editing/CameraMotion.h"
#include "editing/ElementAnimation.h"
#include "model/ElementHelpers.h"

namespace kinora::testing {

// An element of `kind` named `name`, shown from `start` to `end` of its scene.
inline SceneElement barElement(SceneElement::Kind kind, const QString &name, std::optional<double> start = std::nullopt,
                               std::optional<double> end = std::nullopt)
{
    SceneElement e = makeElement(kind, makeObjectKey(kind));
    e.name = name;
    e.startTime = start;
    e.endTime = end;
    return e;
}

// A media element playing a video (or, with `cursorTrack`, a picture with a recorded cursor).
inline SceneElement barClip(const QString &name, std::optional<double> start = std::nullopt,
                            std::optional<double> end = std::nullopt, bool video = true, bool cursorTrack = false)
{
    SceneElement e = barElement(SceneElement::Kind::media, name, start, end);
    ScreenContent content;
    content.type = video ? ScreenContent::Kind::video : ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://clip.mov");
    content.frameCount = 600;
    content.extractFps = 60;
    if (cursorTrack)
        content.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
    e.content = content;
    return e;
}

struct ActionBarFixture
{
    ActionBarFixture()
    {
        editing::installSceneAnimation(controller());
        editing::installCameraMotion(controller());
        f.scenes({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {2, 3, 4});
        project().setFps(60);
    }

    Project &project() { return f.project(); }
    ProjectController &controller() { return f.controller(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }

    // Puts `element` alone into the selected scene and selects it.
    SceneElement select(const SceneElement &element)
    {
        const ScenePtr selected = project().selectedScene();
        selected->setElements({element});
        controller().setSelection(SelectedItem::element(element.id));
        return element;
    }

    EditFixture f;
};

} // namespace kinora::testing
