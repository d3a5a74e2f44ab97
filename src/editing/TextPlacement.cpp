/*
 * Plans new places for a scene's texts as one block and writes the plan back. planTextPlacements
 * measures each text at its old and its new column width, stacks the new heights with the old
 * gaps, and centres the block on a point given as fractions of the frame. For media that leaves a
 * free band, refineAgainstMedia moves that point using the media's solved plane.
 * applyTextPlacements then copies the plan into the elements by index, so the element list must
 * not change between planning and writing.
 */
#include "editing/TextPlacement.h"

#include "editing/SceneGeometry.h"
#include "editing/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kinora::editing {

namespace {

constexpr double kDefaultX = 760;
constexpr double kDefaultY = 480;

// Top and bottom are stack offsets, counted from the top of the first text; left and right are
// output pixels. Only differences and centres of them are used.
struct BlockExtent
{
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
};

// The block's centre moved into the free space between the media's solved edge and the
// frame edge, but never nearer the region than half the block. Unchanged without primary
// media or without a plane size for it.
void refineAgainstMedia(const VideoScene &scene, const FramingSpec &spec, const FramingSpec::FreeBand &band,
                        const BlockExtent &block, OutputSize output, double &cu, double &cv)
{
    const std::optional<SceneElement> media = scene.primaryMediaElement();
    if (!media)
        return;
    // Solved from the spec passed in, not read from the framing the media holds, so the result
    // follows the layout being applied.
    const PlaneGeometry geometry = elementPlaneGeometry(media->content, media->frame, spec, scene.camera(), output);
    const std::optional<PlaneSize> size = mediaPlaneSize(geometry.framing, media->content, media->frame);
    if (!size)
        return;
    const VisiblePlane plane = visiblePlaneSize(scene.camera(), output);
    const double visW = plane.visibleWidth, visH = plane.visibleHeight;
    if (band.isSide) {
        // From here on, places are fractions of the frame: 0 is its left edge, 1 its right edge,
        // and media at the camera's look-at point is at 0.5.
        const double mu = (geometry.x - plane.camera.lookAtX) / visW + 0.5;
        const double hu = size->width * 0.5 / visW;
        const double gu = (block.right - block.left) * 0.5 / output.w();
        if (band.centerU <= 0.5) {
            // The text stands left of the media, so e is the media's left edge and the free space
            // runs from 0 to e. An edge at 0.6 gives centre 0.3; with the region starting at 0.5
            // and a half block of 0.25, the limit lowers that to 0.25.
            const double e = mu - hu;
            const double c = e <= 0 ? 0 : std::min(e, 1.0) * 0.5;
            cu = std::min(c, spec.regionX - gu);
        } else {
            // The mirrored case: a right edge at 0.4 leaves 0.4 to 1, with its centre at 0.7.
            const double e = mu + hu;
            const double c = e <= 0 ? 0.5 : (std::min(e, 1.0) + 1) * 0.5;
            cu = std::max(c, spec.regionX + spec.regionW + gu);
        }
        return;
    }
    // Subtracted, because world y grows upwards while the fraction grows downwards.
    const double mv = 0.5 - (geometry.y - plane.camera.lookAtY) / visH;
    const double hv = size->height * 0.5 / visH;
    const double gv = (block.bottom - block.top) * 0.5 / output.h();
    if (band.centerV <= 0.5) {
        const double e = mv - hv;
        const double c = e <= 0 ? 0 : std::min(e, 1.0) * 0.5;
        cv = std::min(c, spec.regionY - gv);
    } else {
        const double e = mv + hv;
        const double c = e <= 0 ? 0.5 : (std::min(e, 1.0) + 1) * 0.5;
        cv = std::max(c, spec.regionY + spec.regionH + gv);
    }
}

} // namespace

std::optional<QList<PlannedTextPlacement>> planTextPlacements(const VideoScene &scene, const FramingSpec &spec,
                                                              OutputSize output)
{
    QList<qsizetype> indexes;
    const QList<SceneElement> &elements = scene.elements();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (elements.at(i).kind == SceneElement::Kind::text)
            indexes << i;
    }
    if (indexes.isEmpty())
        return std::nullopt;

    const double width = textMaxWidth(spec, output);
    QList<TextBox> before;
    QList<SceneElement> working;
    for (qsizetype index : std::as_const(indexes)) {
        const SceneElement &text = elements.at(index);
        // The old box is measured before the copy takes the new width; the gaps between texts come
        // from these old boxes.
        before << measureTextWidth(text);
        SceneElement copy = text;
        copy.textMaxWidth = width;
        copy.x = text.x.value_or(kDefaultX);
        copy.y = text.y.value_or(kDefaultY);
        working << copy;
    }

    const std::optional<FramingSpec::FreeBand> band = spec.freeBand();
    const bool cover = spec.fit == FramingSpec::Fit::cover;
    // With no band to move into, the texts stay where they are and only their column width
    // changes.
    if (!cover && !band) {
        QList<PlannedTextPlacement> kept;
        for (qsizetype t = 0; t < indexes.size(); ++t)
            kept << PlannedTextPlacement{indexes.at(t), working.at(t).key, *working.at(t).x, *working.at(t).y, width};
        return kept;
    }
    double cu = cover ? 0.5 : band->centerU;
    double cv = cover ? 0.5 : band->centerV;

    // Stacked from the top; texts at equal tops in list order.
    QList<qsizetype> order(indexes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype i, qsizetype j) { return textPlacementOrder(before, i, j); });

    QList<TextBox> after;
    for (const SceneElement &copy : std::as_const(working))
        after << measureTextWidth(copy);

    // The old vertical gaps survive while the heights change with the new width.
    QList<double> offsets(indexes.size(), 0);
    for (qsizetype n = 1; n < order.size(); ++n) {
        const qsizetype previous = order.at(n - 1), current = order.at(n);
        // Boxes at tops 100 and 170, the first 50 high, have a gap of 20. If the first becomes 100
        // high, the second gets offset 120. Overlapping texts have a negative gap, which is kept.
        const double gap = before.at(current).top - (before.at(previous).top + before.at(previous).height);
        offsets[current] = offsets.at(previous) + after.at(previous).height + gap;
    }

    BlockExtent block;
    for (qsizetype n = 0; n < order.size(); ++n) {
        const qsizetype t = order.at(n);
        const double bottom = offsets.at(t) + after.at(t).height;
        const double right = after.at(t).left + after.at(t).width;
        // The extremes are searched for, because with negative gaps the first text need not be the
        // highest nor the last one the lowest.
        block.top = n == 0 ? offsets.at(t) : std::min(block.top, offsets.at(t));
        block.bottom = n == 0 ? bottom : std::max(block.bottom, bottom);
        block.left = n == 0 ? after.at(t).left : std::min(block.left, after.at(t).left);
        block.right = n == 0 ? right : std::max(block.right, right);
    }

    if (!cover)
        refineAgainstMedia(scene, spec, *band, block, output, cu, cv);

    // The block moves as a whole; a shift of rounding size is none, so that planning a placed
    // block again leaves it where it is.
    double shiftX = cu * output.w() - (block.left + block.right) / 2;
    if (std::abs(shiftX) < 1e-6)
        shiftX = 0;
    QList<PlannedTextPlacement> planned;
    for (qsizetype t : std::as_const(order)) {
        // One shift for all, so texts keep their horizontal places relative to each other.
        const double x = *working.at(t).x + shiftX;
        // With cv 0.5, a frame 1080 high and a block 220 high, the block starts at 430 and a text
        // at offset 120 goes to 550.
        const double y = cv * output.h() - (block.bottom - block.top) / 2 + (offsets.at(t) - block.top);
        planned << PlannedTextPlacement{indexes.at(t), working.at(t).key, x, y, width};
    }
    return planned;
}

bool applyTextPlacements(VideoScene &scene, const FramingSpec &spec, OutputSize output)
{
    const std::optional<QList<PlannedTextPlacement>> plan = planTextPlacements(scene, spec, output);
    if (!plan || plan->isEmpty())
        return false;
    QList<SceneElement> elements = scene.elements();
    for (const PlannedTextPlacement &placement : *plan) {
        if (placement.sceneIndex < 0 || placement.sceneIndex >= elements.size())
            continue;
        SceneElement &text = elements[placement.sceneIndex];
        text.textMaxWidth = placement.width;
        text.x = placement.x;
        text.y = placement.y;
    }
    // An unchanged list is not written back, so placing the same layout twice reports no change
    // the second time.
    if (elements == scene.elements())
        return false;
    scene.setElements(elements);
    return true;
}

} // namespace kinora::editing
