#pragma once

#include "capture/CapturePanel.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QLabel;
class QScreen;
class QToolButton;

namespace kinora::capture {

// Seconds recorded so far, as the heads-up display shows them; notifies only on a change.
class RecordingHudModel : public QObject
{
    Q_OBJECT
public:
    double elapsed() const { return m_elapsed; }
    void setElapsed(double seconds);
signals:
    void elapsedChanged();
private:
    double m_elapsed = 0;
};

// The heads-up display of a running take, near the bottom of the recorded screen: discard,
// restart, and stop with the elapsed time. It never takes the keyboard (Escape does nothing)
// and is moved by dragging its background. The time is read every 0.5 s.
class RecordingHudPanel : public CapturePanel
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;

    RecordingHudPanel(QScreen *screen, std::function<double()> durationProvider, std::function<void()> onStop,
                      std::function<void()> onRestart, std::function<void()> onDiscard);

    RecordingHudModel &model() { return m_model; }
    QToolButton *stopButton() const { return m_stop; }
    QToolButton *restartButton() const { return m_restart; }
    QToolButton *discardButton() const { return m_discard; }
    QLabel *elapsedLabel() const { return m_elapsedLabel; }

    // Stops the timer and closes the panel.
    void closeHud();
    void refresh();

    // Centred on `screen`, 120 points above its bottom edge.
    static QPoint placement(const QRect &screen, QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    RecordingHudModel m_model;
    QTimer m_timer;
    std::function<double()> m_durationProvider;
    QToolButton *m_discard = nullptr;
    QToolButton *m_restart = nullptr;
    QToolButton *m_stop = nullptr;
    QLabel *m_elapsedLabel = nullptr;
};

} // namespace kinora::capture
