// The controller's one message table: world-actor messages to the player, requests of
// the HUD and its windows, and the local messages of the host, the client and the
// controller itself meet in Receive. Every record is read at the offsets it is sent with
// and only after its size has been checked; what the table does not know goes to the
// character-system share and then to the player actor.
#include "worldactor/player/basectrlplayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/textrscmgr.h"
#include "definitions/weapondefs.h"
#include "engine/World/collision.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudchatmsgdata.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "scripts/dialogscript.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playermessages.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/weapon.h"

namespace {

using namespace playermsg;

// Copies the value out byte by byte, so a record may start at any address and hold its fields
// unaligned. The offset is not checked here: each caller must have compared the record's size
// first. T has to be a plain type that may be copied as raw bytes.
template <class T>
T basectrlplayer_dispatch_Get(const void* data, std::size_t at) {
    T value{};
    std::memcpy(&value, static_cast<const BYTE*>(data) + at, sizeof value);
    return value;
}

// The width written is that of T, not that of the field in the record. Calls that pass a constant
// therefore name the type: Put<std::uint16_t>(block, 0, id) writes two bytes, while a deduced
// 32-bit type would run over the field at offset 2.
template <class T>
void basectrlplayer_dispatch_Put(void* data, std::size_t at, T value) {
    std::memcpy(static_cast<BYTE*>(data) + at, &value, sizeof value);
}

// Packs values one after another without padding. DropItem builds its spawn data this way: six
// floats and one 8-byte pointer make exactly 32 bytes, so the order of the calls is the layout.
template <class T>
void basectrlplayer_dispatch_Append(std::vector<BYTE>& bytes, T value) {
    const auto* raw = reinterpret_cast<const BYTE*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

kvVector3 basectrlplayer_dispatch_Vector(const void* data, std::size_t at) {
    return kvVector3{basectrlplayer_dispatch_Get<float>(data, at), basectrlplayer_dispatch_Get<float>(data, at + 4),
                     basectrlplayer_dispatch_Get<float>(data, at + 8)};
}

// Three floats a client or world object hands in; a place or speed that is no number
// would spread to everything the player touches.
bool basectrlplayer_dispatch_Finite(const void* data) {
    float v[3];
    std::memcpy(v, data, sizeof v);
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void basectrlplayer_dispatch_PutVector(void* data, const kvVector3& v) {
    basectrlplayer_dispatch_Put(data, 0, v.X);
    basectrlplayer_dispatch_Put(data, 4, v.Y);
    basectrlplayer_dispatch_Put(data, 8, v.Z);
}

// The longest text taken from a record pointer: chat names, list texts and dialog names
// are the game's own, but a missing terminator must not run on.
constexpr std::size_t basectrlplayer_dispatch_MaxText = 4096;

// A null text counts as length 0, so a copy loop that runs up to this length does nothing for it
// and needs no check of its own.
std::size_t basectrlplayer_dispatch_Length(const char* text) {
    return text ? strnlen(text, basectrlplayer_dispatch_MaxText) : 0;
}

constexpr WORD basectrlplayer_dispatch_MiscGroup = 6;
constexpr WORD basectrlplayer_dispatch_OfflineAppText = 28;
constexpr WORD basectrlplayer_dispatch_StaticTextOffset = 100;
constexpr std::uint32_t basectrlplayer_dispatch_ItemAsk = 1003;
constexpr std::uint32_t basectrlplayer_dispatch_ItemValue = 2;
// This 37 is a message sent to an actor, while the 37 below is the actor type given to the world's
// spawn call. The two numbers belong to different sets and must not be merged into one constant.
constexpr std::uint32_t basectrlplayer_dispatch_TargetHacked = 37;
constexpr std::uint32_t basectrlplayer_dispatch_WorldItemType = 37;
constexpr std::uint32_t basectrlplayer_dispatch_HudPanelDepot = 2;
constexpr std::uint32_t basectrlplayer_dispatch_HudPanelWait = 6;
constexpr std::uint16_t basectrlplayer_dispatch_HackSelector = 25;
constexpr float basectrlplayer_dispatch_BodyHeightFactor = 2.0f;
constexpr float basectrlplayer_dispatch_SecondBodyValue = 0.1f;
constexpr float basectrlplayer_dispatch_NoSpread = -1.0f;
constexpr float basectrlplayer_dispatch_DropRise = 40.0f;
constexpr std::uint32_t basectrlplayer_dispatch_SolidContents = 0x43;
constexpr BYTE basectrlplayer_dispatch_AppAction7 = 7;
constexpr std::uint32_t basectrlplayer_dispatch_ActivateTrigger = 255;

bool basectrlplayer_dispatch_IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// --- the table

bool BASECTRLPLAYER::Receive(std::uint32_t id, std::int32_t size, void* data) {
    // A negative size is nobody's record.
    if (size < 0) return false;
    // These ids are settled before the four handlers are asked, so none of the handlers sees them.
    // NeverPassed is refused outright.
    switch (id) {
    case local::NeverPassed: return false;
    case local::Shot:
        // A shot has to reach both sides. The character system's answer is dropped here, because
        // the usual way through ReceiveFallThrough would stop at a true from it and the player
        // actor would miss the shot.
        BASEPLAYERCHARSYS::Receive(static_cast<std::int32_t>(id), size, data);
        return BASEPLAYER::ProcessMessage(id, size, data) != 0;
    case local::VehicleStat:
        // The answer is false even when the text was shown, so a sender cannot tell from it
        // whether the record was used.
        if (size == 24 && data) DispatchStatText(data, size);
        return false;
    default: break;
    }
    // Each handler sets handled at its start and clears it again in its default case. A known id
    // with a wrong size thus ends here with false and is not offered further; just an unknown id
    // moves on. An id listed in two handlers would be served by the earlier one alone.
    bool handled = false;
    bool result = ReceiveQuery(id, size, data, &handled);
    if (!handled) result = ReceiveWorldEvent(id, size, data, &handled);
    if (!handled) result = ReceiveRequest(id, size, data, &handled);
    if (!handled) result = ReceiveDialog(id, size, data, &handled);
    if (handled) return result;
    return ReceiveFallThrough(id, size, data);
}

// Lets callers with signed ids reach the same table. The cast keeps the bits, so -1 arrives as
// 0xFFFFFFFF.
bool BASECTRLPLAYER::Receive(std::int32_t id, std::int32_t size, void* data) {
    return Receive(static_cast<std::uint32_t>(id), size, data);
}

// The character system is asked first and a true from it ends the matter. The player actor sees
// what the character system did not take, and its answer of any non-zero value becomes true.
bool BASECTRLPLAYER::ReceiveFallThrough(std::uint32_t id, std::int32_t size, void* data) {
    if (BASEPLAYERCHARSYS::Receive(static_cast<std::int32_t>(id), size, data)) return true;
    return BASEPLAYER::ProcessMessage(id, size, data) != 0;
}

// --- queries and setters of the player's state

bool BASECTRLPLAYER::ReceiveQuery(std::uint32_t id, std::int32_t size, void* data, bool* handled) {
    *handled = true;
    // Demands the exact size and a block that is not null. The offsets used in the cases below
    // rest on this check, so a changed record layout needs its size changed here as well.
    auto sized = [&](std::int32_t wanted) { return size == wanted && data; };
    switch (id) {
    case local::BodyHeight:
        // The caller may hand in room for one float or for two. The second value is written just
        // when the block has eight bytes; writing it into a four-byte block would run past its
        // end.
        if (!data || (size != 4 && size != 8)) return false;
        basectrlplayer_dispatch_Put(data, 0, StandingHeight * basectrlplayer_dispatch_BodyHeightFactor);
        if (size == 8) basectrlplayer_dispatch_Put(data, 4, basectrlplayer_dispatch_SecondBodyValue);
        return true;
    case local::CrosshairSpread:
        // The aiming state is the per-frame code's; until it keeps one there is no spread.
        if (!sized(4)) return false;
        basectrlplayer_dispatch_Put(data, 0, basectrlplayer_dispatch_NoSpread);
        return true;
    case CtrlMessage::SetOrientation:  // answers the view angles
        if (!sized(12)) return false;
        basectrlplayer_dispatch_PutVector(data, kvVector3{GetPitch(), GetYaw(), 0.0f});
        return true;
    case CtrlMessage::SetAngles:
        // All three floats must be finite although the first two alone are stored: a record of
        // pitch, yaw and a NaN is refused whole, and the view stays as it was.
        if (!sized(12) || !basectrlplayer_dispatch_Finite(data)) return false;
        viewPitch = basectrlplayer_dispatch_Get<float>(data, 0);
        viewYaw = basectrlplayer_dispatch_Get<float>(data, 4);
        turnState = 0;
        cameraChanged = true;
        return true;
    case CtrlMessage::GetPosition:
        if (!sized(12)) return false;
        basectrlplayer_dispatch_PutVector(data, position);
        return true;
    case CtrlMessage::MoveTo:
        // PushOutOfWalls sends its corrections through this case too, so they pass the same check
        // for finite numbers and the same SnapSnapshots call after the new place is set.
        if (!sized(12) || !basectrlplayer_dispatch_Finite(data)) return false;
        SetStartPlace(basectrlplayer_dispatch_Vector(data, 0));
        SnapSnapshots();
        return true;
    case CtrlMessage::SetVelocity:
        if (!sized(12) || !basectrlplayer_dispatch_Finite(data)) return false;
        SetVelocity(basectrlplayer_dispatch_Vector(data, 0));
        return true;
    case CtrlMessage::SetPosition:  // answers the velocity
        if (!sized(12)) return false;
        basectrlplayer_dispatch_PutVector(data, velocity);
        return true;
    case local::WeaponInHand:
        if (!sized(4)) return false;
        basectrlplayer_dispatch_Put<std::uint32_t>(data, 0, GetWeaponId());
        return true;
    case local::SelectedCharacter:
        if (!sized(4)) return false;
        basectrlplayer_dispatch_Put<std::uint32_t>(data, 0, targetId);
        return true;
    case local::ContainerCount:
    case local::ContainerItem:
    case local::ContainerObject: {
        // One size for each question: 4 bytes for the count, 24 for an item and 8 for the
        // container pointer. The answer is written over the question's own block.
        const std::int32_t wanted = id == local::ContainerCount ? 4 : id == local::ContainerItem ? 24 : 8;
        if (!sized(wanted)) return false;
        // A container window asking while no container is open is out of date. The HUD is told to
        // close it, and the question itself fails.
        if (!openContainer) {
            if (hud) HudMessage(local::CloseContainerWindow, 0, nullptr);
            return false;
        }
        if (id == local::ContainerCount) {
            basectrlplayer_dispatch_Put<std::uint32_t>(data, 0,
                                                       static_cast<std::uint32_t>(openContainer->GetItemCount()));
        } else if (id == local::ContainerItem) {
            // The index is read from offset 0 and stays there. The item pointer goes to 8, the
            // buying price to 16 and the selling price to 20. A null item gets a selling price of
            // 0, since GetSellPrice is asked with the item itself.
            const auto index = basectrlplayer_dispatch_Get<std::int32_t>(data, 0);
            CS_BASEITEMDATA* item = openContainer->GetItemAt(index);
            basectrlplayer_dispatch_Put(data, 8, item);
            basectrlplayer_dispatch_Put(data, 16, openContainer->GetBuyPrice(index, 1.0f));
            basectrlplayer_dispatch_Put(data, 20, item ? openContainer->GetSellPrice(item, 1.0f) : 0.0f);
        } else {
            basectrlplayer_dispatch_Put(data, 0, openContainer);
        }
        return true;
    }
    case local::HudRoot:
        if (!sized(8) || !hud) return false;
        // The pointer is lent: the HUD still belongs to the player, and whoever asked must not
        // delete it.
        basectrlplayer_dispatch_Put(data, 0, hud.get());
        return true;
    default: *handled = false; return false;
    }
}

// --- world events addressed to the player

bool BASECTRLPLAYER::ReceiveWorldEvent(std::uint32_t id, std::int32_t size, void* data, bool* handled) {
    *handled = true;
    auto sized = [&](std::int32_t wanted) { return size == wanted && data; };
    // Accepts longer records as well and leaves the extra bytes unread. The wanted size must cover
    // the last field read: a case that reads a u32 at offset 4 has to ask for 8.
    auto atLeast = [&](std::int32_t wanted) { return size >= wanted && data; };
    switch (id) {
    case local::Damage: {
        if (!sized(static_cast<std::int32_t>(sizeof(DAMAGEMSG)))) return false;
        DAMAGEMSG message;
        std::memcpy(&message, data, sizeof message);
        // ApplyDamage's result is not passed on. The answer true means that the record was well
        // formed, also when the player was dead or took no damage.
        ApplyDamage(message.time, message.damage, message.factor, &message.push, message.force);
        return true;
    }
    case local::ItemPickup: {
        if (!sized(static_cast<std::int32_t>(sizeof(ITEMPICKUPRECORD)))) return false;
        auto* item = basectrlplayer_dispatch_Get<BASEWORLDACTOR*>(data, 8);
        if (!item) return false;
        const std::uint32_t itemId = item->GetId();
        // A client just reports the item's id and changes nothing itself. The lines below run on a
        // server or offline; a server sends the pickup out as well before it hands over the item.
        if (IsClientRole()) return SendControl(localsub::ItemPickup, &itemId, sizeof itemId, 40);
        if (context && context->isServer) SendControl(localsub::ItemPickupSrv, &itemId, sizeof itemId, 20);
        // The block for the character system: its message id at 0, the place at 2 and the item
        // data pointer, taken from offset 16 of the pickup record, at 8. Only afterwards is the
        // world object told that it was taken.
        BYTE give[16] = {};
        basectrlplayer_dispatch_Put<std::uint16_t>(give, 0, localcs::GiveItem);
        basectrlplayer_dispatch_Put<std::uint16_t>(give, 2, localcs::NoPlace);
        basectrlplayer_dispatch_Put(give, 8, basectrlplayer_dispatch_Get<void*>(data, 16));
        CharSystemMessage(localcs::GiveItem, sizeof give, give);
        item->ProcessMessage(local::ItemTaken, 0, nullptr);
        return true;
    }
    case local::CarryRequest:
        if (!sized(static_cast<std::int32_t>(sizeof(CARRYRECORD)))) return false;
        return CarryAlong(data);
    case local::SeatOnObject: {
        if (!sized(static_cast<std::int32_t>(sizeof(SEATONRECORD)))) return false;
        auto* object = basectrlplayer_dispatch_Get<BASEWORLDACTOR*>(data, 8);
        // A seated player is refused before anything changes. Otherwise the active slot is cleared
        // first and the seat taken after it, with the player actor's own EnterSeat rather than the
        // controller's version, which would look the object up by id.
        if (!object || (moveFlags & MOVEFLAG_SEATED)) return false;
        CharSlot(localcs::NoSlot);
        BASEPLAYER::EnterSeat(object, static_cast<const BYTE*>(data)[0]);
        SetSeated(true);
        return true;
    }
    case local::Explosion: {
        if (!sized(static_cast<std::int32_t>(sizeof(EXPLOSIONRECORD)))) return false;
        const kvVector3 centre = basectrlplayer_dispatch_Vector(data, 0);
        const float dx = position.X - centre.X, dy = position.Y - centre.Y, dz = position.Z - centre.Z;
        // The shake gets the straight distance to the centre and the two floats at 12 and 16. A
        // centre 3 away on x and 4 on z, at equal height, gives a distance of 5.
        StartShake(std::sqrt(dx * dx + dy * dy + dz * dz), basectrlplayer_dispatch_Get<float>(data, 12),
                   basectrlplayer_dispatch_Get<float>(data, 16));
        return true;
    }
    case local::StaticText:
        if (!atLeast(6)) return false;
        // The record's signed 16-bit number at offset 4 is moved up by the offset: number 5 shows
        // text 105 of the group.
        ShowText(static_cast<std::uint32_t>(basectrlplayer_dispatch_Get<std::int16_t>(data, 4) +
                                            basectrlplayer_dispatch_StaticTextOffset),
                 basectrlplayer_dispatch_MiscGroup);
        return true;
    case local::FormattedText:
        if (!atLeast(static_cast<std::int32_t>(sizeof(FORMATTEDTEXTRECORD)))) return false;
        ShowFormattedText(data);
        return true;
    case local::GroupText: {
        if (!atLeast(8)) return false;
        const auto group = basectrlplayer_dispatch_Get<std::int32_t>(data, 0);
        const auto index = basectrlplayer_dispatch_Get<std::int32_t>(data, 4);
        // ShowText narrows both numbers to 16 bits. Without this range check index 65536 would
        // wrap to 0 and show an unrelated text.
        if (group < 0 || index < 0 || group > 0xFFFF || index > 0xFFFF) return false;
        ShowText(static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(group));
        return true;
    }
    case local::UseContainer: {
        if (!sized(static_cast<std::int32_t>(sizeof(USECONTAINERRECORD)))) return false;
        if (!DispatchUseContainer(data)) return false;
        // The HUD's block has the two fields the other way round: the byte from offset 8 comes
        // first, and the container pointer from offset 0 goes to 8. It is sent after the container
        // was really opened, so no window appears for a refused one.
        BYTE opened[16] = {};
        opened[0] = static_cast<const BYTE*>(data)[8];
        std::memcpy(opened + 8, data, 8);
        HudMessage(local::HudContainerOpened, sizeof opened, opened);
        return true;
    }
    case local::CloseContainer: {
        if (!sized(8)) return false;
        // The record carries a pointer to the id, not the id itself. A close meant for another
        // container than the open one is refused, so a late message cannot shut the container the
        // player has opened since.
        const auto* containerId = basectrlplayer_dispatch_Get<const std::uint32_t*>(data, 0);
        if (!containerId || !containerOpen || *containerId != containerObjectId) return false;
        return CloseOpenContainer();
    }
    case local::ItemTouch:
        if (!sized(static_cast<std::int32_t>(sizeof(ITEMTOUCHRECORD)))) return false;
        return TouchItem(data);
    case local::DropItem:
        // The character system hands the item object itself.
        if (!sized(8)) return false;
        return DropItem(static_cast<CS_BASEITEMDATA*>(data));
    case local::EnterSeat:
        if (!atLeast(5)) return false;
        // The flag 0 picks the direct way in the controller's EnterSeat: the seat is taken at
        // once, without asking the object first.
        return EnterSeat(basectrlplayer_dispatch_Get<std::uint32_t>(data, 0), static_cast<const BYTE*>(data)[4], 0);
    case local::SeatActor: {
        if (!sized(8)) return false;
        // Starts as null and is written back whatever GetSeatActor returns, so the sender reads
        // null if no seat actor was filled in. The message itself still answers true.
        BASEWORLDACTOR* seat = nullptr;
        GetSeatActor(&seat);
        basectrlplayer_dispatch_Put(data, 0, seat);
        return true;
    }
    case CtrlMessage::WorldGone:
        // The attachments are cleared before the HUD and the weapon hear that the world is gone.
        // NewEngineWorld is the counterpart, handled by WorldBack.
        for (int slot = 0; slot < AttachmentSlots; ++slot) SetItemAttachment(slot, 0);
        HudMessage(CtrlMessage::WorldGone, 0, nullptr);
        if (WEAPON* weapon = GetWeapon()) weapon->HandleMessage(localweapon::WorldGone, 0, nullptr);
        return true;
    case CtrlMessage::NewEngineWorld:
        if (!sized(8)) return false;
        return WorldBack(data);
    case local::RespawnStation: {
        if (!atLeast(8)) return false;
        const auto station = basectrlplayer_dispatch_Get<std::uint16_t>(data, 0);
        const auto world = basectrlplayer_dispatch_Get<std::uint32_t>(data, 4);
        // The station number and the world change places: the message has the station at 0 and the
        // world at 4, the HUD's block the world at 0 and the station at 4.
        BYTE window[8] = {};
        basectrlplayer_dispatch_Put(window, 0, world);
        basectrlplayer_dispatch_Put(window, 4, station);
        HudMessage(local::HudRespawnWindow, sizeof window, window);
        AddRespawnStation(static_cast<std::int32_t>(world), station);
        return true;
    }
    case local::Terminal:
        if (!sized(static_cast<std::int32_t>(sizeof(TERMINALRECORD)))) return false;
        return Terminal(data);
    case local::VehicleDepot: {
        if (!atLeast(4)) return false;
        const std::uint32_t panel[4] = {basectrlplayer_dispatch_HudPanelDepot,
                                        basectrlplayer_dispatch_Get<std::uint32_t>(data, 0), 0, 0};
        HudMessage(local::HudPanel, sizeof panel, const_cast<std::uint32_t*>(panel));
        return true;
    }
    case local::ActionRefresh:
        if (!sized(4)) return false;
        // The flag is set once the character system has agreed. It goes into the current state and
        // into the state to be sent, as in WeaponRefresh below, which sets both without asking.
        if (!CharSystemMessage(localcs::ActionRefresh, 0, nullptr)) return false;
        stateFlags |= PlayerState::Reload;
        sentStateFlags |= PlayerState::Reload;
        return true;
    case local::WeaponForward1:
    case local::WeaponForward2: {
        WEAPON* weapon = GetWeapon();
        return weapon && weapon->HandleMessage(id, size, data) != 0;
    }
    case local::WeaponRefresh: {
        stateFlags |= PlayerState::Reload;
        sentStateFlags |= PlayerState::Reload;
        // The weapon gets the address of a local copy, so that a handler writing to the block
        // cannot change the time shared by the players.
        float now = BASEPLAYER::currentTime;
        if (WEAPON* weapon = GetWeapon()) weapon->HandleMessage(id, sizeof now, &now);
        return true;
    }
    case local::ToolData:
        if (!sized(static_cast<std::int32_t>(sizeof(TOOLDATARECORD)))) return false;
        return SendToolData(data);
    case local::RewardMoney: {
        if (!atLeast(12)) return false;
        // Without an application state the level counts as 0. The float is cut to a whole byte
        // when it is passed on, so 3.9 becomes 3.
        const float level = appState ? appState->GetValue(7) : 0.0f;
        const std::int32_t money =
            AddRewardMoney(basectrlplayer_dispatch_Get<float>(data, 4), static_cast<const BYTE*>(data)[0],
                           static_cast<BYTE>(level), basectrlplayer_dispatch_Get<std::int32_t>(data, 8));
        // The money paid replaces the float at offset 4 that was the input. The sender reads the
        // result there and must fill the field anew before it sends the same record again.
        basectrlplayer_dispatch_Put(data, 4, static_cast<float>(money));
        return true;
    }
    case local::Experience:
        if (!atLeast(9)) return false;
        // The byte at 8 is a switch: with 0 the record is accepted but no experience is added.
        if (static_cast<const BYTE*>(data)[8])
            AddHitExperience(basectrlplayer_dispatch_Get<std::uint16_t>(data, 0),
                             basectrlplayer_dispatch_Get<std::uint16_t>(data, 2),
                             basectrlplayer_dispatch_Get<float>(data, 4));
        return true;
    case local::StateEvent: {
        // A weapon's scope state comes without the value: {u16 27, u8 zoomed, u8 0}.
        const bool full = sized(static_cast<std::int32_t>(sizeof(STATEEVENTRECORD)));
        if (!full && !sized(4)) return false;
        const auto code = basectrlplayer_dispatch_Get<std::uint16_t>(data, 0);
        const bool on = static_cast<const BYTE*>(data)[2] != 0;
        // The four-byte form has no value field, so it is accepted for this one code; any other
        // code in the short form is refused rather than read with a made-up value.
        if (!full && code != stateevent::ForceFirstPerson) return false;
        const auto value = full ? basectrlplayer_dispatch_Get<std::uint32_t>(data, 4) : 0u;
        switch (code) {
        case stateevent::ExternalRequest:
            // Requests are counted, so that two sources can ask for the external view and the
            // first to let go does not end it for the other. The floor of 0 matters for a release
            // without a request: off, then on gives 0 and 1, while an unclamped count would go to
            // -1 and 0 and ignore the request.
            externalRequests += on ? 1 : -1;
            if (externalRequests < 0) externalRequests = 0;
            SetCameraMode(externalRequests > 0 || ExternalCameraSetting(), externalDistance, externalAngle);
            return true;
        case stateevent::WaitIndicator: {
            waitIndicator = static_cast<std::int32_t>(value);
            // The player keeps the value as sent, but the HUD panel just learns whether it is
            // zero: a value of 7 arrives there as 1.
            const std::uint32_t panel[4] = {basectrlplayer_dispatch_HudPanelWait, value != 0 ? 1u : 0u, 0, 0};
            HudMessage(local::HudPanel, sizeof panel, const_cast<std::uint32_t*>(panel));
            return true;
        }
        case stateevent::ForceExternal:
        case stateevent::ForceFirstPerson:
            (code == stateevent::ForceExternal ? forcedExternal : forcedFirstPerson) = on;
            externalViewWanted = ExternalViewFromFlags(ExternalCameraSetting());
            if (tuning) tuning->viewModeChange = 1;
            cameraChanged = true;
            return true;
        // Other codes go straight to the player actor. The character system is not asked, because
        // handled stays true and ReceiveFallThrough is skipped.
        default: return BASEPLAYER::ProcessMessage(id, size, data) != 0;
        }
    }
    default: *handled = false; return false;
    }
}

// --- requests of the HUD and its windows

bool BASECTRLPLAYER::ReceiveRequest(std::uint32_t id, std::int32_t size, void* data, bool* handled) {
    *handled = true;
    auto sized = [&](std::int32_t wanted) { return size == wanted && data; };
    auto atLeast = [&](std::int32_t wanted) { return size >= wanted && data; };
    switch (id) {
    case WAMSG_QUERY: {
        FULLCHARSYSTEM* system = GetCharSystem();
        if (!atLeast(2) || !system) return false;
        // The first two bytes of the block choose the character system's message, and the whole
        // block goes along with them. Answers are written into it, which ActivateActionSlot uses
        // to read an item pointer back from offset 8.
        return system->ReceiveLocalMessage(basectrlplayer_dispatch_Get<std::uint16_t>(data, 0), size, data);
    }
    case local::ExternalCameraReset:
        if (tuning) {
            externalDistance = tuning->externalDistance;
            externalAngle = tuning->externalAngle;
        }
        // The setting comes from the tuning alone here, whereas the state events ask the command
        // parser's variable first through ExternalCameraSetting.
        externalViewWanted = ExternalViewFromFlags(tuning && tuning->externalCamera);
        if (tuning) tuning->viewModeChange = 1;
        cameraChanged = true;
        return true;
    case local::ChatLine: {
        if (!sized(8)) return false;
        const char* text = basectrlplayer_dispatch_Get<const char*>(data, 0);
        if (!IsClientRole() || !text) return false;
        SendChatLine(text);
        return true;
    }
    case local::ActivateSlot:
        if (!atLeast(1)) return false;
        return ActivateActionSlot(static_cast<const BYTE*>(data)[0]);
    case local::CloseContainerWindow: return CloseOpenContainer();
    case local::AddToList:
    case local::RemoveFromList: {
        if (!sized(static_cast<std::int32_t>(sizeof(LISTENTRYRECORD)))) return false;
        if (id == local::AddToList)
            AddCharToList(data);
        else
            RemoveCharFromList(data);
        // The local record has three unused bytes between the list number and the character id;
        // the message to the server packs both into five bytes.
        BYTE payload[5];
        payload[0] = static_cast<const BYTE*>(data)[0];
        basectrlplayer_dispatch_Put(payload, 1, basectrlplayer_dispatch_Get<std::uint32_t>(data, 4));
        SendControl(id == local::AddToList ? localsub::AddToList : localsub::RemoveFromList, payload, sizeof payload,
                    60);
        return true;
    }
    case local::ListText:
    case local::GroupListText: {
        if (!sized(static_cast<std::int32_t>(sizeof(LISTTEXTRECORD)))) return false;
        const char* text = basectrlplayer_dispatch_Get<const char*>(data, 8);
        if (!text) return false;
        // The share reads the index as 32 bits; the window's record carries one byte.
        BYTE shareBlock[16] = {};
        shareBlock[0] = static_cast<const BYTE*>(data)[0];
        basectrlplayer_dispatch_Put(shareBlock, 8, text);
        if (id == local::ListText)
            SendListText(shareBlock);
        else
            SendGroupText(shareBlock);
        const std::size_t length = basectrlplayer_dispatch_Length(text);
        // A text shorter than ListTextWhole is sent entire, a longer one is cut to ListTextCut
        // characters. The terminator is added by hand in both cases, since the cut text has none
        // of its own; the two extra bytes reserved are the index and that terminator.
        const std::size_t kept = length < ListTextWhole ? length : ListTextCut;
        std::vector<BYTE> payload;
        payload.reserve(kept + 2);
        payload.push_back(static_cast<const BYTE*>(data)[0]);
        payload.insert(payload.end(), text, text + kept);
        payload.push_back(0);
        SendControl(id == local::ListText ? localsub::ListText : localsub::GroupText, payload.data(), payload.size(),
                    60);
        return true;
    }
    case local::TradeWindow: {
        if (!atLeast(1)) return false;
        // A non-zero byte needs no action and counts as done. With 0 the trade is cancelled, first
        // in the player's own character system and then by a message carrying the player's id.
        if (static_cast<const BYTE*>(data)[0] != 0) return true;
        BYTE cancel[8] = {};
        basectrlplayer_dispatch_Put<std::uint16_t>(cancel, 0, localcs::TradeCancel);
        basectrlplayer_dispatch_Put<std::uint32_t>(cancel, 4, NoDialogNpc);
        CharSystemMessage(localcs::TradeCancel, sizeof cancel, cancel);
        const std::uint32_t own = GetId();
        SendControl(localsub::TradeCancel, &own, sizeof own, 60);
        return true;
    }
    case local::TradeDeal: {
        if (!atLeast(1)) return false;
        const BYTE accept = static_cast<const BYTE*>(data)[0];
        if (GetDebugLevel() > 2) LogMessage("- %d : rcv LocalMsg SENDPLAYERTRADEMAKEDEAL", static_cast<int>(GetId()));
        BYTE deal[8] = {};
        basectrlplayer_dispatch_Put<std::uint16_t>(deal, 0, localcs::TradeDeal);
        deal[2] = 1;
        deal[4] = accept;
        CharSystemMessage(localcs::TradeDeal, sizeof deal, deal);
        BYTE payload[5];
        basectrlplayer_dispatch_Put<std::uint32_t>(payload, 0, GetId());
        payload[4] = accept;
        SendControl(localsub::TradeDeal, payload, sizeof payload, 60);
        return true;
    }
    case local::AppEntry:
        if (!sized(static_cast<std::int32_t>(sizeof(APPENTRYRECORD)))) return false;
        return ApartmentEntry(data);
    case local::AppAction: {
        if (!atLeast(5)) return false;
        // The outgoing block is the fixed 7, the record's first two bytes, its byte 2 and its byte
        // 4. Byte 3 of the record is left out, which is why the copy is done in pieces and why
        // five bytes are asked for.
        BYTE action[5];
        action[0] = basectrlplayer_dispatch_AppAction7;
        std::memcpy(action + 1, data, 2);
        action[3] = static_cast<const BYTE*>(data)[2];
        action[4] = static_cast<const BYTE*>(data)[4];
        SendAppAction(action, sizeof action);
        return true;
    }
    case WAMSG_HUDTEXT: {
        if (!sized(static_cast<std::int32_t>(sizeof(HUDFORWARDRECORD))) || !hud) return false;
        const auto command = basectrlplayer_dispatch_Get<std::uint32_t>(data, 0);
        // A text goes by its terminator: senders of a bare text record leave the size word
        // as padding, and a block that long would be read past the text. A coloured text
        // (4030) is a {text, colour} block and keeps its size.
        const bool text = command == BASEIFACE::MsgShowText;
        return hud->HandleMessage(command, text ? 0 : basectrlplayer_dispatch_Get<std::int32_t>(data, 4),
                                  basectrlplayer_dispatch_Get<void*>(data, 8));
    }
    case local::PlayerAction:
        if (!data) return false;
        DispatchPlayerAction(data, size);
        return true;
    case local::VehicleStatus: {
        BASEWORLDACTOR* seat = nullptr;
        // Three conditions in a row: the player is seated, the seat's actor is found and it is not
        // null. Then that actor answers in the sender's block with the id unchanged.
        if (!(moveFlags & MOVEFLAG_SEATED) || !GetSeatActor(&seat) || !seat) return false;
        return seat->ProcessMessage(id, size, data) != 0;
    }
    case local::MessageWindow:
        if (!sized(4) || !IsClientRole()) return false;
        return SendControl(localsub::MessageWindow, data, 4, 30);
    case local::AuxWindow:
        if (!atLeast(4)) return false;
        return SendControl(localsub::AuxWindow, data, 4, 60);
    case local::Replicator: {
        // The record may be missing altogether. The server then gets eight zero bytes, so the
        // message has the same length in both cases.
        if (size != 0 && !sized(8)) return false;
        BYTE payload[8] = {};
        if (size == 8) std::memcpy(payload, data, sizeof payload);
        return SendControl(localsub::Replicator, payload, sizeof payload, 120);
    }
    case MSG_CONSOLEVARCHANGED: {
        // The parser announces with size 0 and its own name, no name asks for every
        // setting; a sized block must hold the name's end.
        if (size > 0 && (!data || !std::memchr(data, 0, static_cast<std::size_t>(size)))) return false;
        const char* name = static_cast<const char*>(data);
        OnConsoleVariable(name);
        HudMessage(id, size, data);
        if (FULLCHARSYSTEM* system = GetCharSystem()) system->ReceiveLocalMessage(static_cast<std::int32_t>(id), size, data);
        return true;
    }
    // Forwarded unchanged to the HUD root.
    case 115:
    case 116:
    case 194:
    case 4000:
    case 4001:
    case 4016:
    case CtrlMessage::MenuShown:
    case 4020:
    case 4022:
    case 4024:  // a floating number the actor reports
    case 4025:
    case 4030:
    case 4031:
    case 4033:
    case CtrlMessage::TerminalSystem:
    case local::HudPanel: return HudMessage(id, size, data);
    case CtrlMessage::WorldChange:
        // Unlike the group above, this one answers true even if there is no HUD or the HUD does
        // not take the message.
        HudMessage(id, size, data);
        return true;
    case local::ChatRecord: {
        if (!sized(static_cast<std::int32_t>(sizeof(HUDCHATMSGDATA)))) return false;
        constexpr std::size_t nameAt = offsetof(HUDCHATMSGDATA, Name);
        const char* name = basectrlplayer_dispatch_Get<const char*>(data, nameAt);
        if (!name || !name[0]) basectrlplayer_dispatch_Put(data, nameAt, UnknownSender);
        return HudMessage(id, size, data);
    }
    default: *handled = false; return false;
    }
}

// --- dialogs

bool BASECTRLPLAYER::ReceiveDialog(std::uint32_t id, std::int32_t size, void* data, bool* handled) {
    *handled = true;
    switch (id) {
    case local::DialogStart: {
        if (size != static_cast<std::int32_t>(sizeof(DIALOGSTARTRECORD)) || !data) return false;
        // A second start while a dialog runs is answered with true and changes nothing; the
        // running dialog stays. The record holds the actor at 0, the mission at 8, the two numbers
        // at 16 and 32 and the name at 24.
        if (!dialog)
            CreateDialogScript(basectrlplayer_dispatch_Get<BASEWORLDACTOR*>(data, 0),
                               basectrlplayer_dispatch_Get<const char*>(data, 24),
                               basectrlplayer_dispatch_Get<CS_BASEMISSION*>(data, 8),
                               basectrlplayer_dispatch_Get<std::uint16_t>(data, 16),
                               basectrlplayer_dispatch_Get<std::int32_t>(data, 32));
        return true;
    }
    case local::DialogEnd:
    case local::DialogClosed: return DialogEnd();
    case local::DialogAnswer: {
        if (size != 2 || !data) return false;
        ReceiveFallThrough(local::TalkIdle, 0, nullptr);
        // On a client the answer's first byte goes to the server, and the local script is not
        // advanced here; DialogPass does that. Elsewhere the player's own script takes the answer
        // directly.
        if (IsClientRole())
            SendControl(localsub::DialogAnswer, data, 1, 30);
        else if (dialog)
            dialog->Receive(id, size, data);
        dialogOrbitYaw = static_cast<float>(crt::rand() % 360);
        // The camera gets a new random circle for each answer. Its start is 0 to 359 degrees and
        // its rate runs from -1.0 to 0.8: a draw of 7 gives (7 - 5) / 5 = 0.4, and a draw of 5
        // leaves the camera standing.
        dialogOrbitRate = static_cast<float>(crt::rand() % 10 - 5) / 5.0f;
        dialogOrbitStep = 0.0f;
        externalAngle = dialogOrbitYaw;
        cameraChanged = true;
        return true;
    }
    case local::DialogStep:
    case local::DialogPass:
        // DialogStep is refused on a client, DialogPass is not. Both then feed the script directly
        // under the id of an answer, so nothing is sent to the server again and the camera circle
        // is left alone.
        if (id == local::DialogStep && IsClientRole()) return false;
        if (!dialog) return false;
        inDialog = 1;
        return dialog->Receive(local::DialogAnswer, size, data);
    default: *handled = false; return false;
    }
}

// Deleting needs the complete class, which this source includes; code that knows just the class
// name can still hold the owning pointer. Mission scripts are deleted through this base pointer
// too, which relies on a virtual destructor.
void BASECTRLPLAYER::DialogDelete::operator()(DIALOGSCRIPT* script) const { delete script; }

// Starts a dialog if none is running and returns null otherwise. A mission chooses the mission
// script, no mission the plain one. The player owns the script; the returned pointer is lent and
// ends with DialogEnd.
DIALOGSCRIPT* BASECTRLPLAYER::CreateDialogScript(BASEWORLDACTOR* npc, const char* name, CS_BASEMISSION* mission,
                                                 std::int32_t first, std::int32_t second) {
    if (dialog) return nullptr;
    if (mission)
        dialog.reset(new MISSIONDIALOGSCRIPT(context, this, npc, name, mission, first, second));
    else
        dialog.reset(new DIALOGSCRIPT(context, this, npc, name, first, second));
    HudMessage(local::DialogStart, 0, nullptr);
    inDialog = 1;
    SetCameraMode(true, DialogCameraDistance, DialogCameraAngle);
    if (tuning) tuning->viewModeChange = 1;
    cameraChanged = true;
    dialogOrbitYaw = dialogOrbitRate = dialogOrbitStep = 0.0f;
    // Start comes last: if the script sends messages to the player while starting, they already
    // find the dialog, the dialog flag and the camera in place.
    dialog->Start();
    return dialog.get();
}

// Ends the dialog here, on the server and in the HUD. Without a running dialog it still sends the
// end with NoDialogNpc, so that a window left open is closed.
bool BASECTRLPLAYER::DialogEnd() {
    std::uint32_t npcId = NoDialogNpc;
    if (dialog) {
        WORLDMGR* world = context ? context->worldManager : nullptr;
        BASEWORLDACTOR* npc = world ? world->GetActor(dialog->GetNpcId()) : nullptr;
        // The id is reported just when the world still holds the very same actor under it. The
        // stored pointer is compared and not followed, because the actor may be gone or its id may
        // have passed to another one.
        if (npc && npc == dialog->GetNpc()) npcId = npc->GetId();
    }
    if (IsClientRole()) SendControl(localsub::DialogEnd, &npcId, sizeof npcId, 30);
    if (dialog) {
        inDialog = 0;
        // The script is destroyed before dialogMission is released, so its destructor runs while
        // the mission is still held.
        dialog.reset();
    }
    dialogMission.reset();
    HudMessage(local::DialogEnd, sizeof npcId, &npcId);
    return true;
}

// --- seats

bool BASECTRLPLAYER::EnterSeat(std::uint32_t objectId, BYTE seat, BYTE flag) {
    if (moveFlags & MOVEFLAG_SEATED) return false;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* object = world ? world->GetActor(objectId) : nullptr;
    // With the flag the object is asked for the seat and the player is not seated here. If it
    // agrees, the active slot and the weapon are put away. The screen request follows whether or
    // not it agreed, and a missing object counts as done.
    if (flag) {
        if (!object) return true;
        BYTE ask[sizeof(SEATREQUESTRECORD)] = {};
        basectrlplayer_dispatch_Put<std::uint32_t>(ask, 0, GetId());
        ask[4] = seat;
        ask[5] = 1;
        if (object->ProcessMessage(local::SeatRequest, sizeof ask, ask)) {
            CharSlot(localcs::NoSlot);
            ChangeWeapon(0, BASEPLAYER::currentTime);
        }
        BYTE request[24] = {};
        basectrlplayer_dispatch_Put<std::uint32_t>(request, 0, local::ScreenSeatKind);
        ClientScreenMessage(local::ScreenRequest, sizeof request, request);
        return true;
    }
    // Seated on nothing the player could neither drive nor stand up properly.
    if (!object) return false;
    CharSlot(localcs::NoSlot);
    BASEPLAYER::EnterSeat(object, seat);
    return true;
}

// --- texts

void BASECTRLPLAYER::ShowText(std::uint32_t index, std::uint32_t group) {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!texts) return;
    ShowHudText(texts->GetText(static_cast<WORD>(index), static_cast<WORD>(group)));
}

// Copies the text and puts first and second in place of the placeholders. Returns how many there
// were, or -1 if one had no string or an empty one. "Got %s of %s" with "5" and "9" gives "Got 5
// of 9" and 2. A third placeholder has no string left and gives -1. Unless out is null or its
// capacity 0, it ends as a terminated text even on failure.
int BASECTRLPLAYER::FillPlaceholders(const char* text, const char* first, const char* second, char* out,
                                     std::size_t capacity) {
    if (!out || capacity == 0) return -1;
    out[0] = 0;
    if (!text) return -1;
    const char* strings[2] = {first, second};
    std::size_t written = 0;
    int placeholders = 0;
    bool missing = false;
    auto put = [&](char c) {
        // One byte is kept back for the terminator. A line that does not fit is cut at that point,
        // and the count of placeholders still covers the whole text.
        if (written + 1 < capacity) out[written++] = c;
    };
    const std::size_t length = strnlen(text, basectrlplayer_dispatch_MaxText);
    for (std::size_t i = 0; i < length; ++i) {
        // A percent sign counts at the start or after a space, and if a letter follows. In "100%s"
        // it is copied as it stands, because a digit comes before it.
        const bool starts = i == 0 || text[i - 1] == ' ';
        if (text[i] == '%' && starts && i + 1 < length && basectrlplayer_dispatch_IsLetter(text[i + 1])) {
            // Filled by hand, never through printf: the text is the installation's.
            const char* with = placeholders < 2 ? strings[placeholders] : nullptr;
            ++placeholders;
            if (!with || !with[0]) missing = true;
            for (std::size_t k = 0, n = basectrlplayer_dispatch_Length(with); k < n; ++k) put(with[k]);
            // Skips the letter after the percent sign. One letter is dropped, so "%ld" would leave
            // its "d" in the line.
            ++i;
            continue;
        }
        put(text[i]);
    }
    out[written] = 0;
    return missing ? -1 : placeholders;
}

void BASECTRLPLAYER::ShowFormattedText(const void* record) {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!record || !texts) return;
    const auto index = basectrlplayer_dispatch_Get<std::uint32_t>(record, 0);
    const char* text = texts->GetText(static_cast<WORD>(index), basectrlplayer_dispatch_MiscGroup);
    char line[FormattedTextSize];
    const int placeholders = FillPlaceholders(text, basectrlplayer_dispatch_Get<const char*>(record, 8),
                                              basectrlplayer_dispatch_Get<const char*>(record, 16), line, sizeof line);
    // A text without placeholders is not shown by this way, nor is one with a missing string (-1).
    // The line buffer may hold a half-filled text then, which is why the count is tested and not
    // just the line.
    if ((placeholders == 1 || placeholders == 2) && line[0]) ShowHudText(line);
}

// --- camera

bool BASECTRLPLAYER::ExternalCameraSetting() const {
    COMMANDPARSER* parser = context ? context->commandParser : nullptr;
    // With a command parser its variable decides alone, even when it is 0; the tuning's setting
    // counts where there is no parser.
    if (parser) return parser->GetVariable("ctrl_externalcam") != 0.0;
    return tuning && tuning->externalCamera;
}

bool BASECTRLPLAYER::ExternalViewFromFlags(bool setting) const {
    // The order decides when several flags are set: a forced external view or a dialog beats the
    // forced first person, and that beats the setting and the counted requests. With both force
    // flags on, the view is external.
    if (forcedExternal || inDialog) return true;
    if (forcedFirstPerson) return false;
    return setting || externalRequests > 0;
}

// --- helpers

bool BASECTRLPLAYER::SendControl(BYTE subType, const void* payload, std::size_t length, BYTE sendByte) {
    // An empty payload may come with a null pointer, as for closing a container; the message is
    // then just the head. A null pointer with a length is refused before any bytes are built.
    if (length > 0 && !payload) return false;
    std::vector<BYTE> bytes = ControlHead(subType);
    const auto* raw = static_cast<const BYTE*>(payload);
    if (length > 0) bytes.insert(bytes.end(), raw, raw + length);
    return SendToServer(bytes, sendByte, 4);
}

bool BASECTRLPLAYER::HudMessage(std::uint32_t id, std::int32_t size, void* data) {
    // Without a HUD the answer is false, so most callers send without checking for one.
    return hud && hud->HandleMessage(id, size, data);
}

// The slot is a 32-bit number at offset 4 and the first four bytes stay zero. NoSlot clears the
// active slot, which the seat and world-change code does before going on.
bool BASECTRLPLAYER::CharSlot(std::uint32_t slot) {
    BYTE block[8] = {};
    basectrlplayer_dispatch_Put(block, 4, slot);
    return CharSystemMessage(localcs::ActivateSlot, sizeof block, block);
}

bool BASECTRLPLAYER::CloseOpenContainer() {
    // Nothing is open, yet a window may still be showing: the HUD is told to close it, and false
    // says that there was nothing to release. No message goes to the server.
    if (!containerOpen) {
        HudMessage(local::CloseContainerWindow, 0, nullptr);
        return false;
    }
    // The contents are given back before the window closes and before the server is told, so both
    // follow a container that is already released.
    DispatchReleaseContainer();
    HudMessage(local::CloseContainerWindow, 0, nullptr);
    if (IsClientRole()) SendControl(localsub::CloseContainer, nullptr, 0, 40);
    return true;
}

// Moves the player along with the object it stands on. The record holds the mover at 0 and the two
// transforms at 8 and 16. The result goes into byte 24, where 0 means moved and 1 not moved; the
// return value just says that the record was usable.
bool BASECTRLPLAYER::CarryAlong(void* record) {
    MODELCARRYREQUEST request{basectrlplayer_dispatch_Get<BASEWORLDACTOR*>(record, 0),
                              basectrlplayer_dispatch_Get<const kvTransform*>(record, 8),
                              basectrlplayer_dispatch_Get<const kvTransform*>(record, 16)};
    if (!request.mover || !request.newTransform) return false;
    bool moved = MoveWithModel(request);
    if (moved) {
        // What the server last heard is carried too, so the next update compares alike.
        const kvVector3 own = position, ownValid = lastValidPosition;
        // MoveWithModel works on position, so the last sent place is put there for a second run
        // and the real one restored afterwards. With a lift of 10 a position of 100 becomes 110
        // and a sent place of 98 becomes 108: the difference stays 2. lastValidPosition is
        // restored too, as the second run may change it. If this run fails, the record reports 1.
        position = lastSentPosition;
        moved = MoveWithModel(request);
        lastSentPosition = position;
        position = own;
        lastValidPosition = ownValid;
    }
    static_cast<BYTE*>(record)[24] = moved ? 0 : 1;
    return true;
}

// Puts the player into the new engine world. The order matters: the actors are recreated before
// the HUD hears of it, and the player is pushed out of the walls at the end, when the new world is
// in use.
bool BASECTRLPLAYER::WorldBack(void* data) {
    if (WEAPON* weapon = GetWeapon()) weapon->HandleMessage(localweapon::WorldBack, 0, nullptr);
    SnapSnapshots();
    RecreateActors(basectrlplayer_dispatch_Get<kvWorld*>(data, 0));
    HudMessage(CtrlMessage::NewEngineWorld, 8, data);
    if ((GetTypeMask() & WATYPE_AGGRESSIVE) && HasWeapon()) {
        // On a client the slot is cleared by way of the server, with NoSlot cut to the one byte
        // the message has; elsewhere the character system is told directly. The weapon itself is
        // put away in both cases.
        if (IsClientRole()) {
            const BYTE none = static_cast<BYTE>(localcs::NoSlot);
            SendControl(localsub::ActivateSlot, &none, 1, 250);
        } else {
            CharSlot(localcs::NoSlot);
        }
        ChangeWeapon(0, BASEPLAYER::currentTime);
    }
    PushOutOfWalls(basectrlplayer_dispatch_Get<kvWorld*>(data, 0));
    cameraChanged = true;
    return true;
}

void BASECTRLPLAYER::PushOutOfWalls(kvWorld* world) {
    if (!world) return;
    // From the middle of the box out to its four horizontal sides: a side inside a wall
    // moves the player back by as much as it reaches in.
    const kvVector3 middle{position.X + (boxMin.X + boxMax.X) * 0.5f, position.Y + (boxMin.Y + boxMax.Y) * 0.5f,
                           position.Z + (boxMin.Z + boxMax.Z) * 0.5f};
    // The four ends are fixed before the loop and all lines start at the same middle, even if an
    // earlier side has already moved the player.
    const kvVector3 ends[4] = {{middle.X + boxMax.X, middle.Y, middle.Z},
                               {middle.X + boxMin.X, middle.Y, middle.Z},
                               {middle.X, middle.Y, middle.Z + boxMax.Z},
                               {middle.X, middle.Y, middle.Z + boxMin.Z}};
    for (const kvVector3& end : ends) {
        kvCollisionInfo hit{};
        if (!kvWorld_Collision(world, nullptr, nullptr, &middle, &end, basectrlplayer_dispatch_SolidContents,
                               Collision_TestModels, 0, nullptr, nullptr, &hit))
            continue;
        // The shift is the impact minus the end. At x = 100 with a box from -20 to 20 the line
        // ends at 120; a wall hit at 112 gives 100 + 112 - 120 = 92. Position is read anew for
        // each side, so the shifts add up. The height is left alone.
        float corrected[3] = {position.X + hit.Impact.X - end.X, position.Y, position.Z + hit.Impact.Z - end.Z};
        Receive(CtrlMessage::MoveTo, sizeof corrected, corrected);
    }
}

bool BASECTRLPLAYER::ActivateActionSlot(BYTE slot) {
    // Stays 0 if nothing answers the question, for instance with empty hands, and the slot is then
    // activated without further checks.
    BYTE reloading = 0;
    Receive(localweapon::Reloading, sizeof reloading, &reloading);
    if (reloading) {
        BYTE ask[16] = {};
        basectrlplayer_dispatch_Put<std::uint16_t>(ask, 0, localcs::SlotItem);
        basectrlplayer_dispatch_Put<std::uint16_t>(ask, 2, slot);
        CS_BASEITEMDATA* item = nullptr;
        // The question goes through this same table to the character system, which writes the item
        // pointer to offset 8. If it fails, item stays null and the kind below becomes 0.
        if (Receive(WAMSG_QUERY, sizeof ask, ask)) item = basectrlplayer_dispatch_Get<CS_BASEITEMDATA*>(ask, 8);
        const Def::Item* def = item ? FindItemDef(item->GetType()) : nullptr;
        const auto kind = def ? static_cast<std::int32_t>(def->Type) : 0;
        // During a reload just items of kind 3 or 5 may be activated. An empty slot or an unknown
        // item has kind 0 and is refused as well, before the server or the character system hears
        // of it.
        if (kind != 3 && kind != 5) {
            OutputDebugStringA("activate slot while reloading, stop reload\n");
            return false;
        }
    }
    if (IsClientRole()) SendControl(localsub::ActivateSlot, &slot, 1, 40);
    CharSlot(slot);
    return true;
}

// Sends the weapon's tool data to the server with its kind in front. The record has the kind at 0,
// the length at 2 and the data pointer at 8. True means that the record was understood, not that
// anything was sent.
bool BASECTRLPLAYER::SendToolData(const void* record) {
    const BYTE kind = static_cast<const BYTE*>(record)[0];
    const auto length = basectrlplayer_dispatch_Get<std::uint16_t>(record, 2);
    const auto* payload = basectrlplayer_dispatch_Get<const BYTE*>(record, 8);
    if (length > 0 && !payload) return false;
    // Item data of more than four bytes is checked first: the character system turns it into an
    // item, and that item's type must be the one the weapon in hand expects. Other kinds and
    // shorter data go out unchecked.
    if (kind == ToolItemKind && length > 4) {
        BYTE ask[24] = {};
        basectrlplayer_dispatch_Put<std::uint16_t>(ask, 0, static_cast<std::uint16_t>(localcs::FindItem));
        basectrlplayer_dispatch_Put<std::uint16_t>(ask, 2, length);
        basectrlplayer_dispatch_Put(ask, 8, payload);
        // 0xFFFF stands for no expectation. A weapon that takes the question but leaves this value
        // counts as not knowing, and the data is then not sent.
        std::uint16_t expected = 0xFFFF;
        WEAPON* weapon = GetWeapon();
        const bool found = CharSystemMessage(localcs::FindItem, sizeof ask, ask);
        auto* item = found ? basectrlplayer_dispatch_Get<CS_BASEITEMDATA*>(ask, 16) : nullptr;
        const bool knows = weapon && weapon->HandleMessage(localweapon::ExpectedItem, sizeof expected, &expected) &&
                           expected != 0xFFFF;
        const Def::Item* def = item ? FindItemDef(item->GetType()) : nullptr;
        // Decided before the item is deleted, since the type is read from the item. Deleting a
        // null item below does nothing, so the case of no item found needs no branch.
        const bool matches = knows && def && static_cast<std::int32_t>(def->Type) == expected;
        // The character system hands over the record it made; it is this side's to delete.
        delete item;
        if (!matches) return true;
    }
    std::vector<BYTE> bytes;
    bytes.reserve(std::size_t{length} + 1);
    bytes.push_back(kind);
    if (length > 0) bytes.insert(bytes.end(), payload, payload + length);
    SendControl(localsub::ToolData, bytes.data(), bytes.size(), 200);
    return true;
}

bool BASECTRLPLAYER::TouchItem(const void* record) {
    if (IsDead()) return true;
    auto* object = basectrlplayer_dispatch_Get<BASEWORLDACTOR*>(record, 16);
    if (!object) return false;
    std::uint16_t type = basectrlplayer_dispatch_Get<std::uint16_t>(record, 0);
    std::uint32_t value = basectrlplayer_dispatch_Get<std::uint32_t>(record, 8);
    // The object may replace the type from the touch record. Its answer is not checked: if it does
    // not reply, the record's type stands. The next question is different, for a refusal there
    // ends the touch.
    object->ProcessMessage(basectrlplayer_dispatch_ItemAsk, sizeof type, &type);
    if (!object->ProcessMessage(basectrlplayer_dispatch_ItemValue, sizeof value, &value)) return true;
    if (context && context->isServer) {
        BYTE granted[8];
        basectrlplayer_dispatch_Put(granted, 0, value);
        basectrlplayer_dispatch_Put(granted, 4, object->GetId());
        SendControl(localsub::ItemGranted, granted, sizeof granted, 128);
    }
    const Def::Item* def = FindItemDef(type);
    if (def) HudPrintf("got the %s", def->Name.c_str());
    const auto kind = def ? static_cast<std::int32_t>(def->Type) : 0;
    BYTE amount = 0;
    // Kind 1 takes its amount from the clip size of the weapon named by Value1, kinds 2 to 4 take
    // Value1 itself. Other kinds, and types without a definition, stop here after the message: no
    // item is made. The definition cannot be null in the second branch, as its kind would be 0.
    if (kind == 1) {
        const Def::Weapon* weapon = FindWeaponDef(def->Value1);
        amount = weapon ? static_cast<BYTE>(weapon->ClipSize) : 0;
    } else if (kind >= 2 && kind <= 4) {
        amount = static_cast<BYTE>(def->Value1);
    } else {
        return true;
    }
    // The smallest item record: the type in two bytes, a 1, then the amount in one byte.
    BYTE itemRecord[4];
    basectrlplayer_dispatch_Put(itemRecord, 0, type);
    itemRecord[2] = 1;
    itemRecord[3] = amount;
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateFromRecord(context, itemRecord, sizeof itemRecord);
    if (!item) return true;
    BYTE give[16] = {};
    basectrlplayer_dispatch_Put<std::uint16_t>(give, 0, localcs::GiveItem);
    basectrlplayer_dispatch_Put(give, 8, item);
    if (!CharSystemMessage(localcs::GiveItem, sizeof give, give)) delete item;  // nobody took it
    return true;
}

// Throws an item into the world in front of the player. True means that the world item now owns
// it; with false the caller still has it and must deal with it.
bool BASECTRLPLAYER::DropItem(CS_BASEITEMDATA* item) {
    // Unhandled, the item stays the sender's, which puts it down itself.
    if (IsClientRole()) return false;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world || !item) return false;
    // Spreads the throw around the view: pitch by -10 to +9 degrees, yaw by -15 to +14, and a
    // speed of 500 to 699.
    const float pitch = GetPitch() + static_cast<float>(crt::rand() % 20) - 10.0f;
    const float yawAngle = GetYaw() + static_cast<float>(crt::rand() % 30) - 15.0f;
    const float speed = static_cast<float>(crt::rand() % 200 + 500);
    // The factor turns degrees into radians, as the sine and cosine need. With yaw 0, pitch 0 and
    // speed 600 the velocity is (0, 0, 600); with yaw 90 it lies along x instead.
    const float p = pitch * 0.017453292f, y = yawAngle * 0.017453292f;
    // Yaw 0 looks along +z, left along +x; a positive pitch looks up.
    const kvVector3 velocityOut{std::sin(y) * std::cos(p) * speed, std::sin(p) * speed, std::cos(y) * std::cos(p) * speed};
    std::vector<BYTE> spawn;
    basectrlplayer_dispatch_Append(spawn, position.X);
    basectrlplayer_dispatch_Append(spawn, position.Y + basectrlplayer_dispatch_DropRise);
    basectrlplayer_dispatch_Append(spawn, position.Z);
    basectrlplayer_dispatch_Append(spawn, velocityOut.X);
    basectrlplayer_dispatch_Append(spawn, velocityOut.Y);
    basectrlplayer_dispatch_Append(spawn, velocityOut.Z);
    basectrlplayer_dispatch_Append(spawn, item);
    // The world item owns the item from here on; a refused spawn leaves it with the sender.
    return world->SpawnWorldActor(basectrlplayer_dispatch_WorldItemType, 0, WORLDMGR::NewId, BASEPLAYER::currentTime,
                                  static_cast<std::int32_t>(spawn.size()), spawn.data(), 1);
}

// Handles the two steps of a terminal record: kind 1 offline starts the hacking, kind 2 reports
// the result and gives the reward. Kind 1 on a client or server and all other kinds are accepted
// without effect.
bool BASECTRLPLAYER::Terminal(const void* record) {
    const auto kind = basectrlplayer_dispatch_Get<std::uint32_t>(record, 0);
    const auto target = basectrlplayer_dispatch_Get<std::uint32_t>(record, 4);
    const BYTE level = static_cast<const BYTE*>(record)[8];
    // Offline is neither client nor server. Without a context this is false, so the code below may
    // use the context once offline is true.
    const bool offline = context && !context->isClient && !context->isServer;
    if (kind == 1 && offline) {
        // No server decides the difficulty offline: the player reads the answer it would
        // have sent, with the character system's hacking share.
        BYTE share[8] = {};
        basectrlplayer_dispatch_Put<std::uint16_t>(share, 0, static_cast<std::uint16_t>(localcs::HackingShare));
        CharSystemMessage(localcs::HackingShare, sizeof share, share);
        // Built just as a server message is read: the type at 0, the player number at 1, the sub
        // type at 3, the target at 4, the level at 8 and the share at 9, 13 bytes in all.
        // OnServerControl thus starts the hacking the same way offline as online.
        BYTE message[13] = {BASECTRLPLAYER::ControlType};
        basectrlplayer_dispatch_Put<std::uint16_t>(message, 1, static_cast<std::uint16_t>(GetId() & 0x3FF));
        message[3] = down::Hacking;
        basectrlplayer_dispatch_Put(message, 4, target);
        message[8] = level;
        std::memcpy(message + 9, share + 4, 4);
        OnServerControl(message, sizeof message, 0);
        return true;
    }
    if (kind != 2) return true;
    if (offline) {
        WORLDMGR* world = context->worldManager;
        if (BASEWORLDACTOR* actor = world ? world->GetActor(target) : nullptr) {
            BYTE hacked[16] = {};
            // Put copies the pointer's raw bytes, so the change to the base class must happen
            // before. The address of a base part may differ from that of the whole object, and the
            // receiver would read it wrongly.
            BASEWORLDACTOR* self = this;
            basectrlplayer_dispatch_Put(hacked, 0, self);
            hacked[8] = 1;
            actor->ProcessMessage(basectrlplayer_dispatch_TargetHacked, sizeof hacked, hacked);
        }
    } else if (IsClientRole()) {
        BYTE payload[5];
        basectrlplayer_dispatch_Put(payload, 0, target);
        payload[4] = level;
        SendControl(localsub::Hack, payload, sizeof payload, 60);
    }
    const float l = static_cast<float>(level);
    BYTE reward[12] = {};
    basectrlplayer_dispatch_Put<std::uint16_t>(reward, 0, localcs::HackReward);
    basectrlplayer_dispatch_Put<std::uint16_t>(reward, 2, basectrlplayer_dispatch_HackSelector);
    basectrlplayer_dispatch_Put(reward, 4, 1.0f);
    // The reward grows faster than the level: level 0 gives 10, level 4 gives 0.5 * 16 + 40 + 10 =
    // 58. It is handed out in every role, after the target or the server was told.
    basectrlplayer_dispatch_Put(reward, 8, 0.5f * l * l + 10.0f * l + 10.0f);
    CharSystemMessage(localcs::HackReward, sizeof reward, reward);
    return true;
}

bool BASECTRLPLAYER::ApartmentEntry(const void* record) {
    const auto actorId = basectrlplayer_dispatch_Get<std::uint32_t>(record, 0);
    const auto value = basectrlplayer_dispatch_Get<std::uint32_t>(record, 4);
    const char* name = basectrlplayer_dispatch_Get<const char*>(record, 8);
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* door = world ? world->GetActor(actorId) : nullptr;
    if (!door || !name) return false;
    const kvVector3& at = door->GetPosition();
    const float dx = at.X - position.X, dy = at.Y - position.Y, dz = at.Z - position.Z;
    // The distance is measured on all three axes from the player's present place, so an entry
    // chosen in a window fails if the player has meanwhile walked away from the door.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > AppEntryReach) return false;
    if (IsClientRole()) {
        if (GetDebugLevel() > 2) LogMessage("CTRL : trigger app entry");
        return SendAppEntry(actorId, value, name);
    }
    // A server answers true and does nothing here; what follows is for offline play.
    if (context && context->isServer) return true;
    if (std::strcmp(name, "Dummy") == 0 || std::strcmp(name, "Exit") == 0) {
        // Laid out like the request for a new world on respawn: -1 at 24, the world at 28 and the
        // entity to stand at, here 1, at 32. The rest stays zero.
        BYTE change[local::WorldChangeRequestSize] = {};
        basectrlplayer_dispatch_Put<std::int32_t>(change, 24, -1);
        basectrlplayer_dispatch_Put<std::uint32_t>(change, 28, static_cast<std::uint32_t>(local::ApartmentWorld));
        basectrlplayer_dispatch_Put<std::uint32_t>(change, 32, 1);
        if (context && context->host) context->host->Receive(local::WorldChangeRequest, sizeof change, change);
        return true;
    }
    // Any other name, including one in different letter case, gets a text in place of the world
    // change.
    ShowText(basectrlplayer_dispatch_OfflineAppText, basectrlplayer_dispatch_MiscGroup);
    return true;
}

// --- where the table meets the controller's other parts

bool BASECTRLPLAYER::DispatchUseContainer(const void* record) {
    auto* container = basectrlplayer_dispatch_Get<BASEWORLDACTOR*>(record, 0);
    if (!container) return false;  // nothing to hand the contents back to
    return UseContainer(container, static_cast<const BYTE*>(record)[8], basectrlplayer_dispatch_Get<const void*>(record, 16),
                        basectrlplayer_dispatch_Get<std::uint16_t>(record, 24));
}

void BASECTRLPLAYER::DispatchReleaseContainer() { ReleaseContainer(); }

void BASECTRLPLAYER::DispatchStatText(const void* record, std::int32_t size) {
    if (!record || size < 24) return;
    STATTEXTRECORD stat;
    stat.value = basectrlplayer_dispatch_Get<std::uint32_t>(record, 0);
    stat.textNumber = basectrlplayer_dispatch_Get<std::uint32_t>(record, 4);
    stat.kind = static_cast<const BYTE*>(record)[8];
    stat.count = basectrlplayer_dispatch_Get<std::uint16_t>(record, 10);
    stat.data = basectrlplayer_dispatch_Get<const BYTE*>(record, 16);
    // A local sender's data holds what its count says.
    stat.dataSize = stat.data ? stat.count : 0;
    ShowStatText(stat);
}

void BASECTRLPLAYER::DispatchPlayerAction(void* record, std::int32_t size) {
    // {i32 type, i32 a at 4, u32 b at 8, u32 c at 12}; type 7's name pointer at 8, type
    // 8's text pointers at 16 and 24, type 9's length in c and its bytes pointer at 16.
    // A field the block does not reach stays zero.
    const auto reaches = [&](std::int32_t end) { return size >= end; };
    PLAYERACTIONREQUEST request;
    if (!record || !reaches(4)) return;
    request.type = basectrlplayer_dispatch_Get<std::int32_t>(record, 0);
    if (reaches(8)) request.a = basectrlplayer_dispatch_Get<std::int32_t>(record, 4);
    if (reaches(12)) request.b = basectrlplayer_dispatch_Get<std::uint32_t>(record, 8);
    if (reaches(16)) request.c = basectrlplayer_dispatch_Get<std::uint32_t>(record, 12);
    switch (request.type) {
    case 7:
        // The pointer takes up the eight bytes from 8 to 15, the same that were read as b and c
        // above. For type 7 those two hold the halves of the pointer and carry no meaning of their
        // own.
        if (reaches(16)) request.first = basectrlplayer_dispatch_Get<const char*>(record, 8);
        break;
    case 8:
        // Both pointers or neither: a block that ends after the first text leaves first and second
        // unset.
        if (reaches(32)) {
            request.first = basectrlplayer_dispatch_Get<const char*>(record, 16);
            request.second = basectrlplayer_dispatch_Get<const char*>(record, 24);
        }
        break;
    case 9:
        // Cut to 16 bits, so a c of 65537 gives a length of 1. If the block ends before 24 the
        // length is set while the bytes pointer is not, so the two must be looked at together.
        request.length = static_cast<std::uint16_t>(request.c);
        if (reaches(24)) request.bytes = basectrlplayer_dispatch_Get<const BYTE*>(record, 16);
        break;
    default: break;
    }
    RequestPlayerAction(request);
    // Type 5 answers in the record, after its type: the kind, the app value and the price.
    if (request.type == 5 && reaches(16)) {
        // The answers overwrite a, b and c in the sender's block, so the sender must read them
        // there and fill the fields again before the next request.
        basectrlplayer_dispatch_Put(record, 4, request.answerKind);
        basectrlplayer_dispatch_Put(record, 8, request.appValue);
        basectrlplayer_dispatch_Put(record, 12, request.price);
    }
}
