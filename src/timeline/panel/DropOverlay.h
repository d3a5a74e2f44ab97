#pragma once

#include "timeline/panel/TimelineDrops.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kinora::timeline {

// The band titles: "Add as Media", "Replace Media", "Add as Logo", "Replace Logo".
QString dropBandTitle(library::AssetDropDestination destination, library::AssetDropVerb verb);
// The zone's hint over an empty panel and the notice of a scene that takes nothing.
QString dropZoneHint();
QString dropRefusalText();

// What an organizer drag over the panel looks like, laid over the whole panel and taking no
// input: dashed bands over the Logo and Media groups (the hot one stronger), the dashed zone
// over an empty panel, or the refusal notice on a capsule of our own painting (nothing needs a
// compositor). Appears and goes in 0.15 s; the hot band changes in 0.12 s.
class TimelineDropOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineDropOverlay(QWidget *parent = nullptr);

    // The drag state (none: fade out), where the groups stand and whether a scene is shown.
    void present(const std::optional<AssetDragTargeting> &targeting, const DropBandFrames &frames, bool hasScene);

    // What is painted now (kept while it fades out).
    const std::optional<AssetDragTargeting> &shown() const { return m_shown; }
    bool showsZone() const { return m_shown && !m_hasScene; }
    bool showsNotice() const { return m_shown && m_hasScene && m_shown->options.isEmpty(); }
    // The bands painted, in order media then logo, with their titles.
    QStringList bandTitles() const;
    // 0 (gone) .. 1 (shown).
    double opacity() const { return m_opacity; }
    // 0 .. 1, how far a destination's band shows as hot.
    double hotAmount(library::AssetDropDestination destination) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBand(QPainter &painter, const QRectF &frame, const QString &title, double hot);
    void paintZone(QPainter &painter);
    void paintNotice(QPainter &painter);
    void fadeTo(double target);
    void easeHot(std::optional<library::AssetDropDestination> hot);

    std::optional<AssetDragTargeting> m_shown;
    DropBandFrames m_frames;
    bool m_hasScene = false;
    double m_opacity = 0;
    double m_hotMedia = 0;
    double m_hotLogo = 0;
    double m_hotMediaFrom = 0;
    double m_hotLogoFrom = 0;
    double m_hotMediaTo = 0;
    double m_hotLogoTo = 0;
    QVariantAnimation *m_fade;
    QVariantAnimation *m_hotEase;
};

} // namespace kinora::timeline
