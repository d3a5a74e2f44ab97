#pragma once

#include "model/ScreenContent.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace kinora::inspector {

class AssetThumbnails;

// The labelled row of what an element shows: a 32-point thumbnail (the picture of a still
// image, else the "film" or "photo" symbol) and the file's original name, truncated in the
// middle ("None", in the secondary style, without content).
class ContentSummaryRow : public QWidget
{
    Q_OBJECT

public:
    ContentSummaryRow(const QString &label, AssetThumbnails &thumbnails, QWidget *parent = nullptr);

    void showContent(const std::optional<ScreenContent> &content);

    QLabel *thumbnail() const { return m_thumb; }
    QLabel *nameLabel() const { return m_name; }
    // The symbol shown in place of a picture; empty while the picture shows.
    const QString &symbol() const { return m_symbol; }

private:
    AssetThumbnails &m_thumbnails;
    QLabel *m_thumb;
    QLabel *m_name;
    QString m_symbol;
};

} // namespace kinora::inspector
