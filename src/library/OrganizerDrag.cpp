/*
 * Keeps a drag's payload in the process and gives the platform a small JSON token in its place.
 * Starting a drag fills the slot and returns mime data with a fresh nonce. Peeking and taking both
 * go through one token check, then apply a window rule: strict for plain targets, looser for those
 * that can copy from another window. A successful take empties the slot, and finish() with the
 * nonce clears a drag that was never dropped.
 */
#include "library/OrganizerDrag.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace kinora::library {

namespace {

// The window id alone could not tell two drags from the same window apart; the nonce, new for each
// drag, does that.
struct Token
{
    QUuid window;
    QUuid nonce;
};

QByteArray encodeToken(const Token &token)
{
    const QJsonObject object{{QStringLiteral("window"), token.window.toString(QUuid::WithoutBraces)},
                             {QStringLiteral("nonce"), token.nonce.toString(QUuid::WithoutBraces)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strict on purpose: the bytes come back through the platform, so anything but the exact shape
// written by encodeToken is refused.
std::optional<Token> decodeToken(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A field added to encodeToken must be counted here too, or every token is refused as
    // malformed.
    if (object.size() != 2)
        return std::nullopt;
    // A missing key or a value that is not a string reads as an empty string, which parses to a
    // null id, so the null check below covers absent, mistyped and unparsable ids alike.
    const QUuid window = QUuid::fromString(object.value(QStringLiteral("window")).toString());
    const QUuid nonce = QUuid::fromString(object.value(QStringLiteral("nonce")).toString());
    if (window.isNull() || nonce.isNull())
        return std::nullopt;
    return Token{window, nonce};
}

} // namespace

QString OrganizerDragSlot::tokenMimeType()
{
    return QStringLiteral("application/x-kinora-organizer-drag");
}

OrganizerDragSlot::Started OrganizerDragSlot::start(const QUuid &sourceWindow, OrganizerDragPayload payload)
{
    return begin(sourceWindow, std::move(payload), nullptr);
}

OrganizerDragSlot::Started OrganizerDragSlot::start(const QUuid &sourceWindow, OrganizerItem asset,
                                                    std::shared_ptr<const CarriedAsset> carried)
{
    return begin(sourceWindow, OrganizerDragPayload(std::move(asset)), std::move(carried));
}

OrganizerDragSlot::Started OrganizerDragSlot::begin(const QUuid &sourceWindow, OrganizerDragPayload payload,
                                                    std::shared_ptr<const CarriedAsset> carried)
{
    const QUuid nonce = QUuid::createUuid();
    auto data = std::make_unique<QMimeData>();
    // The text is read from the payload before the payload is moved into the slot below.
    data->setText(organizerDragText(payload));
    data->setData(tokenMimeType(), encodeToken({sourceWindow, nonce}));
    m_held = Held{sourceWindow, nonce, std::move(payload), std::move(carried)};
    return {std::move(data), nonce};
}

void OrganizerDragSlot::finish(const QUuid &nonce)
{
    // A finish() that arrives after a newer drag has begun carries the old nonce and must not drop
    // the new payload.
    if (m_held && m_held->nonce == nonce)
        m_held.reset();
}

void OrganizerDragSlot::clear()
{
    m_held.reset();
}

// The pointer leads into m_held, so it is valid just until the next start, finish, clear or take.
// The checks run from format to token to match, which lets a caller tell a foreign drag from an
// outdated one.
Result<const OrganizerDragSlot::Held *, DragRefusal> OrganizerDragSlot::held(const QMimeData &data) const
{
    if (!data.hasFormat(tokenMimeType()))
        return Err(DragRefusal::notOrganizerDrag);
    const std::optional<Token> token = decodeToken(data.data(tokenMimeType()));
    if (!token)
        return Err(DragRefusal::malformed);
    if (!m_held || m_held->nonce != token->nonce || m_held->sourceWindow != token->window)
        return Err(DragRefusal::stale);
    return &*m_held;
}

// The returned payload still belongs to the slot; callers must not keep the pointer beyond the
// event they are handling.
Result<const OrganizerDragPayload *, DragRefusal> OrganizerDragSlot::peek(const QMimeData &data,
                                                                         const QUuid &targetWindow) const
{
    const auto inFlight = held(data);
    if (!inFlight)
        return Err(inFlight.error());
    if (inFlight.value()->sourceWindow != targetWindow)
        return Err(DragRefusal::otherWindow);
    return &inFlight.value()->payload;
}

Result<const OrganizerDragPayload *, DragRefusal> OrganizerDragSlot::peekAcrossWindows(const QMimeData &data,
                                                                                      const QUuid &targetWindow) const
{
    const auto inFlight = held(data);
    if (!inFlight)
        return Err(inFlight.error());
    const Held &drag = *inFlight.value();
    // One combination is refused: a project asset from another window without its files. With
    // files it passes, as do favourites and tracks from any window and everything from the target
    // window itself.
    if (drag.sourceWindow != targetWindow && std::holds_alternative<OrganizerItem>(drag.payload) && !drag.carried)
        return Err(DragRefusal::otherWindow);
    return &drag.payload;
}

Result<OrganizerDragSlot::Drop, DragRefusal> OrganizerDragSlot::takeAcrossWindows(const QMimeData &data,
                                                                                const QUuid &targetWindow)
{
    // Success proves that m_held is filled, which is what makes the dereferences below valid.
    const auto accepted = peekAcrossWindows(data, targetWindow);
    if (!accepted)
        return Err(accepted.error());
    const bool fromOtherWindow = m_held->sourceWindow != targetWindow;
    // A drop in the source window gets null even if files were carried, since its project already
    // has the asset. The flag is worked out first, while the slot still holds the source window.
    Drop drop{std::move(m_held->payload), fromOtherWindow ? std::move(m_held->carried) : nullptr};
    // Moving the payload out leaves the optional engaged, so without the reset a second drop with
    // the same token would get an emptied payload; now it is answered as stale.
    m_held.reset();
    return drop;
}

Result<OrganizerDragPayload, DragRefusal> OrganizerDragSlot::take(const QMimeData &data, const QUuid &targetWindow)
{
    const auto held = peek(data, targetWindow);
    if (!held)
        return Err(held.error());
    OrganizerDragPayload payload = std::move(m_held->payload);
    m_held.reset();
    return payload;
}

// Tracks store their label as name, the other two payloads as originalName; a new payload type
// needs one of these or its own branch.
QString organizerDragText(const OrganizerDragPayload &payload)
{
    return std::visit(
        [](const auto &item) {
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, MediaCatalog::Track>)
                return item.name;
            else
                return item.originalName;
        },
        payload);
}

OrganizerDragSlot &sharedOrganizerDragSlot()
{
    // Built on first use and kept until the process exits. The slot takes no lock, so its callers
    // must share one thread.
    static OrganizerDragSlot slot;
    return slot;
}

} // namespace kinora::library
