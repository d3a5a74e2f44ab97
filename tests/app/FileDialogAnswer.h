#pragma once

// Answers an open file dialog with a path, as a user typing it and pressing Return would.
// Going through the dialog's own selection and accept raced its listing of the folder: once
// the folder was listed, a typed "Demo" picked the package "Demo.kinora" in the view (and
// accepting then opened that folder), and a name selected before the listing could give way
// to the suggested one. The path goes into the name field, nothing in the view is selected,
// and the dialog ends accepted within this one call, so no listing comes in between.

#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

namespace kinora::testing {

inline void answerFileDialog(QFileDialog &dialog, const QString &path)
{
    for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>()) {
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
    }
    if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    static_cast<QDialog &>(dialog).done(QDialog::Accepted);
}

} // namespace kinora::testing
