/*
 * Works out what the background and effect controls show and which edits they commit. The free
 * functions derive marks, texts and numbers from a scene without changing it. The model keeps a
 * display copy of the colours, noise and speed, seeds it from the scene and reseeds it on the
 * scene's change signals. Edits go the other way, to the controller; a chosen colour is not stored
 * in the model but comes back through the scene's signal, while noise and speed are held in the
 * model until editing ends.
 */
#include "inspector/BackgroundRules.h"

#include "controller/PostProcessingEdits.h"
#include "controller/ProjectController.h"
#include "controller/SceneBackgrounds.h"
#include "model/ScreenContent.h"
#include "model/VideoScene.h"
#include "widgets/HexColor.h"

#include <QUrl>

#include <cmath>

namespace kinora::inspector {

namespace {

// A missing colour equals no text, so a scene without one, although shown as black, still accepts
// an explicit "#000000".
bool sameColourText(const std::optional<QString> &stored, const QString &hex)
{
    return stored && stored->compare(hex, Qt::CaseInsensitive) == 0;
}

// printf-style formatting of one number, never in the user's locale.
QString cLocaleNumber(const char *format, double value)
{
    return QString::asprintf(format, value);
}

} // namespace

// Built on the first call and kept, so the reference stays valid. The entries must stay in lower
// case: the grid compares them exactly with the lower-cased text from markedSwatch.
const QList<QString> &backgroundSwatches()
{
    static const QList<QString> swatches{
        "#ffffff", "#eae7e1", "#c2beb5", "#8b877e", "#55524b", "#2b2925", "#000000", // row 1
        "#fffdf4", "#fdf6dc", "#f9edb6", "#f9d54b", "#a99757", "#4f421c", "#2b240e", // row 2
        "#e5d5b5", "#cdb28b", "#b08557", "#96603c", "#c75d3a", "#933f28", "#57241a", // row 3
        "#8b9a80", "#5c8046", "#33573b", "#41a08e", "#1e4d47", "#48607a", "#38c94a", // row 4
        "#b06fa8", "#43263e", "#7b57c9", "#2b2564", "#5b7fd4", "#263a66", "#2149c9", // row 5
    };
    return swatches;
}

// The order matters to BackgroundSection, which pairs its tiles with these entries by index.
const QList<GradientPreset> &gradientPresets()
{
    static const QList<GradientPreset> presets{
        {"Quenla to Terracotta", "#f9d54b", "#c75d3a"}, {"Blueberry to Spruce", "#5b7fd4", "#1e4d47"},
        {"Plum to Fig", "#7b57c9", "#43263e"},          {"Spruce to Rosemary", "#33573b", "#8b9a80"},
        {"Caramel to Brick", "#b08557", "#933f28"},     {"Navy to Plum Deep", "#263a66", "#43263e"},
    };
    return presets;
}

std::optional<QString> markedSwatch(const VideoScene &scene)
{
    // A gradient uses the scene's plain colour as its first colour, so a stored colour alone does
    // not mean that the plain colour is in force. The result may be a colour outside the palette,
    // in which case no swatch matches it.
    if (scene.backgroundDynamic() || scene.backgroundImage() || !scene.backgroundColor())
        return std::nullopt;
    return scene.backgroundColor()->toLower();
}

bool gradientPresetMarked(const GradientPreset &preset, const VideoScene &scene)
{
    // The gradient's two colours live in different places: the first is the scene's background
    // colour, the second is in backgroundDynamic.
    return scene.backgroundDynamic() && sameColourText(scene.backgroundColor(), preset.color1)
           && scene.backgroundDynamic()->color2.compare(preset.color2, Qt::CaseInsensitive) == 0;
}

bool catalogBackgroundMarked(const MediaCatalog::Background &entry, const VideoScene &scene)
{
    // A picture without an original name compares unequal to every entry. Letter case counts here,
    // unlike in the colour comparisons.
    return scene.backgroundImage() && scene.backgroundImage()->originalName == entry.name + QStringLiteral(".png");
}

QColor shownBackgroundColor(const std::optional<QString> &stored)
{
    return widgets::colorFromHex(stored.value_or(QStringLiteral("#000000")));
}

int gradientPercent(double value)
{
    // Rounding matters because products fall just short: 0.29 * 100 is slightly below 29 in
    // binary, and truncation would show 28.
    return int(std::round(value * 100));
}

QString backgroundPictureName(const SceneBackgroundImage &picture)
{
    return picture.originalName.value_or(QStringLiteral("Image"));
}

std::optional<QString> backgroundPictureAssetKey(const QString &src)
{
    QString rest = src;
    rest.remove(QString(kAssetUrlPrefix));
    // A source without the asset scheme passes through the removal unchanged, so its own decoded
    // text becomes the key.
    const QString key = QUrl::fromPercentEncoding(rest.toUtf8());
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<double> backgroundEnlargement(const SceneBackgroundImage &picture, int frameWidth, int frameHeight)
{
    if (picture.fit == SceneBackgroundImage::Fit::stretch || !picture.width || !picture.height || *picture.width < 1
        || *picture.height < 1)
        return std::nullopt;
    // Covering the frame takes the larger of the two ratios: a 1000×1000 picture in a 1920×1080
    // frame needs max(1.92, 1.08) = 1.92. A 1900×1080 picture gives about 1.01 and stays under the
    // threshold below.
    const double scale = std::max(double(frameWidth) / double(*picture.width), double(frameHeight) / double(*picture.height));
    if (!(scale > 1.05))
        return std::nullopt;
    return scale;
}

std::optional<QString> backgroundResolutionWarning(const SceneBackgroundImage &picture, int frameWidth,
                                                   int frameHeight)
{
    // A scale exists only when both picture sizes are present; the dereferences below rely on this
    // check.
    const std::optional<double> scale = backgroundEnlargement(picture, frameWidth, frameHeight);
    if (!scale)
        return std::nullopt;
    const QChar times(0x00D7);
    return QString::number(*picture.width) + times + QString::number(*picture.height) + QStringLiteral(": enlarged ")
           + cLocaleNumber("%.1f", *scale) + times + QStringLiteral(" to fill a ") + QString::number(frameWidth) + times
           + QString::number(frameHeight) + QStringLiteral(" frame, so it may look soft.");
}

// In each row the second text is the parameter name that effectValue looks up, and the two numbers
// are the row's minimum and maximum. The minimum also serves as the last fallback value.
const QList<EffectSpec> &offeredEffects()
{
    static const QList<EffectSpec> effects{
        {"Depth of Field",
         "camera.aperture",
         "dof",
         "Blur the background to draw focus to your subject.",
         {{"Focus Distance", "focusDistance", 0.01, 5.0, false},
          {"Focal Length", "focalLength", 0.01, 2.0, false},
          {"Bokeh Scale", "bokehScale", 0.1, 15.0, false}}},
        {"Motion Blur",
         "wind",
         "motionBlur",
         "Natural blur on moving elements for smoother motion.",
         {{"Intensity", "intensity", 0.0, 4.0, false},
          {"Velocity Clamp", "velocityClamp", 0.005, 0.3, false},
          {"Samples", "samples", 4, 64, true}}},
    };
    return effects;
}

bool effectIsOn(const VideoScene &scene, const QString &effect)
{
    // A stored table replaces the defaults as a whole: an effect missing from it counts as off,
    // even if the defaults switch it on. effectValue differs, falling back for each parameter.
    const VideoScene::EffectTable table = scene.postProcessing().value_or(EffectConfig::defaults());
    return table.contains(effect) && table.value(effect).enabled;
}

double effectValue(const VideoScene &scene, const QString &effect, const EffectRowSpec &row)
{
    const VideoScene::EffectTable table = scene.postProcessing().value_or(EffectConfig::defaults());
    // A missing parameter shows the default, which is also what its first write stores (the
    // stepper as well: the page would otherwise draw another sample count than shown).
    double value = row.minimum;
    // A stored value is returned as it is, without being limited to the row's range.
    if (table.value(effect).parameters.contains(row.parameter))
        value = table.value(effect).parameters.value(row.parameter);
    else if (EffectConfig::defaults().value(effect).parameters.contains(row.parameter))
        value = EffectConfig::defaults().value(effect).parameters.value(row.parameter);
    return row.stepper ? std::trunc(value) : value;
}

QString effectValueText(const EffectRowSpec &row, double value)
{
    if (row.stepper)
        return QString::number(qint64(value));
    return row.label + QStringLiteral(": ") + cLocaleNumber("%.3f", value);
}

// ---- BackgroundSectionModel

BackgroundSectionModel::BackgroundSectionModel(ProjectController &controller, ScenePtr scene, QObject *parent)
    : QObject(parent), m_controller(&controller), m_scene(std::move(scene))
{
    // Nothing can be connected to seeded yet, so whoever makes the model has to read these first
    // values itself, as BackgroundSection does at the end of its constructor.
    seedColor();
    seedGradient();
    if (!m_scene)
        return;
    connect(m_scene.get(), &VideoScene::backgroundColorChanged, this, [this] {
        seedColor();
        emit seeded();
    });
    connect(m_scene.get(), &VideoScene::backgroundDynamicChanged, this, [this] {
        seedGradient();
        emit seeded();
    });
}

bool BackgroundSectionModel::hasGradient() const
{
    return m_scene && m_scene->backgroundDynamic();
}

void BackgroundSectionModel::seedColor()
{
    m_backgroundColor = shownBackgroundColor(m_scene ? m_scene->backgroundColor() : std::nullopt);
}

void BackgroundSectionModel::seedGradient()
{
    // Without a gradient the fields keep the last one's values.
    if (!m_scene || !m_scene->backgroundDynamic())
        return;
    const SceneBackgroundDynamic gradient = *m_scene->backgroundDynamic();
    m_gradientColor2 = widgets::colorFromHex(gradient.color2);
    m_noise = gradientPercent(gradient.noise);
    m_speed = gradientPercent(gradient.speed);
}

void BackgroundSectionModel::chooseSwatch(const QString &hex)
{
    if (m_controller)
        setBackgroundColor(*m_controller, hex);
}

void BackgroundSectionModel::chooseColor(const QColor &color)
{
    const QString hex = widgets::hexString(color);
    if (!m_controller || !m_scene || sameColourText(m_scene->backgroundColor(), hex))
        return;
    setBackgroundColor(*m_controller, hex);
}

void BackgroundSectionModel::commitColorCode(const QString &hex)
{
    // Lower case gives the stored text the same form as the palette's entries.
    if (m_controller)
        setBackgroundColor(*m_controller, hex.toLower());
}

void BackgroundSectionModel::chooseGradientPreset(const GradientPreset &preset)
{
    if (m_controller)
        applyGradient(*m_controller, preset.color1, preset.color2);
}

void BackgroundSectionModel::chooseGradientColor1(const QColor &color)
{
    const QString hex = widgets::hexString(color);
    if (!m_controller || !m_scene || sameColourText(m_scene->backgroundColor(), hex))
        return;
    setGradientFirstColor(*m_controller, hex);
}

void BackgroundSectionModel::chooseGradientColor2(const QColor &color)
{
    const QString hex = widgets::hexString(color);
    if (!m_controller || !m_scene)
        return;
    // Without a gradient there is no second colour to compare with, so the edit goes on to the
    // controller.
    if (m_scene->backgroundDynamic() && m_scene->backgroundDynamic()->color2.compare(hex, Qt::CaseInsensitive) == 0)
        return;
    setGradientColor(*m_controller, hex);
}

void BackgroundSectionModel::editNoise(int percent)
{
    // Only the model's copy changes and no signal is emitted; the scene learns of the value in
    // noiseEditingEnded.
    m_noise = std::clamp(percent, 0, 100);
}

void BackgroundSectionModel::noiseEditingEnded()
{
    // The scene stores a fraction: 35 is committed as 0.35, which gradientPercent turns back into
    // 35 when the model is reseeded.
    if (m_controller)
        setGradientNoise(*m_controller, m_noise / 100.0);
}

void BackgroundSectionModel::editSpeed(int percent)
{
    // The limit equals the upper end of the Speed field's range in BackgroundSection, so 400 is
    // committed as 4.0.
    m_speed = std::clamp(percent, 0, 400);
}

void BackgroundSectionModel::speedEditingEnded()
{
    if (m_controller)
        setGradientSpeed(*m_controller, m_speed / 100.0);
}

void BackgroundSectionModel::randomize()
{
    if (m_controller)
        randomizeGradient(*m_controller);
}

void BackgroundSectionModel::chooseCatalogBackground(const MediaCatalog::Background &entry)
{
    if (!m_controller || !m_scene || catalogBackgroundMarked(entry, *m_scene))
        return;
    setCatalogBackground(*m_controller, entry);
}

void BackgroundSectionModel::removePicture()
{
    if (m_controller)
        removeBackgroundImage(*m_controller);
}

} // namespace kinora::inspector
