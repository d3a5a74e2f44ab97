/*
 * Pure functions that translate between stored element data and what the inspector shows:
 * captions, asset keys, frame and colourway choices, and cursor state. Missing optional values are
 * resolved to defaults here, and the click functions compare against those resolved values, so a
 * click on a default that was never stored is not an edit. The cursor passes through a pair of
 * conversions, from the element to a view state and from there to settings.
 */
#include "inspector/MediaInspectorRules.h"

#include <QStringDecoder>

#include <cmath>

namespace kinora::inspector {

namespace {

int mediaRulesHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Callers test for a negative result, since 0 is a valid digit.
    return -1;
}

} // namespace

std::optional<QString> thumbnailAssetKey(const QString &src)
{
    QString rest = src;
    rest.remove(QStringLiteral("plinkwave-asset://"));
    const QByteArray encoded = rest.toUtf8();
    // Escapes are gathered as bytes and decoded as UTF-8 only at the end, because one character
    // can span several of them: "caf%C3%A9" gives the bytes C3 A9, which together make "é".
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must exist before they are read. In "a%4" the sign is at 1 and the size is
        // 3, so 1 + 2 >= 3 rejects it; "%41" passes with 0 + 2 < 3.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = mediaRulesHexValue(encoded.at(i + 1));
        const int low = mediaRulesHexValue(encoded.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        // Skips the two digits; the loop steps over the sign. Decoded bytes are not looked at
        // again, so "%2541" becomes "%41" and not "A".
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString key = utf8.decode(bytes);
    if (utf8.hasError() || key.isEmpty())
        return std::nullopt;
    return key;
}

QString extractionCaption(double progress)
{
    // Written as a negation so that NaN also takes this branch and never reaches the integer cast.
    if (!(progress > 0))
        return QStringLiteral("Extracting…");
    // Truncating keeps 100% for the real end: 0.999 shows 99%.
    return QStringLiteral("Extracting… ") + QString::asprintf("%lld", static_cast<long long>(std::trunc(progress * 100)))
           + QLatin1Char('%');
}

QString cornerRadiusCaption(double radius)
{
    return QStringLiteral("Corner Radius: ") + QString::asprintf("%lld", static_cast<long long>(std::round(radius * 100)))
           + QLatin1Char('%');
}

QString cursorSizeCaption(double size)
{
    return QStringLiteral("Size: ") + QString::asprintf("%.1f", size) + QChar(0x00D7);
}

std::optional<double> logoAspectHeight(double width, const std::optional<ScreenContent> &content)
{
    // The lower bound of 1 also keeps the division below away from zero. With a width of 200 and a
    // 400 × 100 picture the height is 200 * 100 / 400 = 50.
    if (!content || !content->width || !content->height || *content->width < 1 || *content->height < 1)
        return std::nullopt;
    return width * double(*content->height) / double(*content->width);
}

QString logoHeightCaption(double height)
{
    return QStringLiteral("Height ") + QString::asprintf("%lld", static_cast<long long>(std::round(height)))
           + QStringLiteral("px: follows the image's aspect");
}

QString currentFrameID(const SceneElement &element)
{
    if (element.frame && element.frame->catalogID)
        return *element.frame->catalogID;
    return QStringLiteral("flat");
}

QList<FrameCatalog::Colorway> availableColorways(const SceneElement &element)
{
    // An id the catalogue does not know offers no colourways, which also leaves nothing selected
    // unless an id is stored.
    const std::optional<FrameCatalog::Entry> entry = FrameCatalog::entry(currentFrameID(element));
    if (!entry)
        return {};
    const bool clay = element.frame && element.frame->finish == FrameDescriptor::Finish::clay;
    return clay ? entry->clayColors : entry->colorways;
}

std::optional<QString> selectedColorwayID(const SceneElement &element)
{
    // A stored id is returned even when the current finish does not offer it; no swatch then
    // matches.
    if (element.frame && element.frame->colorwayID)
        return element.frame->colorwayID;
    const QList<FrameCatalog::Colorway> offered = availableColorways(element);
    if (offered.isEmpty())
        return std::nullopt;
    return offered.first().id;
}

std::optional<ColorwayChoice> colorwayClick(const SceneElement &element, const QString &clicked)
{
    // With a and b offered and nothing stored, a counts as selected: clicking a gives nothing,
    // clicking b gives b. Once b is stored, clicking a gives an empty choice, which clears the
    // stored id.
    if (selectedColorwayID(element) == clicked)
        return std::nullopt;
    const QList<FrameCatalog::Colorway> offered = availableColorways(element);
    if (!offered.isEmpty() && offered.first().id == clicked)
        return ColorwayChoice{};
    return ColorwayChoice{clicked};
}

std::optional<FrameDescriptor::ShadowPreset> currentShadow(const SceneElement &element)
{
    return element.frame ? element.frame->shadow : std::nullopt;
}

bool shadowClickChanges(const SceneElement &element, std::optional<FrameDescriptor::ShadowPreset> clicked)
{
    return currentShadow(element) != clicked;
}

bool showsFlatFrameRows(const SceneElement &element)
{
    return !element.frame || element.frame->style == FrameDescriptor::Style::flat;
}

double storedCornerRadius(const SceneElement &element)
{
    return element.frame ? element.frame->cornerRadius.value_or(0) : 0;
}

CursorViewState seedCursorViewState(const SceneElement &element)
{
    CursorViewState state;
    if (element.content && element.content->cursor) {
        const CursorSettings &cursor = *element.content->cursor;
        state.visible = cursor.visible;
        state.style = cursor.style.value_or(CursorStyle::pointer);
        state.size = cursor.size;
        state.smoothing = cursor.smoothing;
    }
    return state;
}

CursorSettings editedCursorSettings(const CursorViewState &state)
{
    CursorSettings settings;
    settings.visible = state.visible;
    settings.size = state.size;
    settings.smoothing = state.smoothing;
    // The pointer stays unset, and seeding reads an unset style as the pointer, so the round trip
    // gives the same view state.
    if (state.style == CursorStyle::touch)
        settings.style = CursorStyle::touch;
    return settings;
}

bool cursorModeSelected(const CursorViewState &state, CursorMode mode)
{
    switch (mode) {
    // Hidden wins over the style, so at most one mode is selected: an invisible touch cursor
    // selects only hidden.
    case CursorMode::hidden: return !state.visible;
    case CursorMode::pointer: return state.visible && state.style == CursorStyle::pointer;
    case CursorMode::touch: return state.visible && state.style == CursorStyle::touch;
    }
    return false;
}

std::optional<CursorViewState> cursorModeClick(const CursorViewState &state, CursorMode clicked)
{
    if (cursorModeSelected(state, clicked))
        return std::nullopt;
    CursorViewState next = state;
    if (clicked == CursorMode::hidden) {
        // Only visibility changes; style, size and smoothing stay in the state.
        next.visible = false;
        return next;
    }
    next.visible = true;
    next.style = clicked == CursorMode::touch ? CursorStyle::touch : CursorStyle::pointer;
    return next;
}

} // namespace kinora::inspector
