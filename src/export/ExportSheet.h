#pragma once

#include "export/ExportPlan.h"
#include "export/ExportSheetRules.h"
#include "platform/Result.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace kinora {
class Project;
class ProjectController;
}

namespace kinora::exporting {

// What the sheet asks the save dialog.
struct DestinationRequest
{
    QString title;      // "Export Video", "Export Image"
    QString suggestion; // the suggested file or folder name
    QString filter;     // empty: a folder is chosen (the web set)
};

// Where the user chose to export to; none when the dialog was cancelled.
using DestinationPicker = std::function<std::optional<QString>(QWidget *parent, const DestinationRequest &request)>;

// The save dialog of the desktop: a file with the filter's extension, or for the web set a
// folder name (made by the export when missing). An existing file is confirmed by the dialog.
std::optional<QString> pickDestination(QWidget *parent, const DestinationRequest &request);

// The export sheet of a project window: the Video and Image tabs, one card per format, the
// transparency switch, the summary of what will be written and the Export button. It
// remembers the choice in the settings "exportVideoFormat" and "exportTransparentBackground",
// asks for a destination and hands it on; it starts nothing itself.
class ExportSheet : public QDialog
{
    Q_OBJECT
public:
    ExportSheet(const Project &project, ExportSheetRules rules, QWidget *parent = nullptr);

    void setDestinationPicker(DestinationPicker picker) { m_pick = std::move(picker); }
    // Called with the destination once the sheet has closed.
    std::function<void(const ExportRequest &request)> onExportVideo;
    std::function<void(const QString &path)> onExportImage;

    ExportMedium medium() const { return m_medium; }
    void setMedium(ExportMedium medium);
    // The card shown as chosen (from the stored setting).
    ExportPreset format() const;
    void chooseFormat(ExportPreset preset);

    // Parts, for the window's tests.
    QAbstractButton *cardButton(std::optional<ExportPreset> preset) const;
    QCheckBox *transparencySwitch() const { return m_transparent; }
    QLabel *summaryLabel() const { return m_summary; }
    QPushButton *exportButton() const { return m_export; }

    // The Export button: the selected tab's export.
    void exportSelected();

private:
    void refresh();
    void exportVideo();
    void exportImage();

    const Project &m_project;
    ExportSheetRules m_rules;
    ExportMedium m_medium = ExportMedium::video;
    DestinationPicker m_pick;
    QButtonGroup *m_tabs = nullptr;
    QStackedWidget *m_cards = nullptr;
    QList<QPair<std::optional<ExportPreset>, QAbstractButton *>> m_cardButtons;
    QWidget *m_transparentRow = nullptr;
    QCheckBox *m_transparent = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_export = nullptr;
};

// After a still was exported: a still that was not written is reported in a message on
// `owner`; a written one opens nothing.
void finishStillExport(QWidget *owner, const Result<QString> &written);

// Shows the window's export sheet (window-modal) and wires it to the controller: a video
// export starts the export task; a still is written and the controller's export result set to
// it (the window's export card says where it went), or its failure shown in a message.
// `closed` runs when the sheet closes. On a display without OpenGL a message says why nothing
// can be exported, in place of the sheet (none is answered).
ExportSheet *presentExportSheet(QWidget *window, ProjectController &controller, std::function<void()> closed = {});

} // namespace kinora::exporting
