#pragma once

// An engine port whose page answers every script at once and shows as a plain widget,
// for tests of the widgets around the preview.
#include "preview/WebViewPort.h"

#include <QMouseEvent>
#include <QStringList>
#include <QVariantMap>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <memory>

// Stands in for the web view: takes its own clicks and wheel turns, as a page does.
class StandInView : public QWidget
{
public:
    int wheels = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// A page that answers every script at once and shows as a plain widget.
class WidgetPort final : public kinora::preview::WebViewPort
{
public:
    WidgetPort() : view(std::make_unique<StandInView>()) {}
    void setListener(Listener *heard) override { listener = heard; }
    void setUserScripts(const QList<kinora::preview::UserScript> &) override {}
    quint64 load(const QUrl &) override { return ++m_id; }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        ran << script;
        done(QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("value"), answer ? answer(script) : QVariant()}});
    }
    QWidget *widget() override { return view.get(); }
    // The newest navigation asked for (0 before the first).
    quint64 lastLoad() const { return m_id; }
    // What the view's element context menu would offer and do.
    void setContextMenuServices(kinora::preview::ContextMenuServices hooks) override { menuHooks = std::move(hooks); }

    std::unique_ptr<StandInView> view;
    Listener *listener = nullptr; // posts what the page would report
    QStringList ran;
    // The value the page gives a script; nothing when unset.
    std::function<QVariant(const QString &script)> answer;
    kinora::preview::ContextMenuServices menuHooks;

private:
    quint64 m_id = 0;
};


