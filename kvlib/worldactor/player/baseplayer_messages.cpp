// What other objects ask of a player or tell it (ProcessMessage), its seat, item
// collection, the player-state record the network carries, and the appearance and
// status commands. Every message is taken at its exact size only: another size is left
// alone, as outside input may carry any.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "definitions/definitions.h"
#include "engine/Actor/motion.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/world.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "worldactor/weapon/weapon.h"
#include "host/basefunc.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/resistanceinfo.h"
#include "worldactor/vehicle/seatmessages.h"

namespace {

constexpr float baseplayer_messages_DegreesToRadians = 0.017453292f;
// Sub-code at byte 3 of the 12-byte item message that CollectItem sends to the server; the next
// constant marks the same layout when ItemCollected passes it on from the server.
constexpr BYTE baseplayer_messages_CollectRequest = 17;
constexpr BYTE baseplayer_messages_CollectForward = 18;
constexpr BYTE baseplayer_messages_ItemSendByte = 0x80;
constexpr std::uint16_t baseplayer_messages_RequestDelivery = 1;
constexpr std::uint16_t baseplayer_messages_ForwardDelivery = 4;
constexpr std::uint32_t baseplayer_messages_BroadcastToOwner = 2;
constexpr BYTE baseplayer_messages_InfoSendByte = 0x40;
constexpr std::uint16_t baseplayer_messages_InfoDelivery = 4;
// Command word for a damage number: the data it points to is the 20-byte record built in
// NotifyDamage, not a text.
constexpr std::uint32_t baseplayer_messages_HudDamage = 4024;
constexpr std::uint32_t baseplayer_messages_ItemAsk = 2;
constexpr std::uint16_t baseplayer_messages_SeenMask = 64;
// Size of the node array FindVisiblePlayers keeps on the stack. It bounds what the grid may
// return, while the length of the answer is limited separately.
constexpr int baseplayer_messages_SearchLimit = 256;
// Hold types whose idle has no room for talking.
constexpr std::uint16_t baseplayer_messages_Rifle = 2;
constexpr std::uint16_t baseplayer_messages_Heavy = 3;
constexpr std::uint16_t baseplayer_messages_Sniper = 5;

// Copies byte by byte because fields may lie at unaligned offsets, where a cast pointer would not
// do. It knows nothing of the block's length, so the caller must have checked the size first.
template <typename T>
T baseplayer_messages_Get(const void* data, std::size_t at) {
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(data) + at, sizeof value);
    return value;
}

// The type of the value decides how many bytes are written. Callers therefore cast or name T where
// the field width matters: a plain int put into a 16-bit field would also overwrite the two bytes
// after it.
template <typename T>
void baseplayer_messages_Put(void* data, std::size_t at, T value) {
    std::memcpy(static_cast<BYTE*>(data) + at, &value, sizeof value);
}

// The HUD commands of WAMSG_HUDTEXT with the size of what they point to (0 for a text):
// HUDTEXTRECORD with its second word filled.
struct baseplayer_messages_HudCommand {
    std::uint32_t command;
    std::uint32_t size;
    const void* data;
};
// Two 32-bit words and an 8-byte pointer make 16. The receiver is handed sizeof command, so a
// changed layout must fail to build rather than go out with another size.
static_assert(sizeof(baseplayer_messages_HudCommand) == 16);


}  // namespace

// ---- the move state and the player-state record

void PLAYERMOVESTATE::Write(BYTE out[Size]) const {
    // Clears first because the seated form fills only five of the twelve place bytes; bytes 5 to
    // 11 would otherwise carry whatever was on the stack.
    std::memset(out, 0, Size);
    // The first twelve bytes have two meanings: actor id and seat index when seated, the position
    // otherwise. The seated bit in the input word at byte 24 tells the reader which, so that bit
    // and this branch must agree.
    if (IsSeated()) {
        baseplayer_messages_Put(out, 0, seatActorId);
        out[4] = seatIndex;
    } else {
        baseplayer_messages_Put(out, 0, position.X);
        baseplayer_messages_Put(out, 4, position.Y);
        baseplayer_messages_Put(out, 8, position.Z);
    }
    baseplayer_messages_Put(out, 12, angles.X);
    baseplayer_messages_Put(out, 16, angles.Y);
    baseplayer_messages_Put(out, 20, angles.Z);
    baseplayer_messages_Put(out, 24, input);
}

// Inverse of Write. Too few bytes give false and leave out untouched; more than Size are accepted
// and the rest is ignored.
bool PLAYERMOVESTATE::Read(std::span<const BYTE> bytes, PLAYERMOVESTATE* out) {
    if (!out || bytes.size() < Size) return false;
    PLAYERMOVESTATE state;
    const BYTE* in = bytes.data();
    // The input word is read before everything else, though it lies last, because IsSeated needs
    // its seated bit to choose how bytes 0 to 11 are understood.
    state.input = baseplayer_messages_Get<std::uint16_t>(in, 24);
    if (state.IsSeated()) {
        state.seatActorId = baseplayer_messages_Get<std::uint32_t>(in, 0);
        state.seatIndex = in[4];
    } else {
        state.position = kvVector3{baseplayer_messages_Get<float>(in, 0), baseplayer_messages_Get<float>(in, 4),
                                   baseplayer_messages_Get<float>(in, 8)};
    }
    state.angles = kvVector3{baseplayer_messages_Get<float>(in, 12), baseplayer_messages_Get<float>(in, 16),
                             baseplayer_messages_Get<float>(in, 20)};
    *out = state;
    return true;
}

// Takes the record from the live player. WritePlayerState uses it, and SetMoveState is its
// counterpart for applying one.
void BASEPLAYER::GetMoveState(PLAYERMOVESTATE* out) const {
    if (!out) return;
    *out = PLAYERMOVESTATE{};
    // The third angle comes from the last control record, as the player itself keeps only pitch
    // and yaw.
    out->angles = kvVector3{pitch, yaw, lastControl.angles.Z};
    // The seated bit is stripped here and set again only from MOVEFLAG_SEATED, so a stray bit in
    // controlBits cannot make the record claim a seat it does not hold.
    out->input = static_cast<std::uint16_t>(controlBits & ~PLAYERMOVESTATE::SeatedInput);
    if (moveFlags & MOVEFLAG_SEATED) {
        out->seatActorId = seatActorId;
        out->seatIndex = seatIndex;
        out->input |= PLAYERMOVESTATE::SeatedInput;
    } else {
        out->position = position;
    }
}

void BASEPLAYER::SetMoveState(const PLAYERMOVESTATE& state) {
    // Starts from the present position, since ReadMoveState leaves it unwritten for a seated
    // state, which carries no position.
    kvVector3 at = position, angles{0, 0, 0};
    std::uint16_t input = 0;
    ReadMoveState(state, &at, &angles, &input);
    if (!state.IsSeated()) position = at;
    SetView(angles.X, angles.Y);
    // SetView takes only pitch and yaw, so the third angle is put back where GetMoveState reads
    // it.
    lastControl.angles.Z = angles.Z;
    controlBits = input;
}

void BASEPLAYER::ReadMoveState(const PLAYERMOVESTATE& state, kvVector3* at, kvVector3* angles,
                               std::uint16_t* input) {
    // Each output pointer may be null. The call is more than a read, though: a seated state
    // changes the player's seat, controlBits and moveFlags, while a standing one changes no member
    // and only fills the outputs.
    if (angles) *angles = state.angles;
    if (input) *input = static_cast<std::uint16_t>(state.input & ~PLAYERMOVESTATE::SeatedInput);
    if (state.IsSeated()) {
        // The server keeps the seats itself.
        if (!(context && context->isServer)) SetSeat(state.seatActorId, state.seatIndex);
        // Set here as well as through the output, so a caller that passes no input pointer still
        // gets the control bits of a seated state applied. The seated bit is kept out because
        // moveFlags holds that fact.
        controlBits = static_cast<std::uint16_t>(state.input & ~PLAYERMOVESTATE::SeatedInput);
        moveFlags |= MOVEFLAG_SEATED;
        return;
    }
    if (at) *at = state.position;
}

void BASEPLAYER::WritePlayerState(BYTE out[PLAYERSTATE_SIZE]) const {
    // Seven header bytes come before the move state: three single bytes, then the player's id at
    // offset 3, which is unaligned and so needs Put. The move state follows from byte 7.
    out[0] = PLAYERSTATE_TYPE;
    out[1] = 1;
    out[2] = 1;
    baseplayer_messages_Put(out, 3, id);
    PLAYERMOVESTATE state;
    GetMoveState(&state);
    state.Write(out + 7);
}

void BASEPLAYER::SendPlayerInfo(BYTE station) {
    // Without a context or a session manager the call does nothing, and the caller is not told.
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (!sender) return;
    BYTE bytes[PLAYERSTATE_SIZE];
    WritePlayerState(bytes);
    NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, station};
    sender->SendToStation(station, &message, baseplayer_messages_InfoSendByte, baseplayer_messages_InfoDelivery);
}

// ---- seats

void BASEPLAYER::EnterSeat(BASEWORLDACTOR* seat, BYTE index) {
    // The flag is set even for a null seat. The id is then NoSeat, for which GetSeatActor and
    // GetSeatPlace answer false.
    moveFlags |= MOVEFLAG_SEATED;
    seatActorId = seat ? seat->GetId() : NoSeat;
    seatIndex = index;
    // Starts from the type mask, then the seat may only add hiding: a visible seat does not reveal
    // a player whose mask says hidden.
    hidden = (GetTypeMask() & WATYPE_HIDDEN) != 0;
    SEATENTRYRECORD entry;
    // The record goes both ways: the index asks about one seat, and riderVisible is read only if
    // the actor answers the message with a nonzero value.
    entry.seatIndex = index;
    if (seat && seat->ProcessMessage(WAMSG_SEATENTRY, static_cast<std::int32_t>(sizeof entry), &entry)) {
        ShowActors(entry.riderVisible != 0);
        hidden = hidden || entry.riderVisible == 0;
    }
    // The seat angles start from the current view, because GetSeatPlace adds later changes to them
    // instead of setting them, unless the seat gives absolute angles.
    seatAngles = kvVector3{pitch, yaw, 0.0f};
    // Name, end time and state bit describe one running motion, so all three are dropped together;
    // the seat may name its own motion later through GetSeatPlace.
    userMotion.clear();
    userMotionEnd = 0.0f;
    stateFlags = static_cast<std::uint16_t>(stateFlags & ~PlayerState::UserMotion);
}

void BASEPLAYER::LeaveSeat() {
    // Undoes EnterSeat: both the id and the index go back to their empty values, and GetSeatActor
    // refuses if either one is empty.
    seatActorId = NoSeat;
    ClearFlags(MOVEFLAG_SEATED);
    seatIndex = NoSeatIndex;
    // Speed held from before or during the ride is dropped, so the player starts from rest.
    velocity = kvVector3{0, 0, 0};
    ShowActors(true);
    // Being shown again does not override the type mask; a player hidden by WATYPE_HIDDEN stays
    // hidden after leaving.
    hidden = (GetTypeMask() & WATYPE_HIDDEN) != 0;
    // A player leaves a seat empty-handed.
    ChangeWeapon(0, currentTime);
}

// Having a seat id is not enough: the seat actor must exist and confirm that this player rides at
// this index. Out is written only on success and may be null.
bool BASEPLAYER::GetSeatActor(BASEWORLDACTOR** out) {
    if (seatActorId == NoSeat || seatIndex == NoSeatIndex) return false;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* seat = world ? world->GetActor(seatActorId) : nullptr;
    if (!seat) return false;
    SEATRIDERRECORD rider;
    rider.seatIndex = seatIndex;
    rider.playerId = id;
    // Two answers are needed: the nonzero return says the actor knows the message, and
    // rider.answer says it accepts this player in the seat.
    if (!seat->ProcessMessage(WAMSG_SEATRIDER, static_cast<std::int32_t>(sizeof rider), &rider) || !rider.answer)
        return false;
    // A confirmed seat sets the flag again, so the call can change the player as well as answer.
    moveFlags |= MOVEFLAG_SEATED;
    if (out) *out = seat;
    return true;
}

// Asks the seat where the rider is to be drawn at the given time and writes that into the newest
// slot used here, snapshots[0]. Without a seat, that snapshot or an answer it returns false before
// changing anything.
bool BASEPLAYER::GetSeatPlace(float time) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* seat = world && seatActorId != NoSeat ? world->GetActor(seatActorId) : nullptr;
    INTERPKEY* current = snapshots[0].get();
    if (!seat || !current) return false;
    SEATDRAWRECORD place;
    place.seatIndex = seatIndex;
    place.time = time;
    if (!seat->ProcessMessage(WAMSG_SEATDRAWPLACE, static_cast<std::int32_t>(sizeof place), &place)) return false;
    kvVector3& control = lastControl.angles;
    seatAbsoluteAngles = (place.flags & SEATPLACE_ABSOLUTEANGLES) != 0;
    if (!seatAbsoluteAngles) {
        // Brings the control yaw to the turn nearest the seat's yaw, so crossing 0 or 360 is a
        // small step. With the seat at 10 and the control at 350, remainder(340, 360) is -20 and
        // turned is -10; the next lines then add -20, not +340.
        const float turned = place.angles.Y + std::remainder(control.Y - place.angles.Y, 360.0f);
        seatAngles.X += control.X - place.angles.X;
        seatAngles.Y += turned - place.angles.Y;
    } else {
        // With absolute angles the seat decides the view outright, and what was gathered from the
        // controls is replaced.
        seatAngles.X = place.angles.X;
        seatAngles.Y = place.angles.Y;
    }
    current->position = place.position;
    current->angles[0] = place.angles.X;
    current->angles[1] = place.angles.Y;
    // The control angles return to the seat's own after the difference was taken. The next call
    // then measures only what was turned since, and must not find the same turn counted twice; so
    // this has to stay after the block above.
    control = place.angles;
    // Set only when the name changes. Calling SetUserMotion each time would push userMotionEnd
    // forward again and again, and the motion would not come to its end.
    if (place.motion && place.motion[0] && userMotion != place.motion) SetUserMotion(place.motion);
    return true;
}

// Asks the seat anew instead of using the stored hidden flag. No seat actor or no answer counts as
// not visible.
bool BASEPLAYER::IsRiderVisible() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* seat = world && seatActorId != NoSeat ? world->GetActor(seatActorId) : nullptr;
    if (!seat) return false;
    SEATENTRYRECORD entry;
    entry.seatIndex = seatIndex;
    return seat->ProcessMessage(WAMSG_SEATENTRY, static_cast<std::int32_t>(sizeof entry), &entry) &&
           entry.riderVisible != 0;
}

// ---- appearance of a character definition

void BuildAppearanceFromCharacterDef(std::int32_t characterId, PLAYERAPPEARANCE* out) {
    if (!out) return;
    // These defaults are what the caller keeps when there is no database or no row with this id:
    // no models or attachments, and hue 255.
    out->modelIds.fill(0);
    out->selectors.fill(0);
    out->hues.fill(255);
    out->brightness.fill(0);
    out->attachments.fill(0);
    const Def::Character* row = Def::HasDatabase() ? Def::GetCharacters().Find(characterId) : nullptr;
    if (!row) return;
    // Narrowing wraps rather than clamps, so an id of -1 in the row becomes 65535.
    auto u16 = [](std::int32_t value) { return static_cast<std::uint16_t>(value); };
    // A row with a model of its own uses slot 0 alone, and slots 1 and 2 keep the 0 set above.
    // Only when ModelId is -1 are the head, torso and leg models taken, in that order.
    if (row->ModelId != -1)
        out->modelIds[0] = u16(row->ModelId);
    else
        out->modelIds = {u16(row->HeadModelId), u16(row->TorsoModelId), u16(row->LegModelId)};
    out->textureIds = {u16(row->HeadTextureId), u16(row->TorsoTextureId), u16(row->LegTextureId)};
    out->hues.fill(static_cast<BYTE>(row->Hue));
    out->brightness.fill(static_cast<BYTE>(row->Brightness));
    // Stops at the shorter of the two lists; slots the row has no entry for stay 0, and entries
    // beyond the slots are dropped.
    for (std::size_t i = 0; i < out->attachments.size() && i < row->AttachedClothIds.size(); ++i)
        out->attachments[i] = u16(row->AttachedClothIds[i]);
}

// ---- names, HUD text, transform

void BASEPLAYER::SetName(const char* text) {
    if (!appState) return;
    const char* name = text ? text : "";
    // Cuts at 254 characters so that text and closing zero fit in 255 bytes: a name of 300
    // characters is stored with size 255. A null name is stored as an empty one of size 1.
    const std::size_t length = std::min<std::size_t>(std::strlen(name), 254);
    // A copy is needed because a cut name has no zero at the cut; c_str supplies it, and the
    // stored size counts it, so readers may use the blob as a C string.
    std::string kept(name, length);
    appState->SetBlob(PlayerApp::BlobName, reinterpret_cast<const BYTE*>(kept.c_str()),
                      static_cast<WORD>(length + 1));
}

void BASEPLAYER::ShowHudText(const char* text) {
    if (!EffectsOn() || !context->controlledActor || !text) return;
    // The command lives in this call's frame and holds the caller's text pointer, so a receiver
    // that wants the text later needs its own copy.
    baseplayer_messages_HudCommand command{static_cast<std::uint32_t>(HUDTEXT_ZONE), 0, text};
    context->controlledActor->ProcessMessage(WAMSG_HUDTEXT, sizeof command, &command);
}

void BASEPLAYER::HudPrintf(const char* format, ...) {
    // The limit applies to the format, not the result: a longer format is dropped whole, while a
    // long result is only shortened below.
    if (!EffectsOn() || !format || std::strlen(format) > HudTextLimit) return;
    char text[300];
    va_list arguments;
    va_start(arguments, format);
    // The return value is the length the full text would have had, so 400 means the buffer holds
    // the first 299 characters and a zero. Only a negative value is an error.
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // A text too long for the buffer is shown cut, never past it.
    if (written < 0) return;
    ShowHudText(text);
}

// Rebuilds the stored transform from position, pitch and yaw, with no roll. It does not follow
// those fields by itself, so a change to them shows in it only after this call.
void BASEPLAYER::UpdateTransform() {
    const kvVector3 angles{pitch, yaw, 0.0f};
    GENMGR::BuildTransform(&transform, &position, &angles);
}

// ---- user motions

bool BASEPLAYER::FindMotionLength(const char* name, float* length) const {
    // On failure length is left as it was, so callers set a starting value themselves.
    if (!body || !name) return false;
    const kvMotion* motion = body->GetMotionByName(name);
    if (!motion) return false;
    float start = 0.0f, end = 0.0f;
    // A motion whose extents cannot be had still counts as found, with length 0, so a motion set
    // from it ends at the current time.
    if (!kvMotion_GetTimeExtents(motion, &start, &end)) start = end = 0.0f;
    if (length) *length = end - start;
    return true;
}

void BASEPLAYER::SetUserMotion(const char* name) {
    // Null takes away the name only; the end time and the state bit are not touched here, unlike
    // in EnterSeat.
    if (!name) {
        userMotion.clear();
        return;
    }
    // The name is kept even with effects off, where it is neither looked up nor given an end time.
    // GetSeatPlace compares against it to see whether the seat's motion is new.
    userMotion = name;
    if (!EffectsOn()) return;
    float length = 0.0f;
    if (FindMotionLength(name, &length)) {
        // The end is an absolute time: a motion of 1.5 seconds started at 12.0 ends at 13.5.
        userMotionEnd = currentTime + length;
        stateFlags |= PlayerState::UserMotion;
        return;
    }
    // An unknown name is taken back, so no name remains that has no motion on the body.
    userMotion.clear();
    if (debugLevel > 1) LogMessage("User Motion not found %s", name);
}

void BASEPLAYER::TalkIdle(std::int32_t size, const void* data) {
    if (weaponKind == baseplayer_messages_Rifle || weaponKind == baseplayer_messages_Heavy ||
        weaponKind == baseplayer_messages_Sniper)
        return;
    // Talking does not interrupt a user motion still running, and then talkTimer is left alone
    // too.
    if (UserMotionRuns(currentTime)) return;
    // With evenly spread random numbers each of the three names comes up about a third of the
    // time: one draw picks the first, and a second draw splits the other two thirds in half.
    std::string name = RandomInt() % 3 == 0 ? "OTALKIDLE" : (RandomInt() & 1) ? "OTALKIDLEA" : "OTALKIDLEB";
    bool endGiven = false;
    float talk = 1.0f;
    // The size tells the form: 16 bytes hold a name pointer at 0, which may be null, and a time at
    // 8; 4 bytes hold a time alone; an empty message keeps the random name and one second.
    if (size == 16) {
        if (const char* given = baseplayer_messages_Get<const char*>(data, 0)) name = given;
        talk = baseplayer_messages_Get<float>(data, 8);
    } else if (size == 4) {
        talk = baseplayer_messages_Get<float>(data, 0);
        endGiven = true;
    }
    // Set before the seat check, so a seated player still counts as talking but keeps the motion
    // the seat gave.
    talkTimer = talk;
    if (moveFlags & MOVEFLAG_SEATED) return;
    // A time sent alone also sets how long the motion runs, and the name is not checked against
    // the body. In the other forms the time feeds only talkTimer and the motion runs for its own
    // length.
    if (endGiven) {
        userMotion = name;
        userMotionEnd = currentTime + talk;
        stateFlags |= PlayerState::UserMotion;
        return;
    }
    float length = 0.0f;
    // If the body lacks the motion, whatever userMotion held before is kept, whereas SetUserMotion
    // would clear it.
    if (!FindMotionLength(name.c_str(), &length)) return;
    userMotion = name;
    userMotionEnd = currentTime + length;
    stateFlags |= PlayerState::UserMotion;
}

// ---- items

std::int32_t BASEPLAYER::CollectItem(const void* data) {
    // The block is 24 bytes: an item pointer at 16 and, at 8, four bytes that are carried through
    // unread to the item.
    auto* item = baseplayer_messages_Get<BASEWORLDACTOR*>(data, 16);
    if (!item) return 0;
    // The authority needs no request: it goes straight on to message 105, which ends in
    // ItemCollected. The block is copied because ProcessMessage wants writable data and this one
    // is const.
    if (IsAuthority()) {
        BYTE record[24];
        std::memcpy(record, data, sizeof record);
        ProcessMessage(105, sizeof record, record);
        return 1;
    }
    BYTE bytes[12];
    bytes[0] = ControlMessage;
    // Only the low ten bits of the id travel, so 1025 would arrive as 1.
    baseplayer_messages_Put(bytes, 1, static_cast<std::uint16_t>(id & 0x3FF));
    bytes[3] = baseplayer_messages_CollectRequest;
    std::memcpy(bytes + 4, static_cast<const BYTE*>(data) + 8, 4);
    // The item goes over the network by its id, since a pointer means nothing on another machine.
    baseplayer_messages_Put(bytes, 8, item->GetId());
    if (GAMENETMGR* sender = context ? context->sessionManager : nullptr) {
        NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, ServerStation};
        sender->SendToStation(ServerStation, &message, baseplayer_messages_ItemSendByte,
                              baseplayer_messages_RequestDelivery);
    }
    if (debugLevel > 2) LogMessage("try collecting item");
    // Means that the request was handled, not that the item was collected; it is also 1 when there
    // is no session manager to send through.
    return 1;
}

std::int32_t BASEPLAYER::ItemCollected(const void* data) {
    if (debugLevel > 2) LogMessage("Collected Item");
    auto* item = baseplayer_messages_Get<BASEWORLDACTOR*>(data, 16);
    if (!item) return 0;
    BYTE value[4];
    std::memcpy(value, static_cast<const BYTE*>(data) + 8, 4);
    // The item itself decides. If it answers 0 the message still counts as handled, but nothing is
    // passed on to the other players.
    if (!item->ProcessMessage(baseplayer_messages_ItemAsk, sizeof value, value)) return 1;
    // Only the server passes the news on; elsewhere the work ends with the local item.
    if (!(context && context->isServer)) return 1;
    if (debugLevel > 2) LogMessage("fw message");
    BYTE bytes[12];
    bytes[0] = ControlMessage;
    baseplayer_messages_Put(bytes, 1, static_cast<std::uint16_t>(id & 0x3FF));
    bytes[3] = baseplayer_messages_CollectForward;
    std::memcpy(bytes + 4, static_cast<const BYTE*>(data) + 8, 4);
    baseplayer_messages_Put(bytes, 8, item->GetId());
    NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, 0};
    Broadcast(&message, baseplayer_messages_ItemSendByte, baseplayer_messages_ForwardDelivery,
              baseplayer_messages_BroadcastToOwner);
    return 1;
}

// ---- queries

std::int32_t BASEPLAYER::FindVisiblePlayers(void* data) {
    // The block is read and written: a pointer to the caller's id list at 0, and at 8 the room in
    // that list, which the number found replaces.
    auto* list = baseplayer_messages_Get<std::int32_t*>(data, 0);
    const std::int32_t asked = baseplayer_messages_Get<std::int32_t>(data, 8);
    std::int32_t found = 0;
    // A null list or a negative count gives a limit of 0 and skips the search; a large count is
    // cut to MaxVisiblePlayers. This limit is what keeps the writes inside the caller's list.
    const std::int32_t limit =
        list ? std::min<std::int32_t>(std::max<std::int32_t>(asked, 0), MaxVisiblePlayers) : 0;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    WORLDGRID* grid = world ? world->GetWorldGrid() : nullptr;
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    std::int32_t ownLeaf = -1;
    // Looks from 30 units above the position, and the others are raised by the same amount, so
    // both ends are judged at like heights.
    const kvVector3 eye{position.X, position.Y + 30.0f, position.Z};
    if (limit > 0 && grid && engineWorld && kvWorld_FindLeaf(engineWorld, &eye, &ownLeaf)) {
        WORLDGRIDWA* nodes[baseplayer_messages_SearchLimit];
        const int n = grid->FindActors(eye, baseplayer_messages_SeenMask, VisibleRange, nodes,
                                       baseplayer_messages_SearchLimit);
        for (int i = 0; i < n && found < limit; ++i) {
            // An owner that is not a world actor gives null and is passed over, as are the player
            // itself and hidden actors.
            auto* other = dynamic_cast<BASEWORLDACTOR*>(nodes[i]->owner);
            if (!other || other == this || (other->GetTypeMask() & WATYPE_HIDDEN)) continue;
            const kvVector3& at = other->GetPosition();
            const kvVector3 otherEye{at.X, at.Y + 30.0f, at.Z};
            std::int32_t leaf = -1;
            if (!kvWorld_FindLeaf(engineWorld, &otherEye, &leaf)) continue;
            // Visibility is judged from leaf to leaf and no line is traced, so an actor behind an
            // obstacle still counts if its leaf can be seen from this one.
            if (!kvWorld_LeafCanSeeLeaf(engineWorld, ownLeaf, leaf)) continue;
            list[found++] = static_cast<std::int32_t>(other->GetId());
        }
    }
    // Written on every path, so a missing world or an eye outside any leaf reads back as 0 and not
    // as the count that was asked.
    baseplayer_messages_Put(data, 8, found);
    return 1;
}

std::int32_t BASEPLAYER::ViewTransform(std::uint32_t code, void* data) {
    auto* view = static_cast<PLAYERVIEWRECORD*>(data);
    PLAYERVIEWRECORD record;
    std::memcpy(&record, data, sizeof record);
    // Only code 256 is handed to the seat; 257 builds the view from the render values even for a
    // seated player.
    if (code == 256 && (moveFlags & MOVEFLAG_SEATED)) {
        WORLDMGR* world = context ? context->worldManager : nullptr;
        BASEWORLDACTOR* seat = world && seatActorId != NoSeat ? world->GetActor(seatActorId) : nullptr;
        if (!seat) return 0;
        SEATVIEWRECORD ask;
        ask.seatIndex = seatIndex;
        // The seat works on the local copy through this pointer. The copy is written back whatever
        // the seat answers, and its answer becomes the result.
        ask.view = &record;
        const std::int32_t answer = seat->ProcessMessage(WAMSG_SEATVIEW, static_cast<std::int32_t>(sizeof ask), &ask);
        std::memcpy(view, &record, sizeof record);
        return answer;
    }
    // Code 257 takes the smoothed render angles, position and eye height together, and 256 the
    // live ones. Mixing the two sets would put the view beside the drawn player.
    const bool rendered = code == 257;
    const kvVector3 angles = rendered ? renderAngles : kvVector3{pitch, yaw, 0.0f};
    const kvVector3& from = rendered ? renderPosition : position;
    const float height = rendered ? renderEyeHeight : eyeHeight;
    kvTransform t;
    kvTransform_SetIdentity(&t);
    // Only the rendered view rolls. Each unit the eye lies below StandingHeight adds one degree:
    // 10 units lower tilts by 10 more, and an eye above that height adds nothing. The turns about
    // Z, X and Y do not commute, so their order must stay.
    if (rendered) kvTransform_RotateZ(&t, (renderAngles.Z + std::max(0.0f, StandingHeight - renderEyeHeight)) *
                                              baseplayer_messages_DegreesToRadians);
    kvTransform_RotateX(&t, angles.X * baseplayer_messages_DegreesToRadians);
    kvTransform_RotateY(&t, angles.Y * baseplayer_messages_DegreesToRadians);
    kvVector3 offset = record.offset;
    // The offset is given in the player's own directions and is turned with the view. Eye height
    // is added afterwards and so stays straight up however the view is tilted.
    kvTransform_Rotate(&t, &offset, &offset);
    t.Translation = kvVector3{offset.X + from.X, offset.Y + from.Y + height, offset.Z + from.Z};
    // Only the transform is written back; the offset the caller supplied stays as it was.
    std::memcpy(reinterpret_cast<BYTE*>(data) + offsetof(PLAYERVIEWRECORD, transform), &t, sizeof t);
    return 1;
}

std::int32_t BASEPLAYER::StatusQuery(void* data) {
    if (!appState) return 0;
    BYTE* out = static_cast<BYTE*>(data);
    // The answer is the flag inverted: a set flag reads as 0.
    out[43] = appState->GetFlag(PlayerApp::FlagStateBit) ? 0 : 1;
    out[41] = static_cast<BYTE>(appState->GetValue(6));
    out[42] = static_cast<BYTE>(appState->GetValue(7));
    // The stored value is shifted down by 128 and kept as one byte: 130 gives 2, while 100 gives
    // -28, which reads as 228 if taken unsigned.
    out[40] = static_cast<BYTE>(static_cast<std::int32_t>(appState->GetValue(PlayerApp::ValueSigned)) - 128);
    const BYTE* group = nullptr;
    WORD groupSize = 0;
    appState->GetBlob(PlayerApp::BlobGroup, &group, &groupSize);
    std::int32_t high = 0, low = 0;
    // One 32-bit word holds two numbers, the low four bits and the rest: 0x123 splits into 18 and
    // 3. A missing or short blob leaves both at 0.
    if (group && groupSize >= 4) {
        const auto value = baseplayer_messages_Get<std::uint32_t>(group, 0);
        high = static_cast<std::int32_t>(value >> 4);
        low = static_cast<std::int32_t>(value & 0xF);
    }
    baseplayer_messages_Put(out, 20, high);
    baseplayer_messages_Put(out, 24, low);
    const auto u = static_cast<std::int32_t>(appState->GetValue(8));
    // Values above 99 are split over two fields: 105 gives 1 and 5, 100 gives 1 and 0, and 40
    // gives 40 and 0.
    baseplayer_messages_Put<std::int32_t>(out, 28, u > 99 ? 1 : u);
    baseplayer_messages_Put<std::int32_t>(out, 32, u > 99 ? u - 100 : 0);
    const BYTE* name = nullptr;
    WORD nameSize = 0;
    appState->GetBlob(PlayerApp::BlobName, &name, &nameSize);
    // An empty name is reported as null, so the asker has one case to test. Otherwise it receives
    // the pointer GetBlob gave and not a copy, and should use it at once.
    const char* text = name && nameSize > 0 && name[0] ? reinterpret_cast<const char*>(name) : nullptr;
    baseplayer_messages_Put(out, 8, text);
    out[36] = 0;
    return 1;
}

std::int32_t BASEPLAYER::StateQuery(void* data) {
    // The first word picks the question. Answers go to byte 2 for the small ones or to the integer
    // at 4 for the others, and an unknown word gives 0.
    const auto sub = baseplayer_messages_Get<std::uint16_t>(data, 0);
    BYTE* out = static_cast<BYTE*>(data);
    // Without an app state every value reads as 0, so these questions are still answered.
    auto value = [&](BYTE index) { return appState ? appState->GetValue(index) : 0.0f; };
    const bool seated = (moveFlags & MOVEFLAG_SEATED) != 0;
    switch (sub) {
    case 1: out[2] = static_cast<BYTE>(value(6)); return 1;
    case 2: out[2] = static_cast<BYTE>(value(7)); return 1;
    case 5: out[2] = seated ? 1 : 0; return 1;
    case 16: baseplayer_messages_Put<std::int32_t>(out, 4, static_cast<std::int32_t>(value(8))); return 1;
    case 19: baseplayer_messages_Put<std::int32_t>(out, 4, appState && appState->GetFlag(6) ? 1 : 0); return 1;
    case 20:
        // Alone among these cases this one sets instead of answering: a positive number hides the
        // player and 0 or less shows it. The mask bit and the hidden member are changed together
        // because other code here reads either one.
        if (baseplayer_messages_Get<std::int32_t>(data, 4) > 0) {
            SetTypeMask(GetTypeMask() | WATYPE_HIDDEN);
            hidden = true;
        } else {
            SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() & ~WATYPE_HIDDEN));
            hidden = false;
        }
        return 1;
    case 25:
        baseplayer_messages_Put<std::int32_t>(out, 4, seated ? static_cast<std::int32_t>(seatActorId) : 0);
        return 1;
    case 28: baseplayer_messages_Put<std::int32_t>(out, 4, static_cast<std::int32_t>(value(17))); return 1;
    default: return 0;
    }
}

void BASEPLAYER::NotifyDamage(const void* data) {
    if (!EffectsOn()) return;
    const auto amount = baseplayer_messages_Get<std::int32_t>(data, 0);
    if (damageIndicator && context->controlledActor) {
        BYTE record[20];
        kvVector3 box[2] = {{0, 0, 0}, {0, 0, 0}};
        // Message 26 fills the box with its two corners. If there is no body it stays all zero,
        // and the number then appears at the position itself.
        ProcessMessage(26, sizeof box, box);
        // Raised by the full height of the box: corners at -40 and 40 lift it by 80.
        const kvVector3 at{position.X, position.Y + (box[1].Y - box[0].Y), position.Z};
        std::memcpy(record, &at, 12);
        baseplayer_messages_Put(record, 12, amount);
        // Bytes 5 to 7 of the message are carried over as they are, behind the point and the
        // amount; the last byte is zeroed to fill the 20.
        std::memcpy(record + 16, static_cast<const BYTE*>(data) + 5, 3);
        record[19] = 0;
        baseplayer_messages_HudCommand command{baseplayer_messages_HudDamage, sizeof record, record};
        context->controlledActor->ProcessMessage(WAMSG_HUDTEXT, sizeof command, &command);
    }
    LogMessage("Damaged : %i", amount);
}

// ---- appearance and status commands

bool BASEPLAYER::AppearanceCommand(BYTE subCode, const void* data, std::int32_t size) {
    if (!appState || !data) return false;
    // Sub-codes 5, 8 and 10 write their answer into the same block, so the data must really be
    // writable although the parameter is const.
    auto* bytes = static_cast<BYTE*>(const_cast<void*>(data));
    // A longer block is accepted here, unlike in most of ProcessMessage: each sub-code asks only
    // for the bytes it touches.
    auto fits = [&](std::int32_t needed) { return size >= needed; };
    const BYTE* blob = nullptr;
    WORD blobSize = 0;
    appState->GetBlob(PlayerApp::BlobAppearance, &blob, &blobSize);
    PLAYERAPPEARANCE look;
    const bool haveBlob = blob && look.ReadBlob(std::span<const BYTE>(blob, blobSize));
    // Writes the whole record back, so look must first hold the stored values for every field the
    // command does not set.
    auto publish = [&] {
        BYTE out[PLAYERAPPEARANCE::BlobSize];
        look.WriteBlob(out);
        appState->SetBlob(PlayerApp::BlobAppearance, out, sizeof out);
    };
    switch (subCode) {
    case 1:
        // Refused without a stored record, because only the models are given and the rest of the
        // record has to come from it.
        if (!fits(8) || !haveBlob) return false;
        for (int i = 0; i < 3; ++i) look.modelIds[i] = baseplayer_messages_Get<std::uint16_t>(bytes, 2 + 2 * i);
        publish();
        return true;
    case 2:
        if (!fits(2)) return false;
        appState->SetFlag(PlayerApp::FlagStateBit, bytes[1] != 0);
        return true;
    case 3:
        if (!fits(2)) return false;
        appState->SetValue(PlayerApp::ValueSigned, bytes[1]);
        return true;
    case 4:
        if (!fits(3)) return false;
        appState->SetValue(6, bytes[1]);
        appState->SetValue(7, bytes[2]);
        return true;
    case 5:
        if (!fits(17)) return false;
        // With nothing stored the answer is fifteen zero bytes from byte 2 on, and still counts as
        // a success.
        if (!haveBlob) {
            std::memset(bytes + 2, 0, 15);
            return true;
        }
        // Sub-codes 5 and 6 share one layout: three 16-bit models from byte 2, then three bytes
        // each of selectors at 8, hues at 11 and brightness at 14, which makes 17 with the two
        // leading bytes.
        for (int i = 0; i < 3; ++i) {
            baseplayer_messages_Put(bytes, 2 + 2 * i, look.modelIds[i]);
            bytes[8 + i] = look.selectors[i];
            bytes[11 + i] = look.hues[i];
            bytes[14 + i] = look.brightness[i];
        }
        return true;
    case 6:
        if (!fits(17)) return false;
        // Works without a stored record, as models, selectors, hues and brightness are all given;
        // other fields keep what look held.
        for (int i = 0; i < 3; ++i) {
            look.modelIds[i] = baseplayer_messages_Get<std::uint16_t>(bytes, 2 + 2 * i);
            look.selectors[i] = bytes[8 + i];
            look.hues[i] = bytes[11 + i];
            look.brightness[i] = bytes[14 + i];
        }
        publish();
        return true;
    case 7:
        if (!fits(2)) return false;
        appState->SetFlag(7, bytes[1] != 0);
        return true;
    case 8:
        if (!fits(2)) return false;
        bytes[1] = appState->GetFlag(7) ? 1 : 0;
        return true;
    case 9: PublishWeaponSlots(); return true;
    case 10:
        // Ten bytes are two leading ones and four 16-bit slots. If AttachmentSlots grows beyond
        // four, this size and the one in sub-code 11 must grow with it.
        if (!fits(10)) return false;
        for (int i = 0; i < AttachmentSlots; ++i)
            baseplayer_messages_Put(
                bytes, 2 + 2 * i,
                static_cast<std::uint16_t>(appState->GetValue(static_cast<BYTE>(PlayerApp::ValueAttachment0 + i))));
        return true;
    case 11:
        if (!fits(10)) return false;
        for (int i = 0; i < AttachmentSlots; ++i)
            appState->SetValue(static_cast<BYTE>(PlayerApp::ValueAttachment0 + i),
                               baseplayer_messages_Get<std::uint16_t>(bytes, 2 + 2 * i));
        return true;
    default: return false;
    }
}

// ---- the message table

std::int32_t BASEPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    // Sizes first: a message of another size goes on to the base as an unknown one.
    auto exact = [&](std::int32_t wanted) { return size == wanted && (wanted == 0 || data); };
    // A return ends the message here, even with 0; a break passes it to MOVINGPLAYER. A known code
    // with the wrong size therefore takes the second way, and its data is not read here.
    switch (code) {
    case 1:
        if (exact(24)) return CollectItem(data);
        break;
    case 3:
        if (exact(static_cast<std::int32_t>(sizeof(DAMAGEMSG)))) {
            DAMAGEMSG message;
            std::memcpy(&message, data, sizeof message);
            ApplyDamage(message.time, message.damage, message.factor, &message.push, message.force);
            return 1;
        }
        break;
    case 10:
    case 12:
        if (exact(12)) {
            const kvVector3& v = code == 10 ? position : velocity;
            std::memcpy(data, &v, 12);
            return 1;
        }
        break;
    case 11:
    case 13:
        if (exact(12)) {
            kvVector3 v;
            std::memcpy(&v, data, 12);
            if (code == 11) {
                position = v;
                // The fall peak moves with the player, so the height it was taken from does not
                // remain as the peak.
                fallPeak = v.Y;
            } else {
                velocity = v;
            }
            return 1;
        }
        break;
    case 25:
        if (exact(1)) {
            *static_cast<BYTE*>(data) = IsDead() ? 1 : 0;
            return 1;
        }
        break;
    case 26:
        if (exact(24)) {
            kvExtBox box;
            // Without a body the answer is 0, and the data keeps what the caller put there, on
            // which NotifyDamage relies.
            if (!body || !body->GetBoundingBox(box)) return 0;
            std::memcpy(data, &box.Mins, 12);
            std::memcpy(static_cast<BYTE*>(data) + 12, &box.Maxs, 12);
            return 1;
        }
        break;
    case 46:
        if (exact(8)) {
            NotifyDamage(data);
            return 0;
        }
        break;
    case 47:
        if (exact(24)) {
            const auto type = baseplayer_messages_Get<std::int32_t>(data, 8);
            // Types outside 1 to 37 are dropped, yet the message still answers 1. The test comes
            // before the narrowing to a byte, where 257 would turn into 1.
            if (type >= 1 && type <= 37)
                SetTempEffect(static_cast<BYTE>(type), baseplayer_messages_Get<float>(data, 12),
                              baseplayer_messages_Get<float>(data, 16), baseplayer_messages_Get<std::int32_t>(data, 0),
                              baseplayer_messages_Get<std::uint16_t>(data, 4));
            return 1;
        }
        break;
    case 58:
        if (exact(2)) {
            if ((GetTypeMask() & WATYPE_HIDDEN) || hidden) return 0;
            BYTE* bytes = static_cast<BYTE*>(data);
            // Only bits 1 and 2 count. Both or neither gives 1; 2 alone gives 1 when the flag is
            // set, and 4 alone when it is clear. A first byte of 3 is thus treated as 2.
            const BYTE mode = bytes[0] & 0x6;
            const bool flag5 = appState && appState->GetFlag(PlayerApp::FlagStateBit);
            bytes[1] = mode == 0x6 || mode == 0 ? 1 : mode == 0x2 ? (flag5 ? 1 : 0) : (flag5 ? 0 : 1);
            return 1;
        }
        break;
    case 100:
        if (exact(8))
            return static_cast<PLAYER*>(this)->ChangeWeapon(baseplayer_messages_Get<std::uint16_t>(data, 0),
                                                            baseplayer_messages_Get<float>(data, 4))
                       ? 1
                       : 0;
        break;
    case 101:
        // Messages 101 and 102 read no data, so any size will do. Both mark a shot now; 101 also
        // sets psiReleased, while 102 sets the bit in sentStateFlags as well.
        stateFlags |= PlayerState::Shot;
        lastShotTime = lastShotClock = currentTime;
        psiReleased = true;
        return 1;
    case 102:
        stateFlags |= PlayerState::Shot;
        sentStateFlags |= PlayerState::Shot;
        lastShotTime = lastShotClock = currentTime;
        return 1;
    case 104:
        Respawn();
        return 1;
    case 105:
        if (exact(24)) return ItemCollected(data);
        break;
    case 120:
        if (exact(0) || exact(4) || exact(16)) {
            TalkIdle(size, data);
            return 0;
        }
        break;
    case 122:
        if (exact(4)) {
            resistanceCap = baseplayer_messages_Get<float>(data, 0);
            return 0;
        }
        break;
    case 131:
        if (exact(16)) return FindVisiblePlayers(data);
        break;
    // Five packed bytes: the seat actor's id and then the seat index. The actor must exist before
    // the player is put in, so an unknown id changes nothing.
    case 145:
        if (exact(5)) {
            WORLDMGR* world = context ? context->worldManager : nullptr;
            BASEWORLDACTOR* seat = world ? world->GetActor(baseplayer_messages_Get<std::uint32_t>(data, 0)) : nullptr;
            if (!seat) return 0;
            EnterSeat(seat, static_cast<const BYTE*>(data)[4]);
            return 1;
        }
        break;
    case 160:
        if (exact(32)) {
            // Cleared first, so fields not filled below read as 0 and the name is null without an
            // app state.
            std::memset(data, 0, 32);
            static_cast<BYTE*>(data)[8] = damageIndicator ? 1 : 0;
            const BYTE* name = nullptr;
            WORD nameSize = 0;
            if (appState) appState->GetBlob(PlayerApp::BlobName, &name, &nameSize);
            baseplayer_messages_Put(data, 0, reinterpret_cast<const char*>(name));
            return 1;
        }
        break;
    case 161:
        if (exact(4)) {
            baseplayer_messages_Put<std::int32_t>(data, 0, -1);
            return 1;
        }
        break;
    case 178:
        if (exact(60)) {
            BYTE* bytes = static_cast<BYTE*>(data);
            // The inputs are copied out first: models at 0, selectors at 6, hues at 9 and
            // brightness at 12. The textures go to 16, and the colours are grouped by channel,
            // with the three reds from 24, greens from 36 and blues from 48, ending at 60.
            std::array<std::uint16_t, 3> models{};
            std::array<BYTE, 3> selectors{};
            for (int i = 0; i < 3; ++i) {
                models[i] = baseplayer_messages_Get<std::uint16_t>(bytes, 2 * i);
                selectors[i] = bytes[6 + i];
            }
            const std::array<std::uint16_t, 3> textures = TextureIdsFromSelectors(models, selectors);
            for (int i = 0; i < 3; ++i) {
                baseplayer_messages_Put(bytes, 16 + 2 * i, textures[i]);
                const PLAYERTINT tint = TintFromHue(bytes[9 + i], bytes[12 + i]);
                baseplayer_messages_Put(bytes, 24 + 4 * i, tint.red);
                baseplayer_messages_Put(bytes, 36 + 4 * i, tint.green);
                baseplayer_messages_Put(bytes, 48 + 4 * i, tint.blue);
            }
            return 1;
        }
        break;
    case 184:
    case 187:
        if (exact(static_cast<std::int32_t>(ResistanceRecordSize))) return ResistanceRecord(code, data);
        break;
    case 228:
    case 229:
        // Answered with 0 here on purpose of the return: at this size the base is not asked.
        if (exact(48)) return 0;
        break;
    case 256:
    case 257:
        if (exact(60)) return ViewTransform(code, data);
        break;
    case 258:
        if (exact(60)) {
            kvTransform hand;
            // The whole bone transform replaces the one in the record; the offset is neither used
            // nor changed. Without the bone the record stays untouched.
            if (!body || !body->FindBone("BIP01 R HAND", hand)) return 0;
            std::memcpy(static_cast<BYTE*>(data) + offsetof(PLAYERVIEWRECORD, transform), &hand, sizeof hand);
            return 1;
        }
        break;
    case 288:
        message288 = true;
        return 0;
    case 289:
        // The weapon's own messages are its code's; without a weapon nobody answers.
        if (exact(1)) {
            WEAPON* weapon = GetWeapon();
            return weapon ? weapon->HandleMessage(289, 1, data) : 0;
        }
        break;
    case 1000:
        return 1;
    case 1001:
        if (exact(8)) {
            const BYTE* name = nullptr;
            WORD nameSize = 0;
            if (appState) appState->GetBlob(PlayerApp::BlobName, &name, &nameSize);
            // Unlike message 160, an empty or missing name is a refusal here, and the caller's
            // pointer is not written.
            if (!name || nameSize == 0 || !name[0]) return 0;
            baseplayer_messages_Put(data, 0, reinterpret_cast<const char*>(name));
            return 1;
        }
        break;
    case 1013:
        // 44 bytes of fields; the interface asks with the record's padded size of 48.
        if (exact(44) || exact(48)) return StatusQuery(data);
        break;
    case 1014:
        if (exact(24)) {
            AnswerTempEffectQuery(static_cast<BYTE*>(data));
            return 1;
        }
        break;
    case 4000:
        if (exact(8)) {
            SetUserMotion(baseplayer_messages_Get<const char*>(data, 0));
            return 1;
        }
        break;
    case 8004:
        // Only the sub-code byte is required here, since AppearanceCommand checks the length each
        // sub-code needs. Its result is dropped, so 1 does not mean that the command was carried
        // out.
        if (size >= 1 && data) {
            AppearanceCommand(static_cast<const BYTE*>(data)[0], data, size);
            return 1;
        }
        break;
    case 8007:
        // The player fades out and is then removed; only a dead one gets the Sink bit too.
        StartFade(static_cast<BYTE>(PlayerFade::Out | PlayerFade::Remove | (dead ? PlayerFade::Sink : 0)),
                  FadeOutTime);
        return 1;
    case 8016:
        if (exact(4)) {
            speedFactor = baseplayer_messages_Get<float>(data, 0);
            return 0;
        }
        break;
    case 8025:
        if (exact(8)) return StateQuery(data);
        break;
    default:
        break;
    }
    return MOVINGPLAYER::ProcessMessage(code, size, data);
}

// ---- resistances the server sends, and models that carry the player

std::int32_t BASEPLAYER::ResistanceRecord(std::uint32_t code, void* data) {
    // Only the local player's record has three zones; the others' are not asked. The block
    // is 30 signed 16-bit values, zone by zone; a value the record does not accept is kept
    // as 0, and so it reads back.
    if (!resistances || resistances->GetKind() != RESISTANCEINFO::LocalPlayer) return 0;
    auto* bytes = static_cast<BYTE*>(data);
    for (int zone = 0; zone < RESISTANCEINFO::Zones; ++zone) {
        for (int kind = 0; kind < RESISTANCEINFO::DamageKinds; ++kind) {
            // Values lie zone after zone, two bytes each. With ten kinds to a zone, zone 1 and
            // kind 2 start at byte 2 * (10 + 2) = 24.
            BYTE* at = bytes + 2 * (zone * RESISTANCEINFO::DamageKinds + kind);
            if (code == 184) {
                // The low byte comes first and the sign is restored by the 16-bit cast: 0x9C, 0xFF
                // makes 0xFF9C, which is -100.
                const auto value = static_cast<std::int16_t>(at[0] | (at[1] << 8));
                resistances->SetResistance(static_cast<BYTE>(kind), static_cast<float>(value), static_cast<BYTE>(zone));
            } else {
                // The fraction is cut off towards zero before the value is split into bytes.
                const auto value = static_cast<std::int16_t>(
                    resistances->GetResistance(static_cast<BYTE>(kind), static_cast<BYTE>(zone)));
                at[0] = static_cast<BYTE>(value & 0xFF);
                at[1] = static_cast<BYTE>((value >> 8) & 0xFF);
            }
        }
    }
    return 1;
}

bool BASEPLAYER::MoveWithModel(const MODELCARRYREQUEST& request) {
    kvWorld* world = GetEngineWorld();
    if (!request.mover || !request.newTransform || !world) return false;
    // The mover's model is the one it owns, as OwnerOf reads it the other way.
    kvWorld_Model* model = nullptr;
    // Takes the first model whose UserData is the mover and then stops. The model with index 0 is
    // passed over even if its UserData should match.
    for (kvWorld_Model* next = kvWorld_GetNextModel(world, nullptr); next && !model;
         next = kvWorld_GetNextModel(world, next))
        if (next->Index != 0 && next->UserData == request.mover) model = next;
    if (!model) return false;
    kvVector3 end = position;
    // Tries to carry the player's box along with the model's new transform. On failure the player
    // stays where it is and the mover is told, with this player's pointer at the start of a block
    // that is otherwise zero.
    if (!kvWorld_CarryBox(world, model, request.newTransform, &boxMin, &boxMax, &position, &end)) {
        BYTE blocked[CarryBlockedSize]{};
        BASEWORLDACTOR* self = this;
        std::memcpy(blocked, &self, sizeof self);
        request.mover->ProcessMessage(CarryBlockedMessage, sizeof blocked, blocked);
        return false;
    }
    // Adds up the three axis distances, which is cheaper than a true length: 0.004 on each axis
    // makes 0.012 and counts as a move, while smaller drift is ignored.
    const float moved = std::fabs(end.X - position.X) + std::fabs(end.Y - position.Y) + std::fabs(end.Z - position.Z);
    if (moved > 0.01f) {
        // The mover is listed once only, however many times it carries the player before the list
        // is emptied.
        if (!touched.Contains(request.mover)) touched.Add(request.mover);
        SetPosition(end);
        // The carried place becomes the last valid one, so falling back to it does not undo the
        // ride.
        lastValidPosition = end;
    }
    // Also true when the player hardly moved: it means that the mover was not blocked.
    return true;
}
