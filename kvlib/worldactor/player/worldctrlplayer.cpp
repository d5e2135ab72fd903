/*
 * Turns local messages into the state of the player this client controls. Construction runs Build,
 * which leaves the player in place and unable to move; Receive then sorts messages by id, and the
 * character information places the player, lets it move and reports back to the server. The
 * character system, reached through CharSystemMessage, answers questions about faction, standings
 * and marks, and those answers decide which announcements go out. Weapon, group and effect changes
 * are also copied to the app state. The interface object exists only when effects are on, so code
 * that uses it tests for it first.
 */
#include "worldactor/player/worldctrlplayer.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "iface/baseiface.h"
#include "net/gamenetmgr.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playermessages.h"

namespace {

// Where the character information keeps what the player takes from it.
constexpr std::size_t worldctrlplayer_PositionAt = 4;
constexpr std::size_t worldctrlplayer_PitchAt = 16;
constexpr std::size_t worldctrlplayer_YawAt = 20;
constexpr std::size_t worldctrlplayer_ModelAt = 28;
// From here the fields are packed: 39, 43 and 50 are not multiples of four, so they are read with
// worldctrlplayer_Get and not through a typed pointer. The last field ends at byte 54, inside the
// 69 bytes that TakeCharacterInfo demands.
constexpr std::size_t worldctrlplayer_ValueAt = 39;
constexpr std::size_t worldctrlplayer_GroupAt = 43;
constexpr std::size_t worldctrlplayer_RankAt = 47;
constexpr std::size_t worldctrlplayer_FactionAt = 48;
constexpr std::size_t worldctrlplayer_FactionValueAt = 50;
constexpr std::size_t worldctrlplayer_SystemRecordAt = 3;  // the character system's part of 168
constexpr std::int32_t worldctrlplayer_SystemRecordId = 110;
constexpr std::int32_t worldctrlplayer_ReadyHidden = 164;
constexpr BYTE worldctrlplayer_WeaponValue = 2;  // app-state value of the weapon in hand
constexpr BYTE worldctrlplayer_EffectsBlob = 2;
constexpr BYTE worldctrlplayer_GroupBlob = 3;
constexpr std::uint16_t worldctrlplayer_Guaranteed = 4;
// The faction announcement: [33][30][u32 70][u32 own id][first text][second text].
constexpr BYTE worldctrlplayer_AnnounceType = 33;
constexpr BYTE worldctrlplayer_AnnounceKind = 30;
constexpr std::uint32_t worldctrlplayer_AnnounceCode = 70;
constexpr BYTE worldctrlplayer_AnnounceSendByte = 15;
constexpr WORD worldctrlplayer_AnnounceTexts = 3000;
constexpr WORD worldctrlplayer_AnnounceGroup = 8;
constexpr std::size_t worldctrlplayer_MaxAnnounce = 2048;
// The minimum average standing of each rank 1..3.
constexpr double worldctrlplayer_RankThreshold[3] = {1.0, 25.0, 50.0};
// The first-show notice: control sub-type 37 {byte 30, i32 -1, byte 0}.
constexpr BYTE worldctrlplayer_FirstShowSub = 37;
constexpr BYTE worldctrlplayer_FirstShowSendByte = 80;

std::vector<std::byte> worldctrlplayer_Copy(STANDINRECORD record) { return {record.begin(), record.end()}; }

// Copies the bytes out, so the offset may be unaligned. There is no bounds check: the caller must
// have checked the message size first.
template <typename T>
T worldctrlplayer_Get(const void* at, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(at) + offset, sizeof value);
    return value;
}

// The writing counterpart of worldctrlplayer_Get, with the same duty on the caller to keep offset
// plus value inside the block.
template <typename T>
void worldctrlplayer_Put(void* at, std::size_t offset, T value) {
    std::memcpy(static_cast<BYTE*>(at) + offset, &value, sizeof value);
}

// The text of the announcement group, or null when it is not there (the manager answers
// a missing one with its stand-in).
const char* worldctrlplayer_Text(TEXTRSCMGR* texts, WORD index) {
    const char* text = texts->GetText(index, worldctrlplayer_AnnounceGroup);
    if (!text || !*text || std::strcmp(text, TEXTRSCMGR::NoText) == 0) return nullptr;
    return text;
}

// Lowest byte first whatever the machine's own order, so the code 70 goes out as 70, 0, 0, 0.
void worldctrlplayer_PutU32(std::vector<BYTE>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace

WORLDCTRLPLAYER::WORLDCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                                 std::int32_t flag)
    : BASEPLAYER(context, NetworkClass),
      BASECTRLPLAYER(context),
      STANDIN("WORLDCTRLPLAYER",
              STANDINARGS{context, objectId, worldctrlplayer_Copy(record), time, flag, std::nullopt}) {
    // The id is set before Build, which hands this object to the item pointer and the interface.
    SetId(objectId);
    Build(nullptr);
}

// Does not name BASEPLAYER: as a virtual base it is built by the most derived class, so a class
// using this constructor has to initialise it itself.
WORLDCTRLPLAYER::WORLDCTRLPLAYER(const char* className, HOSTCONTEXT* context, std::uint32_t objectId,
                                 STANDINRECORD record, float time, std::int32_t flag)
    : BASECTRLPLAYER(context),
      STANDIN(className, STANDINARGS{context, objectId, worldctrlplayer_Copy(record), time, flag, std::nullopt}) {
    SetId(objectId);
    // A virtual call made during Build reaches this class's version and not a derived override,
    // because the derived part does not exist yet.
    Build(nullptr);
}

// The interface was built with a pointer to this player, so it is dropped here while the player's
// members still exist.
WORLDCTRLPLAYER::~WORLDCTRLPLAYER() {
    UnregisterInput();
    ReleaseModel();
    hud.reset();
}

// Undoes a Build that failed halfway. Build runs inside the constructors, and when a constructor
// throws, this class's destructor does not run, so the input registration and the model have to be
// given back here.
void WORLDCTRLPLAYER::Dismantle() {
    UnregisterInput();
    hud.reset();
    itemPointer.reset();
    ReleaseModel();
}

void WORLDCTRLPLAYER::Build(const char* name) {
    try {
        // Adds the bits to the mask the base classes have set instead of replacing it.
        SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | OwnTypeMask));
        // Decided once, here: a session manager that appears in the context later does not change
        // it.
        networked = context && context->sessionManager;
        // It stays put until the server says where the character is.
        movementAllowed = false;
        itemPointer = std::make_unique<ITEMPOINTER>(context, this);
        if (context) SetTime(context->time);
        WriteLogFile("Init.Log", "CTRL Player Init...");
        characterDefinition = 0xFFFF;
        healthHead = healthTorso = healthLegs = InitialHealth;
        // A provisional look from definition 0, because the real model number comes only with the
        // character information.
        PLAYERAPPEARANCE look;
        BuildAppearanceFromCharacterDef(0, &look);
        Init(2, 0, look);
        SetStartPlace(kvVector3{0, 0, 0});
        SetVelocity(kvVector3{0, 0, 0});
        // Follows the place and the velocity, so that the snapshots are taken from the values just
        // set.
        SnapSnapshots();
        SetControlBits(0);
        lastFullUpdateTime = 0.0f;
        CopyShadowState();
        RegisterInput();
        if (name) SetName(name);
        if (context && context->effectsOn) hud = std::make_unique<BASEIFACE>(context, this);
        WriteLogFile("Init.Log", "Completed \r\n");
    } catch (...) {
        // The exception goes on to whoever is creating the player; only the clean-up is done here.
        Dismantle();
        throw;
    }
}

std::int32_t WORLDCTRLPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    return Receive(code, size, data) ? 1 : 0;
}

// The interface takes the typed keys first, then the controller's own input handling runs and
// supplies the result.
BYTE WORLDCTRLPLAYER::OnInput() {
    if (hud) hud->TakeTypedKeys();
    return BASECTRLPLAYER::OnInput();
}

// Answers twice: the number is written into the caller's buffer and also sent to the host. Without
// a host the result is false although the buffer has already been filled.
bool WORLDCTRLPLAYER::ReportPlayerNumber(std::int32_t size, void* data) {
    if (size < 4 || !data) return false;
    // Only the low ten bits of the id are the player number: id 1029 gives 5.
    std::uint32_t number = GetId() & 0x3FF;
    std::memcpy(data, &number, sizeof number);
    if (!context || !context->host) return false;
    return context->host->Receive(CtrlMessage::HostPlayerNumber, sizeof number, &number);
}

// The message has to be exactly 8 bytes, of which the first four are read. The result is false
// even when the factor is taken, so it says nothing about success.
bool WORLDCTRLPLAYER::TakeZoom(std::int32_t size, const void* data) {
    if (size != 8 || !data) return false;
    const float factor = worldctrlplayer_Get<float>(data, 0);
    // The factor scales the mouse: a zero or a NaN would freeze the view.
    if (!std::isfinite(factor) || factor <= 0.0f) return false;
    // Stored even while the external view is on; in that case only the change of the field of view
    // is left out.
    zoom = factor;
    if (!externalViewOn && context && context->engineManager) context->engineManager->SetFov(factor);
    return false;
}

// The weapon number is the u16 at 0 and the time the float at 4. A refused change leaves the app
// state as it was.
bool WORLDCTRLPLAYER::ChangeWeaponMessage(std::int32_t size, const void* data) {
    if (size != 8 || !data) return false;
    const auto weapon = worldctrlplayer_Get<std::uint16_t>(data, 0);
    const auto time = worldctrlplayer_Get<float>(data, 4);
    if (!ChangeWeapon(weapon, time)) return false;
    // Publishes what GetWeaponId reports after the change, not the number from the message.
    if (BASEAPPMGR* state = GetAppState()) state->SetValue(worldctrlplayer_WeaponValue, GetWeaponId());
    return true;
}

// Reads and checks the place and the angles before changing anything, so a broken record leaves
// the player where it was and still unable to move. The result is false on success too;
// IsInitialised is what tells that the information was taken.
bool WORLDCTRLPLAYER::TakeCharacterInfo(std::int32_t size, const void* data) {
    if (size != static_cast<std::int32_t>(CharacterRecordSize) || !data) return false;
    const bool log = GetDebugLevel() > 2;
    if (log) LogMessage("Char Info rcv");
    const kvVector3 at{worldctrlplayer_Get<float>(data, worldctrlplayer_PositionAt),
                       worldctrlplayer_Get<float>(data, worldctrlplayer_PositionAt + 4),
                       worldctrlplayer_Get<float>(data, worldctrlplayer_PositionAt + 8)};
    const float pitch = worldctrlplayer_Get<float>(data, worldctrlplayer_PitchAt);
    const float yaw = worldctrlplayer_Get<float>(data, worldctrlplayer_YawAt);
    if (!std::isfinite(at.X) || !std::isfinite(at.Y) || !std::isfinite(at.Z) || !std::isfinite(pitch) ||
        !std::isfinite(yaw)) {
        LogMessage("@WWORLDCTRLPLAYER : character information with a broken place");
        return false;
    }
    SetStartPlace(at);
    if (log) LogMessage("StartPos %i, %i, %i", static_cast<int>(at.X), static_cast<int>(at.Y), static_cast<int>(at.Z));
    viewPitch = pitch;
    viewYaw = yaw;
    SetView(pitch, yaw);
    if (log) LogMessage("AngleX %i", static_cast<int>(pitch));
    const auto model = worldctrlplayer_Get<std::uint16_t>(data, worldctrlplayer_ModelAt);
    characterDefinition = model;
    if (log) LogMessage("Model Set %i", static_cast<int>(model));
    // Repeated after the new place and view, since Build took the snapshots and the shadow state
    // at the origin.
    SnapSnapshots();
    CopyShadowState();

    characterValue = worldctrlplayer_Get<std::uint32_t>(data, worldctrlplayer_ValueAt);
    groupId = worldctrlplayer_Get<std::int32_t>(data, worldctrlplayer_GroupAt);
    groupRank = static_cast<const BYTE*>(data)[worldctrlplayer_RankAt];
    if (BASEAPPMGR* state = GetAppState()) {
        // An id below 1 means no group, and the blob is emptied so that an earlier group does not
        // linger.
        if (groupId < 1) {
            state->SetBlob(worldctrlplayer_GroupBlob, nullptr, 0);
        } else {
            // The rank takes the low four bits and the id the bits above: group 5 with rank 2
            // becomes 5 * 16 + 2 = 82. The shift leaves room for ids of up to 28 bits.
            const std::uint32_t group = static_cast<std::uint32_t>(groupId) << 4 | (groupRank & 15u);
            BYTE bytes[4];
            std::memcpy(bytes, &group, sizeof bytes);
            state->SetBlob(worldctrlplayer_GroupBlob, bytes, sizeof bytes);
        }
    }
    SetFaction(static_cast<const BYTE*>(data)[worldctrlplayer_FactionAt],
               worldctrlplayer_Get<std::int32_t>(data, worldctrlplayer_FactionValueAt));

    // From here StandsWhereServerHasIt answers true. Both flags are set before the server is told
    // that the player is ready.
    initialised = true;
    movementAllowed = true;
    // Three bytes, with the number's low byte first: for id 300 they are 26, 44, 1.
    std::vector<BYTE> bytes{InitialisedType};
    const auto number = static_cast<std::uint16_t>(GetId() & 0x3FF);
    bytes.push_back(static_cast<BYTE>(number & 0xFF));
    bytes.push_back(static_cast<BYTE>(number >> 8));
    SendToServer(bytes, InitialisedSendByte, worldctrlplayer_Guaranteed);
    return false;
}

// The old temporary effects go first, in the character system and in the app state, even when the
// message is too short to bring a new record.
bool WORLDCTRLPLAYER::TakeCharacterSystemInfo(std::int32_t size, void* data) {
    if (GetDebugLevel() > 2) LogMessage("Char Sys Info rcv");
    ClearTempEffects();
    if (BASEAPPMGR* state = GetAppState()) state->SetBlob(worldctrlplayer_EffectsBlob, nullptr, 0);
    if (size > static_cast<std::int32_t>(worldctrlplayer_SystemRecordAt) && data) {
        // The record is read through a buffer block {u16 id, pointer at 8, u16 length at
        // 16, u16 used at 18}; the server's bytes are the record, never the block.
        const std::int32_t length =
            std::min<std::int32_t>(size - static_cast<std::int32_t>(worldctrlplayer_SystemRecordAt), 0xFFFF);
        // Zeroed, so the used count at 18 starts at 0, and aligned for the pointer at 8. A message
        // of 168 bytes gives a length of 165.
        alignas(8) BYTE block[24] = {};
        const auto id = static_cast<std::uint16_t>(worldctrlplayer_SystemRecordId);
        BYTE* record = static_cast<BYTE*>(data) + worldctrlplayer_SystemRecordAt;
        const auto length16 = static_cast<std::uint16_t>(length);
        std::memcpy(block, &id, sizeof id);
        // Copies the address, not the record: the bytes stay in the message buffer, which has to
        // live through the call below.
        std::memcpy(block + 8, &record, sizeof record);
        std::memcpy(block + 16, &length16, sizeof length16);
        CharSystemMessage(worldctrlplayer_SystemRecordId, sizeof block, block);
    }
    // Comes after the record has been handed over, so the ranks are judged by the standings the
    // character system holds now.
    AnnounceFactionRanks();
    return false;
}

// The question and the answer share one block: selector at 0 and entry at 4 go in, value at 8 and
// rank at 12 come back. Either output may be null, and both stay untouched when there is no
// answer.
bool WORLDCTRLPLAYER::AskAnnounce(std::uint32_t selector, std::uint32_t entry, std::int32_t* value,
                                  std::int32_t* rank) {
    namespace an = playermsg::announce;
    BYTE block[an::CharSysAnnounceSize] = {};
    worldctrlplayer_Put(block, 0, selector);
    worldctrlplayer_Put(block, 4, entry);
    if (!CharSystemMessage(an::CharSysAnnounce, sizeof block, block)) return false;
    if (value) *value = worldctrlplayer_Get<std::int32_t>(block, 8);
    if (rank) *rank = worldctrlplayer_Get<std::int32_t>(block, 12);
    return true;
}

// Asks for the count, then for one value at a time. A single unanswered value gives up the whole
// average, so a partial mean is not returned. Standings of 10, 20 and 45 give 25.0, which just
// reaches rank 2.
std::optional<double> WORLDCTRLPLAYER::AverageStanding() {
    namespace an = playermsg::announce;
    BYTE count[an::CharSysStandingCountSize] = {};
    if (!CharSystemMessage(an::CharSysStandingCount, sizeof count, count)) return std::nullopt;
    const auto values = worldctrlplayer_Get<std::uint32_t>(count, 0);
    // Nothing to average: no announcement rather than a division by zero.
    if (values == 0) return std::nullopt;
    // The count comes from outside this function and drives the loop below, so it is bounded
    // before use.
    if (values > an::MaxStandings) {
        LogMessage("@WWORLDCTRLPLAYER : %u standing values reported, none taken", static_cast<unsigned>(values));
        return std::nullopt;
    }
    double sum = 0.0;
    for (std::uint32_t i = 0; i < values; ++i) {
        BYTE standing[an::CharSysStandingSize] = {};
        worldctrlplayer_Put(standing, 0, i);
        if (!CharSystemMessage(an::CharSysStanding, sizeof standing, standing)) return std::nullopt;
        sum += worldctrlplayer_Get<std::int32_t>(standing, 4);
    }
    return sum / static_cast<double>(values);
}

// Sends one announcement for each entry that is not yet marked and whose rank the average reaches.
// The checks on faction, texts and average come first because they hold for all entries alike.
void WORLDCTRLPLAYER::AnnounceFactionRanks() {
    namespace an = playermsg::announce;
    std::int32_t faction = 0;
    if (!AskAnnounce(an::FactionSelector, 0, &faction, nullptr)) return;
    // The faction's row gives its pair of texts; the ids beyond 100 have no rows.
    if (faction <= 0 || faction > 100 || !Def::HasDatabase() || !Def::GetFactions().Find(faction)) return;
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!texts) return;
    // Each faction owns two neighbouring texts: faction 5 uses 3010 for the title and 3011 for the
    // line.
    const auto first = static_cast<WORD>(worldctrlplayer_AnnounceTexts + 2 * faction);
    const char* title = worldctrlplayer_Text(texts, first);
    const char* line = worldctrlplayer_Text(texts, static_cast<WORD>(first + 1));
    if (!title || !line) return;
    const std::optional<double> average = AverageStanding();
    if (!average) return;
    for (std::uint32_t entry = 0; entry < an::EntryCount; ++entry) {
        std::int32_t announced = 0, rank = 0;
        if (!AskAnnounce(an::AskSelector, entry, &announced, &rank) || announced != 0) continue;
        // The range test must come first, as it guards the index into the thresholds. With an
        // average of 30, ranks 1 and 2 pass (1 and 25) and rank 3 waits for 50.
        if (rank < 1 || rank > 3 || worldctrlplayer_RankThreshold[rank - 1] > *average) continue;
        std::vector<BYTE> bytes{worldctrlplayer_AnnounceType, worldctrlplayer_AnnounceKind};
        worldctrlplayer_PutU32(bytes, worldctrlplayer_AnnounceCode);
        worldctrlplayer_PutU32(bytes, GetId());
        const std::size_t titleLength = std::strlen(title), lineLength = std::strlen(line);
        // Counts the 10 bytes already written and the two closing zeros, which leaves 2036
        // characters for both texts. The texts are the same for each entry, so one that is too
        // long ends the loop.
        if (bytes.size() + titleLength + lineLength + 2 > worldctrlplayer_MaxAnnounce) {
            LogMessage("@WWORLDCTRLPLAYER : faction %i announcement too long", static_cast<int>(faction));
            return;
        }
        // The extra byte is the closing zero, which is how a reader tells where the first text
        // stops and the second begins.
        bytes.insert(bytes.end(), title, title + titleLength + 1);
        bytes.insert(bytes.end(), line, line + lineLength + 1);
        SendToServer(bytes, worldctrlplayer_AnnounceSendByte, worldctrlplayer_Guaranteed);
        // Marked only after sending, so an entry skipped for its rank stays open and is tried
        // again with the next character system record.
        AskAnnounce(an::MarkSelector, entry, nullptr, nullptr);
    }
}

// Uses entry 0, the same mark the faction loop asks about, so once it is set here that loop skips
// the entry. A missing answer counts as a reason not to send.
void WORLDCTRLPLAYER::AnnounceFirstShow() {
    namespace an = playermsg::announce;
    std::int32_t announced = 0;
    if (!AskAnnounce(an::AskSelector, 0, &announced, nullptr) || announced != 0) return;
    AskAnnounce(an::MarkSelector, 0, nullptr, nullptr);
    // With the -1 written at offset 1 the payload is 30, 255, 255, 255, 255, 0.
    BYTE payload[6] = {worldctrlplayer_AnnounceKind, 0, 0, 0, 0, 0};
    worldctrlplayer_Put<std::int32_t>(payload, 1, -1);
    SendControl(worldctrlplayer_FirstShowSub, payload, sizeof payload, worldctrlplayer_FirstShowSendByte);
}

// The first byte chooses between the first-show notice and the hidden message to the character
// system; the second is only stored. The interface gets the untouched message last.
bool WORLDCTRLPLAYER::TakeReady(std::int32_t size, void* data) {
    if (size != 2 || !data) return false;
    const auto* bytes = static_cast<const BYTE*>(data);
    readyValue = bytes[1];
    if (bytes[0]) AnnounceFirstShow();
    if (!bytes[0]) {
        // The first word repeats the message code and the second stays zero.
        std::uint16_t block[2] = {static_cast<std::uint16_t>(worldctrlplayer_ReadyHidden), 0};
        CharSystemMessage(worldctrlplayer_ReadyHidden, sizeof block, block);
    }
    if (hud) hud->HandleMessage(CtrlMessage::CharacterReady, size, data);
    return true;
}

void WORLDCTRLPLAYER::Die(DAMAGEINFO* killer) { DieInWorld(killer); }

void WORLDCTRLPLAYER::Respawn(const RESPAWNRECORD* record) { RespawnInWorld(record); }

bool WORLDCTRLPLAYER::Receive(std::uint32_t id, std::int32_t size, void* data) {
    // Handled apart from the switch because the base class has to move the player before the start
    // position can be checked. If the base refuses the move, no check follows.
    if (id == CtrlMessage::MoveTo) {
        if (!BASECTRLPLAYER::Receive(id, size, data)) return false;
        try {
            CheckStartPosition();
        } catch (const EXCEPTION& e) {
            // The server's place stands; a message must not end the client.
            LogMessage("@WWORLDCTRLPLAYER : %s", e.GetText());
        }
        return true;
    }
    switch (id) {
    case CtrlMessage::ChangeWeapon:
        return ChangeWeaponMessage(size, data);
    case CtrlMessage::PlayerNumber:
        return ReportPlayerNumber(size, data);
    case CtrlMessage::Zoom:
        return TakeZoom(size, data);
    case CtrlMessage::CharacterRecord:
        return TakeCharacterInfo(size, data);
    case CtrlMessage::CharacterSystem:
        return TakeCharacterSystemInfo(size, data);
    // Swallowed on purpose: it does not reach the base class as other unlisted messages do.
    case CtrlMessage::Synced:
        return false;
    case CtrlMessage::CharacterReady:
        return TakeReady(size, data);
    case CtrlMessage::CharacterDied:
        // The message brings no damage information, so the killer is null. The call is virtual, so
        // a derived player's own Die runs.
        Die(nullptr);
        return true;
    default:
        return BASECTRLPLAYER::Receive(id, size, data);
    }
}
