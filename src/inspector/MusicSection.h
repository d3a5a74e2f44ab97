#pragma once

#include "inspector/SceneSection.h"
#include "model/MusicTrack.h"
#include "widgets/inputs/ScrubFieldRules.h"

#include <QObject>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace kinora {
class ProjectController;
}
namespace kinora::widgets {
class ScrubField;
}

namespace kinora::inspector {

// How much of its file the track plays: "1m" when it plays (nearly) all of it, else
// "30s of 3m 5s".
QString musicLengthText(const MusicTrack &track);

// The music track's section apart from its widgets: volume and fades seeded from the track and
// seeded again when the track changes while no field is edited; each dragged change heard at
// once through the controller's adjustment preview; one commit when an edit ends.
class MusicSectionModel : public QObject
{
    Q_OBJECT

public:
    explicit MusicSectionModel(ProjectController &controller, QObject *parent = nullptr);

    std::optional<MusicTrack> track() const;
    double volume() const { return m_volume; }
    double fadeIn() const { return m_fadeIn; }
    double fadeOut() const { return m_fadeOut; }
    bool isEditing() const { return m_volumeEditing || m_fadeInEditing || m_fadeOutEditing; }
    // What the fade fields take, as the commit limits the fades: the fade-out up to the track's
    // length, the fade-in up to what the fade-out leaves of it; neither past 15 s.
    widgets::ScrubRange fadeInRange() const;
    widgets::ScrubRange fadeOutRange() const;

    // The volume in percent, as the field shows it.
    void setVolumeEditing(bool editing);
    void editVolumePercent(double percent);
    void setFadeInEditing(bool editing);
    void editFadeIn(double seconds);
    void setFadeOutEditing(bool editing);
    void editFadeOut(double seconds);

    // The file chosen in the open panel (none: cancelled) becomes the music.
    void replace(const std::optional<QString> &path);
    void remove();
    const std::optional<QString> &importError() const;

signals:
    void changed();

private:
    void reseed();
    void previewFades();

    ProjectController &m_controller;
    double m_volume = 1;
    double m_fadeIn = 0;
    double m_fadeOut = 0;
    bool m_volumeEditing = false;
    bool m_fadeInEditing = false;
    bool m_fadeOutEditing = false;
};

// The "Music" section: the file with its length, "Replace…" and "Remove", the import error in
// red, and the Volume and Fade fields.
class MusicSection : public QWidget
{
    Q_OBJECT

public:
    explicit MusicSection(ProjectController &controller, QWidget *parent = nullptr);

    MusicSectionModel &model() { return *m_model; }
    widgets::ScrubField *volumeField() const { return m_volume; }
    widgets::ScrubField *fadeInField() const { return m_fadeIn; }
    widgets::ScrubField *fadeOutField() const { return m_fadeOut; }
    QLabel *lengthLabel() const { return m_length; }
    QLabel *errorLabel() const { return m_error; }
    QAbstractButton *replaceButton() const { return m_replace; }
    QAbstractButton *removeButton() const { return m_remove; }

private:
    void showModel();

    MusicSectionModel *m_model;
    QLabel *m_name;
    QLabel *m_length;
    QLabel *m_error;
    QAbstractButton *m_replace;
    QAbstractButton *m_remove;
    widgets::ScrubField *m_volume;
    widgets::ScrubField *m_fadeIn;
    widgets::ScrubField *m_fadeOut;
};

} // namespace kinora::inspector
