/*
 * Ends the dialog once the user enters or accepts a package folder. Both ways lead through
 * takePackage(), which keeps the path for choose() to prefer over the dialog's own selection.
 */
#include "app/PackageFileDialog.h"

#include "app/DocumentPaths.h"

namespace kinora::app {

PackageFileDialog::PackageFileDialog(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
    : QFileDialog(parent, caption, start, filter)
{
    connect(this, &QFileDialog::directoryEntered, this, &PackageFileDialog::takePackage);
}

bool PackageFileDialog::takePackage(const QString &path)
{
    // Directories entered while the dialog is hidden are ignored, and the first package taken
    // stays.
    if (m_package || !isVisible())
        return m_package.has_value();
    m_package = packagePathFor(path);
    if (!m_package)
        return false;
    QDialog::done(QDialog::Accepted);
    return true;
}

void PackageFileDialog::accept()
{
    if (takePackage(selectedFiles().value(0)))
        return;
    QFileDialog::accept();
}

std::optional<QString> PackageFileDialog::choose()
{
    // A package left from an earlier run would make takePackage() answer true for any path.
    m_package.reset();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    if (m_package)
        return m_package;
    const QString chosen = selectedFiles().value(0);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace kinora::app
