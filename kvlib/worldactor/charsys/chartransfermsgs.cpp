// The local messages that move the whole record through a caller's buffer, feed received
// command blocks, change money and run the mission list, builds, weapon modifications
// and interface actions. Every block is read and written through its layout below.
#include "worldactor/charsys/chartransfermsgs.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "host/configmanager.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/charmessages.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace chartransfermsgs {

// A record without a context counts as having cheats off.
bool CheatsOn(const FULLCHARSYSTEM& record) {
    const HOSTCONTEXT* context = record.GetContext();
    return context && context->charCheats;
}

// The layouts and handlers stay inside the file's namespace: a unity build puts other
// files' own block views beside them.
namespace {

// 109, 110, 179: the caller's buffer, its capacity or length, and the bytes written or used.
struct RECORDBUFFER {
    // One layout serves both directions: for 109 length is the room in the buffer, for 110 and 179
    // the bytes it holds. The handlers write their result to used, and the padding is spelled out
    // so that the pointer sits at 8.
    std::uint16_t id;
    std::uint8_t pad0[6];
    std::uint8_t* buffer;
    std::uint16_t length;
    std::uint16_t used;
    std::uint8_t pad1[4];
};
// The blocks are copied to and from raw memory that callers fill by offset. A moved field would be
// read from the wrong bytes without any error, so the build stops instead.
static_assert(offsetof(RECORDBUFFER, buffer) == 8 && offsetof(RECORDBUFFER, length) == 16 &&
              offsetof(RECORDBUFFER, used) == 18 && sizeof(RECORDBUFFER) == 24);

// 180: received command blocks, each [u16 n][n bytes].
struct COMMANDBLOCKS {
    // Total covers the length words as well as the bodies: two blocks of 3 and 2 bytes make 9.
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t total;
    const std::uint8_t* blocks;
};
static_assert(offsetof(COMMANDBLOCKS, total) == 4 && offsetof(COMMANDBLOCKS, blocks) == 8 &&
              sizeof(COMMANDBLOCKS) == 16);

// 126: the amount; the long form carries the notification's extras from +8.
struct MONEYCHANGE {
    // Also the head of the long form, so the amount is read from the same place whichever form
    // arrives.
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t amount;
};
static_assert(offsetof(MONEYCHANGE, amount) == 4 && sizeof(MONEYCHANGE) == 8);
struct MONEYCHANGELONG {
    MONEYCHANGE head;
    MONEYNOTICE extras;  // gain, amount and CharID are the record's own
};
static_assert(offsetof(MONEYCHANGELONG, extras) == 8 && sizeof(MONEYCHANGELONG) == 40);
// Ties the two layouts together: the reason at 8 inside the notice is at 16 in the message, where
// the trade code writes it.
static_assert(offsetof(MONEYNOTICE, reason) == 8 && offsetof(MONEYCHANGELONG, extras) + 8 == 16);

// 130: a mission handed over.
struct MISSIONHANDOVER {
    std::uint16_t id;
    std::uint8_t pad0[6];
    // Works as a receipt: the handler sets it to null when it takes the mission over. A pointer
    // still there afterwards means that the mission stays with the sender.
    CS_MISSION* mission;
};
static_assert(offsetof(MISSIONHANDOVER, mission) == 8 && sizeof(MISSIONHANDOVER) == 16);

// 131: three criteria (world, NPC world id, NPC id) and the caller's result record.
struct MISSIONMATCH {
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t worldId;
    std::int32_t npcWorldId;
    std::int32_t npcId;
    // Points to the caller's own record, which the handler fills in place; a null pointer gives no
    // answer.
    CS_MISSIONPARTICIPANT* result;
};
static_assert(offsetof(MISSIONMATCH, worldId) == 4 && offsetof(MISSIONMATCH, npcWorldId) == 8 &&
              offsetof(MISSIONMATCH, npcId) == 12 && offsetof(MISSIONMATCH, result) == 16 &&
              sizeof(MISSIONMATCH) == 24);

// 134: a mission action for the server.
struct MISSIONACTION {
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t missionId;
    std::uint8_t action;
    std::uint8_t pad1;
    std::uint16_t length;
    std::uint8_t pad2[4];
    const std::uint8_t* data;
};
static_assert(offsetof(MISSIONACTION, missionId) == 4 && offsetof(MISSIONACTION, action) == 8 &&
              offsetof(MISSIONACTION, length) == 10 && offsetof(MISSIONACTION, data) == 16 &&
              sizeof(MISSIONACTION) == 24);

// 139: the number of missions.
struct MISSIONCOUNT {
    std::uint16_t id;
    std::uint16_t count;
};
static_assert(offsetof(MISSIONCOUNT, count) == 2 && sizeof(MISSIONCOUNT) == 4);

// 140: the index-th mission.
struct MISSIONAT {
    std::uint16_t id;
    // The index goes in and the mission comes back in the same block.
    std::uint16_t index;
    std::uint8_t pad0[4];
    CS_MISSION* mission;
};
static_assert(offsetof(MISSIONAT, index) == 2 && offsetof(MISSIONAT, mission) == 8 && sizeof(MISSIONAT) == 16);

// 178: the sub-operation; 1 answers the count, 2 one mission's targets, 3 a mission message.
struct MARKERTOTAL {
    // Has the same first four bytes as MARKERHEAD, so the operation can be read before it is known
    // which of the two layouts the caller sent.
    std::uint16_t id;
    std::uint8_t operation;
    std::uint8_t pad0;
    std::int32_t count;
};
static_assert(offsetof(MARKERTOTAL, operation) == 2 && offsetof(MARKERTOTAL, count) == 4 && sizeof(MARKERTOTAL) == 8);
struct MARKERHEAD {
    std::uint16_t id;
    std::uint8_t operation;
    std::uint8_t pad0;
    std::uint16_t index;
    std::uint8_t pad1[2];
    std::int32_t missionId;
    // The number of targets written behind the head, which can be lower than the number the
    // mission has.
    std::int32_t targets;
};
static_assert(offsetof(MARKERHEAD, index) == 4 && offsetof(MARKERHEAD, missionId) == 8 &&
              offsetof(MARKERHEAD, targets) == 12 && sizeof(MARKERHEAD) == 16);
// One target as the caller gets it, at +16 + 16 i.
struct MARKERTARGET {
    std::uint16_t kind;  // the mission's +12
    std::uint8_t pad0[2];
    std::int32_t first;   // the mission's +4
    std::int32_t second;  // the mission's +8
    std::int32_t third;   // the mission's +16
};
static_assert(offsetof(MARKERTARGET, first) == 4 && offsetof(MARKERTARGET, second) == 8 &&
              offsetof(MARKERTARGET, third) == 12 && sizeof(MARKERTARGET) == 16);
// What mission message 11 fills for target i.
struct MISSIONTARGET {
    // The asker sets the index and the mission fills the rest. The order of the fields differs
    // from MARKERTARGET, so one cannot be copied over the other as a whole.
    std::uint8_t index;
    std::uint8_t pad0[3];
    std::int32_t first;
    std::int32_t second;
    std::uint16_t kind;
    std::uint8_t pad1[2];
    std::int32_t third;
};
static_assert(offsetof(MISSIONTARGET, first) == 4 && offsetof(MISSIONTARGET, second) == 8 &&
              offsetof(MISSIONTARGET, kind) == 12 && offsetof(MISSIONTARGET, third) == 16 &&
              sizeof(MISSIONTARGET) == 20);

// 124: the build state.
struct BUILDSTATE {
    // With kind 0 no build is running, and the handler leaves duration, remaining and target as
    // the caller sent them.
    std::uint16_t id;
    std::uint8_t kind;
    std::uint8_t pad0;
    float duration;
    float remaining;
    std::uint16_t target;
    std::uint8_t pad1[2];
};
static_assert(offsetof(BUILDSTATE, kind) == 2 && offsetof(BUILDSTATE, duration) == 4 &&
              offsetof(BUILDSTATE, remaining) == 8 && offsetof(BUILDSTATE, target) == 12 && sizeof(BUILDSTATE) == 16);

// 123: one weapon modification.
struct WEAPONMOD {
    std::uint16_t id;
    std::uint8_t modification;
    std::uint8_t pad0;
};
static_assert(offsetof(WEAPONMOD, modification) == 2 && sizeof(WEAPONMOD) == 4);

// 175: an interface action.
struct GUIACTION {
    std::uint16_t id;
    std::uint8_t pad0[6];
    // The first byte is the action's code, so the handler needs a length of at least 1.
    const std::uint8_t* action;
    std::uint16_t length;
    std::uint8_t pad1[6];
};
static_assert(offsetof(GUIACTION, action) == 8 && offsetof(GUIACTION, length) == 16 && sizeof(GUIACTION) == 24);

// The player actor's model answer to message 8004 kind 5.
struct MODELANSWER {
    // Kind goes in as the question; parts and bytes come back as the answer.
    std::uint8_t kind;
    std::uint8_t pad0;
    std::uint16_t parts[3];
    std::uint8_t bytes[3];
    std::uint8_t pad1[7];
};
static_assert(offsetof(MODELANSWER, parts) == 2 && offsetof(MODELANSWER, bytes) == 8 && sizeof(MODELANSWER) == 18);

constexpr std::uint32_t chartransfermsgs_ActorCharMessage = 8004;
constexpr std::uint8_t chartransfermsgs_AskModel = 5;
constexpr std::uint8_t chartransfermsgs_RecordLoaded = 9;
constexpr std::uint32_t chartransfermsgs_AskMoneyExtra = 1013;
constexpr std::int32_t chartransfermsgs_MoneyExtraSize = 48;
constexpr std::int32_t chartransfermsgs_MoneyExtraAt = 20;
constexpr std::uint32_t chartransfermsgs_ReasonExtra = 8;
constexpr std::uint32_t chartransfermsgs_ReasonFaction = 9;
constexpr std::uint32_t chartransfermsgs_MoneyNotice = 2;
constexpr std::int32_t chartransfermsgs_TextGain = 4;
constexpr std::int32_t chartransfermsgs_TextLoss = 6;
constexpr std::uint8_t chartransfermsgs_CompactAction = 2;
// Upper limit on the sends of one save, so that a queue which stays pending cannot hold the save
// up forever.
constexpr std::int32_t chartransfermsgs_MaxSends = 20;
constexpr std::uint8_t chartransfermsgs_StartBuildNet = 1;
constexpr std::uint8_t chartransfermsgs_StopBuildNet = 3;
constexpr std::uint8_t chartransfermsgs_MissionActionNet = 10;
constexpr std::uint8_t chartransfermsgs_GuiActionNet = 24;
constexpr std::int32_t chartransfermsgs_MissionText = 100;
constexpr std::uint8_t chartransfermsgs_OwnOffer = 16;
constexpr std::uint8_t chartransfermsgs_Inventory = 3;
// The same place as column 255 and row 255 packed into 16 bits: 255 + 255 * 256 = 65535.
constexpr std::uint16_t chartransfermsgs_Unplaced = 0xFFFF;
constexpr std::uint16_t chartransfermsgs_NoModel = 0xFFFF;

// Gives a copy, free of any alignment demand on the caller's block. Changes to the copy reach the
// caller only through chartransfermsgs_Store, and the table's size rule has to guarantee that
// sizeof(T) bytes are there.
template <class T>
T chartransfermsgs_Load(const void* data) {
    T view;
    std::memcpy(&view, data, sizeof view);
    return view;
}

// Writes the whole layout back, including fields the handler did not touch. A handler therefore
// loads the block first and changes its copy.
template <class T>
void chartransfermsgs_Store(void* data, const T& view) {
    std::memcpy(data, &view, sizeof view);
}

bool chartransfermsgs_Verbose(const FULLCHARSYSTEM& r) { return r.logLevel > 2; }

// The attribute lets the compiler check the arguments against the format. The finished text is cut
// at 511 characters and printed through "%s", so a percent sign in it is not taken for a format
// again.
__attribute__((format(printf, 2, 3))) void chartransfermsgs_Log(const FULLCHARSYSTEM& r, const char* format, ...) {
    HOSTCONTEXT* context = r.GetContext();
    if (!context || !context->console) return;
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    context->console->Printf("%s", text);
}

// Fits a byte count into the 16-bit answer: -1 becomes 0 and 70000 becomes 65535.
std::uint16_t chartransfermsgs_Used(std::int32_t used) {
    return static_cast<std::uint16_t>(std::clamp(used, 0, 0xFFFF));
}

// Save: the own trade offer goes back to the inventory first, the queue leaves, then
// the record is written.
bool chartransfermsgs_Save(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    RECORDBUFFER view = chartransfermsgs_Load<RECORDBUFFER>(data);
    CS_CMDL* commands = r.GetCommands();
    if (r.IsServer()) {
        // The guard allows as many rounds as there were entries at the start, so the loop ends
        // even if the count should fail to drop.
        for (std::int32_t guard = r.tradeCount; r.tradeCount > 0 && guard > 0; --guard) {
            CS_BASEITEMDATA* item = r.TakeTradeItem(r.tradeCount - 1);
            if (!item) {
                // An empty last entry: nothing to hand back, the entry goes.
                if (static_cast<std::int32_t>(r.trade.size()) != r.tradeCount) break;
                // Popping is right only while the list and its counter agree, which the check
                // above makes sure of; otherwise the loop stops and leaves both alone.
                r.trade.pop_back();
                --r.tradeCount;
                continue;
            }
            // The current size is the index just behind the last entry, so the item is appended.
            const auto position = static_cast<std::int32_t>(r.inventory.size());
            if (chartransfermsgs_Verbose(r))
                chartransfermsgs_Log(r, "set inv ext TargetslotID %i X:%i Y:%i", position, 255, 255);
            if (position >= charsys::MaxInventoryEntries - 1) {
                r.HandBackItem(item);  // a full inventory: near the player, never lost
                continue;
            }
            // The command carries the same position and the same unplaced spot as the local call
            // below, so whoever carries it out puts the item where the server has it. An item the
            // inventory does not take is handed back.
            if (commands) commands->AddItem(chartransfermsgs_Inventory, chartransfermsgs_Unplaced, item, position);
            if (!r.PutInventoryItem(position, 255, 255, item, true)) r.HandBackItem(item);
        }
    }
    // Queued after the items above and before the sending below, so the compaction follows the
    // additions and leaves with them.
    if (commands) commands->AddCommandAction(chartransfermsgs_CompactAction);
    r.CompactInventory();
    // Sends until nothing is pending, for at most 20 rounds. A failure ends only the sending: the
    // record is still written afterwards, so a network problem does not cost the save.
    for (std::int32_t sends = 0; commands && commands->IsPending() && sends < chartransfermsgs_MaxSends; ++sends) {
        try {
            r.SendCommandList();
        } catch (const std::exception&) {
            LogMessage("@WFatal error in sendcommandlist");
            chartransfermsgs_Log(r, "Fatal error in sendcommandlist");
            break;
        }
    }
    // Without a buffer nothing is written and used is 0. The answer is true in either case, so the
    // caller has to look at used to learn whether a record was produced.
    const std::int32_t written = view.buffer ? r.WriteCharacterRecord(view.buffer, view.length) : 0;
    view.used = chartransfermsgs_Used(written);
    chartransfermsgs_Store(data, view);
    return true;
}

// Replaces what the record holds with the buffer's content. It answers true even if nothing could
// be read; used tells the caller how far the reading got.
bool chartransfermsgs_LoadRecord(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    RECORDBUFFER view = chartransfermsgs_Load<RECORDBUFFER>(data);
    r.ClearGearAndInventory();
    // Set before reading, so that a first part still at 0xFFFF afterwards shows that the record
    // brought no model.
    r.modelParts = {chartransfermsgs_NoModel, chartransfermsgs_NoModel, chartransfermsgs_NoModel};
    // A null buffer counts as empty whatever length the block claims. The old gear and inventory
    // are gone by then all the same.
    const std::int32_t length = view.buffer ? view.length : 0;
    const std::int32_t used = length > 0 ? r.ReadCharacterRecord(view.buffer, length) : 0;
    view.used = chartransfermsgs_Used(used);
    chartransfermsgs_Store(data, view);
    if (chartransfermsgs_Verbose(r)) chartransfermsgs_Log(r, "CHARSYS : Buffer loaded : F %i U %i", length, used);
    BASEPLAYER* owner = r.GetOwner();
    if (r.modelParts[0] == chartransfermsgs_NoModel && owner) {
        // The record carried no model: the player actor has it.
        MODELANSWER ask{};
        // The block is otherwise zero, so parts and bytes the actor does not fill in arrive in the
        // record as 0, not as the no-model mark.
        ask.kind = chartransfermsgs_AskModel;
        owner->ProcessMessage(chartransfermsgs_ActorCharMessage, sizeof ask, &ask);
        for (std::size_t i = 0; i < 3; ++i) {
            r.modelParts[i] = ask.parts[i];
            r.modelBytes[i] = ask.bytes[i];
        }
    }
    // Uses the same message id as the model question, but the block is the kind byte alone. A pure
    // client does not send it.
    if (!r.IsPureClient() && owner) {
        std::uint8_t loaded = chartransfermsgs_RecordLoaded;
        owner->ProcessMessage(chartransfermsgs_ActorCharMessage, sizeof loaded, &loaded);
    }
    if (r.IsServer()) {
        if (CS_CMDL* commands = r.GetCommands()) commands->AddCommandAction(chartransfermsgs_CompactAction);
        r.CompactInventory();
    }
    // Comes last because the gear and effects it works from have just been replaced.
    r.RecalculateEffects();
    return true;
}

// Differs from loading: it leaves the model parts alone, asks the actor nothing and has the change
// follow on the client. Off the server the block comes back untouched, with true as the answer.
bool chartransfermsgs_Restore(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    if (!r.IsServer()) return true;
    RECORDBUFFER view = chartransfermsgs_Load<RECORDBUFFER>(data);
    const std::int32_t length = view.buffer ? view.length : 0;
    // The client follows only through the restore command: a record that command cannot
    // carry would change this side alone.
    if (length > chartransfermsgs::LargestRestore) {
        chartransfermsgs_Log(r, "CHARSYS : restore of %i bytes cannot be sent, refused", length);
        // A refusal shows as 0 bytes used, while the record stays as it was because nothing has
        // been cleared yet.
        view.used = 0;
        chartransfermsgs_Store(data, view);
        return true;
    }
    // Queued for an empty buffer too, since this side clears its gear and inventory in that case
    // as well. The cast loses nothing: the length came from a 16-bit field.
    if (CS_CMDL* commands = r.GetCommands()) commands->AddRestoreChar(view.buffer, static_cast<std::uint16_t>(length));
    r.ClearGearAndInventory();
    const std::int32_t used = length > 0 ? r.ReadCharacterRecord(view.buffer, length) : 0;
    view.used = chartransfermsgs_Used(used);
    chartransfermsgs_Store(data, view);
    if (chartransfermsgs_Verbose(r)) chartransfermsgs_Log(r, "CHARSYS : Buffer loaded : F %i U %i", length, used);
    r.RecalculateEffects();
    return true;
}

// Walks the blocks and feeds each body to the command list. With a total of 9 and bodies of 3 and
// 2 bytes, remaining goes 9, 4, 0.
bool chartransfermsgs_CommandBlocks(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    const COMMANDBLOCKS view = chartransfermsgs_Load<COMMANDBLOCKS>(data);
    CS_CMDL* commands = r.GetCommands();
    const std::uint8_t* at = view.blocks;
    // A null pointer gives 0 and a negative total stays negative; in both cases the loop does not
    // start.
    std::int64_t remaining = at ? view.total : 0;
    // A block with a body needs at least 3 bytes, so a rest of 2 or fewer holds nothing to feed.
    while (remaining > 2) {
        std::uint16_t n = 0;
        std::memcpy(&n, at, sizeof n);
        // Only what lies after the length belongs to the block; a longer one would be
        // read past the caller's buffer, and nothing after it can be trusted.
        if (n > remaining - 2) break;
        // An empty block is stepped over by its 2 length bytes, and without a command list the
        // walk goes on without effect.
        if (commands && n > 0) commands->Receive(at + 2, n);
        at += 2 + n;
        remaining -= 2 + static_cast<std::int64_t>(n);
    }
    // Runs after a walk that broke off early as well, so no entries of this message are left in
    // the list.
    if (commands) commands->Clear();
    return true;
}

// Only the exact size of 40 counts as the long form. Any other accepted size is read as the plain
// amount with the notice at zero, so its reason is 0.
bool chartransfermsgs_Money(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    const MONEYCHANGE head = chartransfermsgs_Load<MONEYCHANGE>(data);
    MONEYNOTICE notice{};
    if (size == static_cast<std::int32_t>(sizeof(MONEYCHANGELONG)))
        notice = chartransfermsgs_Load<MONEYCHANGELONG>(data).extras;
    return chartransfermsgs::ChangeMoney(r, head.amount, notice);
}

bool chartransfermsgs_HandMission(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    // The block stays unchanged, so the pointer left in it tells the sender that the mission is
    // still its own.
    if (r.IsPureClient()) return true;
    MISSIONHANDOVER view = chartransfermsgs_Load<MISSIONHANDOVER>(data);
    // Only one mission waits for its confirmation; a second stays with the sender.
    if (r.pendingMission) return true;
    CS_MISSION* mission = view.mission;
    // A pending type is parked with a fresh time and counter to wait for its confirmation; other
    // missions go straight into the list. Null takes this branch too, which keeps the calls below
    // off a null pointer.
    if (!mission || mission->IsPendingType()) {
        r.pendingMission = mission;
        r.pendingMissionTime = timeGetTime();
        r.pendingMissionCounter = 0;
        view.mission = nullptr;
        chartransfermsgs_Store(data, view);
        return true;
    }
    std::array<std::uint8_t, chartransfermsgs_MissionText> bytes{};
    // The clamp keeps the length between 0 and 100, so the command cannot read past the array and
    // a negative result sends no bytes.
    const std::int32_t length = std::clamp(mission->WriteUpdate(bytes.data(), chartransfermsgs_MissionText), 0,
                                           chartransfermsgs_MissionText);
    if (CS_CMDL* commands = r.GetCommands())
        commands->AddMissionAction(-1, 0, bytes.data(), static_cast<std::uint16_t>(length));
    // The receipt is written and the update bytes are taken before AddMission gets the pointer;
    // the mission is not touched here afterwards.
    view.mission = nullptr;
    chartransfermsgs_Store(data, view);
    r.AddMission(mission);
    return true;
}

// The result names the mission and holds it: the caller releases it when done.
bool chartransfermsgs_MatchMission(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    const MISSIONMATCH view = chartransfermsgs_Load<MISSIONMATCH>(data);
    if (!view.result) return false;
    // The first mission in list order with a matching participant wins. Empty entries are skipped.
    for (CS_MISSION* mission : r.missions) {
        if (!mission || !mission->FindParticipant(view.worldId, view.npcWorldId, view.npcId, view.result)) continue;
        view.result->mission = mission;
        view.result->missionId = mission->GetId();
        // The caller keeps this pointer beyond the call, so it gets a reference of its own;
        // otherwise the mission could be freed while the result still names it.
        mission->AddRef();
        return true;
    }
    return false;
}

// On the server the action goes into the command queue, elsewhere to the server as a net message.
// Both ways return false, so the sender learns nothing about the outcome.
bool chartransfermsgs_MissionAction(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    const MISSIONACTION view = chartransfermsgs_Load<MISSIONACTION>(data);
    // Null data makes the length 0, so neither path reads through the pointer.
    const std::uint16_t length = view.data ? view.length : 0;
    if (r.IsServer()) {
        if (CS_CMDL* commands = r.GetCommands())
            commands->AddMissionAction(view.missionId, view.action, view.data, length);
        return false;
    }
    // Mission id in 4 bytes, the action in 1, then the data: 3 bytes of data make a message of 8.
    std::vector<std::uint8_t> message(5 + static_cast<std::size_t>(length));
    std::memcpy(message.data(), &view.missionId, 4);
    message[4] = view.action;
    if (length > 0) std::memcpy(message.data() + 5, view.data, length);
    r.SendCharNetMessage(chartransfermsgs_MissionActionNet, message.data(), static_cast<std::int32_t>(message.size()));
    return false;
}

bool chartransfermsgs_MissionCount(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    MISSIONCOUNT view = chartransfermsgs_Load<MISSIONCOUNT>(data);
    // The mission waiting for its confirmation counts as well: two in the list and one waiting
    // give 3. The count operation of message 178 leaves the waiting one out.
    view.count = static_cast<std::uint16_t>(std::clamp(r.CountMissions() + (r.pendingMission ? 1 : 0), 0, 0xFFFF));
    chartransfermsgs_Store(data, view);
    return true;
}

bool chartransfermsgs_MissionAt(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    MISSIONAT view = chartransfermsgs_Load<MISSIONAT>(data);
    // The pointer is handed out without a reference being added here, unlike the match above; an
    // index without a mission is answered by whatever GetMission returns for it.
    view.mission = r.GetMission(view.index);
    chartransfermsgs_Store(data, view);
    return true;
}

bool chartransfermsgs_Markers(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    const MARKERTOTAL total = chartransfermsgs_Load<MARKERTOTAL>(data);
    if (total.operation == 1) {
        MARKERTOTAL view = total;
        view.count = r.CountMissions();
        chartransfermsgs_Store(data, view);
        return true;
    }
    // The table checks only for the 8 bytes of the smaller layout, so the larger head has to be
    // checked here. Other operations and blocks that are too short come back unchanged.
    if (total.operation != 2 || size < static_cast<std::int32_t>(sizeof(MARKERHEAD))) return true;
    MARKERHEAD head = chartransfermsgs_Load<MARKERHEAD>(data);
    CS_MISSION* mission = r.GetMission(head.index);
    if (!mission) return true;
    // Holds the mission while its event handlers run, so that it cannot vanish between two
    // questions. There is no return before the matching Release.
    mission->AddRef();
    std::uint8_t count = 0;
    mission->OnEvent(12, sizeof count, &count);
    // Only the targets the caller's block has room for.
    const std::int32_t room =
        (size - static_cast<std::int32_t>(sizeof(MARKERHEAD))) / static_cast<std::int32_t>(sizeof(MARKERTARGET));
    // A block of 56 bytes has 40 behind the head and so room for two targets of 16; a mission with
    // five targets then fills two, and the spare 8 bytes stay untouched.
    const std::int32_t copied = std::min<std::int32_t>(count, room);
    auto* out = static_cast<std::uint8_t*>(data) + sizeof(MARKERHEAD);
    for (std::int32_t i = 0; i < copied; ++i) {
        MISSIONTARGET target{};
        target.index = static_cast<std::uint8_t>(i);
        mission->OnEvent(11, sizeof target, &target);
        // Carried over field by field because the mission's form is 20 bytes with kind at 12,
        // while the caller's is 16 bytes with kind at 0.
        const MARKERTARGET marker{target.kind, {}, target.first, target.second, target.third};
        chartransfermsgs_Store(out + static_cast<std::size_t>(i) * sizeof(MARKERTARGET), marker);
    }
    head.missionId = static_cast<std::int32_t>(mission->GetId());
    // The copied number, not the mission's own, so the caller does not read targets that were
    // never written.
    head.targets = copied;
    chartransfermsgs_Store(data, head);
    mission->Release();
    return true;
}

// The display is cleared on either side first. A pure client then only asks the server, with a
// 16-bit 0, and answers true; elsewhere the build starts here and its success is the answer.
bool chartransfermsgs_StartBuild(FULLCHARSYSTEM& r, std::int32_t, void*) {
    r.ClearBuildDisplay();
    if (r.IsPureClient()) {
        const std::uint16_t none = 0;
        r.SendCharNetMessage(chartransfermsgs_StartBuildNet, &none, sizeof none);
        return true;
    }
    return r.StartBuildAndTell(0);
}

bool chartransfermsgs_BuildState(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    BUILDSTATE view = chartransfermsgs_Load<BUILDSTATE>(data);
    view.kind = r.buildType;
    if (r.buildType != 0) {
        view.duration = r.buildDuration;
        view.remaining = r.buildTimeLeft;
        view.target = r.buildTarget;
    }
    chartransfermsgs_Store(data, view);
    return true;
}

// A pure client sends an empty message and leaves its own build state alone; elsewhere the build
// stops at once.
bool chartransfermsgs_StopBuild(FULLCHARSYSTEM& r, std::int32_t, void*) {
    if (r.IsPureClient()) {
        r.SendCharNetMessage(chartransfermsgs_StopBuildNet, nullptr, 0);
        return true;
    }
    r.StopBuild();
    return true;
}

// The return value is false even though the modification was toggled, so it says nothing about the
// result.
bool chartransfermsgs_WeaponMod(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    r.ToggleWeaponMod(chartransfermsgs_Load<WEAPONMOD>(data).modification);
    return false;
}

bool chartransfermsgs_GuiAction(FULLCHARSYSTEM& r, std::int32_t, void* data) {
    const GUIACTION view = chartransfermsgs_Load<GUIACTION>(data);
    // Must come before action[0] is read below; an empty action has no code.
    if (!view.action || view.length == 0) return false;
    if (r.IsPureClient()) {
        // A pure client passes the bytes on as they are and carries out nothing itself.
        r.SendCharNetMessage(chartransfermsgs_GuiActionNet, view.action, view.length);
        return false;
    }
    // The game-master actions are a developer's, not every local sender's.
    r.ProcessGUIAction(view.action[0], view.length, view.action, chartransfermsgs::CheatsOn(r));
    return false;
}

// A row whose block the handler reads: no block, no answer.
template <charmessages::HANDLER Handler>
bool chartransfermsgs_Block(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    return data && Handler(r, size, data);
}

// A row whose block is at least its layout's size.
template <class View, charmessages::HANDLER Handler>
constexpr charmessages::ENTRY chartransfermsgs_Row(std::int32_t id) {
    // Takes the smallest accepted size from the layout itself, so the size rule follows when a
    // layout changes. The handler must load no more than View without checking the size again.
    return {id, charmessages::Rule::AtLeast, static_cast<std::int32_t>(sizeof(View)), chartransfermsgs_Block<Handler>};
}
// A row that takes no block.
constexpr charmessages::ENTRY chartransfermsgs_NoBlock(std::int32_t id, charmessages::HANDLER handler) {
    // These handlers ignore size and data, so a null block does not stop them.
    return {id, charmessages::Rule::AnySize, 0, handler};
}

// Where a message has two forms, the row names the shorter one: 126 accepts 8 bytes and looks for
// the 40-byte form itself, and 178 accepts 8 bytes and checks for the 16-byte head.
const charmessages::ENTRY chartransfermsgs_Table[] = {
    chartransfermsgs_Row<RECORDBUFFER, chartransfermsgs_Save>(109),
    chartransfermsgs_Row<RECORDBUFFER, chartransfermsgs_LoadRecord>(110),
    chartransfermsgs_Row<RECORDBUFFER, chartransfermsgs_Restore>(179),
    chartransfermsgs_Row<COMMANDBLOCKS, chartransfermsgs_CommandBlocks>(180),
    chartransfermsgs_Row<MONEYCHANGE, chartransfermsgs_Money>(126),
    chartransfermsgs_Row<MISSIONHANDOVER, chartransfermsgs_HandMission>(130),
    chartransfermsgs_Row<MISSIONMATCH, chartransfermsgs_MatchMission>(131),
    chartransfermsgs_Row<MISSIONACTION, chartransfermsgs_MissionAction>(134),
    chartransfermsgs_Row<MISSIONCOUNT, chartransfermsgs_MissionCount>(139),
    chartransfermsgs_Row<MISSIONAT, chartransfermsgs_MissionAt>(140),
    chartransfermsgs_Row<MARKERTOTAL, chartransfermsgs_Markers>(178),
    chartransfermsgs_NoBlock(120, chartransfermsgs_StartBuild),
    chartransfermsgs_Row<BUILDSTATE, chartransfermsgs_BuildState>(124),
    chartransfermsgs_NoBlock(173, chartransfermsgs_StopBuild),
    chartransfermsgs_Row<WEAPONMOD, chartransfermsgs_WeaponMod>(123),
    chartransfermsgs_Row<GUIACTION, chartransfermsgs_GuiAction>(175),
};

}  // namespace

// The shared path for money changes, from messages and from trades. It works out the new balance,
// completes the notice, stores the money and then tells observers and the client or the player. A
// record with 100 asked for -150 returns false with nothing changed or told.
bool ChangeMoney(FULLCHARSYSTEM& r, std::int32_t amount, MONEYNOTICE notice) {
    // In 64 bits: nothing wraps, and only a loss below zero is refused.
    const std::int64_t before = r.money;
    const std::int64_t next = before + amount;
    if (next < 0) return false;
    // A gain above the limit is cut, not refused: a record 50 below MaxMoney that is given 80 ends
    // at the limit, with 50 applied.
    const std::int64_t after = std::min<std::int64_t>(next, charsys::MaxMoney);
    // Observers and texts get what was applied, not what was asked.
    const std::int64_t applied = after - before;
    // Overwrites whatever the caller put into these three fields. The amount is a magnitude and
    // the direction is in gain; a change of 0 counts as a gain of 0.
    notice.gain = applied >= 0 ? 1 : 0;
    notice.amount = static_cast<std::uint32_t>(applied >= 0 ? applied : -applied);
    notice.charId = static_cast<std::uint32_t>(r.charId);
    // This reason takes its extra value from the player actor, as the bytes from 20 on in a
    // 48-byte answer. Without an owner the answer stays zero, and so does the extra.
    if (notice.reason == chartransfermsgs_ReasonExtra) {
        std::array<std::uint8_t, chartransfermsgs_MoneyExtraSize> answer{};
        if (BASEPLAYER* owner = r.GetOwner())
            owner->ProcessMessage(chartransfermsgs_AskMoneyExtra, chartransfermsgs_MoneyExtraSize, answer.data());
        std::memcpy(&notice.extra, answer.data() + chartransfermsgs_MoneyExtraAt, sizeof notice.extra);
    } else if (notice.reason == chartransfermsgs_ReasonFaction) {
        notice.extra = r.factionId;
    }
    // Stored before the observers are told, so one that looks at the record finds the new balance.
    r.money = static_cast<std::int32_t>(after);
    r.NotifyObservers(chartransfermsgs_MoneyNotice, sizeof notice, &notice);
    if (r.IsServer()) {
        // Sends the balance and not the difference, so the receiving side ends at the same amount
        // even if it had drifted. The server returns here and shows no text.
        if (CS_CMDL* commands = r.GetCommands()) commands->AddSetMoney(r.money);
        return true;
    }
    // An applied change of 0, such as a gain at the limit, shows no text but still returns true.
    if (applied > 0)
        r.ShowCharText(chartransfermsgs_TextGain, 6, nullptr, static_cast<std::int32_t>(applied));
    else if (applied < 0)
        r.ShowCharText(chartransfermsgs_TextLoss, 6, nullptr, static_cast<std::int32_t>(-applied));
    return true;
}

}  // namespace chartransfermsgs

namespace charmessages {

// The span points into a constant table that lives as long as the program, so the caller may keep
// it.
std::span<const ENTRY> TransferMessages() { return chartransfermsgs::chartransfermsgs_Table; }

}  // namespace charmessages
