#pragma once

#include "editing/ZoomTargetPicker.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The rules of the zoom target sheet, apart from its widgets: the pin, the level as shown
// (multiples of 0.05) and the raw level that small scroll steps add up in, the picture's
// size and what the picture draws. Pure.
namespace kinora::editing {

class ZoomTargetSheetState
{
public:
    enum class Magnifier { zoomOut, zoomIn };

    explicit ZoomTargetSheetState(ZoomTargetPickerContext context);

    const ZoomTargetPickerContext &context() const { return m_context; }

    // The still's size in the sheet: 400 high, or 640 wide when that would be wider.
    static QSizeF pictureSize(QSizeF imageSize);
    QSizeF pictureSize() const { return pictureSize(m_context.stillSize()); }

    // The still (or word that none comes) of a context published again for the same zoom.
    void takeStill(const ZoomTargetPickerContext &filled);
    // The zoom's stored level changed while the sheet is open: the sheet shows it unless the
    // user has set a level here.
    void follow(double storedLevel);
    // The level "Set Target" stores: none while the user has not set one here (the zoom keeps
    // the level it has then).
    std::optional<double> chosenLevel() const;

    // When the sheet is shown: the pin on the zoom's target, or on the media's centre.
    void shown();
    // A click or drag at `location` in a picture `size` large.
    void aimAt(QPointF location, QSizeF size);
    void resetToCenter();
    // The slider moved (0.5...3.0); the level snaps to 0.05.
    void slide(double value);
    // A scroll of `deltaY` (points with `precise`, else lines); up zooms in.
    void scroll(double deltaY, bool precise);

    const std::optional<QPointF> &pin() const { return m_pin; }
    double level() const { return m_level; }
    double rawLevel() const { return m_rawLevel; }
    bool canCommit() const { return m_pin.has_value(); }

    // The bright window in still fractions; none before the pin is placed.
    std::optional<QRectF> window() const;
    Magnifier magnifier() const { return m_level < 1.0 ? Magnifier::zoomOut : Magnifier::zoomIn; }
    // "1.25×", "2×", "0.5×".
    QString levelText() const;

    static double snap(double level);

private:
    ZoomTargetPickerContext m_context;
    std::optional<QPointF> m_pin;
    double m_level = 1;
    double m_rawLevel = 1;
    bool m_levelChosen = false;
};

} // namespace kinora::editing
