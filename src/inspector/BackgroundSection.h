#pragma once

#include "document/MediaCatalog.h"
#include "inspector/BackgroundRules.h"
#include "model/Project.h"
#include "widgets/ReturnPressButton.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kinora {
class ProjectController;
}
namespace kinora::widgets {
class HexColorPicker;
class ScrubField;
} // namespace kinora::widgets

namespace kinora::inspector {

// One colour swatch: a button named for assistive tools ("Background color #FFFFFF") that is
// checked while it is the scene's colour; a click does not uncheck it.
class BackgroundSwatch : public widgets::ReturnPressButton
{
    Q_OBJECT
public:
    BackgroundSwatch(const QString &hex, QWidget *parent = nullptr);
    const QString &hex() const { return m_hex; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    QString m_hex;
};

// The 35 swatches, seven a row, 5 px apart; the marked one has an accent ring.
class BackgroundSwatchGrid : public QWidget
{
    Q_OBJECT
public:
    explicit BackgroundSwatchGrid(QWidget *parent = nullptr);
    void setMarked(const std::optional<QString> &hex);
    const std::optional<QString> &marked() const { return m_marked; }
    QRectF swatchRect(int index) const;
    const QList<BackgroundSwatch *> &swatchButtons() const { return m_buttons; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void chosen(const QString &hex);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QString> m_marked;
    QList<BackgroundSwatch *> m_buttons;
};

// A gradient preset or catalogue picture tile: the gradient or the picture (a plain fill until
// it is decoded, or when it cannot be), an accent ring when it is the scene's. `accessibleName`
// says what it is ("Sunset gradient"); it is checked while marked.
class BackgroundTile : public widgets::ReturnPressButton
{
    Q_OBJECT
public:
    BackgroundTile(const QString &name, const QString &accessibleName, QWidget *parent = nullptr);
    void setGradient(const QColor &first, const QColor &second);
    void setPicture(const QImage &picture);
    bool hasPicture() const { return !m_picture.isNull(); }
    void setMarked(bool marked);
    bool isMarked() const { return isChecked(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    std::optional<std::pair<QColor, QColor>> m_gradient;
    QImage m_picture;
};

// The scene's Background section: colour swatches and the custom colour, the gradient presets
// and, while a gradient is in force, its noise, speed, randomize and colours; the catalogue
// pictures and the scene's own picture. What it shows follows the scene; what it commits is
// BackgroundSectionModel's.
class BackgroundSection : public QWidget
{
    Q_OBJECT
public:
    // `choosePicture` opens the window's picker for a picture file ("Choose Image…", "Replace…").
    BackgroundSection(ProjectController &controller, ScenePtr scene, std::function<void()> choosePicture,
                      QWidget *parent = nullptr);

    BackgroundSectionModel &model() { return *m_model; }
    BackgroundSwatchGrid *swatches() const { return m_swatches; }
    widgets::HexColorPicker *customColor() const { return m_custom; }
    const QList<BackgroundTile *> &presetTiles() const { return m_presets; }
    QWidget *gradientRows() const { return m_gradientRows; }
    widgets::ScrubField *noiseField() const { return m_noise; }
    widgets::ScrubField *speedField() const { return m_speed; }
    QPushButton *randomizeButton() const { return m_randomize; }
    widgets::HexColorPicker *gradientColor1() const { return m_color1; }
    widgets::HexColorPicker *gradientColor2() const { return m_color2; }
    const QList<BackgroundTile *> &catalogTiles() const { return m_catalogTiles; }
    // The picture rows.
    QPushButton *chooseButton() const { return m_choose; }
    QWidget *pictureGroup() const { return m_pictureGroup; }
    QLabel *pictureThumbnail() const { return m_thumbnail; }
    QLabel *pictureName() const { return m_pictureName; }
    QPushButton *replaceButton() const { return m_replace; }
    QPushButton *removeButton() const { return m_remove; }
    QLabel *warningLabel() const { return m_warning; }
    QLabel *errorLabel() const { return m_error; }

private:
    QWidget *buildColorRows();
    QWidget *buildGradientRows();
    QWidget *buildPictureRows();
    void showColors();
    void showPicture();
    void showThumbnail();

    QPointer<ProjectController> m_controller;
    ScenePtr m_scene;
    std::function<void()> m_choosePicture;
    BackgroundSectionModel *m_model;
    BackgroundSwatchGrid *m_swatches = nullptr;
    widgets::HexColorPicker *m_custom = nullptr;
    QList<BackgroundTile *> m_presets;
    QWidget *m_gradientRows = nullptr;
    widgets::ScrubField *m_noise = nullptr;
    widgets::ScrubField *m_speed = nullptr;
    QPushButton *m_randomize = nullptr;
    widgets::HexColorPicker *m_color1 = nullptr;
    widgets::HexColorPicker *m_color2 = nullptr;
    QList<BackgroundTile *> m_catalogTiles;
    QList<MediaCatalog::Background> m_catalog;
    QPushButton *m_choose = nullptr;
    QWidget *m_pictureGroup = nullptr;
    QLabel *m_thumbnail = nullptr;
    QLabel *m_pictureName = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_error = nullptr;
    QString m_thumbnailSource; // the picture the thumbnail shows or is decoding
};

} // namespace kinora::inspector
