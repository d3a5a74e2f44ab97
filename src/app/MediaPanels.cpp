/*
 * Asks the user for media files and passes the chosen paths to the import or replacement code.
 * Each present function builds a request, hands it to choose() and stops when the list comes back
 * empty, which is how a cancelled dialog appears. A MediaPanels object is short-lived: the hooks
 * it installs on the controller create a new one for each call.
 */
#include "app/MediaPanels.h"

#include "app/DocumentPaths.h"

#include "controller/MediaImport.h"
#include "controller/ProjectController.h"
#include "library/ImageReplacement.h"
#include "library/OrganizerItem.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace kinora::app {
namespace {

QString images()
{
    return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.svg *.heic *.heif *.bmp *.tif *.tiff)");
}

QString movies()
{
    return QStringLiteral("Movies (*.mov *.mp4 *.m4v *.webm *.mkv *.avi)");
}

QString audio()
{
    return QStringLiteral("Audio (*.mp3 *.wav *.ogg *.aac *.m4a *.flac *.aiff *.aif)");
}

// Collects the patterns between each filter's first "(" and last ")" into one filter. "Images
// (*.png *.jpg)" and "Movies (*.mov)" give "All Media (*.png *.jpg *.mov)"; a filter without
// brackets adds nothing.
QString allOf(const QStringList &filters)
{
    QStringList patterns;
    for (const QString &filter : filters) {
        const qsizetype open = filter.indexOf(QLatin1Char('('));
        const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close > open)
            patterns << filter.mid(open + 1, close - open - 1);
    }
    return QStringLiteral("All Media (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

MediaPanels::MediaPanels(ProjectController &controller, QWidget *parent, FileChooser chooser)
    : m_controller(controller), m_parent(parent), m_chooser(std::move(chooser))
{
}

FilePanelRequest MediaPanels::importMediaRequest()
{
    const QStringList kinds{images(), movies(), audio()};
    // The combined filter goes first because the file dialog starts with the first one selected.
    return {QStringLiteral("Import Media"), QStringList{allOf(kinds)} + kinds, true};
}

FilePanelRequest MediaPanels::addMediaRequest()
{
    const QStringList kinds{images(), movies()};
    return {QString(), QStringList{allOf(kinds)} + kinds, false};
}

FilePanelRequest MediaPanels::replaceImageRequest()
{
    return {QString(), {QStringLiteral("PNG or JPEG Images (*.png *.jpg *.jpeg)")}, false};
}

FilePanelRequest MediaPanels::replaceAssetFileRequest(const ProjectController &controller,
                                                      const library::OrganizerItem &item)
{
    const QString title = QStringLiteral("Replace \u201C%1\u201D").arg(item.originalName);
    // A picture in use as a logo gets the narrower PNG or JPEG filter of the logo panel, so both
    // ways of replacing a logo offer the same kinds of file.
    if (library::isAssetUsedAsLogo(controller, item))
        return {title, replaceImageRequest().nameFilters, false};
    return {title, {images()}, false};
}

QStringList MediaPanels::choose(const FilePanelRequest &request) const
{
    // A given chooser takes the place of the dialog entirely, and must likewise return an empty
    // list for "nothing chosen".
    if (m_chooser)
        return m_chooser(request);
    const QString folder = dialogStartFolder(QStandardPaths::PicturesLocation);
    // Two semicolons are Qt's separator between name filters.
    const QString filter = request.nameFilters.join(QStringLiteral(";;"));
    if (request.multipleFiles)
        return QFileDialog::getOpenFileNames(m_parent, request.title, folder, filter);
    const QString path = QFileDialog::getOpenFileName(m_parent, request.title, folder, filter);
    // A cancelled dialog gives an empty string; wrapping that in a list would look like one chosen
    // file to the callers.
    return path.isEmpty() ? QStringList() : QStringList{path};
}

QStringList MediaPanels::presentImportMediaPanel()
{
    const QStringList paths = choose(importMediaRequest());
    return paths.isEmpty() ? QStringList() : importFiles(m_controller, paths);
}

void MediaPanels::presentAddMediaPanel(const std::optional<SceneElement> &replacing)
{
    const QStringList paths = choose(addMediaRequest());
    if (paths.isEmpty())
        return;
    // Recorded once a file has been chosen but before the import runs, so the event counts choices
    // and not successful imports.
    analytics::trackEvent(QStringLiteral("media_added"), {{QStringLiteral("source"), QStringLiteral("panel")}});
    importFile(m_controller, paths.first(), replacing);
}

void MediaPanels::presentReplaceImagePanel(const std::optional<SceneElement> &logo)
{
    const QStringList paths = choose(replaceImageRequest());
    if (!paths.isEmpty())
        replaceLogoImage(m_controller, logo, paths.first());
}

void MediaPanels::presentReplaceAssetFilePanel(const library::OrganizerItem &item)
{
    // Items of other kinds are ignored before any dialog opens, since the replacement below works
    // on image files.
    if (item.kind != library::OrganizerItem::Kind::image)
        return;
    const QStringList paths = choose(replaceAssetFileRequest(m_controller, item));
    if (!paths.isEmpty())
        library::replaceImageFile(m_controller, item, paths.first());
}

void MediaPanels::installHooks()
{
    // The hooks outlive this object: they keep the window and the controller weakly and make
    // the panels when asked.
    QPointer<ProjectController> guard(&m_controller);
    QPointer<QWidget> parent(m_parent);
    // Copied into a local so that the lambdas capture the chooser itself and not this object,
    // which may be gone when they run.
    FileChooser chooser = m_chooser;
    m_controller.hooks().presentAddMediaPanel = [guard, parent, chooser](const SceneElement &element) {
        // Only the controller is checked: if the window is gone, the parent is null and the dialog
        // opens without one.
        if (guard)
            MediaPanels(*guard, parent, chooser).presentAddMediaPanel(element);
    };
    m_controller.hooks().replaceImage = [guard, parent, chooser](const SceneElement &logo) {
        if (guard)
            MediaPanels(*guard, parent, chooser).presentReplaceImagePanel(logo);
    };
}

} // namespace kinora::app
