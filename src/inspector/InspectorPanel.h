#pragma once

#include "inspector/InspectorChoice.h"
#include "inspector/SceneSection.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace kinora {
class ProjectController;
}

namespace kinora::inspector {

// One titled group of the inspector's list: its header as plain text over its content.
class InspectorSection : public QWidget
{
    Q_OBJECT

public:
    InspectorSection(const QString &title, QWidget *content, QWidget *parent = nullptr);
    QString title() const;
    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

// The window's right-hand column: the empty state, the section of the one selected item, or
// the selected scene's stacked sections, as chooseInspectorContent decides. The content is
// made anew only when the choice's identity changes (another item, another scene, another
// kind); edits of the shown item reach its sections through their own change handlers.
class InspectorPanel : public QScrollArea
{
    Q_OBJECT

public:
    explicit InspectorPanel(ProjectController &controller, InspectorTipHook tips = {}, QWidget *parent = nullptr);

    const InspectorChoice &choice() const { return m_choice; }
    // How often the content was made anew.
    int rebuildCount() const { return m_rebuilds; }
    // The shown sections, in order (none in the empty state).
    QList<InspectorSection *> sections() const;
    InspectorSection *section(const QString &title) const;
    // What "Choose Image…" and "Replace…" of the Background section open (the window's picker).
    void setBackgroundPictureChooser(std::function<void()> choose) { m_chooseBackgroundPicture = std::move(choose); }

signals:
    // The content was made anew for another choice.
    void rebuilt();

private:
    void updateChoice();
    void rebuild();
    QWidget *makeEmptyState();
    void addSceneSections(QVBoxLayout *list, const ScenePtr &scene);
    void addSelectionSection(QVBoxLayout *list);

    QPointer<ProjectController> m_controller;
    InspectorTipHook m_tips;
    InspectorChoice m_choice;
    bool m_built = false;
    int m_rebuilds = 0;
    std::function<void()> m_chooseBackgroundPicture;
};

} // namespace kinora::inspector
