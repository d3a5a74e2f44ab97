/*
 * Builds a new text element for the selected scene and hands it to insertElement. It starts from
 * fixed defaults centred in the output; when the scene already has texts, it takes the style of
 * the lowest one and a place just under it; last, it takes the column width of the media's layout
 * if there is one. Later stages overwrite fields set by earlier ones, so their order matters. Once
 * the text is in the scene, the applyTextPlacements hook arranges the texts around the media.
 */
#include "editing/TextInsertion.h"

#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/EditingText.h"
#include "editing/TextMeasure.h"
#include "editing/WorldPlane.h"
#include "model/ElementHelpers.h"

#include <algorithm>

namespace kinora::editing {

namespace {

constexpr double kNewFontSize = 96;
constexpr double kDefaultGap = 28.8; // 0.3 of the default size, for a reference without one
constexpr double kDefaultTextX = 760;

AnimatedProperty still(const QString &name, double value)
{
    return AnimatedProperty{QUuid::createUuid(), name, value, {}};
}

// The style and timing a new text takes over from the text it follows.
void copyStyle(const SceneElement &from, SceneElement &to)
{
    // The animation is not copied: addText makes new keyframes from the effect, timing and speed
    // taken over here.
    to.fontSize = from.fontSize;
    to.fontWeight = from.fontWeight;
    to.color = from.color;
    to.fontFamily = from.fontFamily;
    to.italic = from.italic;
    to.textAlign = from.textAlign;
    to.lineHeight = from.lineHeight;
    to.letterSpacing = from.letterSpacing;
    to.backgroundColor = from.backgroundColor;
    to.backgroundPadLeft = from.backgroundPadLeft;
    to.backgroundPadRight = from.backgroundPadRight;
    to.backgroundPadY = from.backgroundPadY;
    to.backgroundRadius = from.backgroundRadius;
    to.textMaxWidth = from.textMaxWidth;
    to.startTime = from.startTime;
    to.endTime = from.endTime;
    to.entranceEffect = from.entranceEffect;
    to.entranceSpeed = from.entranceSpeed;
    to.exitEnabled = from.exitEnabled;
}

} // namespace

void addText(ProjectController &controller)
{
    const Project &project = controller.project();
    const ScenePtr scene = project.selectedScene();
    if (!scene)
        return;
    const auto isText = [](const SceneElement &e) { return e.kind == SceneElement::Kind::text; };
    const QList<SceneElement> &elements = scene->elements();
    const qsizetype texts = std::count_if(elements.begin(), elements.end(), isText);

    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = makeObjectKey(SceneElement::Kind::text);
    text.name = QStringLiteral("Text ") + QString::number(texts + 1);
    text.isAuthored = false;
    text.animation = AnimationProps{{still(QStringLiteral("opacity"), 1), still(QStringLiteral("x"), 0),
                                     still(QStringLiteral("y"), 0), still(QStringLiteral("scale"), 1),
                                     still(QStringLiteral("rotation"), 0)}};
    text.text = QStringLiteral("New Text");
    text.fontSize = kNewFontSize;
    text.color = QStringLiteral("#ffffff");
    text.textMaxWidth = 0.9 * std::max(project.width(), 1);
    text.x = 0.5 * project.width();
    // Measured only after text, size and column width are set, since the height depends on them.
    // One line at size 96 and line height 1.2 is 115.2 high, so in a frame 1080 high y is 482.4.
    text.y = (project.height() - measureTextWidth(text).height) * 0.5;

    std::optional<FramingSpec> spec;
    if (const std::optional<SceneElement> media = scene->primaryMediaElement(); media && media->framing)
        spec = media->framing->spec;

    if (texts > 0) {
        // The text whose box reaches lowest; the earlier one on equal bottoms.
        const SceneElement *reference = nullptr;
        double bottom = 0;
        for (const SceneElement &e : elements) {
            if (!isText(e))
                continue;
            const TextBox box = measureTextWidth(e);
            if (!reference || box.top + box.height > bottom) {
                reference = &e;
                bottom = box.top + box.height;
            }
        }
        copyStyle(*reference, text);
        // Word entrances keep the still values, because the timeline script animates their words
        // from the effect itself. Other entrances need keyframes on the element.
        if (text.entranceEffect && !PreviewSync::isWordEntrance(text.entranceEffect)) {
            text.animation = makeEntranceKeyframes(*text.entranceEffect, text.startTime.value_or(0), scene->duration(),
                                                   text.entranceSpeed.value_or(1), *text.animation);
        }
        // With the lowest bottom at 600 and a reference size of 96, the new text starts at 628.8.
        text.y = bottom + (reference->fontSize ? 0.3 * *reference->fontSize : kDefaultGap);
        text.x = reference->x.value_or(kDefaultTextX);
    }
    // Comes after copyStyle, which also sets textMaxWidth; the layout's column has to win.
    if (spec)
        text.textMaxWidth = textMaxWidth(*spec, OutputSize{project.width(), project.height()});

    // The text must be in the scene before the hook runs, because the hook places the texts it
    // finds there.
    if (!insertElement(controller, text, scene, EditingText::tr("Add Text")))
        return;
    if (spec && controller.hooks().applyTextPlacements)
        controller.hooks().applyTextPlacements(scene, *spec);
    selectAdded(controller, SelectedItem::element(text.id));
}

} // namespace kinora::editing
