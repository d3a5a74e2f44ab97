/*
 * Holds the last page given to setMergedHtml() and answers requests from it. Until that first call
 * there is no page, and requests end as unavailable.
 */
#pragma once

#include "preview/SchemeReply.h"

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace kinora::preview {

// Answers every "plinkwave-project://" URL with the last assembled project page.
class SceneSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit SceneSchemeHandler(QObject *parent = nullptr);

    void setMergedHtml(QByteArray html) { m_mergedHtml = std::move(html); }
    const std::optional<QByteArray> &mergedHtml() const { return m_mergedHtml; }
    // serve() calls the printer without checking it, so it must not be an empty function.
    void setPrinter(LinePrinter printer) { m_print = std::move(printer); }

    SchemeReply serve(const QUrl &url) const;
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    std::optional<QByteArray> m_mergedHtml;
    LinePrinter m_print;
};

} // namespace kinora::preview
