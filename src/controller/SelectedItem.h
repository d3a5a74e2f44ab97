#pragma once

#include <QUuid>

#include <optional>

namespace kinora {

// What is selected in a project window: one element, one zoom segment, one callout segment,
// the music track, or nothing. Being one value, two of them can never be selected at once.
struct SelectedItem
{
    enum class Kind { none, element, zoomSegment, calloutSegment, music };

    Kind kind = Kind::none;
    QUuid id; // the element's or the segment's; null for none and the music track

    static SelectedItem element(const QUuid &id) { return {Kind::element, id}; }
    static SelectedItem zoomSegment(const QUuid &id) { return {Kind::zoomSegment, id}; }
    static SelectedItem calloutSegment(const QUuid &id) { return {Kind::calloutSegment, id}; }
    static SelectedItem music() { return {Kind::music, {}}; }

    bool isNone() const { return kind == Kind::none; }
    // The id when an item of `of` is selected.
    std::optional<QUuid> idOf(Kind of) const
    {
        return kind == of && of != Kind::none && of != Kind::music ? std::optional<QUuid>(id) : std::nullopt;
    }

    friend bool operator==(const SelectedItem &, const SelectedItem &) = default;
};

} // namespace kinora
