#pragma once

#include "document/MediaCatalog.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;

// The built-in catalogue as the organizer shows it: the scene samples (for display only), the
// music tracks (preview, use as the music, drag to the music lane) and the background pictures
// (a click sets the selected scene's background). Rules are pure functions; the views only
// paint and forward.
namespace kinora {
class ProjectController;
}

namespace kinora::organizer {

struct OrganizerServices;
class OrganizerAudioPreviewButton;

struct SceneSample
{
    QString name;
    QString meta;
    QString symbol;
    QColor tint;
};
// The six samples, in their fixed order.
const QList<SceneSample> &sceneSamples();

// A track's second line: its length as m:ss (rounded half away from zero), " • ", its mood.
QString catalogMetaLine(double duration, const QString &mood);
// The artwork colour of a category, matched exactly.
QColor catalogTint(const QString &category);
// The name a track gets as a project asset: its name and its file's extension.
QString expectedOriginalName(const MediaCatalog::Track &track);
QString catalogPreviewKey(const MediaCatalog::Track &track);
// Whether the project's music is this track: its asset came from the catalogue under the
// track's name. A user's own file of that name is not the track.
bool isCurrentCatalogTrack(const ProjectController &controller, const MediaCatalog::Track &track);

// The use-as-music button of a track row.
struct CatalogUseButton
{
    bool shown = false;
    bool enabled = false;
    QString symbol;
    QString help;
};
CatalogUseButton catalogUseButton(bool hovering, bool current, bool projectHasMusic);

// The help of a background tile.
QString backgroundTileHelp(bool sceneSelected);

// Imports the track and makes it the music; reports "music_added" (source "catalog") once it
// is. `done` gets whether it became the music, while the controller lives.
void useCatalogTrackAsMusic(ProjectController &controller, const MediaCatalog::Track &track,
                            std::function<void(bool)> done = {});

// A sample: its artwork and two lines; hover draws a border, nothing else reacts.
class SceneSampleTile : public QWidget
{
    Q_OBJECT
public:
    SceneSampleTile(const SceneSample &sample, QWidget *parent = nullptr);
    static int heightForTileWidth(int width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightForTileWidth(width); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SceneSample m_sample;
    bool m_hovering = false;
};

// A track: artwork (the preview button over it while hovered or previewing), name and meta,
// the use button; a drag source of the track.
class CatalogMusicRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    CatalogMusicRow(const MediaCatalog::Track &track, OrganizerServices &environment, QWidget *parent = nullptr);

    const MediaCatalog::Track &track() const { return m_track; }
    OrganizerAudioPreviewButton *previewButton() const { return m_preview; }
    QToolButton *useButton() const { return m_use; }
    bool isHovering() const { return m_hovering; }
    void useAsMusic();
    // Follows the project's music, the preview and the hover.
    void refresh();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    MediaCatalog::Track m_track;
    OrganizerServices &m_env;
    OrganizerAudioPreviewButton *m_preview = nullptr;
    QToolButton *m_use = nullptr;
    bool m_hovering = false;
    std::optional<QPoint> m_pressAt;
};

// A background picture: a square thumbnail (made off the main thread) and its name; a click
// sets it as the selected scene's background. Dimmed while no scene is selected.
class CatalogBackgroundTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kThumbnailSide = 400;

    CatalogBackgroundTile(const MediaCatalog::Background &background, ProjectController &controller,
                          QWidget *parent = nullptr);
    static int heightForTileWidth(int width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightForTileWidth(width); }

    const std::optional<QImage> &thumbnail() const { return m_thumbnail; }
    bool isDimmed() const;
    void applyBackground();

signals:
    void thumbnailLoaded();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MediaCatalog::Background m_background;
    ProjectController &m_controller;
    std::optional<QImage> m_thumbnail;
    bool m_hovering = false;
};

} // namespace kinora::organizer
