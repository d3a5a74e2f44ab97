#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace kinora::ui {

// Names from a package, files' names and what the user typed reach alerts and labels, and Qt
// takes a text that looks like markup as rich text there: an <img> names a file anywhere on
// the computer, which the box loads and draws, and an <a> becomes a link. These show a text
// as it reads.

// The box's text and informative text, as they read: the informative text's label, which the
// box makes when that text is first set, is made plain then too.
void showPlainly(QMessageBox &box);

// QMessageBox::warning() with its text as it reads.
void warnPlainly(QWidget *parent, const QString &title, const QString &text);

// A tool tip that shows `text` as it reads (a tool tip too takes markup as rich text).
QString plainToolTip(const QString &text);

} // namespace kinora::ui
