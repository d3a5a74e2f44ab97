#pragma once

#include "app/OverlayRules.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kinora {
class ProjectController;
}

namespace kinora::app {

// The card of a running, finished or failed export: progress with "Cancel", then "Export
// completed" with where it went and "Show in Folder" (and the web preset's embed code to
// copy), or the failure; each closed with "Done". Shows and forwards; ExportOverlayModel and exportOverlayState() decide.
class ExportProgressCard : public QFrame
{
    Q_OBJECT
public:
    explicit ExportProgressCard(ClipboardWriter clipboard, QWidget *parent = nullptr);

    // `exportedPath`: where a finished export went (the movie, or the web set's folder);
    // `notice`: what a finished export says beside its success, fitted to the card.
    void display(double progress, bool completed, const std::optional<QString> &embedSnippet,
                 const std::optional<QString> &failureMessage, const std::optional<QString> &exportedPath = std::nullopt,
                 const std::optional<ExportNotice> &notice = std::nullopt);
    // "Show in Folder" found nothing that could open the folder: the card says so.
    void showFolderNotOpened();
    ExportOverlayState state() const { return m_state; }
    const ExportOverlayModel &model() const { return m_model; }
    // Moves the keyboard into the card once it is shown in a new state: to "Done" once the
    // export has ended, else to the card.
    void takeFocus();

signals:
    void cancelRequested();
    void doneRequested();
    void showInFolderRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshButtons();

    ExportOverlayModel m_model;
    ExportOverlayState m_state = ExportOverlayState::inProgress;
    bool m_focusPending = true;
    std::optional<QString> m_snippet;
    std::optional<QString> m_exportedPath;
    QProgressBar *m_bar;
    QLabel *m_symbol;
    QLabel *m_heading;
    QLabel *m_explanation;
    QLabel *m_failure;
    QLabel *m_notice;
    QLabel *m_location;
    QPushButton *m_cancel;
    QPushButton *m_copy;
    QPushButton *m_show;
    QPushButton *m_done;
};

// The card of a video being converted into the frames the preview shows, or of a stopped
// take still being written; the way to stop it ("Cancel", "Discard") is offered while there
// is one.
class MediaProcessingCard : public QFrame
{
    Q_OBJECT
public:
    explicit MediaProcessingCard(QWidget *parent = nullptr);
    // `cancelLabel`: the button's name; none hides it.
    void display(const QString &title, double progress, const std::optional<QString> &cancelLabel);
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

private:
    QProgressBar *m_bar;
    QLabel *m_heading;
    QLabel *m_detail;
    QPushButton *m_cancel;
};

// Dims the document window (below its menu bar) and takes its clicks while an export or a
// media conversion runs, with the matching card in the middle; follows the controller.
class WindowOverlays : public QWidget
{
    Q_OBJECT
public:
    WindowOverlays(ProjectController &controller, QWidget *window, ClipboardWriter clipboard = writeToSystemClipboard);

    WindowOverlay shown() const { return m_shown; }
    // The export card while it is shown; a new one each time the export overlay comes up.
    ExportProgressCard *exportCard() const { return m_exportCard; }
    MediaProcessingCard *mediaCard() const { return m_mediaCard; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void refresh();
    void place();

    QPointer<ProjectController> m_controller;
    ClipboardWriter m_clipboard;
    WindowOverlay m_shown = WindowOverlay::none;
    QPointer<ExportProgressCard> m_exportCard;
    QPointer<MediaProcessingCard> m_mediaCard;
};

} // namespace kinora::app
