#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kinora::app {

// The list the "Opened with Changes" alert shows: the first `listed` notes as bullets and,
// when notes are left out, a last line with how many more changes were made.
QString openNotesList(const QStringList &notes, qsizetype listed);

// The most notes, of `count`, that `fits` takes: `fits(n)` answers whether the list of the
// first n fits; a list fits no better for being longer. From the shortest lists up, so that
// a long list of notes is never laid out whole.
qsizetype notesThatFit(qsizetype count, const std::function<bool(qsizetype listed)> &fits);

} // namespace kinora::app
