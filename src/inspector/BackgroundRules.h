#pragma once

#include "document/MediaCatalog.h"
#include "model/Project.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kinora {
class ProjectController;
}

// The Background and Effects sections' rules: the palette, which tile shows as chosen, what
// each control commits, the picture rows' texts and the effect rows' values. Pure functions and
// one small model that holds what the colour controls show; the widgets only show and forward.
namespace kinora::inspector {

// ---- The palette

struct GradientPreset
{
    QString name;
    QString color1; // "#rrggbb", lower case
    QString color2;
    friend bool operator==(const GradientPreset &, const GradientPreset &) = default;
};

// The 35 solid swatches, five rows of seven, "#rrggbb" in lower case.
const QList<QString> &backgroundSwatches();
// The six gradient presets, in order.
const QList<GradientPreset> &gradientPresets();

// ---- Which tile shows as chosen

// The swatch to mark: the scene's colour in lower case, only while neither a gradient nor a
// picture is in force.
std::optional<QString> markedSwatch(const VideoScene &scene);
// A preset is marked when the scene's gradient runs between its two colours (letter case aside).
bool gradientPresetMarked(const GradientPreset &preset, const VideoScene &scene);
// A catalogue picture is marked when it is the scene's picture (its original name is the entry's
// name followed by ".png").
bool catalogBackgroundMarked(const MediaCatalog::Background &entry, const VideoScene &scene);

// ---- What the controls show and commit

// The colour a stored text shows as (black when there is none).
QColor shownBackgroundColor(const std::optional<QString> &stored);
// Noise and speed as the scrub fields show them: × 100, halves away from zero.
int gradientPercent(double value);

// ---- The picture rows

// "Image" when the picture has no name.
QString backgroundPictureName(const SceneBackgroundImage &picture);
// The project asset a picture's source names: the text after the asset scheme, percent-decoded;
// none when that leaves nothing.
std::optional<QString> backgroundPictureAssetKey(const QString &src);
// How much the picture is enlarged to cover the frame, when that is more than 1.05 (none for a
// stretched picture or one without its size).
std::optional<double> backgroundEnlargement(const SceneBackgroundImage &picture, int frameWidth, int frameHeight);
// "1280×720: enlarged 1.5× to fill a 1920×1080 frame, so it may look soft."; none without an
// enlargement. Numbers in the C locale whatever the user's.
std::optional<QString> backgroundResolutionWarning(const SceneBackgroundImage &picture, int frameWidth,
                                                   int frameHeight);

// ---- The Effects section

struct EffectRowSpec
{
    QString label;
    QString parameter;
    double minimum = 0;
    double maximum = 1;
    bool stepper = false; // whole numbers, one at a time
};

struct EffectSpec
{
    QString title;
    QString symbol;
    QString key;
    QString tip;
    QList<EffectRowSpec> rows;
};

// "Depth of Field" and "Motion Blur", with their rows.
const QList<EffectSpec> &offeredEffects();

// Whether the scene's table (the defaults without one) has the effect switched on.
bool effectIsOn(const VideoScene &scene, const QString &effect);
// A parameter as the section shows it: the scene's value, else the default table's, else the
// row's minimum. A stepper's value drops its fraction.
double effectValue(const VideoScene &scene, const QString &effect, const EffectRowSpec &row);
// "Focus Distance: 0.350"; a stepper's value as a whole number.
QString effectValueText(const EffectRowSpec &row, double value);

// ---- The Background section's model

// What the colour controls of one scene's Background section show, seeded from the scene when
// made and whenever its colour or gradient changes. Seeding never writes to the scene: only
// what the user does commits, each one controller operation and one undo step.
class BackgroundSectionModel : public QObject
{
    Q_OBJECT
public:
    BackgroundSectionModel(ProjectController &controller, ScenePtr scene, QObject *parent = nullptr);

    const ScenePtr &scene() const { return m_scene; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor gradientColor2() const { return m_gradientColor2; }
    int noise() const { return m_noise; }
    int speed() const { return m_speed; }
    bool hasGradient() const;

    // A swatch: always "Change Background Color" (nothing when it is the scene's colour already).
    void chooseSwatch(const QString &hex);
    // The custom colour well's accepted colour: replaces a gradient or picture, unless it is
    // the scene's colour already.
    void chooseColor(const QColor &color);
    // The hex field's committed code: always the plain colour, so committing the shown colour
    // while a gradient or picture is in force switches to the plain colour.
    void commitColorCode(const QString &hex);
    // A preset tile: "Apply Gradient".
    void chooseGradientPreset(const GradientPreset &preset);
    // The gradient's colours: the first keeps the gradient ("Change Background Color"), the
    // second is "Change Gradient Color"; a colour equal to the stored one does nothing.
    void chooseGradientColor1(const QColor &color);
    void chooseGradientColor2(const QColor &color);
    // The fields change what they show while dragged; the release commits once.
    void editNoise(int percent);
    void noiseEditingEnded();
    void editSpeed(int percent);
    void speedEditingEnded();
    // New waves, same colours, noise and speed: "Randomize Gradient".
    void randomize();
    // A catalogue picture: nothing when it is the scene's picture already, or its file cannot
    // be found or read; else "Set Background Image".
    void chooseCatalogBackground(const MediaCatalog::Background &entry);
    // "Remove Background Image".
    void removePicture();

signals:
    // What the controls show was set from the scene.
    void seeded();

private:
    void seedColor();
    void seedGradient();

    QPointer<ProjectController> m_controller;
    ScenePtr m_scene;
    QColor m_backgroundColor;
    QColor m_gradientColor2;
    int m_noise = 40;
    int m_speed = 100;
};

} // namespace kinora::inspector
