#pragma once

#include "model/SceneElement.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kinora {
class ProjectController;
namespace library {
struct OrganizerItem;
}
} // namespace kinora

// The open panels that bring media into a window's project: "Import Media" (files into the
// asset library), adding or replacing media, and a logo's picture. What the panel offers and
// what happens with the choice live here; the panel itself is the desktop's file dialog.
namespace kinora::app {

struct FilePanelRequest
{
    QString title;          // empty: the dialog's own
    QStringList nameFilters; // in the dialog's "Name (*.a *.b)" form
    bool multipleFiles = false;
};

// Asks the user for files: the chosen paths in the panel's order, nothing when cancelled.
using FileChooser = std::function<QStringList(const FilePanelRequest &request)>;

class MediaPanels
{
public:
    // `chooser` empty: the file dialog, modal on `parent`.
    explicit MediaPanels(ProjectController &controller, QWidget *parent = nullptr, FileChooser chooser = {});

    // "Import Media": pictures, movies and audio, several at once, into the asset library.
    // Answers the stored names of the assets added.
    QStringList presentImportMediaPanel();
    // A picture or movie added as media (or replacing the media of `replacing`); reports
    // "media_added" {"source": "panel"} when a file was chosen.
    void presentAddMediaPanel(const std::optional<SceneElement> &replacing = std::nullopt);
    // A PNG or JPEG as the picture of `logo`, or as the selected scene's logo.
    void presentReplaceImagePanel(const std::optional<SceneElement> &logo = std::nullopt);

    // A new file for an image asset of the library, replacing it wherever it shows; nothing
    // for other assets.
    void presentReplaceAssetFilePanel(const library::OrganizerItem &item);

    // Makes the page's context menu ("Replace…") open these panels.
    void installHooks();

    static FilePanelRequest importMediaRequest();
    static FilePanelRequest addMediaRequest();
    static FilePanelRequest replaceImageRequest();
    // Titled after the asset; only PNG and JPEG while a logo shows it (a logo is a still).
    static FilePanelRequest replaceAssetFileRequest(const ProjectController &controller,
                                                    const library::OrganizerItem &item);

private:
    QStringList choose(const FilePanelRequest &request) const;

    ProjectController &m_controller;
    QWidget *m_parent = nullptr;
    FileChooser m_chooser;
};

} // namespace kinora::app
