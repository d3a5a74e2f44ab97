#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <optional>

namespace kinora {
class ProjectController;
}

namespace kinora::inspector {

// The inspector's 32-point pictures of document images. The bytes come from the controller; the
// decode runs off the GUI thread, straight to the shown size; each asset's picture is kept while
// the cache lives (a section owns its cache, so the pictures go with the section).
class AssetThumbnails : public QObject
{
    Q_OBJECT

public:
    static constexpr int side = 32;

    AssetThumbnails(ProjectController &controller, qreal devicePixelRatio, QObject *parent = nullptr);

    // The picture of a still image's `src`: a null image while it decodes (ready follows), none
    // when it has none (no key, no bytes, not an image).
    std::optional<QImage> thumbnail(const QString &src);
    // Pictures held, decoded or failed.
    qsizetype count() const { return m_done.size(); }
    // Bytes held by the decoded pictures.
    qint64 bytes() const;

signals:
    void ready(const QString &src);

private:
    QPointer<ProjectController> m_controller;
    qreal m_ratio;
    QHash<QString, QImage> m_done; // by asset key; a null image: no picture
    QSet<QString> m_running;
};

} // namespace kinora::inspector
