#include "preview/PreviewPanel.h"

#include "model/Project.h"
#include "preview/GLComposition.h"
#include "preview/PreviewEngine.h"
#include "preview/ViewSnapshot.h"
#include "platform/WindowPlacement.h"
#include "platform/ui/Symbols.h"

#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>

namespace kinora::preview {
namespace {

// Ctrl+wheel has no end phase: the zoom springs back once the wheel rests this long, or
// at once when Ctrl is released.
constexpr int kWheelRestMs = 600;
// One wheel notch changes the magnification by this much (before the zoom's sensitivity).
constexpr double kMagnificationPerNotch = 0.1;

QLabel *makeLabel(const QString &text, int pointDelta, bool bold, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

PreviewFit fitPreview(QSizeF panelSize, double padding, QSize projectSize)
{
    const double availableWidth = std::max(panelSize.width() - 2 * padding, 1.0);
    const double availableHeight = std::max(panelSize.height() - 2 * padding, 1.0);
    const double width = std::max(projectSize.width(), 1);
    const double height = std::max(projectSize.height(), 1);
    const double scale = std::min(availableWidth / width, availableHeight / height);
    const QSizeF fitted(width * scale, height * scale);
    const QPointF topLeft((panelSize.width() - fitted.width()) / 2, (panelSize.height() - fitted.height()) / 2);
    return {scale, QRectF(topLeft, fitted)};
}

QString stoppedPreviewDetail(const std::optional<QString> &webGL2Refusal)
{
    if (webGL2Refusal)
        return PreviewPanel::tr("WebGL 2 is not available on this system, and the preview cannot draw without it: %1")
            .arg(*webGL2Refusal);
    return PreviewPanel::tr("The GPU process was lost and automatic recovery didn't take.");
}

QString failedLoadDetail(const LoadError &error)
{
    // A page that was only slow may still get there, and is then shown without a word.
    if (error.kind == LoadError::Kind::notReady)
        return PreviewPanel::tr("The preview's page is not ready: %1. The project shows here as soon as it is.")
            .arg(error.message);
    return PreviewPanel::tr("The preview's page could not be loaded: %1.").arg(describe(error));
}

PreviewPanel::PreviewPanel(PreviewEngine &engine, Project &project, QWidget *parent)
    : QWidget(parent), m_engine(engine), m_project(project)
{
    setObjectName(QStringLiteral("previewPanel"));
    setAutoFillBackground(false);
    setMinimumSize(200, 120);

    if (!engine.hasView()) {
        // Until the engine has its view, an empty stand-in holds the view's place: what is
        // drawn around the preview stays where it is when the view arrives.
        m_placeholder = new QWidget(this);
        m_placeholder->setObjectName(QStringLiteral("previewPlaceholder"));
        m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The window is drawn on the raster path until the view arrives, in a native window
        // able to show GL by then.
        prepareForGL(*window());
    }
    attachWebView();
    connect(&engine, &PreviewEngine::webViewCreated, this, [this] {
        attachWebView();
        updateStates();
    });
    m_zoom.setScriptRunner([this](const QString &script) {
        if (m_webView)
            m_engine.pageCalls().call(script, [](const PageCallResult &) {});
    });
    m_layoutDrag.setBeforeBegin([this] {
        if (m_zoom.isActive())
            m_zoom.endPinch();
    });

    // "No Scenes"
    m_emptyState = new QWidget(this);
    {
        auto *layout = new QVBoxLayout(m_emptyState);
        layout->setSpacing(6);
        m_noScenesSymbol = new QLabel(m_emptyState);
        m_noScenesSymbol->setObjectName(QStringLiteral("noScenesSymbol"));
        m_noScenesSymbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_noScenesSymbol);
        layout->addWidget(makeLabel(tr("No Scenes"), 4, true, false, m_emptyState));
        layout->addWidget(makeLabel(tr("Add a scene to get started"), 0, false, true, m_emptyState));
    }

    m_loading = new QProgressBar(this);
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedSize(160, 8);
    m_loading->setAccessibleName(tr("Loading preview"));

    m_stoppedPanel = new QFrame(this);
    m_stoppedPanel->setObjectName(QStringLiteral("stoppedPreview"));
    m_stoppedPanel->setAutoFillBackground(true);
    static_cast<QFrame *>(m_stoppedPanel)->setFrameShape(QFrame::StyledPanel);
    {
        auto *layout = new QVBoxLayout(m_stoppedPanel);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(10);
        m_stoppedSymbol = new QLabel(m_stoppedPanel);
        m_stoppedSymbol->setObjectName(QStringLiteral("stoppedPreviewSymbol"));
        m_stoppedSymbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_stoppedSymbol);
        layout->addWidget(makeLabel(tr("Preview rendering stopped"), 1, true, false, m_stoppedPanel));
        m_stoppedDetail = makeLabel(QString(), -1, false, true, m_stoppedPanel);
        m_stoppedDetail->setObjectName(QStringLiteral("stoppedPreviewDetail"));
        m_stoppedDetail->setMaximumWidth(360);
        layout->addWidget(m_stoppedDetail);
        layout->addSpacing(4);
        m_reload = new QPushButton(tr("Reload Preview"), m_stoppedPanel);
        m_reload->setDefault(true);
        layout->addWidget(m_reload, 0, Qt::AlignHCenter);
        connect(m_reload, &QPushButton::clicked, this, [this] {
            m_engine.resetAutoReload();
            emit reloadRequested();
        });
    }
    tintSymbols();

    m_heldPicture = new QLabel(this);
    m_heldPicture->setObjectName(QStringLiteral("heldPreviewPicture"));
    m_heldPicture->setScaledContents(true);
    m_heldPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_heldPicture->hide();

    m_wheelIdle = new QTimer(this);
    m_wheelIdle->setSingleShot(true);
    m_wheelIdle->setInterval(kWheelRestMs);
    connect(m_wheelIdle, &QTimer::timeout, this, [this] {
        qApp->removeEventFilter(this);
        m_zoom.endPinch();
    });

    connect(&project, &Project::widthChanged, this, &PreviewPanel::layoutPreview);
    connect(&project, &Project::heightChanged, this, &PreviewPanel::layoutPreview);
    connect(&project, &Project::scenesChanged, this, &PreviewPanel::updateStates);
    connect(&engine, &PreviewEngine::isLoadingChanged, this, &PreviewPanel::updateStates);
    connect(&engine, &PreviewEngine::isProjectLoadedChanged, this, &PreviewPanel::updateStates);
    connect(&engine, &PreviewEngine::needsManualReloadChanged, this, &PreviewPanel::updateStates);
    connect(&engine, &PreviewEngine::loadFailureChanged, this, &PreviewPanel::updateStates);
    connect(&engine, &PreviewEngine::webGL2RefusalChanged, this, &PreviewPanel::updateStates);
    connect(&engine, &PreviewEngine::lacksOpenGLChanged, this, &PreviewPanel::updateStates);
    connect(&engine, &PreviewEngine::holdsPictureChanged, this, &PreviewPanel::holdPicture);
    updateStates();
}

void PreviewPanel::attachWebView()
{
    if (m_webView || !m_engine.webView())
        return;
    // A view shows black until its page's first picture: the placeholder's look stays over it
    // until the engine lets go of that picture, also when the view comes before the first load
    // (on a loaded machine the view is often made while the project's media is still prepared).
    if (m_placeholder && m_placeholder->isVisible()) {
        holdLook(window()->grab(QRect(m_placeholder->mapTo(window(), QPoint()), m_placeholder->size())));
        m_holdsPlaceholder = true;
    }
    m_webView = m_engine.webView();
    composeThroughGL(*window());
    m_webView->setParent(this);
    m_webView->show();
    // The held look stays above the view that joined the panel after it.
    if (m_heldPicture && !m_heldPicture->isHidden())
        holdLook(m_heldPicture->pixmap());
    if (auto *view = qobject_cast<QWebEngineView *>(m_webView.data()))
        view->page()->setBackgroundColor(Qt::transparent);
    watchWebViewInput();
}

PreviewPanel::~PreviewPanel()
{
    qApp->removeEventFilter(this);
    if (m_sheetAwaited)
        m_sheetAwaited->removeEventFilter(this);
    for (const QPointer<QObject> &object : std::as_const(m_filtered)) {
        if (object)
            object->removeEventFilter(this);
    }
    // The web view belongs to the engine: hand it back unscaled, without a pinch transform.
    if (m_webView) {
        m_engine.pageCalls().call(PinchZoomState::resetScript(), [](const PageCallResult &) {});
        if (auto *view = qobject_cast<QWebEngineView *>(m_webView.data()))
            view->setZoomFactor(1.0);
        m_webView->hide();
        m_webView->setParent(nullptr);
    }
    delete m_inspector.data();
}

PreviewFit PreviewPanel::currentFit() const
{
    return fitPreview(size(), kPadding, QSize(m_project.width(), m_project.height()));
}

void PreviewPanel::setExporting(bool exporting)
{
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    m_zoom.setEnabled(!exporting);
    if (exporting)
        m_zoom.resetNow();
}

bool PreviewPanel::showsNoScenes() const
{
    return !m_emptyState->isHidden();
}

bool PreviewPanel::showsLoading() const
{
    return !m_loading->isHidden();
}

bool PreviewPanel::showsStoppedPreview() const
{
    return !m_stoppedPanel->isHidden();
}

bool PreviewPanel::showsHeldPicture() const
{
    return !m_heldPicture->isHidden();
}

void PreviewPanel::holdPicture(bool hold)
{
    disconnect(m_heldUntilDrawn);
    auto *surface = m_webView ? m_webView->findChild<QQuickWidget *>() : nullptr;
    if (hold) {
        if (!m_webView || !m_webView->isVisible())
            return;
        const QImage picture = viewPicture(m_webView);
        if (!picture.isNull() && !m_holdsPlaceholder)
            holdLook(QPixmap::fromImage(picture));
        return;
    }
    if (m_heldPicture->isHidden())
        return;
    if (!surface || !m_webView->isVisible()) {
        m_heldPicture->hide();
        m_holdsPlaceholder = false;
        layoutPreview();
        return;
    }
    if (m_holdsPlaceholder) {
        // The view's first frames are blank, whatever the page drew: the placeholder goes once
        // a picture of the view shows the page.
        auto *snapshot = new ViewSnapshot(m_engine, this);
        QPointer<QLabel> held = m_heldPicture;
        snapshot->take([this, snapshot, held](const QImage &) {
            snapshot->deleteLater();
            m_holdsPlaceholder = false;
            layoutPreview();
            if (held && !m_engine.holdsPicture())
                held->hide();
        });
        return;
    }
    // The page's new picture is out; the view shows it from its next frame on.
    QPointer<QLabel> held = m_heldPicture;
    m_heldUntilDrawn = connect(
        surface->quickWindow(), &QQuickWindow::afterRendering, this,
        [this, held] {
            disconnect(m_heldUntilDrawn);
            QTimer::singleShot(0, this, [held] {
                if (held)
                    held->hide();
            });
        },
        Qt::DirectConnection);
    surface->quickWindow()->update();
}

void PreviewPanel::holdLook(const QPixmap &look)
{
    m_heldPicture->setPixmap(look);
    m_heldPicture->show();
    layoutPreview();
    m_heldPicture->raise();
    m_loading->raise();
    m_stoppedPanel->raise();
}

void PreviewPanel::updateStates()
{
    const bool hasScenes = !m_project.scenes().isEmpty();
    if (m_webView)
        m_webView->setVisible(hasScenes);
    if (m_placeholder)
        m_placeholder->setVisible(hasScenes && !m_webView);
    m_emptyState->setVisible(!hasScenes);
    if (!hasScenes)
        m_heldPicture->hide();
    // Without OpenGL the preview stays stopped: no load ends, and no reload would help.
    const bool lacksOpenGL = m_engine.lacksOpenGL();
    m_loading->setVisible(m_engine.isLoading() && !m_engine.isProjectLoaded() && !lacksOpenGL);
    const std::optional<LoadError> &failedLoad = m_engine.loadFailure();
    const bool loadStopped = hasScenes && failedLoad && !m_engine.needsManualReload();
    m_stoppedPanel->setVisible(m_engine.needsManualReload() || lacksOpenGL || loadStopped);
    m_stoppedDetail->setText(lacksOpenGL   ? missingOpenGLText()
                             : loadStopped ? failedLoadDetail(*failedLoad)
                                           : stoppedPreviewDetail(m_engine.webGL2Refusal()));
    m_reload->setVisible(!lacksOpenGL);
    layoutPreview();
    update();
}

void PreviewPanel::layoutPreview()
{
    const PreviewFit fit = currentFit();
    const QRect previewRect = fit.rect.toAlignedRect();
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), previewRect.size()), kCornerRadius, kCornerRadius);
    const QRegion previewMask(corners.toFillPolygon().toPolygon());
    if (m_placeholder) {
        m_placeholder->setGeometry(previewRect);
        m_placeholder->setMask(previewMask);
    }
    if (m_webView) {
        // The view's first frames are black: until it has drawn the page it draws beside the
        // panel, where nothing of it shows (it stacks above the placeholder's look).
        m_webView->setGeometry(m_holdsPlaceholder ? previewRect.translated(-previewRect.right() - 1, 0) : previewRect);
        // The view shows the page at the fit scale, so the page lays out at the project's size.
        if (auto *view = qobject_cast<QWebEngineView *>(m_webView.data()))
            view->setZoomFactor(std::max(fit.scale, 0.01));
        m_webView->setMask(previewMask);
    }
    const auto centre = [this](QWidget *widget) {
        widget->adjustSize();
        QRect rect(QPoint(0, 0), widget->size());
        rect.moveCenter(this->rect().center());
        widget->setGeometry(rect);
        widget->raise();
    };
    m_heldPicture->setGeometry(previewRect);
    m_heldPicture->setMask(previewMask);
    centre(m_emptyState);
    centre(m_loading);
    centre(m_stoppedPanel);
    update();
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPreview();
}

void PreviewPanel::paintEvent(QPaintEvent *)
{
    // The web engine's set-up waits until the window has been drawn once without it.
    if (!m_engine.hasView() && !m_viewRequested)
        requestView();
    if (m_project.scenes().isEmpty())
        return;
    // A soft shadow under the preview: black at 0.4, about 6 px of blur, 2 px down.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = currentFit().rect.translated(0, 2);
    painter.setPen(Qt::NoPen);
    for (int ring = 6; ring >= 1; --ring) {
        QColor shade(0, 0, 0, int(0.4 * 255 / 6.0));
        painter.setBrush(shade);
        painter.drawRoundedRect(rect.adjusted(-ring, -ring, ring, ring), kCornerRadius + ring, kCornerRadius + ring);
    }
}

void PreviewPanel::requestView()
{
    // The set-up holds the GUI thread for a second or more: a sheet open over the window (the
    // welcome sheet of a first start) that has not been drawn yet would stay black meanwhile,
    // so it is drawn first.
    QWidget *sheet = QApplication::activeModalWidget();
    if (sheet && sheet->isVisible() && sheet != window()) {
        if (m_sheetAwaited != sheet) {
            m_sheetAwaited = sheet;
            sheet->installEventFilter(this);
            sheet->update();
        }
        return;
    }
    makeViewSoon();
}

void PreviewPanel::makeViewSoon()
{
    m_viewRequested = true;
    QTimer::singleShot(0, &m_engine, [engine = &m_engine] { engine->createView(); });
}

void PreviewPanel::mousePressEvent(QMouseEvent *event)
{
    // Only clicks beside the preview reach the panel; the page takes its own.
    const bool onPreview = m_webView && m_webView->isVisible() && m_webView->geometry().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton && !onPreview)
        emit clearSelectionRequested();
    QWidget::mousePressEvent(event);
}

// The application's own drawings in the secondary colour. The desktop's icon theme is not
// asked: its first lookup reads the theme's folders while the first window waits.
void PreviewPanel::tintSymbols()
{
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_noScenesSymbol->setPixmap(ui::symbolIcon(u"film", secondary).pixmap(40, 40));
    m_stoppedSymbol->setPixmap(ui::symbolIcon(u"exclamationmark.triangle", secondary).pixmap(28, 28));
}

void PreviewPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_noScenesSymbol)
        tintSymbols();
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        m_zoom.endPinch();
    QWidget::changeEvent(event);
}

void PreviewPanel::watchWebViewInput()
{
    // The web view hands its input to a child surface made when the page first shows;
    // watch the view and every child it gets.
    m_webView->installEventFilter(this);
    m_filtered.append(m_webView.data());
    for (QObject *child : m_webView->findChildren<QWidget *>()) {
        child->installEventFilter(this);
        m_filtered.append(child);
    }
}

QPointF PreviewPanel::toPage(QPointF viewPosition) const
{
    const double scale = std::max(currentFit().scale, 0.01);
    return viewPosition / scale;
}

bool PreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (m_sheetAwaited && watched == m_sheetAwaited.data()
        && (event->type() == QEvent::Paint || event->type() == QEvent::Hide)) {
        // Posted from its paint, the set-up starts once the sheet's picture is on screen.
        m_sheetAwaited->removeEventFilter(this);
        m_sheetAwaited = nullptr;
        makeViewSoon();
        return false;
    }
    if (event->type() == QEvent::ChildAdded && m_webView
        && (watched == m_webView || m_webView->isAncestorOf(qobject_cast<QWidget *>(watched)))) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType()) {
            child->installEventFilter(this);
            m_filtered.append(child);
        }
        return false;
    }
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Control
        && m_wheelIdle->isActive()) {
        m_wheelIdle->stop();
        qApp->removeEventFilter(this);
        m_zoom.endPinch();
        return false;
    }
    if (watched != qApp && (event->type() == QEvent::NativeGesture || event->type() == QEvent::Wheel))
        return handleZoomEvent(event);
    if (watched != qApp && m_webView
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
            || event->type() == QEvent::MouseButtonRelease))
        handleMouse(event); // the page gets every mouse event as well
    return false;
}

void PreviewPanel::handleMouse(QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF point = toPage(m_webView->mapFromGlobal(mouse->globalPosition()));
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && !m_exporting)
            m_layoutDrag.press(point);
        break;
    case QEvent::MouseMove:
        if (mouse->buttons() & Qt::LeftButton)
            m_layoutDrag.move(point);
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton)
            m_layoutDrag.release();
        break;
    default: break;
    }
}

bool PreviewPanel::handleZoomEvent(QEvent *event)
{
    if (!m_webView)
        return false;
    const QSizeF pageSize(m_project.width(), m_project.height());
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        const QPointF inView = m_webView->mapFromGlobal(gesture->globalPosition());
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            m_zoom.handleMagnify(PinchZoomState::Phase::began, 0, toPage(inView), pageSize);
            return true;
        case Qt::ZoomNativeGesture:
            if (!m_zoom.isActive())
                m_zoom.handleMagnify(PinchZoomState::Phase::began, 0, toPage(inView), pageSize);
            m_zoom.handleMagnify(PinchZoomState::Phase::changed, gesture->value(), toPage(inView), pageSize);
            return true;
        case Qt::EndNativeGesture:
            m_zoom.handleMagnify(PinchZoomState::Phase::ended, 0, toPage(inView), pageSize);
            return true;
        default: return false;
        }
    }
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return false;
    // Ctrl+wheel never reaches the page's own zoom; while exporting it does nothing at all.
    if (!m_zoom.isEnabled())
        return true;
    const QPointF inView = m_webView->mapFromGlobal(wheel->globalPosition());
    if (!m_zoom.isActive()) {
        m_zoom.handleMagnify(PinchZoomState::Phase::began, 0, toPage(inView), pageSize);
        qApp->installEventFilter(this);
    }
    const double notches = wheel->angleDelta().y() / 120.0;
    m_zoom.handleMagnify(PinchZoomState::Phase::changed, notches * kMagnificationPerNotch, toPage(inView), pageSize);
    m_wheelIdle->start();
    return true;
}

void PreviewPanel::showWebInspector()
{
    auto *view = qobject_cast<QWebEngineView *>(m_webView.data());
    if (!view)
        return;
    if (!m_inspector) {
        m_inspector = new QWebEngineView(window());
        m_inspector->setAttribute(Qt::WA_DeleteOnClose);
        m_inspector->setWindowFlags(Qt::Tool);
        m_inspector->setWindowTitle(tr("Web Inspector"));
        m_inspector->resize(1000, 700);
        view->page()->setDevToolsPage(m_inspector->page());
        // Over the project window and on its screen, not wherever the window manager likes.
        const QWidget *over = window();
        const QScreen *screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
        const QRect frame = over->frameGeometry();
        m_inspector->move(
            platform::placedOver(m_inspector->size(), frame, screen ? screen->availableGeometry() : frame).topLeft());
    }
    m_inspector->show();
    m_inspector->raise();
    m_inspector->activateWindow();
}

QWidget *PreviewPanel::webInspectorWindow() const
{
    return m_inspector.data();
}

} // namespace kinora::preview
