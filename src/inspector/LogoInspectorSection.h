/*
 * Declares the widget that shows one logo and passes the user's edits to its model. The
 * constructor builds every row and makes the connections, after which the private show methods
 * copy the model or controller state into the rows. The accessors hand out the live child widgets,
 * which stay owned by the section's widget tree.
 */
#pragma once

#include "inspector/SceneSection.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kinora::widgets {
class ScrubField;
}

namespace kinora::inspector {

class AssetThumbnails;
class ContentSummaryRow;
class ElementNameRow;
class LogoInspectorModel;

// The logo's content of the inspector: "Logo" (name, picture, "Replace Image…" and the last
// import's error), "Position", "Size" (width, the height its picture gives) and "Style"
// (opacity). Shows LogoInspectorModel and forwards.
class LogoInspectorSection : public QWidget
{
    Q_OBJECT

public:
    LogoInspectorSection(ProjectController &controller, const QUuid &elementID, InspectorTipHook tips,
                         QWidget *parent = nullptr);

    // Returns a reference because the model is created in the constructor and lives as long as the
    // section.
    LogoInspectorModel &model() const { return *m_model; }
    ElementNameRow *nameRow() const { return m_nameRow; }
    ContentSummaryRow *contentRow() const { return m_content; }
    QPushButton *replaceButton() const { return m_replace; }
    QLabel *errorLabel() const { return m_error; }
    widgets::ScrubField *xField() const { return m_x; }
    widgets::ScrubField *yField() const { return m_y; }
    widgets::ScrubField *widthField() const { return m_width; }
    QLabel *heightCaption() const { return m_height; }
    widgets::ScrubField *opacityField() const { return m_opacity; }

private:
    void showState();
    void showModelRows();
    void showError();
    // Separate from showState() because the width changes during an edit without the model being
    // seeded again.
    void showHeight();

    LogoInspectorModel *m_model;
    AssetThumbnails *m_thumbnails;
    // Guarded, as the section does not own the controller and may outlive it.
    QPointer<ProjectController> m_controller;
    InspectorTipHook m_tips;

    ElementNameRow *m_nameRow = nullptr;
    ContentSummaryRow *m_content = nullptr;
    QPushButton *m_replace = nullptr;
    QLabel *m_error = nullptr;
    widgets::ScrubField *m_x = nullptr;
    widgets::ScrubField *m_y = nullptr;
    widgets::ScrubField *m_width = nullptr;
    QLabel *m_height = nullptr;
    widgets::ScrubField *m_opacity = nullptr;
};

} // namespace kinora::inspector
