/*
 * Gathers what the HUD windows share by sending numbered messages to the local player's controller
 * and to nearby actors, and copying the answers out of small byte blocks. Refresh drives it: own
 * values first, then the ids of nearby actors, then one contact for each id that resolves to a
 * named player. The own clan id and the team bit decide whether an actor is also asked for
 * character information and status, so those must be known first. Between refreshes the windows
 * read the stored copies, while IsInPlayerList can still ask the controller directly.
 */
#include "iface/sharedhudstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/ctrlactor.h"

SharedHudState* g_SharedHudState = nullptr;

namespace {

template <typename T>
T sharedhudstate_Get(const std::uint8_t* block, std::size_t at) {
    // Copying the bytes avoids alignment and aliasing trouble, since a block is a plain byte
    // array. T sets how many bytes move, so it must match the field's width.
    T value;
    std::memcpy(&value, block + at, sizeof value);
    return value;
}
template <typename T>
void sharedhudstate_Put(std::uint8_t* block, std::size_t at, T value) {
    std::memcpy(block + at, &value, sizeof value);
}

}  // namespace

// With the last refresh at 0, a Refresh at a time below 1.5 only sets the HUD time, so the
// contacts stay empty until then.
void SharedHudState::Init(HOSTCONTEXT* newContext, CTRLACTOR* newController) {
    hudTime = 0.0f;
    lastContactRefresh = 0.0f;
    idCapacity = DefaultIdCapacity;
    beltFolded = 0;
    contacts.clear();
    statusValues = {0, 0, 0};
    health = 1;
    maxHealth = 1;
    ownInfo = HUDCHARINFO{};
    chatChannel = 1;
    chatListValue = 0;
    death = 0;
    respawnThroughServer = 0;
    context = newContext;
    controller = newController;
}

void SharedHudState::Refresh(float time) {
    // The absolute difference also lets a clock that jumped back refresh at once: after a refresh
    // at 10.0, 11.0 is too early, but 11.5 and 2.0 both pass.
    if (std::fabs(lastContactRefresh - time) < ContactRefreshInterval) {
        hudTime = time;
        return;
    }
    RefreshStatusValues();
    RefreshOwnInfo();
    const std::vector<std::int32_t> ids = AskNearbyIds();
    contacts.clear();
    WORLDMGR* world = context ? context->worldManager : nullptr;
    for (std::int32_t id : ids) {
        BASEWORLDACTOR* actor = world ? world->GetActor(static_cast<std::uint32_t>(id)) : nullptr;
        HUDCONTACT contact;
        if (!actor || !MakeContact(actor, &contact)) continue;
        // Membership of lists 0 and 3 gives 1 + 8 = 9.
        for (int list = 0; list < ListCount; ++list)
            if (ListHolds(list, contact.playerId)) contact.flags |= static_cast<std::uint8_t>(1u << list);
        const bool team = (contact.flags & 1) != 0;
        if (ownInfo.clanId > 0 || team) {
            contact.statusValue1 = -1;
            contact.statusValue2 = -1;
            AskCharInfo(actor, &contact);
            // The clan comparison needs the id AskCharInfo has just filled in. Testing for 0 keeps
            // two players without a clan from counting as clan mates.
            if (team || (ownInfo.clanId != 0 && contact.clanId == ownInfo.clanId)) AskStatus(actor, &contact);
        }
        contacts.push_back(std::move(contact));
    }
    lastContactRefresh = time;
    hudTime = time;
}

void SharedHudState::RefreshStatusValues() {
    statusValues = {0, 0, 0};
    health = 1;
    maxHealth = 1;
    std::uint8_t block[10] = {};
    // The type is spelled out because a plain 1 would be written as a four-byte int, which at
    // offset 8 would overrun the ten-byte block.
    sharedhudstate_Put<std::uint16_t>(block, 6, 1);
    sharedhudstate_Put<std::uint16_t>(block, 8, 1);
    if (!controller || !controller->Receive(MsgStatusValues, sizeof block, block)) return;
    for (std::size_t i = 0; i < statusValues.size(); ++i) statusValues[i] = sharedhudstate_Get<std::int16_t>(block, 2 * i);
    health = sharedhudstate_Get<std::uint16_t>(block, 6);
    maxHealth = sharedhudstate_Get<std::uint16_t>(block, 8);
    if (maxHealth == 0) maxHealth = 1;
}

void SharedHudState::RefreshOwnInfo() {
    ownInfo = HUDCHARINFO{};
    // Stays 1 when there is no actor or the answer leaves it alone.
    ownInfo.flag = 1;
    auto* actor = controller ? static_cast<BASEWORLDACTOR*>(controller->QueryInterface(ActorQueryKind)) : nullptr;
    ownInfo.requester = actor;
    if (actor) actor->ProcessMessage(MsgCharInfo, sizeof ownInfo, &ownInfo);
}

std::vector<std::int32_t> SharedHudState::AskNearbyIds() const {
    if (!controller || idCapacity <= 0) return {};
    std::vector<std::int32_t> ids(static_cast<std::size_t>(idCapacity), 0);
    std::uint8_t block[16] = {};
    // The controller writes the ids straight into the vector's storage, so the vector must not be
    // resized before Receive returns.
    sharedhudstate_Put(block, 0, ids.data());
    sharedhudstate_Put(block, 8, idCapacity);
    if (!controller->Receive(MsgNearbyIds, sizeof block, block)) return {};
    // The count is the controller's word: never trust it past the array.
    const auto count = std::clamp(sharedhudstate_Get<std::int32_t>(block, 8), 0, idCapacity);
    ids.resize(static_cast<std::size_t>(count));
    return ids;
}

bool SharedHudState::ListHolds(std::int32_t list, std::int32_t playerId) const {
    // The list number travels in a single byte, hence the limit of 255.
    if (!controller || list < 0 || list > 255) return false;
    std::uint8_t countBlock[4] = {};
    sharedhudstate_Put(countBlock, 0, SubListCount);
    countBlock[2] = static_cast<std::uint8_t>(list);
    if (!controller->Receive(MsgCharQuery, sizeof countBlock, countBlock)) return false;
    const int count = countBlock[3];
    for (int index = 0; index < count; ++index) {
        std::uint8_t entry[24] = {};
        sharedhudstate_Put(entry, 0, SubListEntry);
        entry[2] = static_cast<std::uint8_t>(list);
        entry[3] = static_cast<std::uint8_t>(index);
        // An entry without an answer is skipped, and the search goes on with the next index.
        if (!controller->Receive(MsgCharQuery, sizeof entry, entry)) continue;
        if (sharedhudstate_Get<std::uint32_t>(entry, 8) == static_cast<std::uint32_t>(playerId)) return true;
    }
    return false;
}

bool SharedHudState::IsInPlayerList(std::int32_t playerId, std::int32_t list) const {
    // The flags have eight bits, of which Refresh fills the first ListCount. A clear bit is not
    // taken as a no: the controller is asked then, so only a yes can be as old as the last
    // refresh.
    if (list >= 0 && list < 8) {
        for (const HUDCONTACT& contact : contacts)
            if (contact.playerId == playerId && (contact.flags & (1u << list))) return true;
    }
    return ListHolds(list, playerId);
}

bool SharedHudState::MakeContact(BASEWORLDACTOR* actor, HUDCONTACT* contact) const {
    std::uint8_t idBlock[4] = {};
    actor->ProcessMessage(MsgPlayerId, sizeof idBlock, idBlock);
    const auto playerId = sharedhudstate_Get<std::int32_t>(idBlock, 0);
    // The block starts zeroed, so an actor that does not answer reads as id 0 and is dropped here.
    if (playerId <= 0) return false;
    std::uint8_t nameBlock[8] = {};
    if (!actor->ProcessMessage(MsgName, sizeof nameBlock, nameBlock)) return false;
    contact->playerId = playerId;
    // The text is the actor's and goes with it: keep a copy, never the pointer.
    if (const auto* name = sharedhudstate_Get<const char*>(nameBlock, 0)) {
        std::size_t length = 0;
        while (length < HUDCONTACT::NameSize - 1 && name[length]) ++length;
        std::memcpy(contact->name, name, length);
        contact->name[length] = '\0';
    }
    contact->actorId = static_cast<std::int32_t>(actor->GetId());
    contact->actorClass = actor->GetTypeMask();
    return true;
}

void SharedHudState::AskCharInfo(BASEWORLDACTOR* actor, HUDCONTACT* contact) const {
    HUDCHARINFO info;
    if (!actor->ProcessMessage(MsgCharInfo, sizeof info, &info)) return;
    contact->clanId = info.clanId;
    contact->faction = info.faction;
    contact->extraFaction = info.extraFaction;
    contact->secondRank = info.secondRank;
    contact->combatRank = info.combatRank;
    contact->flag = info.flag ? 1 : 0;
}

void SharedHudState::AskStatus(BASEWORLDACTOR* actor, HUDCONTACT* contact) const {
    LSTSTATUSRECORD record;
    if (!actor->ProcessMessage(MsgActorStatus, sizeof record, &record)) return;
    contact->statusValue1 = record.statusA;
    contact->statusValue2 = record.statusB;
    contact->status = record.statusC;
    contact->elements = std::move(record.entries);
    contact->summary = record.summary;
    contact->summaryCount = record.summaryCount;
    // A pair such as 50 and 40 becomes 1 and 1, so the first value never exceeds the second.
    if (contact->statusValue2 < contact->statusValue1) contact->statusValue1 = contact->statusValue2 = 1;
}

void SharedHudState::FreeContacts() {
    contacts.clear();
    // Clearing alone would keep the vector's memory.
    contacts.shrink_to_fit();
}
