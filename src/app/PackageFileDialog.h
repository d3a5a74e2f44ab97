#pragma once

#include <QFileDialog>
#include <QString>

#include <optional>

namespace kinora::app {

// A file dialog that chooses a project package. A package is a folder, so a plain dialog
// steps into it: on a double click, or on Return once the name field names it (the dialog
// completes a typed "Demo" to a listed "Demo.kinora"). Here either chooses the package, as a
// file manager opens it.
class PackageFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    PackageFileDialog(QWidget *parent, const QString &caption, const QString &start, const QString &filter);

    // Runs the dialog; the chosen path, or nothing when it was cancelled.
    std::optional<QString> choose();

protected:
    void accept() override;

private:
    bool takePackage(const QString &path);

    std::optional<QString> m_package;
};

} // namespace kinora::app
