/*
 * Defines one flat record that serves every kind of element, with optional members for whatever
 * may be left unset. fields() names the JSON key of each member in a single list, and the EnumRaw
 * specializations at the end supply the strings for the enum values. A change to the members or
 * enums therefore usually has to be carried through to those places as well.
 */
#pragma once

#include "model/FrameDescriptor.h"
#include "model/Framing.h"
#include "model/JsonCoding.h"
#include "model/Keyframes.h"
#include "model/ScreenContent.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

#include <optional>

// One thing shown in a scene: text, a 3D model, a media clip or a logo. The same JSON form is
// saved in the project and handed to the preview page as the element's description.
namespace kinora {

struct SceneElement
{
    // Only `text` elements can take their label from their content in displayName(). A new kind
    // also needs its string in the EnumRaw table below.
    enum class Kind { text, model3D, media, logo };
    enum class TextAlign { left, center, right };
    // The order is significant: recipe() uses the numeric value as a row index, so inserting,
    // removing or swapping an effect means changing its table in the same way.
    enum class EntranceEffect { inkBleed, fadeIn, fadeInDown, zoomOut, bounceIn, scaleUp, fadeUpWords, blurInWords };

    // The fixed recipe of an entrance effect.
    struct EntranceRecipe
    {
        double duration = 0;                       // seconds at speed 1
        QString ease;                              // ease name
        // For example, fadeIn starts from opacity 0 and y 30, while fadeInDown differs only in the
        // sign of y.
        QList<QPair<QString, double>> startValues; // property name and the value it starts from
        double wordStagger = 0;                    // seconds between words of a text; 0: as a whole
    };

    QUuid id;
    Kind kind = Kind::text;
    QString key; // object key in the page ("pw-text-1A2B3C4D"); unique within the scene
    QString name;
    // Unset counts as false in displayName(), so a text element then shows its first line instead
    // of `name`.
    std::optional<bool> hasCustomName;
    bool isAuthored = false;
    std::optional<AnimationProps> animation;
    // The value selects a row in recipe(), which holds the duration, ease and start values; the
    // element itself stores only the choice.
    std::optional<EntranceEffect> entranceEffect;
    std::optional<double> entranceSpeed;
    std::optional<bool> exitEnabled;
    // May hold several lines separated by '\n'. Unset, empty or blank text makes displayName()
    // fall back to `name`.
    std::optional<QString> text;
    std::optional<double> fontSize;
    std::optional<qint64> fontWeight;
    std::optional<QString> color;
    std::optional<QString> fontFamily;
    std::optional<bool> italic;
    std::optional<TextAlign> textAlign;
    std::optional<double> lineHeight;
    std::optional<double> letterSpacing;
    std::optional<double> textMaxWidth;
    std::optional<QString> backgroundColor;
    std::optional<double> backgroundPadLeft;
    std::optional<double> backgroundPadRight;
    std::optional<double> backgroundPadY;
    std::optional<double> backgroundRadius;
    std::optional<QString> asset;
    std::optional<ScreenContent> content;
    std::optional<FrameDescriptor> frame;
    std::optional<FramingState> framing;
    std::optional<double> logoWidth;
    std::optional<double> startTime;
    std::optional<double> endTime;
    std::optional<QUuid> sliceGroupID;
    std::optional<double> sourceOffset;
    std::optional<double> playbackSpeed;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> z;

    // Compares every member, including `id`, so a copy given a fresh id is unequal. An unset
    // optional also differs from one holding a value: unset hasCustomName is not equal to false,
    // although displayName() treats both alike.
    friend bool operator==(const SceneElement &, const SceneElement &) = default;

    // The label in lists and menus: for a text element without a custom name, its first
    // non-blank line (trimmed, at most 30 characters and "…"); otherwise `name`.
    QString displayName() const;

    // The recipe of an effect, from the fixed table.
    static const EntranceRecipe &recipe(EntranceEffect effect);

    // Self is deduced, so the one list can work on a const element as well as a mutable one. The
    // strings are the saved form: a member can be renamed freely, but a renamed key no longer
    // matches existing projects. A new member has to be added here too, or equality will see it
    // while the JSON does not carry it.
    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("kind", self.kind);
        io.required("key", self.key);
        io.required("name", self.name);
        io.optional("hasCustomName", self.hasCustomName);
        // Required even though the member starts as false; that initial value is for elements
        // built in code. MusicTrack::fields uses withDefault where a key has a default.
        io.required("isAuthored", self.isAuthored);
        // The nested type lists its own keys, so the JSON inside "animation" is changed in
        // AnimationProps, not here.
        io.optional("animation", self.animation);
        io.optional("entranceEffect", self.entranceEffect);
        io.optional("entranceSpeed", self.entranceSpeed);
        io.optional("exitEnabled", self.exitEnabled);
        io.optional("text", self.text);
        io.optional("fontSize", self.fontSize);
        io.optional("fontWeight", self.fontWeight);
        io.optional("color", self.color);
        io.optional("fontFamily", self.fontFamily);
        io.optional("italic", self.italic);
        io.optional("textAlign", self.textAlign);
        io.optional("lineHeight", self.lineHeight);
        io.optional("letterSpacing", self.letterSpacing);
        io.optional("textMaxWidth", self.textMaxWidth);
        io.optional("backgroundColor", self.backgroundColor);
        io.optional("backgroundPadLeft", self.backgroundPadLeft);
        io.optional("backgroundPadRight", self.backgroundPadRight);
        io.optional("backgroundPadY", self.backgroundPadY);
        io.optional("backgroundRadius", self.backgroundRadius);
        io.optional("asset", self.asset);
        io.optional("content", self.content);
        io.optional("frame", self.frame);
        io.optional("framing", self.framing);
        io.optional("logoWidth", self.logoWidth);
        io.optional("startTime", self.startTime);
        io.optional("endTime", self.endTime);
        io.optional("sliceGroupID", self.sliceGroupID);
        io.optional("sourceOffset", self.sourceOffset);
        io.optional("playbackSpeed", self.playbackSpeed);
        io.optional("x", self.x);
        io.optional("y", self.y);
        io.optional("z", self.z);
    }
};

} // namespace kinora

// Ties each kind to its JSON string. Saved projects contain these strings, so an enumerator may be
// renamed as long as its string stays the same.
template <>
struct kinora::json::EnumRaw<kinora::SceneElement::Kind>
{
    using K = SceneElement::Kind;
    static constexpr std::array values{std::pair{K::text, std::string_view("text")},
                                       std::pair{K::model3D, std::string_view("model3D")},
                                       std::pair{K::media, std::string_view("media")},
                                       std::pair{K::logo, std::string_view("logo")}};
};

// Used for the optional "textAlign" key; the three strings are also CSS text-align keywords.
template <>
struct kinora::json::EnumRaw<kinora::SceneElement::TextAlign>
{
    using A = SceneElement::TextAlign;
    static constexpr std::array values{std::pair{A::left, std::string_view("left")},
                                       std::pair{A::center, std::string_view("center")},
                                       std::pair{A::right, std::string_view("right")}};
};

// Effects are identified in JSON by name, not by number, so reordering the enum leaves saved
// projects readable but still shifts the rows that recipe() picks.
template <>
struct kinora::json::EnumRaw<kinora::SceneElement::EntranceEffect>
{
    using E = SceneElement::EntranceEffect;
    // The array size is deduced from the entries, so leaving out a new effect does not by itself
    // stop this table from compiling.
    static constexpr std::array values{
        std::pair{E::inkBleed, std::string_view("inkBleed")},       std::pair{E::fadeIn, std::string_view("fadeIn")},
        std::pair{E::fadeInDown, std::string_view("fadeInDown")},   std::pair{E::zoomOut, std::string_view("zoomOut")},
        std::pair{E::bounceIn, std::string_view("bounceIn")},       std::pair{E::scaleUp, std::string_view("scaleUp")},
        std::pair{E::fadeUpWords, std::string_view("fadeUpWords")}, std::pair{E::blurInWords, std::string_view("blurInWords")}};
};
