#pragma once

#include "preview/LayoutDragGesture.h"
#include "preview/PinchZoomState.h"

#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineView;

namespace kinora {
class Project;
}

namespace kinora::preview {

class PreviewEngine;
struct LoadError;

// Where the preview sits in a panel: the page is laid out at the project's output size and
// scaled to fit inside the panel less its padding, centred.
struct PreviewFit
{
    double scale = 1.0; // page pixels to panel pixels
    QRectF rect;        // the scaled preview, in panel coordinates
};
PreviewFit fitPreview(QSizeF panelSize, double padding, QSize projectSize);

// The line under "Preview rendering stopped": why the preview cannot draw.
QString stoppedPreviewDetail(const std::optional<QString> &webGL2Refusal);
// The line under it when the preview's page did not load.
QString failedLoadDetail(const LoadError &error);

// The middle of the project window: the engine's web view at the project's size, scaled to
// fit, with its states around it ("No Scenes", loading, a stopped preview that offers
// "Reload Preview"), pinch and Ctrl+wheel zoom, and the web inspector. It only shows and
// forwards: selection clearing and reloading go out as signals.
class PreviewPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 8;
    static constexpr double kPadding = 16;

    PreviewPanel(PreviewEngine &engine, Project &project, QWidget *parent = nullptr);
    ~PreviewPanel() override;

    PinchZoomState &zoom() { return m_zoom; }
    // The drag of laid-out media recognised from the mouse on the page, in project pixels.
    LayoutDragGesture &layoutDrag() { return m_layoutDrag; }
    PreviewFit currentFit() const;

    // While an export runs pinches are ignored and the zoom is reset.
    void setExporting(bool exporting);
    bool isExporting() const { return m_exporting; }

    // Which state the panel shows; for tests and accessibility.
    bool showsNoScenes() const;
    bool showsLoading() const;
    bool showsStoppedPreview() const;
    // Whether the view's last picture is shown over it while the page changes (see
    // PreviewEngine::holdsPicture).
    bool showsHeldPicture() const;

    // Opens (or raises) a developer-tools window on the preview page.
    void showWebInspector();
    QWidget *webInspectorWindow() const;

signals:
    // A click beside the preview.
    void clearSelectionRequested();
    // "Reload Preview": the engine's automatic-reload count is reset already.
    void reloadRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Takes the engine's web view in, once the engine has one.
    void attachWebView();
    // Asks the engine to make its view, once a sheet over the window has been drawn.
    void requestView();
    void makeViewSoon();
    void updateStates();
    void tintSymbols();
    void holdPicture(bool hold);
    // Shows `look` over the view (or its placeholder) until the hold ends.
    void holdLook(const QPixmap &look);
    void layoutPreview();
    void watchWebViewInput();
    bool handleZoomEvent(QEvent *event);
    void handleMouse(QEvent *event);
    QPointF toPage(QPointF viewPosition) const;

    PreviewEngine &m_engine;
    Project &m_project;
    QPointer<QWidget> m_webView;
    QWidget *m_placeholder = nullptr;
    bool m_viewRequested = false;
    QPointer<QWidget> m_sheetAwaited;
    PinchZoomState m_zoom;
    LayoutDragGesture m_layoutDrag;
    bool m_exporting = false;
    QWidget *m_emptyState = nullptr;
    QLabel *m_noScenesSymbol = nullptr;
    QLabel *m_stoppedSymbol = nullptr;
    QProgressBar *m_loading = nullptr;
    QWidget *m_stoppedPanel = nullptr;
    QLabel *m_stoppedDetail = nullptr;
    QPushButton *m_reload = nullptr;
    QLabel *m_heldPicture = nullptr;
    bool m_holdsPlaceholder = false; // the held look is the placeholder's, not a picture of the view
    QMetaObject::Connection m_heldUntilDrawn;
    QTimer *m_wheelIdle = nullptr;
    QPointer<QWebEngineView> m_inspector;
    QList<QPointer<QObject>> m_filtered;
};

} // namespace kinora::preview
