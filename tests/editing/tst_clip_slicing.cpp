// Cutting clips at a time, re-joining touching pieces and reverting a whole cut: the
// length limits at the frame grid, the pieces' timing, keys, groups and keyframes, the
// selection, playback and the page rebuild, with undo and redo of each edit.
#include "controller/EditFixture.h"
#include "controller/Selection.h"
#include "editing/ClipSlicing.h"
#include "editing/ElementAnimation.h"
#include "model/ElementHelpers.h"

#include <QRegularExpression>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// An unset start or end stands for the scene's own. Text clips get some text; the other kinds are
// left as makeElement builds them.
SceneElement clip(SceneElement::Kind kind, std::optional<double> start, std::optional<double> end)
{
    SceneElement e = makeElement(kind, makeObjectKey(kind));
    e.startTime = start;
    e.endTime = end;
    if (kind == SceneElement::Kind::text)
        e.text = QStringLiteral("Hello");
    return e;
}

Keyframe key(double time, double value)
{
    // Each call makes a new id, which lets the split and merge tests tell an original keyframe
    // from its copy.
    return Keyframe{QUuid::createUuid(), time, value, QStringLiteral("power2.out")};
}

AnimatedProperty animated(const QString &name, QList<Keyframe> keys)
{
    // The keyframes are kept in the order given, so a test can pass them unsorted.
    return AnimatedProperty{QUuid::createUuid(), name, 0, keys};
}

QList<double> timesOf(const AnimatedProperty &p)
{
    // Times come out in stored order, so comparing with a list checks the sorting as well as the
    // contents.
    QList<double> times;
    for (const Keyframe &k : p.keyframes)
        times << k.time;
    return times;
}

} // namespace

// Most tests cut clips of one 6 s scene through the controller and read the elements back. The
// helper elements() returns a copy, so a list held across an edit is the state before it.
// endEvent() has to separate edits that are meant to be undo steps of their own.
class ClipSlicingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return project().scenes().first(); }
    QList<SceneElement> elements() { return scene()->elements(); }

    // Closes the undo group of the edits made so far, as returning to the event loop does.
    void endEvent() { ControllerRig::settle(); }

    // The playhead at scene time `t` of the only scene.
    void playheadAt(double t) { project().setGlobalTime(t); }

private slots:
    void init()
    {
        f = std::make_unique<EditFixture>();
        installSceneAnimation(controller());
        f->scenes({QStringLiteral("A")}, {6});
        project().setFps(60);
    }
    void cleanup() { f.reset(); }

    void limits_data()
    {
        // The shortest piece is 0.1 s or two frames, whichever is longer: 0.1 s at 60 fps, where
        // two frames are only 0.033 s, and 0.2 s at 10 fps.
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("allowed");
        const int media = int(SceneElement::Kind::media);
        // A clip from 2.0 s to 3.0 s.
        QTest::newRow("60 fps: first piece 0.05 s") << 60 << media << 2.05 << false;
        // A piece of exactly the minimum length is allowed, here and at the other end of the clip.
        QTest::newRow("60 fps: first piece 0.1 s") << 60 << media << 2.1 << true;
        QTest::newRow("60 fps: last piece 0.1 s") << 60 << media << 2.9 << true;
        // 2.9167 s is frame 175, which leaves 5 frames or 0.0833 s for the last piece.
        QTest::newRow("60 fps: last piece 0.0833 s") << 60 << media << 2.9167 << false;
        QTest::newRow("at the start") << 60 << media << 2.0 << false;
        QTest::newRow("at the end") << 60 << media << 3.0 << false;
        QTest::newRow("outside") << 60 << media << 4.0 << false;
        QTest::newRow("10 fps: two frames are 0.2 s") << 10 << media << 2.1 << false;
        QTest::newRow("10 fps: 0.2 s") << 10 << media << 2.2 << true;
        // The time is rounded to the nearest frame before the lengths are checked: 2.0917 * 60 =
        // 125.502 becomes frame 126, so the first piece gets its 0.1 s.
        QTest::newRow("snaps into range") << 60 << media << 2.0917 << true; // 2.1 on the grid
        // 2.09 * 60 = 125.4 becomes frame 125, which leaves the first piece 0.0833 s.
        QTest::newRow("snaps out of range") << 60 << media << 2.09 << false; // 2.0833
        QTest::newRow("text") << 60 << int(SceneElement::Kind::text) << 2.5 << true;
        QTest::newRow("logo") << 60 << int(SceneElement::Kind::logo) << 2.5 << true;
        // The time is in the middle of the clip, so the kind alone is the reason for the refusal.
        QTest::newRow("never a 3D model") << 60 << int(SceneElement::Kind::model3D) << 2.5 << false;
    }
    void limits()
    {
        QFETCH(int, fps);
        QFETCH(int, kind);
        QFETCH(double, t);
        QFETCH(bool, allowed);
        project().setFps(fps);
        const SceneElement e = clip(SceneElement::Kind(kind), 2.0, 3.0);
        scene()->setElements({e});
        // The question and the command must agree: slice() is called below for the refused rows
        // too and has to leave the clip whole without an undo step.
        QCOMPARE(canSlice(controller(), e, *scene(), t), allowed);
        const int steps = f->undo.undoCount();
        slice(controller(), e.id, t);
        // Closes the undo group first, so that the count below includes the cut.
        endEvent();
        QCOMPARE(elements().size(), allowed ? 2 : 1);
        QCOMPARE(f->undo.undoCount(), steps + (allowed ? 1 : 0));
        if (allowed) {
            // An allowed cut sets both of these times, so the dereferences rely on the branch. The
            // lengths come from the stored times, after snapping to a frame.
            const double lengths[] = {*elements().at(0).endTime - 2.0, 3.0 - *elements().at(1).startTime};
            // The slack absorbs floating point error in a piece that is exactly as long as the
            // minimum.
            for (double length : lengths)
                QVERIFY(length >= minimumClipLength(fps) - kClipLengthSlack);
        }
    }

    void cutPieces()
    {
        // At 30 fps the cut at 1.234 s falls on 37.02 frames and snaps to frame 37, hence 37.0 /
        // 30 below.
        project().setFps(30);
        SceneElement e = clip(SceneElement::Kind::media, std::nullopt, std::nullopt);
        // These values are set so that it shows which piece each one goes to: the entrance stays
        // with the first, the exit goes with the second, and the source timing and position are
        // the same in both.
        e.isAuthored = true;
        e.exitEnabled = true;
        e.entranceEffect = SceneElement::EntranceEffect::fadeIn;
        e.entranceSpeed = 2;
        e.sourceOffset = 0.5;
        e.playbackSpeed = 1.5;
        e.x = 0.2;
        // The text clip in front shows that the pieces take the cut clip's place in the list, at 1
        // and 2, and leave its neighbour alone.
        scene()->setElements({clip(SceneElement::Kind::text, 0, 1), e});
        const int loads = f->rig->loadCount();
        f->roundTrip([&] { slice(controller(), e.id, 1.234); }, QStringLiteral("Slice ") + e.displayName());

        const QList<SceneElement> list = elements();
        QCOMPARE(list.size(), 3);
        const SceneElement &first = list.at(1);
        const SceneElement &second = list.at(2);
        QCOMPARE(first.id, e.id);
        QCOMPARE(first.key, e.key);
        // The outer ends stay unset, so the two pieces together still span the whole scene if its
        // length changes.
        QCOMPARE(first.startTime, std::nullopt);
        QCOMPARE(first.endTime, std::optional<double>(37.0 / 30));
        // The exit is turned off explicitly rather than unset, so the first piece does not animate
        // out at the cut.
        QCOMPARE(first.exitEnabled, std::optional<bool>(false));
        QCOMPARE(first.entranceEffect, e.entranceEffect);
        QVERIFY(first.isAuthored);
        QVERIFY(first.sliceGroupID);
        QVERIFY(second.id != e.id);
        // The new key keeps the prefix of its kind and ends in eight uppercase hexadecimal digits.
        QVERIFY(QRegularExpression(QStringLiteral("^pw-media-[0-9A-F]{8}$")).match(second.key).hasMatch());
        QVERIFY(second.key != e.key);
        QCOMPARE(second.startTime, std::optional<double>(37.0 / 30));
        QCOMPARE(second.endTime, std::nullopt);
        QCOMPARE(second.sliceGroupID, first.sliceGroupID);
        QVERIFY(!second.isAuthored);
        // The entrance is cleared here, or the clip would animate in a second time in the middle
        // of what was one clip.
        QCOMPARE(second.entranceEffect, std::nullopt);
        QCOMPARE(second.entranceSpeed, std::nullopt);
        QCOMPARE(second.exitEnabled, std::optional<bool>(true));
        // The video plays on across the cut.
        QCOMPARE(second.sourceOffset, e.sourceOffset);
        // Source position is scene time times speed plus offset, so equal values are enough for
        // continuity: at the cut both pieces give 37 / 30 * 1.5 + 0.5 = 2.35 s.
        QCOMPARE(second.playbackSpeed, e.playbackSpeed);
        QCOMPARE(second.x, e.x);
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(second.id));
        // The rebuild of the page may be finished, running or still queued at this point, and each
        // of the three shows that the cut asked for it.
        QVERIFY(f->rig->loadCount() > loads || controller().previewSync().isRebuilding()
                || controller().previewSync().hasQueuedRebuild());

        // Undo gives back the uncut clip with its id and key.
        QVERIFY(f->undo.undo());
        // Whole elements are compared, so the group id and the switched-off exit must be gone from
        // the first piece too.
        QCOMPARE(elements(), (QList<SceneElement>{list.at(0), e}));
    }

    void newKeysAvoidTheScenesKeys()
    {
        SceneElement taken = clip(SceneElement::Kind::text, std::nullopt, std::nullopt);
        taken.key = QStringLiteral("pw-text-AAAAAAAA");
        // The taken key is offered twice, so checking again just once would not be enough to reach
        // the free one.
        QStringList offered{QStringLiteral("pw-text-AAAAAAAA"), QStringLiteral("pw-text-AAAAAAAA"),
                            QStringLiteral("pw-text-BBBBBBBB")};
        const QString key = makeFreeObjectKey(SceneElement::Kind::text, {taken}, [&](SceneElement::Kind) {
            return offered.takeFirst();
        });
        QCOMPARE(key, QStringLiteral("pw-text-BBBBBBBB"));
        // All three offers were used, so the generator was asked again after each collision.
        QVERIFY(offered.isEmpty());

        // Every piece of a clip cut many times has a key of its own.
        scene()->setElements({clip(SceneElement::Kind::text, 0, 6)});
        // Cuts from the back: the first element always keeps the scene's start, so the next,
        // earlier time still lies inside it. The times 5.5 down to 0.5 make 11 cuts and so 12
        // pieces of 0.5 s.
        for (double t = 5.5; t > 0.2; t -= 0.5)
            slice(controller(), elements().first().id, t);
        QCOMPARE(elements().size(), 12);
        QSet<QString> keys;
        for (const SceneElement &e : elements())
            keys.insert(e.key);
        // A set drops duplicates, so a repeated key would make it smaller than the list.
        QCOMPARE(keys.size(), 12);
    }

    void groups()
    {
        const SceneElement e = clip(SceneElement::Kind::text, 1, 5);
        scene()->setElements({e});
        slice(controller(), e.id, 2);
        const QUuid group = *elements().first().sliceGroupID;
        // Cuts a piece that already belongs to a group. It has to pass on that group instead of
        // starting another, or the three pieces could not be reverted together.
        slice(controller(), elements().at(1).id, 3);
        QCOMPARE(elements().size(), 3);
        for (const SceneElement &piece : elements())
            QCOMPARE(piece.sliceGroupID, std::optional<QUuid>(group));
        QCOMPARE(elements().at(2).startTime, std::optional<double>(3));
        QCOMPARE(elements().at(2).endTime, std::optional<double>(5));
    }

    void splitKeyframes()
    {
        const Keyframe k1 = key(1, 10);
        const Keyframe k2 = key(2, 20);
        const Keyframe k3 = key(3, 30);
        // Deliberately out of order: the pieces below must come out sorted by time.
        const AnimatedProperty opacity = animated(QStringLiteral("opacity"), {k3, k1, k2});
        const AnimatedProperty scale = animated(QStringLiteral("scale"), {});

        // A keyframe at the cut is in both pieces: its old id first, a new one second.
        auto [a, b] = splitAnimation({opacity, scale}, 2.00005);
        // The cut at 2.00005 is within tolerance of the keyframe at 2, so that keyframe counts as
        // lying on the cut and no neighbour from beyond it is needed.
        QCOMPARE(timesOf(a.at(0)), (QList<double>{1, 2}));
        QCOMPARE(timesOf(b.at(0)), (QList<double>{2, 3}));
        QCOMPARE(a.at(0).keyframes.at(1).id, k2.id);
        QVERIFY(b.at(0).keyframes.at(0).id != k2.id);
        QCOMPARE(b.at(0).keyframes.at(0).value, 20.0);
        // The property follows the same rule as its keyframes: the first piece keeps the id, the
        // second gets a new one.
        QCOMPARE(a.at(0).id, opacity.id);
        QVERIFY(b.at(0).id != opacity.id);
        QCOMPARE(b.at(0).name, opacity.name);
        // A property without keyframes stays in both lists, so the positions of the properties
        // still match.
        QVERIFY(a.at(1).keyframes.isEmpty() && b.at(1).keyframes.isEmpty());

        // Without one, each piece keeps the neighbour beyond the cut.
        auto [c, d] = splitAnimation({opacity}, 2.5);
        // The keyframe at 3 lies beyond the first piece and the one at 2 before the second. Both
        // are kept because the curve between 2 and 3 needs its two ends in each piece.
        QCOMPARE(timesOf(c.at(0)), (QList<double>{1, 2, 3}));
        QCOMPARE(timesOf(d.at(0)), (QList<double>{2, 3}));
        // Compares the values themselves, including 2.2 and 2.5 inside the divided span. Dropping
        // the outer neighbour would change the value there.
        for (double t : {1.0, 1.7, 2.2, 2.5})
            QCOMPARE(c.at(0).value(t), opacity.value(t));
        for (double t : {2.5, 2.8, 3.0})
            QCOMPARE(d.at(0).value(t), opacity.value(t));

        // Cut and merged back gives the uncut keyframes.
        const std::optional<AnimationProps> merged = mergeAnimation(AnimationProps{c}, AnimationProps{d}, 2.5);
        QVERIFY(merged);
        // The pieces hold 1, 2, 3 and 2, 3. The doubled keyframes are merged into one each, so the
        // result has three and not five.
        QCOMPARE(timesOf(merged->properties.at(0)), (QList<double>{1, 2, 3}));
        QCOMPARE(merged->properties.at(0).keyframes.at(0).id, k1.id);
        // With animation on one side only, that side comes back unchanged, ids included.
        QCOMPARE(mergeAnimation(std::nullopt, AnimationProps{d}, 2.5), std::optional(AnimationProps{d}));
        QCOMPARE(mergeAnimation(AnimationProps{c}, std::nullopt, 2.5), std::optional(AnimationProps{c}));
    }

    void sliceDividesKeyframes()
    {
        SceneElement e = clip(SceneElement::Kind::text, 0, 4);
        e.animation = AnimationProps{{animated(QStringLiteral("opacity"), {key(0.5, 0), key(1.5, 1), key(3, 0.5)})}};
        scene()->setElements({e});
        // The pieces are 0 to 2 and 2 to 4. The first keeps the keyframe at 3, past its own end,
        // and the second keeps the one at 1.5, before its start. Times are not shifted to the
        // start of the second piece.
        slice(controller(), e.id, 2);
        QCOMPARE(timesOf(elements().at(0).animation->properties.at(0)), (QList<double>{0.5, 1.5, 3}));
        QCOMPARE(timesOf(elements().at(1).animation->properties.at(0)), (QList<double>{1.5, 3}));
        // The earlier piece is passed first here and the later one first in rejoin(), so the order
        // of the two ids does not matter.
        rejoinSlices(controller(), elements().at(0).id, elements().at(1).id);
        QCOMPARE(elements().size(), 1);
        QCOMPARE(timesOf(elements().at(0).animation->properties.at(0)), (QList<double>{0.5, 1.5, 3}));
    }

    void rejoin_data()
    {
        QTest::addColumn<int>("pieces");
        // Says which piece is selected before the join. The expected selection afterwards is the
        // same for both.
        QTest::addColumn<bool>("selectLater");
        QTest::newRow("two pieces, later selected") << 2 << true;
        QTest::newRow("two pieces, earlier selected") << 2 << false;
        QTest::newRow("two of three pieces") << 3 << true;
    }
    void rejoin()
    {
        QFETCH(int, pieces);
        QFETCH(bool, selectLater);
        SceneElement e = clip(SceneElement::Kind::media, 1, 5);
        e.exitEnabled = true;
        scene()->setElements({e});
        slice(controller(), e.id, 2);
        // Cuts 2 to 5 again, so that the later piece of the join is a middle piece, 2 to 3, with
        // another neighbour behind it.
        if (pieces == 3)
            slice(controller(), elements().at(1).id, 3);
        const SceneElement earlier = elements().at(0);
        const SceneElement later = elements().at(1);
        // The middle piece of three touches a neighbour on each side, and the one before it is the
        // partner.
        QCOMPARE(rejoinPartner(project(), later, *scene()), std::optional(earlier));
        // Set after the cuts, because slicing selects the new piece itself.
        controller().setSelection(SelectedItem::element(selectLater ? later.id : earlier.id));
        // Ends the undo group of the cuts. Otherwise the join could not be checked as one step of
        // its own.
        endEvent();

        f->roundTrip([&] { rejoinSlices(controller(), later.id, earlier.id); }, QStringLiteral("Re-join Slices"));
        const SceneElement merged = elements().at(0);
        QCOMPARE(elements().size(), pieces - 1);
        QCOMPARE(merged.id, earlier.id);
        QCOMPARE(merged.key, earlier.key);
        QCOMPARE(merged.startTime, std::optional<double>(1));
        QCOMPARE(merged.endTime, later.endTime);
        // The exit comes from the later piece, whose end is now the end of the merged clip. With
        // three pieces that is off, because the second cut turned it off in the middle piece.
        QCOMPARE(merged.exitEnabled, later.exitEnabled);
        // A group needs at least two pieces: after joining two of two the id is dropped, and after
        // two of three it stays for the remaining pair.
        QCOMPARE(merged.sliceGroupID.has_value(), pieces == 3);
        // The later piece no longer exists, so a selection on it has to move to the piece that
        // absorbed it.
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(earlier.id));
    }

    void rejoinRefusals_data()
    {
        // Numbers the case in the switch of rejoinRefusals(). Each case changes one thing about
        // the second piece and leaves the rest as the cut made it.
        QTest::addColumn<int>("change");
        QTest::newRow("another speed") << 0;
        QTest::newRow("a gap of 0.5 s") << 1;
        QTest::newRow("another text") << 2;
        QTest::newRow("another group") << 3;
    }
    void rejoinRefusals()
    {
        QFETCH(int, change);
        const SceneElement e = clip(SceneElement::Kind::media, 0, 4);
        scene()->setElements({e});
        slice(controller(), e.id, 2);
        // Changes the scene's list directly instead of through an editing command, to get pieces
        // that a cut alone would not produce.
        scene()->updateElements([&](QList<SceneElement> &list) {
            switch (change) {
            case 0: list[1].playbackSpeed = 2; break;
            case 1: list[1].startTime = 2.5; break;
            case 2: list[1].text = QStringLiteral("Other"); break;
            case 3: list[1].sliceGroupID = QUuid::createUuid(); break;
            }
        });
        // Settles the setup before the step count is taken, so that a step from it is not blamed
        // on the refused join.
        endEvent();
        const QList<SceneElement> before = elements();
        const int steps = f->undo.undoCount();
        QCOMPARE(rejoinPartner(project(), before.at(0), *scene()), std::nullopt);
        rejoinSlices(controller(), before.at(0).id, before.at(1).id);
        QCOMPARE(elements(), before);
        QCOMPARE(f->undo.undoCount(), steps);
        // Only the changed speed and the gap go on to the revert check.
        if (change > 1)
            return;
        // Revert merges regardless: no gap is left and the first piece's speed wins.
        f->roundTrip([&] { revertSlicing(controller(), *before.at(0).sliceGroupID, scene()); },
                     QStringLiteral("Revert Slicing"));
        QCOMPARE(elements().size(), 1);
        QCOMPARE(elements().at(0).startTime, std::optional<double>(0));
        // The merged clip reaches to the end of the last piece, so the gap from 2 to 2.5 is
        // covered again.
        QCOMPARE(elements().at(0).endTime, std::optional<double>(4));
        // The first piece had no speed of its own, so the result has none, and the 2 set on the
        // second piece is lost.
        QCOMPARE(elements().at(0).playbackSpeed, std::nullopt);
        QCOMPARE(elements().at(0).sliceGroupID, std::nullopt);
    }

    void revertThreePiecesAndOneLeft()
    {
        const SceneElement e = clip(SceneElement::Kind::logo, 0, 6);
        scene()->setElements({e});
        slice(controller(), e.id, 4);
        // The first piece keeps the id of the clip, so the same id can be cut again, now as the
        // piece from 0 to 4. That gives 0 to 2, 2 to 4 and 4 to 6.
        slice(controller(), e.id, 2);
        QCOMPARE(elements().size(), 3);
        const QUuid group = *elements().first().sliceGroupID;
        // Keeps the two cuts out of the undo step of the revert.
        endEvent();
        f->roundTrip([&] { revertSlicing(controller(), group, scene()); }, QStringLiteral("Revert Slicing"));
        QCOMPARE(elements().size(), 1);
        QCOMPARE(elements().at(0).id, e.id);
        QCOMPARE(elements().at(0).endTime, std::optional<double>(6));

        // A group with one piece left: nothing, and no step.
        scene()->updateElements([&](QList<SceneElement> &list) { list[0].sliceGroupID = group; });
        const int steps = f->undo.undoCount();
        revertSlicing(controller(), group, scene());
        QCOMPARE(f->undo.undoCount(), steps);
        // The lone piece even keeps its group id: doing nothing includes not tidying it up.
        QCOMPARE(elements().at(0).sliceGroupID, std::optional<QUuid>(group));
    }

    void clipUnderThePlayhead()
    {
        const SceneElement a = clip(SceneElement::Kind::text, 0, 2);
        const SceneElement b = clip(SceneElement::Kind::media, 1, 4);
        scene()->setElements({a, b});

        // Both clips could be cut at 1.5, and with no selection there is nothing to choose between
        // them, so neither is taken.
        playheadAt(1.5); // under both, nothing selected
        QCOMPARE(clipAtPlayhead(controller()), std::nullopt);
        QCOMPARE(sliceAtPlayhead(controller(), {}), SliceCommandOutcome::nothingToSlice);
        QCOMPARE(elements().size(), 2);

        // The text clip ended at 2, which leaves the media clip as the one candidate.
        playheadAt(3); // under one
        QCOMPARE(clipAtPlayhead(controller()), std::optional(b));

        // The selected clip cannot be cut there while another could: nothing.
        controller().setSelection(SelectedItem::element(a.id));
        // A selection is binding: the text clip does not reach 3, and the command does not fall
        // back to the media clip.
        QCOMPARE(clipAtPlayhead(controller()), std::nullopt);
        QCOMPARE(sliceAtPlayhead(controller(), {}), SliceCommandOutcome::nothingToSlice);

        controller().setSelection({});
        // Either flag alone makes the command ignored. That differs from nothingToSlice: at this
        // playhead and without a selection the cut itself is possible, as the last call shows.
        QCOMPARE(sliceAtPlayhead(controller(), {true, false}), SliceCommandOutcome::ignored);
        QCOMPARE(sliceAtPlayhead(controller(), {false, true}), SliceCommandOutcome::ignored);
        // A completed export has the same effect until it is reset.
        controller().setExportCompleted(true);
        QCOMPARE(sliceAtPlayhead(controller(), {}), SliceCommandOutcome::ignored);
        controller().setExportCompleted(false);
        QCOMPARE(elements().size(), 2);

        QCOMPARE(sliceAtPlayhead(controller(), {}), SliceCommandOutcome::sliced);
        // The list is now the text clip, the media clip from 1 to 3 and its new piece from 3 to 4,
        // which is selected.
        QCOMPARE(elements().size(), 3);
        QCOMPARE(elements().at(1).endTime, std::optional<double>(3));
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(elements().at(2).id));
    }

    void playheadInALaterScene()
    {
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {2, 5});
        const SceneElement e = clip(SceneElement::Kind::text, std::nullopt, std::nullopt);
        project().scenes().at(1)->setElements({e});
        // The playhead is measured within the selected scene, so the second scene has to be
        // selected before the cut.
        project().setSelectedSceneID(project().scenes().at(1)->id());
        // Global time 3.5 less the 2 s of the first scene is 1.5 in the second.
        playheadAt(3.5);
        QCOMPARE(project().playheadInSelectedScene(), 1.5);
        QCOMPARE(sliceAtPlayhead(controller(), {}), SliceCommandOutcome::sliced);
        // The end is stored in the scene's own time, 1.5, and not as the global 3.5.
        QCOMPARE(project().scenes().at(1)->elements().at(0).endTime, std::optional<double>(1.5));
    }

    void playbackAndRefusals()
    {
        const SceneElement e = clip(SceneElement::Kind::text, 0, 4);
        scene()->setElements({e});
        project().setPlaybackState(Project::PlaybackState::playing);
        slice(controller(), e.id, 2);
        // Playing does not block a cut. Playback is stopped and the cut is still made.
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        QCOMPARE(elements().size(), 2);

        const QList<SceneElement> before = elements();
        controller().setIsExporting(true);
        // The second piece runs from 2 to 4, so a cut at 3 would normally work. The same goes for
        // the join and the revert below, so the export flag is what holds them back.
        slice(controller(), elements().at(1).id, 3);
        rejoinSlices(controller(), before.at(0).id, before.at(1).id);
        revertSlicing(controller(), *before.at(0).sliceGroupID, scene());
        controller().setIsExporting(false);
        // Set after the export flag is cleared, so that media extraction is shown to block a cut
        // by itself.
        controller().setIsExtractingMedia(true);
        slice(controller(), elements().at(1).id, 3);
        // One comparison covers both flags, since any of the four calls going through would have
        // changed the list.
        QCOMPARE(elements(), before);
        controller().setIsExtractingMedia(false);

        slice(controller(), QUuid::createUuid(), 1); // an id no scene holds
        QCOMPARE(elements(), before);
    }
};

KINORA_TEST_MAIN(ClipSlicingTest)
#include "tst_clip_slicing.moc"
