#pragma once

#include "document/OpenNote.h"

#include <QList>
#include <QString>

#include <functional>

namespace kinora::app {

// The list the "Opened with Changes" alert shows: the first `listed` notes as bullets; then,
// when `namesOfNext` is above 0, the next note with only its first `namesOfNext` names and how
// many more (whole when it names no more than that, or nothing); then, when notes are left
// out, a last line with how many more changes were made.
QString openNotesList(const QList<OpenNote> &notes, qsizetype listed, qsizetype namesOfNext = 0);

// The most notes, of `count`, that `fits` takes: `fits(n)` answers whether the list of the
// first n fits; a list fits no better for being longer. From the shortest lists up, so that
// a long list of notes is never laid out whole.
qsizetype notesThatFit(qsizetype count, const std::function<bool(qsizetype listed)> &fits);

// The longest list of the notes that `fits` takes (see openNotesList()). A note that names
// media grows name by name: one too long for the room left is shown with its first names and
// how many more rather than left out, and is never laid out whole to find that out.
QString fittingOpenNotesList(const QList<OpenNote> &notes, const std::function<bool(const QString &list)> &fits);

} // namespace kinora::app
