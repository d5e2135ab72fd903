// What the server tells the local player: the control messages it sends down (type 21)
// and the position corrections, appearance states, spawn-information and stat requests
// beside them, with the longer payloads they carry (apartment messages, player-action
// replies, gamemaster readouts, stat texts) and the player actions those replies answer.
// Every message comes from a peer: each read is bounded by the message's size, and a
// message too short for what its sub-type names is dropped whole with a line at log
// level 3.
#include "worldactor/player/basectrlplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/World/collision.h"
#include "fx/worldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "iface/baseiface.h"
#include "iface/hudchatmsgdata.h"
#include "kelvara/baseclient.h"
#include "net/connectionmgr.h"
#include "platform/win32/kernel.h"
#include "scripts/dialogscript.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playermessages.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/weapon.h"

namespace {

// Little-endian fields of a received record; a field past the end reads as 0, and Has
// says whether a field lies inside.
class basectrlplayer_answers_In {
public:
    // Null bytes and a zero size are folded together: if either is given, both become null and 0.
    // The other methods can therefore test only the size, and a reader made from a null record
    // answers every read with 0.
    basectrlplayer_answers_In(const BYTE* bytes, std::size_t size) : bytes(size ? bytes : nullptr), size(bytes ? size : 0) {}
    bool Has(std::size_t end) const { return end <= size; }
    std::size_t Size() const { return size; }
    BYTE U8(std::size_t at) const { return at < size ? bytes[at] : 0; }
    std::uint16_t U16(std::size_t at) const { return Get<std::uint16_t>(at); }
    std::int16_t I16(std::size_t at) const { return Get<std::int16_t>(at); }
    std::uint32_t U32(std::size_t at) const { return Get<std::uint32_t>(at); }
    std::int32_t I32(std::size_t at) const { return Get<std::int32_t>(at); }
    float F32(std::size_t at) const { return Get<float>(at); }
    // At the exact end this gives null, not a pointer one past the data. A payload that starts
    // where the message stops is therefore handed on as null with size 0, and the record handlers
    // return on that null.
    const BYTE* At(std::size_t at) const { return at < size ? bytes + at : nullptr; }
    // The zero-terminated text at the offset; false when its terminator is not inside.
    bool Text(std::size_t at, const char** text, std::size_t* length = nullptr) const {
        // This test comes first because size - at below would wrap for an offset past the end and
        // let the scan run out of the message. On failure neither output is written, so callers
        // start their pointer at null.
        if (at >= size) return false;
        const void* end = std::memchr(bytes + at, 0, size - at);
        if (!end) return false;
        *text = reinterpret_cast<const char*>(bytes + at);
        if (length) *length = static_cast<std::size_t>(static_cast<const BYTE*>(end) - (bytes + at));
        return true;
    }

private:
    // Copies the field instead of casting the pointer, because many fields sit at odd offsets (a
    // 32-bit value at 5 or 9). The bytes are taken in the host's order, which is little-endian as
    // the records are.
    template <typename T>
    T Get(std::size_t at) const {
        T value{};
        // The order of the two tests matters: size - at is only meaningful once at <= size. A
        // 32-bit read at 6 of an 8-byte record leaves 2 bytes, fewer than 4, so the value stays 0.
        if (at <= size && sizeof value <= size - at) std::memcpy(&value, bytes + at, sizeof value);
        return value;
    }
    const BYTE* bytes;
    std::size_t size;
};

// The argument's type decides how many bytes are written, so a caller must pass exactly the width
// the receiver reads: a U16 fills 2 bytes, a pointer 8. Where the type would not come out right by
// itself it is named in the call. Nothing checks the block's size; each caller's block must hold
// offset plus width.
template <typename T>
void basectrlplayer_answers_Put(void* block, std::size_t offset, T value) {
    std::memcpy(static_cast<BYTE*>(block) + offset, &value, sizeof value);
}

// The counterpart of Put, used to take answers out of a block that a message handler has filled
// in. A block is zeroed beforehand, so an answer that was never written reads as 0.
template <typename T>
T basectrlplayer_answers_Get(const void* block, std::size_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const BYTE*>(block) + offset, sizeof value);
    return value;
}

// Writes the low byte first whatever the host's order: 0x1234 goes out as 34 12. Outgoing actions
// are built with these two writers, so no struct padding gets into a message.
void basectrlplayer_answers_PutU16(std::vector<BYTE>& out, std::uint16_t value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void basectrlplayer_answers_PutU32(std::vector<BYTE>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// The weapon's packet message.
struct basectrlplayer_answers_Packet {
    // With natural alignment code lies at 0, size at 2 and data at 8. The receiver gets it as an
    // untyped block, so the order and widths of the fields are the contract.
    BYTE code;
    std::uint16_t size;
    const BYTE* data;
};
// Holds the layout to 8-byte pointers. A build with another pointer size stops here instead of
// handing the weapon shifted fields.
static_assert(sizeof(basectrlplayer_answers_Packet) == 16);

// The HUD's window message: {u32 kind, pointer, u32 size}.
struct basectrlplayer_answers_Window {
    // Laid out as kind at 0, the pointer at 8 and the size at 16, with 4 bytes of padding after
    // it. The calls here use kind 1 and 2 without data and kind 3 with an 8-byte record.
    std::uint32_t kind;
    const void* data;
    std::uint32_t size;
};
static_assert(sizeof(basectrlplayer_answers_Window) == 24);

// The item property query of codes 10 and 11: an item's stat entries.
constexpr WORD basectrlplayer_answers_Gui = 3;   // text group
constexpr WORD basectrlplayer_answers_Misc = 6;  // text group
constexpr WORD basectrlplayer_answers_CorrectedText = 139;
constexpr WORD basectrlplayer_answers_LockedText = 28;
constexpr WORD basectrlplayer_answers_NamedText = 200;
constexpr WORD basectrlplayer_answers_PaidText = 201;
constexpr WORD basectrlplayer_answers_StationText = 99;
constexpr WORD basectrlplayer_answers_StatHead = 202;
constexpr WORD basectrlplayer_answers_StatOff = 15;
constexpr WORD basectrlplayer_answers_StatOn = 16;
constexpr WORD basectrlplayer_answers_StatCount = 14;
// A server text number of 5 therefore shows text 105 of the group. Texts the client picks by
// itself, such as the locked and paid ones, are given by their own index without this shift.
constexpr std::uint32_t basectrlplayer_answers_TextOffset = 100;  // server text numbers name texts 100 higher
constexpr std::uint16_t basectrlplayer_answers_LockedSound = 2;
constexpr std::uint16_t basectrlplayer_answers_LockedBank = 4;
constexpr float basectrlplayer_answers_LockedRange = 200.0f;
constexpr std::uint32_t basectrlplayer_answers_MissionCategory = 14;
constexpr std::uint32_t basectrlplayer_answers_MissionKind = 1;
// Together with the step this bounds the walk in OnStatRequest: starting at 3 it visits 3, 13, 23,
// 33, 43 and 53.
constexpr std::int32_t basectrlplayer_answers_StatIndexEnd = 60;
constexpr std::int32_t basectrlplayer_answers_StatIndexStep = 10;
constexpr std::int32_t basectrlplayer_answers_AppPriceValue = 6;  // app-state value of the rent

// Turns one stat entry into its words. Numbers 0 to 999 name a sub-skill, 1000 to 1099 a skill
// with 1000 taken off (1005 is skill 5), 2000 an on/off text and 2001 a count; any other number
// gives an empty string, which ShowStatText leaves out of the line.
std::string basectrlplayer_answers_StatName(HOSTCONTEXT* context, std::uint32_t number, int value) {
    const auto text = [context](WORD index) -> const char* {
        return context && context->texts ? context->texts->GetText(index, basectrlplayer_answers_Gui) : nullptr;
    };
    char line[320];
    if (number <= 999 || (number >= 1000 && number <= 1099)) {
        const char* name = nullptr;
        // The definitions are optional: without a database, or without a row for the number, name
        // stays null and the bare number is printed, so a value of 12 for number 40 reads "40:
        // 12".
        if (Def::HasDatabase()) {
            if (number <= 999) {
                if (const Def::SubSkill* row = Def::GetSubSkills().Find(static_cast<std::int32_t>(number)))
                    name = row->Name.c_str();
            } else if (const Def::Skill* row = FindSkillDef(static_cast<std::int32_t>(number - 1000))) {
                name = row->Name.c_str();
            }
        }
        if (name)
            std::snprintf(line, sizeof line, "%s: %d", name, value);
        else
            std::snprintf(line, sizeof line, "%u: %d", number, value);
        return line;
    }
    // The value only chooses between two whole texts here and is not printed itself. A missing
    // text gives an empty string, so the entry disappears from the line.
    if (number == 2000) {
        const char* shown = text(value != 0 ? basectrlplayer_answers_StatOn : basectrlplayer_answers_StatOff);
        return shown ? shown : "";
    }
    if (number == 2001) {
        const char* shown = text(basectrlplayer_answers_StatCount);
        std::snprintf(line, sizeof line, "%s: %d", shown ? shown : "", value);
        return line;
    }
    return {};
}

}  // namespace

// --- the entry

bool BASECTRLPLAYER::OnUpdateMessage(NETMESSAGE* message) {
    // Every branch below reads bytes[0], and a negative length would turn into a huge size in the
    // cast, so both are ruled out first.
    if (!message || !message->data || message->length < 1) return false;
    const BYTE* bytes = message->data;
    const auto size = static_cast<std::size_t>(message->length);
    if (debugLevel > 2) AnswerLog(3, "Ctrl Msg %i", static_cast<int>(bytes[0]));
    switch (bytes[0]) {
    case playermsg::ControlType:
        // The sub-type is the fourth byte: a shorter message names none.
        if (size < playermsg::ControlHeadSize) {
            AnswerLog(3, "CTRLPLAYER : Control Message corrupted Size:%i", static_cast<int>(size));
            return false;
        }
        // The sender's station is passed along because an ItemTaken message about an unknown actor
        // may be answered with a request back to it.
        return OnServerControl(bytes, size, message->station);
    case playermsg::CorrectionType:
        // The result is no success flag: corrections, appearance states and stat requests return
        // false even when they were handled, while spawn-information requests return true even
        // when they were too short.
        OnPositionCorrection(bytes, size);
        return false;
    case playermsg::AppStateType:
    case playermsg::AppChangesType:
        OnAppearanceState(bytes, size);
        return false;
    case playermsg::SpawnInfoType:
        if (size < playermsg::SpawnInfoMinimum) {
            LogMessage("WA : request spawn info message corrupted");
            return true;
        }
        SendPlayerInfo(message->station);
        return true;
    case playermsg::StatRequestType:
        OnStatRequest(bytes, size);
        return false;
    default:
        return false;
    }
}

// A separate route for spawn-information requests that answers with the player info and then the
// appearance state, where OnUpdateMessage sends the player info alone. It returns false for any
// other message type, leaving that message untouched, and true once the type matches, even if the
// message was too short to answer.
bool BASECTRLPLAYER::AnswerSpawnInfoRequest(NETMESSAGE* message) {
    if (!message || !message->data || message->length < 1 || message->data[0] != playermsg::SpawnInfoType)
        return false;
    if (static_cast<std::size_t>(message->length) < playermsg::SpawnInfoMinimum) {
        LogMessage("WA : request spawn info message corrupted");
        return true;
    }
    if (debugLevel > 2) AnswerLog(3, "DMCTRL : spawninfo send");
    SendPlayerInfo(message->station);
    SendAppearanceState(message->station);
    return true;
}

// --- type 21

bool BASECTRLPLAYER::OnServerControl(const BYTE* bytes, std::size_t size, BYTE station) {
    const basectrlplayer_answers_In in(bytes, size);
    const BYTE subType = in.U8(3);
    // Each sub-type has its own minimum, and this single test is what lets the cases below read
    // their fixed fields without checking again. When a case reads a further fixed field, the
    // minimum for its sub-type must grow with it, or the new field silently reads as 0. Parts of
    // variable length are checked in the case itself.
    if (!in.Has(playermsg::down::Minimum(subType))) {
        AnswerLog(3, "CTRLPLAYER : Control Message corrupted Size:%i  %i", static_cast<int>(size),
                  static_cast<int>(subType));
        return true;
    }
    const float now = BASEPLAYER::currentTime;
    // For messages that pass the minimum but whose variable part does not fit: a text without its
    // terminator, or a count larger than the bytes that follow. It returns true, so a broken
    // control message counts as consumed.
    const auto corrupted = [&]() {
        AnswerLog(3, "CTRLPLAYER : Control Message corrupted Size:%i  %i", static_cast<int>(size),
                  static_cast<int>(subType));
        return true;
    };

    switch (subType) {
    case playermsg::down::WeaponConfirm: {
        const std::uint16_t confirmed = in.U16(4);
        // A confirmation that matches the weapon in hand needs nothing. On a mismatch the current
        // weapon's id is applied again, not the id from the message.
        if (confirmed != GetWeaponId()) {
            if (debugLevel > 1) AnswerLog(2, "Weapon change denied: %i", static_cast<int>(confirmed));
            // Going through a PLAYER pointer makes the name lookup start in PLAYER, so it is the
            // ChangeWeapon declared there, with an id and a time, that is found.
            PLAYER* self = this;
            self->ChangeWeapon(GetWeaponId(), now);
        }
        break;
    }
    case playermsg::down::ItemTaken: {
        // The item's id is the second field, at 8; the value at 4 is passed on in the block. When
        // the item is not known here, only a context marked as server asks the sending station for
        // the actor, and the taking itself is not carried out.
        if (BASEWORLDACTOR* item = FindWorldActor(in.U32(8))) {
            BYTE block[24] = {};
            basectrlplayer_answers_Put<std::uint16_t>(block, 0, 1);
            basectrlplayer_answers_Put<std::uint32_t>(block, 8, in.U32(4));
            basectrlplayer_answers_Put(block, 16, item);
            Receive(playermsg::answer::SelfItemTaken, sizeof block, block);
        } else if (context && context->isServer) {
            SendActorRequest(station, in.U32(8));
        }
        break;
    }
    case playermsg::down::Kill:
        // A repeated kill message must not run the death a second time.
        if (IsDead()) break;
        if (BASEWORLDACTOR* killer = FindWorldActor(in.U32(4))) {
            // The damage record lives on the stack and is only good for the duration of Die. If
            // the killer is not in this world the death still happens, just without a cause.
            DAMAGEINFO killed(now, killer, 1.0f, DAMAGEINFO::TypeDirect);
            Die(&killed);
        } else {
            Die(nullptr);
        }
        break;
    case playermsg::down::UseItem:
        if (debugLevel > 2) AnswerLog(3, "Use Item msg");
        if (BASEWORLDACTOR* used = FindWorldActor(in.U32(4))) UseObject(now, used, true);
        break;
    case playermsg::down::Dialog: {
        const char* name = nullptr;
        // The name is checked before the actor is looked up or told anything, so a broken message
        // leaves no half-started dialog behind.
        if (!in.Text(16, &name)) return corrupted();
        BASEWORLDACTOR* npc = FindWorldActor(in.U32(4));
        if (npc) {
            BYTE block[40] = {};
            // The block carries a bare pointer with no type, so the conversion to the base class
            // has to happen before its bytes are copied; the address of a base part may differ
            // from that of the whole object.
            BASEWORLDACTOR* self = this;
            basectrlplayer_answers_Put(block, 0, self);
            npc->ProcessMessage(playermsg::answer::ActorDialog, sizeof block, block);
        }
        // The two numbers are handed over in the reverse of their order in the message: the one at
        // 12 comes first, the one at 8 second. The mission case below keeps the same order.
        AnswerDialog(npc, name, nullptr, in.U32(12), in.U32(8));
        // AnswerDialog reports nothing back, so inDialog is what tells whether a dialog is running
        // afterwards. Without an actor, or with no dialog running, the player is told that the
        // dialog is over.
        if (!npc || !inDialog) Receive(playermsg::answer::SelfDialogEnd, 0, nullptr);
        break;
    }
    case playermsg::down::DialogStep: {
        const char* text = nullptr;
        // The text starts at 7, straight after the 16-bit value at 4 and the choice byte at 6.
        if (!in.Text(7, &text)) return corrupted();
        AnswerDialogStep(in.U16(4), in.U8(6), text);
        break;
    }
    case playermsg::down::ChatEcho: {
        const char* text = nullptr;
        if (!in.Text(4, &text)) return corrupted();
        const BYTE* name = nullptr;
        WORD nameSize = 0;
        // The speaker is this player: the name comes from the player's own appearance state and
        // the id below is its own. Without a state, name stays null and the line goes out unnamed.
        if (BASEAPPMGR* state = GetAppState()) state->GetBlob(PlayerApp::BlobName, &name, &nameSize);
        // The blob is the sender's name only when it holds its terminator.
        const bool named = name && nameSize > 0 && std::memchr(name, 0, nameSize);
        HUDCHATMSGDATA line;
        line.SpeakerId = -1;
        line.Channel = 1;
        line.CustomChannel = 0;
        // The chat line borrows its pointers: the name belongs to the appearance state and the
        // text to the received message. Both are only sure to last for the call below.
        line.Name = named ? reinterpret_cast<const char*>(name) : nullptr;
        line.Text = text;
        line.Unused = 0;
        line.ActorId = static_cast<std::int32_t>(GetId());
        ClientScreenMessage(playermsg::answer::ScreenChat, sizeof line, &line);
        break;
    }
    case playermsg::down::GiveItem: {
        // The actor and the item are independent of each other. The actor is notified at the end
        // even if the message held no item, or the item could not be built or was refused.
        BASEWORLDACTOR* actor = FindWorldActor(in.U32(4));
        if (size > 8) {
            if (CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateFromRecord(context, in.At(8),
                                                                          static_cast<std::int32_t>(size - 8))) {
                BYTE block[24] = {};
                basectrlplayer_answers_Put<std::uint16_t>(block, 8, 0xFFFF);
                basectrlplayer_answers_Put(block, 16, item);
                // Refused, the item has no owner: it goes rather than leak.
                if (!CharSystemMessage(playermsg::answer::CharGiveItem, sizeof block, block)) DeleteItemData(item);
            }
        }
        if (actor) actor->ProcessMessage(playermsg::answer::ActorGiven, 0, nullptr);
        break;
    }
    case playermsg::down::Seat:
        AnswerSeat(in.U32(4), in.U8(8));
        break;
    case playermsg::down::LeaveSeat: {
        // Coordinates travel as unsigned 16-bit whole units shifted by 32768: 33000 becomes 232,
        // and the range is -32768 to 32767.
        kvVector3 at{static_cast<float>(in.U16(4)) - 32768.0f, static_cast<float>(in.U16(6)) - 32768.0f,
                     static_cast<float>(in.U16(8)) - 32768.0f};
        // The first angle has steps of 2 degrees around 128, so 173 gives 90. The second has steps
        // of 1/64 around 32768, so 38528 gives 5760 / 64 = 90. The third is not sent and is set to
        // 0.
        kvVector3 angles{(static_cast<float>(in.U8(10)) - 128.0f) * 2.0f,
                         (static_cast<float>(in.U16(11)) - 32768.0f) / 64.0f, 0.0f};
        ExitSeat(&at, &angles, true);
        break;
    }
    case playermsg::down::CharData:
        // The character data is everything after the four-byte head. With nothing after it, the
        // pointer is null and the size 0.
        if (FULLCHARSYSTEM* charSys = GetCharSystem())
            charSys->ReceiveNetData(in.At(4), static_cast<std::int32_t>(size - 4));
        break;
    case playermsg::down::OpenContainer: {
        const std::uint32_t id = in.U32(4);
        if (debugLevel > 2) AnswerLog(3, "Use cont %i", static_cast<int>(id));
        BASEWORLDACTOR* container = FindWorldActor(id);
        if (!container) break;
        AnswerLog(0, "Use cont WA");
        // The HUD opens its window only after the container has accepted the player, so a refused
        // container shows nothing. The record's data starts at 9, and a message that ends there
        // passes null with size 0.
        if (AnswerOpenContainer(container, in.U8(8), in.At(9), size > 9 ? size - 9 : 0)) {
            if (debugLevel > 2) AnswerLog(3, "Use cont WA TRUE");
            if (hud) {
                BYTE block[16] = {};
                block[0] = in.U8(8);
                basectrlplayer_answers_Put(block, 8, container);
                hud->HandleMessage(playermsg::answer::HudOpenContainer, sizeof block, block);
            }
        }
        break;
    }
    case playermsg::down::CloseContainer:
        // A close that arrives with no container open is ignored, so neither the container nor the
        // HUD is told twice.
        if (containerOpen) {
            AnswerCloseContainer();
            if (hud) hud->HandleMessage(playermsg::answer::HudCloseContainer, 0, nullptr);
        }
        break;
    case playermsg::down::Hacking: {
        // The result fills the block twice with the same a, at 0 and at 8, with the start time
        // between them. Subtracting 128 brings k from 0..255 to -128..127, the same range that a
        // is kept in.
        const HACKINGDIFFICULTY d = HackingDifficulty(in.U8(8), in.F32(9));
        BYTE block[20] = {};
        basectrlplayer_answers_Put(block, 0, d.a);
        basectrlplayer_answers_Put(block, 4, now);
        basectrlplayer_answers_Put(block, 8, d.a);
        basectrlplayer_answers_Put(block, 12, d.k - 128.0f);
        basectrlplayer_answers_Put(block, 16, in.U32(4));
        ClientScreenMessage(playermsg::answer::ScreenHacking, sizeof block, block);
        break;
    }
    case playermsg::down::MissionDialog: {
        // The name ends within the scan and the message; the flags and the mission's
        // entry follow it whole.
        const std::size_t scanEnd = std::min(size, static_cast<std::size_t>(12 + playermsg::down::DialogNameScan));
        // The terminator is searched for only inside the smaller of the scan limit and the
        // message. What follows the name has no fixed offset; it is counted from z, the
        // terminator's index: for a 3-letter name z is 15, the flags lie at 16 to 19 and the
        // mission entry starts at 20.
        const void* end = std::memchr(bytes + 12, 0, scanEnd - 12);
        if (!end) return corrupted();
        const auto z = static_cast<std::size_t>(static_cast<const BYTE*>(end) - bytes);
        // Covers the terminator, the 4 flag bytes and the whole entry in one test. CreateComponent
        // is given a fixed entry size, so without this it could be told of more bytes than the
        // message has.
        if (!in.Has(z + 5 + playermsg::down::MissionEntrySize)) return corrupted();
        const char* name = reinterpret_cast<const char*>(bytes + 12);
        BASEWORLDACTOR* npc = FindWorldActor(in.U32(4));
        if (npc) {
            BYTE block[40] = {};
            BASEWORLDACTOR* self = this;
            basectrlplayer_answers_Put(block, 0, self);
            npc->ProcessMessage(playermsg::answer::ActorDialog, sizeof block, block);
        }
        // The created object is a bare pointer until it is given to AnswerDialog, which takes
        // ownership of it on every path. It must not be deleted or used here after that call.
        COMPONENT* mission = CreateComponent(GetComponentFactory(), context, basectrlplayer_answers_MissionCategory,
                                             basectrlplayer_answers_MissionKind, 0,
                                             static_cast<std::int32_t>(playermsg::down::MissionEntrySize),
                                             reinterpret_cast<const std::byte*>(bytes + z + 5), now);
        if (mission)
            AnswerDialog(npc, name, mission, in.U32(z + 1), in.U32(8));
        else if (debugLevel > 0)
            AnswerLog(1, "CTRLPLAYER : MISSION Spawn failed");
        break;
    }
    case playermsg::down::WeaponData:
    case playermsg::down::Respawn: {
        // Respawn shares the tail of this case: the player is respawned and the money loss applied
        // first, and only then is GetWeapon asked, so the packet goes to the weapon held after the
        // respawn.
        if (subType == playermsg::down::Respawn) {
            AnswerRespawn(in.At(4), size > 4 ? size - 4 : 0);
            OnDeathMoneyLoss();
        }
        if (WEAPON* weapon = GetWeapon()) {
            basectrlplayer_answers_Packet packet{in.U8(4), static_cast<std::uint16_t>(std::min<std::size_t>(size - 5, 0xFFFF)),
                                                 in.At(5)};
            weapon->HandleMessage(WeaponMessage::Packet, WeaponMessage::PacketSize, &packet);
        }
        break;
    }
    case playermsg::down::RespawnWindow:
        if (hud) {
            BYTE block[8] = {};
            basectrlplayer_answers_Put(block, 0, in.U32(4));
            basectrlplayer_answers_Put(block, 4, in.U16(8));
            hud->HandleMessage(playermsg::answer::HudRespawn, sizeof block, block);
        }
        break;
    case playermsg::down::Health:
        SetHealthFromServer(in.I16(4), in.I16(6), in.I16(8), in.I16(10), in.I16(12));
        break;
    case playermsg::down::HudText:
        // A number without a text, or a context without a text manager, shows nothing.
        if (const char* text = context && context->texts
                                   ? context->texts->GetText(static_cast<WORD>(in.U16(4) + basectrlplayer_answers_TextOffset),
                                                             basectrlplayer_answers_Misc)
                                   : nullptr)
            ShowHudText(text);
        break;
    case playermsg::down::AddToList:
    case playermsg::down::RemoveFromList: {
        // The message packs the byte at 4 and the 32-bit value at 5; the block moves the value to
        // 4, where it is aligned. Adding and removing use the same block.
        BYTE block[8] = {};
        block[0] = in.U8(4);
        basectrlplayer_answers_Put(block, 4, in.U32(5));
        if (subType == playermsg::down::AddToList)
            AddCharToList(block);
        else
            RemoveCharFromList(block);
        break;
    }
    case playermsg::down::TradeRequest: {
        const std::uint32_t partner = in.U32(4);
        BASEWORLDACTOR* other = FindWorldActor(partner);
        if (!other) break;
        // The second word is preset to NotTrading, so an actor that does not answer the question
        // counts as free to trade. The question goes to the other player, not to this one.
        std::uint32_t ask[2] = {playermsg::answer::CharTradeState, playermsg::answer::NotTrading};
        other->ProcessMessage(playermsg::answer::ActorTradeState, sizeof ask, ask);
        if (ask[1] == playermsg::answer::NotTrading) {
            // Starting and ending a trade use the same message: a partner's id starts it,
            // NotTrading in the same place ends it, as the cancel case does.
            std::uint32_t start[2] = {playermsg::answer::CharTradeStart, partner};
            CharSystemMessage(playermsg::answer::CharTradeStart, sizeof start, start);
            if (hud) {
                BYTE on = 1;
                hud->HandleMessage(playermsg::answer::HudTrade, sizeof on, &on);
            }
        } else {
            HudPrintf("%s", "Player already in trade mode");
        }
        break;
    }
    case playermsg::down::TradeCancelled: {
        const std::uint32_t partner = in.U32(4);
        if (!FindWorldActor(partner)) break;
        std::uint32_t ask[2] = {playermsg::answer::CharTradeState, playermsg::answer::NotTrading};
        CharSystemMessage(playermsg::answer::CharTradeState, sizeof ask, ask);
        // Only the partner of the running trade can cancel it. A cancel that names some other
        // player, or comes when no trade is running, changes nothing and leaves the HUD as it is.
        if (ask[1] != playermsg::answer::NotTrading && ask[1] == partner) {
            std::uint32_t cancel[2] = {playermsg::answer::CharTradeStart, playermsg::answer::NotTrading};
            CharSystemMessage(playermsg::answer::CharTradeStart, sizeof cancel, cancel);
            if (hud) {
                BYTE off = 0;
                hud->HandleMessage(playermsg::answer::HudTrade, sizeof off, &off);
            }
        }
        break;
    }
    case playermsg::down::TradeAccepted:
    case playermsg::down::TradeStep: {
        if (subType == playermsg::down::TradeAccepted) {
            if (debugLevel > 2) AnswerLog(3, "- %d : rcv PlayerAction ACCEPTPLAYERTRADE", static_cast<int>(GetId()));
            std::uint32_t ask[2] = {playermsg::answer::CharTradeState, playermsg::answer::NotTrading};
            CharSystemMessage(playermsg::answer::CharTradeState, sizeof ask, ask);
            // An acceptance without a running trade is dropped. TradeStep comes to the same deal
            // message without this question.
            if (ask[1] == playermsg::answer::NotTrading) break;
        }
        BYTE deal[8] = {};
        basectrlplayer_answers_Put<std::uint16_t>(deal, 0, static_cast<std::uint16_t>(playermsg::answer::CharTradeDeal));
        // The byte at 2 tells the two apart for the character system: 2 for an acceptance, 255 for
        // a step. The message's byte at 8 is widened to 32 bits at 4.
        deal[2] = subType == playermsg::down::TradeAccepted ? 2 : 255;
        basectrlplayer_answers_Put<std::uint32_t>(deal, 4, in.U8(8));
        CharSystemMessage(playermsg::answer::CharTradeDeal, sizeof deal, deal);
        break;
    }
    case playermsg::down::AppMessage:
        HandleAppMessage(in.At(4), static_cast<std::int32_t>(size - 4));
        break;
    case playermsg::down::ActionReply:
        HandlePlayerActionReply(in.At(4), static_cast<std::int32_t>(size - 4));
        break;
    case playermsg::down::Echo65:
    case playermsg::down::Echo66:
        // Sends the value back under the sub-type it came with, so the one case serves both.
        SendValueAnswer(subType, in.U32(4));
        break;
    case playermsg::down::ValueList: {
        const std::size_t count = in.U8(8);
        // The count comes from the peer, so it is weighed against the real size before the loop: 3
        // values need 9 + 12 = 21 bytes. Being one byte, it can never ask for more than 255.
        if (!in.Has(9 + 4 * count)) return corrupted();
        std::vector<std::uint32_t> values;
        values.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            BYTE block[8] = {};
            basectrlplayer_answers_Put(block, 4, in.U32(9 + 4 * i));
            Receive(playermsg::answer::SelfValue188, sizeof block, block);
            // The value is read back out of the block after Receive, so a handler that replaces it
            // decides what is answered. If the handler leaves it alone, the received value goes
            // back. The answers keep the order of the list.
            values.push_back(basectrlplayer_answers_Get<std::uint32_t>(block, 4));
        }
        SendListAnswer(in.U32(4), values);
        break;
    }
    case playermsg::down::Value68:
    case playermsg::down::Value72: {
        BYTE block[8] = {};
        basectrlplayer_answers_Put(block, 4, in.U32(4));
        Receive(subType == playermsg::down::Value68 ? playermsg::answer::SelfValue188 : playermsg::answer::SelfValue198, sizeof block, block);
        break;
    }
    case playermsg::down::ListRefresh:
    case playermsg::down::ListRefreshQuiet: {
        // The record's blocks: the list (0, the team) at 2, the count answered as a byte
        // at 3; an entry's index as a byte at 3.
        bool refused = false;
        BYTE ask[4] = {};
        basectrlplayer_answers_Put<std::uint16_t>(ask, 0, static_cast<std::uint16_t>(playermsg::answer::CharListCount));
        if (CharSystemMessage(playermsg::answer::CharListCount, sizeof ask, ask)) {
            // Runs from the last index down to 0, so a count of 3 asks for 2, 1 and 0. A count of
            // 0 skips the loop and is not a refusal.
            for (int n = ask[3] - 1; n >= 0; --n) {
                BYTE entry[24] = {};
                basectrlplayer_answers_Put<std::uint16_t>(entry, 0, static_cast<std::uint16_t>(playermsg::answer::CharListEntry));
                entry[3] = static_cast<BYTE>(n);
                if (!CharSystemMessage(playermsg::answer::CharListEntry, sizeof entry, entry)) {
                    // One entry that cannot be read does not stop the rest; it is only remembered
                    // for the result below.
                    refused = true;
                    continue;
                }
                BYTE block[8] = {};
                basectrlplayer_answers_Put(block, 4, basectrlplayer_answers_Get<std::uint32_t>(entry, 8));
                Receive(playermsg::answer::SelfValue198, sizeof block, block);
            }
        } else {
            refused = true;
        }
        if (subType == playermsg::down::ListRefresh) {
            SendValueAnswer(subType, in.U32(4));
        } else if (refused) {
            // The one place where this method returns false. The plain refresh always sends its
            // answer, whether or not something was refused; the quiet one sends nothing and
            // reports a refusal only through this result.
            return false;
        }
        break;
    }
    case playermsg::down::OpenWindow:
        if (hud) {
            basectrlplayer_answers_Window window{2, nullptr, 0};
            hud->HandleMessage(playermsg::answer::HudWindow, sizeof window, &window);
        }
        break;
    case playermsg::down::StatText: {
        STATTEXTRECORD record;
        // The record borrows the message's bytes, so it must not outlive this call. Its data is
        // null when the message ends at 15, and ShowStatText treats that as an empty payload.
        record.value = in.U32(8);
        record.textNumber = in.U32(4);
        record.kind = in.U8(12);
        record.count = in.U16(13);
        record.data = in.At(15);
        record.dataSize = size - 15;
        ShowStatText(record);
        break;
    }
    case playermsg::down::TwoTexts: {
        const std::size_t a = in.U8(8), b = in.U8(9);
        // The two lengths are single bytes and the texts lie back to back from 10 without
        // terminators. Lengths 3 and 4 need 17 bytes, with the second text starting at 13.
        if (a + b > playermsg::down::TwoTextsLimit || !in.Has(10 + a + b)) return corrupted();
        // Copied into strings to give each text its own terminator; in the message the first one
        // runs straight into the second.
        const std::string first(reinterpret_cast<const char*>(bytes + 10), a);
        const std::string second(reinterpret_cast<const char*>(bytes + 10 + a), b);
        AnswerTwoTexts(in.U32(4), first.c_str(), second.c_str());
        break;
    }
    case playermsg::down::Hud77:
        if (hud) {
            std::uint32_t value = in.U32(4);
            hud->HandleMessage(playermsg::answer::Hud4039, sizeof value, &value);
        }
        break;
    case playermsg::down::WorldChangeAllowed:
        OutputDebugStringA("Received WorldChange Permission message\n");
        break;
    case playermsg::down::Hud84:
        // Only a 0 in the byte at 10 takes the wait display down; any other value is ignored.
        if (in.U8(10) == 0 && hud) hud->HandleMessage(playermsg::answer::HudWaitOff, 0, nullptr);
        break;
    case playermsg::down::GamemasterReadout:
        HandleGamemasterReply(in.At(4), static_cast<std::int32_t>(size - 4));
        break;
    // An unknown sub-type does nothing and still returns true, so it counts as consumed.
    default:
        break;
    }
    return true;
}

BASECTRLPLAYER::HACKINGDIFFICULTY BASECTRLPLAYER::HackingDifficulty(BYTE level, float f) {
    // A value the server cannot mean (not a number, below 0) counts as no resistance.
    const float scaled = f * 255.0f;
    // The first test is written as a negation so that a value that is not a number also lands on
    // 0. Large and infinite values stop at 255 before the cast, since converting a float that does
    // not fit an int is undefined. A value of 0.5 gives 127.5 and so 127.
    const int k = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : static_cast<int>(scaled);
    // The level gives level * 2.5 + 20, less half of k, and never below 0. Level 10 with k 25
    // gives 45 - 12 = 33; level 10 with k 127 would give -18 and becomes 0.
    const int l = std::max(0, static_cast<int>(std::trunc(static_cast<float>(level) * 2.5f + 20.0f)) - k / 2);
    // The extra part exists only while k is below l, and is the squared gap but at most l itself.
    // With l 33 and k 25 the square is 64, so n is 33 and a becomes 33 - 128 + 33 = -62.
    const int n = k < l ? std::min(l, (l - k) * (l - k)) : 0;
    HACKINGDIFFICULTY out;
    // Since l and n are never negative, a cannot fall below -128; the cap holds the upper side at
    // 127.
    out.a = std::min(static_cast<float>(l - 128 + n), 127.0f);
    out.k = static_cast<float>(k);
    return out;
}

// --- the other types

void BASECTRLPLAYER::OnPositionCorrection(const BYTE* bytes, std::size_t size) {
    const basectrlplayer_answers_In in(bytes, size);
    if (!in.Has(playermsg::CorrectionMinimum)) {
        AnswerLog(3, "CTRLPLAYER : Position Message corrupted Size:%i", static_cast<int>(size));
        return;
    }
    // When none of the low three bits is set, the message carries no coordinates, and the player
    // goes back to the position it last sent. The minimum size is enough for that form; the longer
    // one is checked on its own below.
    kvVector3 at = lastSentPosition;
    if (in.U8(3) & 0x07) {
        if (!in.Has(16)) {
            AnswerLog(3, "CTRLPLAYER : Position Message corrupted Size:%i", static_cast<int>(size));
            return;
        }
        at = kvVector3{in.F32(4), in.F32(8), in.F32(12)};
    }
    // One coordinate that is not finite would spoil every later collision test and movement step,
    // so the message is dropped before anything is stored.
    if (!std::isfinite(at.X) || !std::isfinite(at.Y) || !std::isfinite(at.Z)) {
        AnswerLog(3, "CTRLPLAYER : Position Message out of the world");
        return;
    }
    // Keeps the position exactly as the server gave it, before the search for free space and the
    // lift change it.
    serverPosition = at;
    if (kvWorld* world = GetEngineWorld()) {
        // Tests the player's whole bounding box at the point, not just the point itself. If the
        // contents query reports nothing, the spot counts as free.
        const auto solid = [&](const kvVector3& p) {
            kvContentsInfo info{};
            kvVector3 minimum = boxMin, maximum = boxMax;
            return kvWorld_GetContents(world, &p, &minimum, &maximum, Collision_TestModels, 0, nullptr, nullptr, &info) &&
                   (info.Contents & Collision_SolidMask) != 0;
        };
        if (solid(at)) {
            bool found = false;
            // Tries the 27 points of a cube one unit around the position, upper layer first, so a
            // player stuck in the floor is moved up rather than down. From (10, 5, 10) the first
            // try is (9, 6, 9) and the fifth, straight above, (10, 6, 10). If all are solid, the
            // position stays as it was.
            for (int dy = 1; dy >= -1 && !found; --dy)
                for (int dz = -1; dz <= 1 && !found; ++dz)
                    for (int dx = -1; dx <= 1 && !found; ++dx) {
                        const kvVector3 near{at.X + static_cast<float>(dx), at.Y + static_cast<float>(dy),
                                             at.Z + static_cast<float>(dz)};
                        if (!solid(near)) {
                            at = near;
                            found = true;
                        }
                    }
        }
    }
    // The extra unit of height is added whether or not a free spot had to be searched for, and it
    // is not tested for solidity again.
    at.Y += 1.0f;
    // All three take the same lifted position. If the last valid position or the fall peak kept
    // its old value, later movement would still be measured against the place the player was moved
    // away from.
    SetPosition(at);
    SetLastValidPosition(at);
    SetFallPeak(at.Y);
    if (hud) AnswerHudText(basectrlplayer_answers_CorrectedText, basectrlplayer_answers_Misc);
}

void BASECTRLPLAYER::OnAppearanceState(const BYTE* bytes, std::size_t size) {
    // The caller has made sure there is at least one byte. The type then chooses both where the
    // data starts and how it is read: the full state or only its changes.
    const bool full = bytes[0] == playermsg::AppStateType;
    const std::size_t from = full ? playermsg::AppStateMinimum : playermsg::AppChangesMinimum;
    if (size < from) {
        LogMessage("CTRLPLAYER : Request Info Message corrupted");
        return;
    }
    BASEAPPMGR* state = GetAppState();
    if (state) {
        // The state gets exactly the bytes behind the head and no more, so its reader can work
        // from the span's own size. Without an appearance state the data is dropped.
        const auto rest = std::as_bytes(std::span(bytes + from, size - from));
        if (full)
            state->ReadAll(rest);
        else
            state->ReadChanges(rest);
    }
    if (debugLevel > 2 && state)
        AnswerLog(3, "Weapon in App : %i", static_cast<int>(state->GetValue(PlayerApp::ValueWeapon)));
}

void BASECTRLPLAYER::OnStatRequest(const BYTE* bytes, std::size_t size) {
    if (size < playermsg::StatRequestMinimum) {
        AnswerLog(3, "CTRLPLAYER : Stat Request corrupted Size:%i", static_cast<int>(size));
        return;
    }
    const BYTE first = bytes[3];
    float sum = 0.0f;
    // A start of 60 or more asks for nothing and gives a sum of 0. The index is a 32-bit integer
    // on purpose, because Put below writes as many bytes as its type has.
    for (std::int32_t i = first; i < basectrlplayer_answers_StatIndexEnd; i += basectrlplayer_answers_StatIndexStep) {
        BYTE block[20] = {};
        basectrlplayer_answers_Put<std::uint16_t>(block, 0, static_cast<std::uint16_t>(playermsg::answer::CharStat));
        basectrlplayer_answers_Put(block, 4, i);
        // The index goes in at 4 and the value comes back at 8. A stat the character system
        // refuses adds nothing to the sum, but the divisor is not reduced for it.
        if (CharSystemMessage(playermsg::answer::CharStat, sizeof block, block))
            sum += basectrlplayer_answers_Get<float>(block, 8);
    }
    BYTE divisor[8] = {};
    basectrlplayer_answers_Put<std::uint16_t>(divisor, 0, static_cast<std::uint16_t>(playermsg::answer::CharStatDivisor));
    CharSystemMessage(playermsg::answer::CharStatDivisor, sizeof divisor, divisor);
    const float d = basectrlplayer_answers_Get<float>(divisor, 4);
    // No divisor (none answered, or 0) has no average: the answer says 0.
    const float average = d != 0.0f && std::isfinite(d) ? sum / d : 0.0f;
    // The start index goes back with the average, which lets the asker match the answer to its
    // request.
    SendStatAnswer(first, average);
}

// --- apartment messages

void BASECTRLPLAYER::HandleAppMessage(const BYTE* record, std::int32_t size) {
    // The first byte is the kind and the fields follow directly, so the 32-bit ones start at odd
    // offsets such as 1, 5 and 9. Records of a wrong size are dropped in their case without a log
    // line.
    if (!record || size < 1) return;
    const basectrlplayer_answers_In in(record, static_cast<std::size_t>(size));
    namespace app = playermsg::app;
    switch (in.U8(0)) {
    case app::Entry: {
        // Exactly the kind, two 32-bit values and one byte: 1 + 4 + 4 + 1. The block reorders
        // them, with the byte at 8 and the second value at 12.
        if (size != 10) break;
        if (debugLevel > 2) AnswerLog(3, "CTRL : App entry started");
        if (!hud) break;
        BYTE block[16] = {};
        basectrlplayer_answers_Put(block, 0, in.U32(1));
        basectrlplayer_answers_Put<std::int32_t>(block, 4, -1);
        block[8] = in.U8(9);
        basectrlplayer_answers_Put(block, 12, in.U32(5));
        hud->HandleMessage(playermsg::answer::HudAppEntry, sizeof block, block);
        break;
    }
    case app::Locked:
    case app::Named: {
        const char* name = nullptr;
        // Fails before the sound is made, so a named message without a proper name is neither
        // heard nor shown. For the Locked kind, name stays null, and that is what chooses the text
        // further down.
        if (in.U8(0) == app::Named && (size < 2 || !in.Text(1, &name))) break;
        if (WORLDMGR* world = context ? context->worldManager : nullptr) {
            const kvVector3 at = GetPosition();
            WORLDGFX* sound = CreateSoundFx(context, basectrlplayer_answers_LockedSound, basectrlplayer_answers_LockedBank,
                                            1, &at, basectrlplayer_answers_LockedRange, 0, 1.0f, 1.0f);
            // The world owns the sound once it has accepted it; a refused one still belongs to
            // this method and has to be deleted here.
            if (sound && !world->AddWorldGfx(sound, false)) delete sound;
        }
        if (!name) {
            AnswerHudText(basectrlplayer_answers_LockedText, basectrlplayer_answers_Misc);
            break;
        }
        const char* format = context && context->texts
                                 ? context->texts->GetText(basectrlplayer_answers_NamedText, basectrlplayer_answers_Misc)
                                 : nullptr;
        // The text is the server's; only a format with one %s takes it.
        if (!format) break;
        const char* mark = std::strstr(format, "%s");
        // Accepts the format only if its first percent sign is the one of %s and none follows it.
        // "Home of %s" passes; "100%% %s" does not.
        if (!mark || std::strchr(mark + 2, '%') || std::strchr(format, '%') != mark) break;
        char line[320];
        // The text is never used as a format: the part before the mark, the name and the part
        // after it are all plain arguments. In "Home of %s" the mark is at 8, so 8 characters are
        // printed before the name. The name is cut at 200 bytes and the whole line at the buffer's
        // end.
        std::snprintf(line, sizeof line, "%.*s%.200s%s", static_cast<int>(mark - format), format, name, mark + 2);
        AnswerHudLine(line);
        break;
    }
    case app::Warp: {
        if (size != 8) break;
        // With 1 the target is handed to the client's screen, with 0 the world change is requested
        // at once; any other value is ignored. The target world is at 2 and the 16-bit entity at
        // 6.
        if (in.U8(1) == 1) {
            BYTE block[12] = {};
            basectrlplayer_answers_Put(block, 0, in.U32(2));
            block[4] = 3;
            basectrlplayer_answers_Put(block, 8, in.U16(6));
            ClientScreenMessage(playermsg::answer::ScreenWarp, sizeof block, block);
        } else if (in.U8(1) == 0) {
            SendWorldChange(static_cast<std::int32_t>(in.U32(2)), static_cast<std::int32_t>(in.U16(6)));
        }
        break;
    }
    case app::Hud4026: {
        if (size < 3 || !hud) break;
        BYTE block[16] = {};
        block[0] = in.U8(1);
        basectrlplayer_answers_Put(block, 8, in.At(2));
        hud->HandleMessage(playermsg::answer::Hud4026, sizeof block, block);
        break;
    }
    case app::Bounce: {
        if (size < 5) break;
        std::vector<BYTE> back(record, record + size);
        // The whole record goes back unchanged except for its first byte, which now marks it as
        // the returned form. A copy is needed because the received bytes are const.
        back[0] = app::Bounced;
        SendAppAction(back.data(), static_cast<std::uint16_t>(std::min<std::int32_t>(size, 0xFFFF)));
        break;
    }
    case app::Enter:
        if (size < static_cast<std::int32_t>(app::EnterMinimum)) break;
        // Only the world is named here, so the entity is sent as 0.
        SendWorldChange(static_cast<std::int32_t>(in.U32(1)), 0);
        break;
    case app::Stats: {
        if (size < static_cast<std::int32_t>(app::StatsMinimum)) break;
        AnswerLog(0, "Show App Stats");
        if (!hud) break;
        BYTE block[24] = {};
        basectrlplayer_answers_Put(block, 0, in.U32(1));
        basectrlplayer_answers_Put(block, 4, in.U32(9));
        // Hands over a pointer into the received record, without a length. It is only sure to be
        // valid until this call returns.
        basectrlplayer_answers_Put(block, 8, in.At(14));
        hud->HandleMessage(playermsg::answer::HudAppStats, sizeof block, block);
        break;
    }
    case app::ClanStats: {
        if (size < static_cast<std::int32_t>(app::ClanStatsMinimum)) break;
        AnswerLog(0, "Show Clan Stats");
        if (!hud) break;
        BYTE block[32] = {};
        basectrlplayer_answers_Put(block, 0, in.U32(1));
        basectrlplayer_answers_Put(block, 4, in.U32(5));
        // The third and fourth values change places: the one at 13 goes to 8 in the block and the
        // one at 9 to 12. The two pointers at 19 and 51 lead into the received record.
        basectrlplayer_answers_Put(block, 8, in.U32(13));
        basectrlplayer_answers_Put(block, 12, in.U32(9));
        basectrlplayer_answers_Put(block, 16, in.At(19));
        basectrlplayer_answers_Put(block, 24, in.At(51));
        hud->HandleMessage(playermsg::answer::HudClanStats, sizeof block, block);
        break;
    }
    case app::Terminal: {
        if (size < 10 || !context || !context->host) break;
        BYTE block[16] = {};
        basectrlplayer_answers_Put<std::uint32_t>(block, 0, 5);
        basectrlplayer_answers_Put(block, 4, in.U32(1));
        block[8] = in.U8(5);
        basectrlplayer_answers_Put(block, 12, in.U32(6));
        // Goes to the host, unlike the neighbouring kinds that go to the HUD, so it also works
        // while there is no HUD.
        context->host->Receive(playermsg::answer::HostTerminal, sizeof block, block);
        break;
    }
    case app::VehicleStats:
        if (size < static_cast<std::int32_t>(app::VehicleStatsMinimum)) break;
        AnswerLog(0, "Show Vehicle Stats");
        AnswerLog(0, "VID: %d / Owner: %d / Type: %d", static_cast<int>(in.U32(1)), static_cast<int>(in.U32(5)),
                  static_cast<int>(in.U8(9)));
        break;
    case app::Cube: {
        if (size < 5 || !hud) break;
        // The receiver gets this through a pointer placed at 16 in the block. Both the structure
        // and the block live on the stack, so they end with the call.
        struct {
            const char* name;
            std::uint32_t id;
        } cube{"G_CUBEID", in.U32(1)};
        std::uint32_t head[4] = {36, 448, 224, 1};
        BYTE block[24] = {};
        std::memcpy(block, head, sizeof head);
        void* pointer = &cube;
        basectrlplayer_answers_Put(block, 16, pointer);
        hud->HandleMessage(playermsg::answer::HudCube, sizeof block, block);
        break;
    }
    default:
        break;
    }
}

// --- player-action replies

void BASECTRLPLAYER::HandlePlayerActionReply(const BYTE* record, std::int32_t size) {
    // Two bytes are enough to read the action number, which lies at 0. The fields start at 4, and
    // each case checks the length it needs.
    if (!record || size < 2) return;
    const basectrlplayer_answers_In in(record, static_cast<std::size_t>(size));
    namespace reply = playermsg::reply;
    switch (in.U16(0)) {
    case reply::RespawnStation: {
        // Ten bytes hold the world at 4 and the station's 16 bits at 8, all a station has.
        if (size != 10) break;
        BYTE block[40] = {};
        basectrlplayer_answers_Put<std::int32_t>(block, 4, -150);
        basectrlplayer_answers_Put<std::uint32_t>(block, 16, 17);
        CharSystemMessage(playermsg::answer::CharRecordMessage, sizeof block, block);
        // The world's 32 bits and the station's 16 are stored only after the character system has
        // been sent its record message; the confirming text comes last.
        AddRespawnStation(static_cast<std::int32_t>(in.U32(4)), in.U16(8));
        AnswerHudText(basectrlplayer_answers_StationText, basectrlplayer_answers_Gui);
        break;
    }
    case reply::WorldChange: {
        if (size < 12) break;
        BYTE block[24] = {};
        basectrlplayer_answers_Put<std::uint16_t>(block, 0, 7);
        basectrlplayer_answers_Put<std::uint32_t>(block, 4, 20);
        // The character system is told before the change is requested from the host.
        CharSystemMessage(playermsg::answer::CharWorldChange, sizeof block, block);
        SendWorldChange(static_cast<std::int32_t>(in.U32(4)), static_cast<std::int32_t>(in.U32(8)));
        break;
    }
    case reply::WarpList: {
        const std::span<const BYTE> list(record + 4, size >= 4 ? static_cast<std::size_t>(size - 4) : 0);
        warpListSize = static_cast<std::int32_t>(list.size());
        // At least one byte is allocated, so after any list message the pointer is not null, even
        // for an empty list; the size kept beside it tells the two apart. The new array replaces
        // and frees the previous list.
        warpList = std::make_unique<BYTE[]>(std::max<std::size_t>(list.size(), 1));
        if (!list.empty()) std::memcpy(warpList.get(), list.data(), list.size());
        const int count = CountWarpRecords(list);
        // The loop only writes the list to the log. The raw bytes kept above are not changed by
        // it, and a record that cannot be read ends the printing, not the storing.
        for (int k = 0; k < count; ++k) {
            WARPRECORD entry;
            if (!ReadWarpRecord(list, k, &entry)) break;
            AnswerLog(0, "%i. Player: %s WID:%i CharID:%i", k, entry.name.c_str(), static_cast<int>(entry.worldId),
                      static_cast<int>(entry.characterId));
        }
        break;
    }
    case reply::Hud4021: {
        if (size < 15 || !hud) break;
        BYTE block[24] = {};
        basectrlplayer_answers_Put(block, 0, in.U32(4));
        basectrlplayer_answers_Put(block, 4, in.U32(8));
        basectrlplayer_answers_Put(block, 8, in.U16(12));
        block[10] = in.U8(14);
        hud->HandleMessage(playermsg::answer::Hud4021, sizeof block, block);
        break;
    }
    case reply::Hud4035: {
        if (size < 8 || !hud) break;
        std::uint32_t value = in.U32(4);
        hud->HandleMessage(playermsg::answer::Hud4035, sizeof value, &value);
        break;
    }
    case reply::Hud4037: {
        if (size < 5 || !hud) break;
        BYTE block[4] = {in.U8(4), 0, 0, 0};
        hud->HandleMessage(playermsg::answer::Hud4037, sizeof block, block);
        break;
    }
    case reply::Hud4038: {
        if (!hud) break;
        basectrlplayer_answers_Window window{1, nullptr, 0};
        hud->HandleMessage(playermsg::answer::HudWindow, sizeof window, &window);
        break;
    }
    case reply::Hud4038Record: {
        if (size < 12 || !hud) break;
        // Packs the 8 bytes the window of kind 3 reads: a 32-bit value, then two 16-bit ones at 4
        // and 6. The window points at this local array, so it is only good during the call.
        BYTE data[8] = {};
        basectrlplayer_answers_Put(data, 0, in.U32(4));
        basectrlplayer_answers_Put(data, 4, in.U16(8));
        basectrlplayer_answers_Put(data, 6, in.U16(10));
        basectrlplayer_answers_Window window{3, data, sizeof data};
        hud->HandleMessage(playermsg::answer::HudWindow, sizeof window, &window);
        break;
    }
    case reply::MoveRespawn:
        if (size != 7) break;
        MoveRespawnEntry(static_cast<std::int16_t>(in.U16(4)), in.U8(6));
        break;
    default:
        break;
    }
}

// --- gamemaster readouts

void BASECTRLPLAYER::HandleGamemasterReply(const BYTE* record, std::int32_t size) {
    namespace readout = playermsg::readout;
    // Readouts are ignored for a player without a gamemaster rank, whatever the message holds.
    if (gamemasterRank == 0 || !record || size < static_cast<std::int32_t>(readout::HeadSize)) return;
    const basectrlplayer_answers_In in(record, static_cast<std::size_t>(size));
    if (in.U16(0) != readout::Marker || in.U16(2) != 0 || in.U32(4) != 0) return;
    // The console may be missing. The entries are still walked and checked then, so broken ones
    // are logged all the same; only the printing falls away.
    CONSOLE* sink = context ? context->console : nullptr;
    std::size_t at = readout::HeadSize;
    // An entry is a 16-bit kind, a 32-bit number at 2 and a signed 32-bit length at 6, followed by
    // that many bytes. Every pass moves on by at least the entry head, so the loop ends even on
    // entries of length 0.
    while (in.Has(at + readout::EntryHead)) {
        const std::uint16_t kind = in.U16(at);
        const int number = static_cast<int>(in.U32(at + 2));
        const std::int32_t length = in.I32(at + 6);
        const std::size_t data = at + readout::EntryHead;
        if (kind < readout::NativeSpawn || kind > readout::GoodList) {
            at = data;  // an entry of an unknown kind: its data is read as further entries
            continue;
        }
        // The sign is tested before the cast, since a negative length would become a huge offset.
        // Once a length is wrong, the start of the next entry is unknown, so the whole rest is
        // given up.
        if (length < 0 || !in.Has(data + static_cast<std::size_t>(length))) {
            AnswerLog(3, "CTRLPLAYER : Gamemaster entry %i of %i bytes passes the readout", number,
                      static_cast<int>(length));
            return;
        }
        // The reader covers this entry's bytes alone. A short entry can therefore never take its
        // fields from the next one.
        const basectrlplayer_answers_In entry(in.At(data), static_cast<std::size_t>(length));
        switch (kind) {
        case readout::NativeSpawn:
            // Leaves only the switch: a short entry is skipped without output and the walk goes on
            // behind it. The other kinds do the same with their own sizes.
            if (!entry.Has(8)) break;
            if (sink)
                sink->Printf("Native Spawn %i:\tDescID: %i, \tMaxSpawn:%f", number, static_cast<int>(entry.U32(0)),
                             static_cast<double>(entry.F32(4)));
            break;
        case readout::NpcLoot:
            if (!entry.Has(6)) break;
            if (sink)
                sink->Printf("NPC Type Loot %i:\tItemID: %i, \tQuality:%i, \tRand:%i", number,
                             static_cast<int>(entry.U32(0)), entry.U8(4), entry.U8(5));
            break;
        case readout::NpcSpawn:
            if (!entry.Has(14)) break;
            if (sink)
                sink->Printf("New NPC Spawn %i:\tDescID: %i, \tMaxSpawn:%i, \tGroupID:%i, \tSpawnRange:%i, \tCount:%i",
                             number, static_cast<int>(entry.U32(0)), entry.U8(4), entry.U8(5),
                             static_cast<int>(entry.U32(6)), static_cast<int>(entry.U32(10)));
            break;
        case readout::GoodList: {
            if (!entry.Has(5)) break;
            const std::uint32_t count = entry.U32(0);
            // The list has room for eight: ids from 5, their price factors from 37.
            std::size_t shown = std::min<std::size_t>(count, readout::GoodListItems);
            if (count > readout::GoodListItems)
                AnswerLog(3, "CTRLPLAYER : Good List %i names %u items, %u shown", number, count,
                          static_cast<unsigned>(shown));
            // Ids take 5 to 36 and factors start at 37 even when fewer than eight items are named,
            // so 3 items need 37 + 12 = 49 bytes. If they do not fit, no item is listed but the
            // head line is still printed.
            if (shown > 0 && !entry.Has(37 + 4 * shown)) shown = 0;
            if (sink) sink->Printf("Good List %i: \tItem Count:%i \tQuality:%i", number, static_cast<int>(count), entry.U8(4));
            for (std::size_t i = 0; i < shown; ++i)
                if (sink)
                    sink->Printf("      Item %i: \tItem :%i \tPrice Factor:%f", static_cast<int>(i),
                                 static_cast<int>(entry.U32(5 + 4 * i)), static_cast<double>(entry.F32(37 + 4 * i)));
            break;
        }
        default:
            break;
        }
        // Moves by the declared length, not by what the case has read, so extra bytes at the end
        // of an entry do no harm.
        at = data + static_cast<std::size_t>(length);
    }
}

// --- stat texts

int BASECTRLPLAYER::StatLevelValue(int c) {
    // The curve grows ever more slowly and its pieces join without a step down: 16 gives 48, 17
    // gives 50, 25 gives 62, 26 gives 63, 33 gives 70, 34 gives 71 and 40 gives 75. The divisions
    // drop the remainder, so the bounds and the added constants belong together.
    if (c < 17) return c * 3;
    if (c <= 25) return (c * 3 - 50) / 2 + 50;
    if (c <= 33) return (c * 3 - 76) / 3 + 63;
    return (c * 3 - 100) / 5 + 71;
}

void BASECTRLPLAYER::ShowStatText(const STATTEXTRECORD& record) {
    // Shows up to two separate lines: first the text the record names, then the stat line built
    // from its entries. The first does not depend on the second, so a record of an unknown kind
    // still shows its text.
    if (TEXTRSCMGR* texts = context ? context->texts : nullptr) {
        // Added in 64 bits because the number is the server's full 32: near the top of its range a
        // 32-bit sum would wrap round to a small index and show an unrelated text.
        const std::uint64_t number = static_cast<std::uint64_t>(record.textNumber) + basectrlplayer_answers_TextOffset;
        if (number <= 0xFFFF)
            if (const char* text = texts->GetText(static_cast<WORD>(number), basectrlplayer_answers_Misc))
                AnswerHudLine(text);
    }
    struct Entry {
        std::uint32_t name;
        int value;
    };
    std::vector<Entry> entries;
    const basectrlplayer_answers_In data(record.data, record.data ? record.dataSize : 0);
    switch (record.kind) {
    case 1:
    case 2: {
        if (!data.Has(2)) return;
        ITEMQUERY_REQUIREMENTS query{};
        query.type = data.U16(0);
        // Kinds 1 and 2 differ only in the property code, 10 or 11. The message names just the
        // item type, and the entries come from the local item data. If the query fails, no stat
        // line is shown at all.
        if (!GetItemProperty(context, record.kind == 1 ? 10 : 11, sizeof query, &query)) return;
        // The count is the query's answer, so it is held to the number of entries the line has
        // room for before it indexes the arrays.
        const std::size_t n = std::min<std::size_t>(query.count, StatEntries);
        for (std::size_t i = 0; i < n; ++i) entries.push_back({query.targets[i], query.values[i]});
        break;
    }
    case 3: {
        // The level, then count - 1 entries; what the message does not hold is not read,
        // and the line has room for six.
        const std::size_t count = std::min<std::size_t>(record.count, data.Size());
        // Without even the level byte there is nothing to show, not even the head of the line.
        if (count == 0) return;
        const int level = data.U8(0);
        for (std::size_t i = 1; i < count && entries.size() < StatEntries; ++i) {
            const BYTE e = data.U8(i);
            // The high bit separates skills from sub-skills. 0x85 is 133, plus 872 makes 1005,
            // which StatName reads as skill 5, shown with the raw level. 0x12 stays sub-skill 18,
            // and its level runs through the curve: level 20 shows as 55.
            if (e & 0x80)
                entries.push_back({static_cast<std::uint32_t>(e) + 872, level});
            else
                entries.push_back({e, StatLevelValue(level)});
        }
        break;
    }
    default:
        return;
    }
    const char* head = context && context->texts ? context->texts->GetText(basectrlplayer_answers_StatHead,
                                                                            basectrlplayer_answers_Gui)
                                                 : nullptr;
    std::string line = std::string(head ? head : "") + ": ";
    bool first = true;
    for (const Entry& e : entries) {
        const std::string part = basectrlplayer_answers_StatName(context, e.name, e.value);
        // Skipped before the comma is written, so an entry without a name leaves no gap; the flag
        // is cleared only by a part that was really added.
        if (part.empty()) continue;
        if (!first) line += ", ";
        line += part;
        first = false;
    }
    AnswerHudLine(line.c_str());
}

// --- player actions

std::int32_t BASECTRLPLAYER::ApartmentPrice(std::int32_t a) {
    // Multiplied in 64 bits so that the overflow can be seen instead of happening. A product
    // outside 32 bits gives the fixed price 500, the same as an input of 0.
    const std::int64_t seven = static_cast<std::int64_t>(a) * 7;
    if (seven > std::numeric_limits<std::int32_t>::max() || seven < std::numeric_limits<std::int32_t>::min()) return 500;
    // Rounds seven times the input up to the next 50 and adds 500: 100 gives 1249 / 50 = 24, so
    // 1200, and 101 gives 1256 / 50 = 25, so 1250. The cap of 4000 is reached at 500.
    const std::int64_t rounded = ((seven + 549) / 50) * 50;
    return static_cast<std::int32_t>(std::min<std::int64_t>(4000, rounded));
}

// Turns a request of the client into the action sent to the server. The request's type is not the
// number sent: 7 goes out as 5, 8 as 7, 11 as 15. Cases that end in break are sent once at the
// bottom; those that return have sent their own message, have none to send, or refuse. Only type 5
// returns something other than 0.
std::int32_t BASECTRLPLAYER::RequestPlayerAction(PLAYERACTIONREQUEST& request) {
    // Every action is {u16 action, u16 0}, then its fields from 4, as the replies are.
    std::vector<BYTE> out;
    // Has to run before any field is added, since it writes the four-byte head that the fields
    // follow.
    const auto type = [&out](std::uint16_t t) {
        basectrlplayer_answers_PutU16(out, t);
        basectrlplayer_answers_PutU16(out, 0);
    };
    switch (request.type) {
    case 1: {
        BYTE money[8] = {};
        if (!CharSystemMessage(playermsg::answer::CharMoney, sizeof money, money)) return 0;
        const float rent = GetAppState() ? GetAppState()->GetValue(basectrlplayer_answers_AppPriceValue) : 0.0f;
        // The rent is kept in hundreds: a value of 2.5 needs 250 in money. With too little, or
        // when the character system does not answer, nothing is sent and nothing is shown. Without
        // an appearance state the rent counts as 0.
        if (static_cast<float>(basectrlplayer_answers_Get<std::int32_t>(money, 4)) < 100.0f * rent) return 0;
        type(1);
        // Sends by itself and returns, because the text follows the sending. Leaving by break
        // instead would send the same action again at the bottom.
        SendPlayerAction(out.data(), static_cast<std::uint16_t>(out.size()));
        AnswerHudText(basectrlplayer_answers_PaidText, basectrlplayer_answers_Misc);
        return 0;
    }
    case 2:
        type(2);
        basectrlplayer_answers_PutU32(out, static_cast<std::uint32_t>(request.a));
        basectrlplayer_answers_PutU16(out, static_cast<std::uint16_t>(request.b));
        break;
    case 3:
        // An a of -1 chooses the short form, action 3 with c alone; otherwise action 4 carries a,
        // b and c.
        if (request.a == -1) {
            type(3);
            basectrlplayer_answers_PutU16(out, static_cast<std::uint16_t>(request.c));
        } else {
            type(4);
            basectrlplayer_answers_PutU32(out, static_cast<std::uint32_t>(request.a));
            basectrlplayer_answers_PutU16(out, static_cast<std::uint16_t>(request.b));
            basectrlplayer_answers_PutU16(out, static_cast<std::uint16_t>(request.c));
        }
        break;
    case 5: {
        const float rent = GetAppState() ? GetAppState()->GetValue(basectrlplayer_answers_AppPriceValue) : 0.0f;
        // Nothing is sent for this type. The answer is written into the caller's request, which is
        // why it is taken by non-const reference, and the price is returned as well.
        request.answerKind = 150;
        request.appValue = static_cast<std::int32_t>(rent * 100.0f);
        request.price = ApartmentPrice(request.a);
        return request.price;
    }
    case 6: {
        BYTE block[24] = {};
        basectrlplayer_answers_Put<std::uint16_t>(block, 0, 1);
        basectrlplayer_answers_Put(block, 4, static_cast<std::uint16_t>(request.a));
        CharSystemMessage(playermsg::answer::CharGamemaster, sizeof block, block);
        return 0;
    }
    case 7: {
        type(5);
        basectrlplayer_answers_PutU32(out, static_cast<std::uint32_t>(request.a));
        // At most 13 characters are taken and the terminator is added after them. A null text
        // sends just the terminator, as inserting an empty range adds nothing.
        const std::size_t n = request.first ? strnlen(request.first, 13) : 0;
        out.insert(out.end(), request.first, request.first + n);
        out.push_back(0);
        break;
    }
    case 8: {
        const std::size_t n1 = request.first ? std::strlen(request.first) : 0;
        const std::size_t n2 = request.second ? std::strlen(request.second) : 0;
        // Tested before anything is written, so a request that is too long is dropped whole
        // instead of being sent with a cut text.
        if (n1 + n2 + 16 >= MaxActionLength) {
            AnswerLog(1, "BASECTRLPLAYER : player action texts too long %i", static_cast<int>(n1 + n2));
            return 0;
        }
        type(7);
        basectrlplayer_answers_PutU32(out, static_cast<std::uint32_t>(request.a));
        basectrlplayer_answers_PutU32(out, request.b);
        basectrlplayer_answers_PutU16(out, 0);
        // Both lengths count their terminators: "ab" and "cde" are sent as 3 and 4, followed by
        // the 7 bytes.
        basectrlplayer_answers_PutU16(out, static_cast<std::uint16_t>(n1 + 1));
        basectrlplayer_answers_PutU16(out, static_cast<std::uint16_t>(n2 + 1));
        out.insert(out.end(), request.first, request.first + n1);
        out.push_back(0);
        out.insert(out.end(), request.second, request.second + n2);
        out.push_back(0);
        break;
    }
    case 9:
        // A length without bytes is refused here, because the insert below would read from null. A
        // length of 0 is allowed with or without a pointer.
        if (request.length >= 60 || (request.length > 0 && !request.bytes)) return 0;
        type(9);
        basectrlplayer_answers_PutU32(out, static_cast<std::uint32_t>(request.a));
        basectrlplayer_answers_PutU32(out, request.b);
        basectrlplayer_answers_PutU16(out, request.length);
        out.insert(out.end(), request.bytes, request.bytes + request.length);
        break;
    case 10:
        type(10);
        break;
    case 11:
        type(15);
        basectrlplayer_answers_PutU32(out, static_cast<std::uint32_t>(request.a));
        out.push_back(static_cast<BYTE>(request.b));
        break;
    case 12:
        type(17);
        out.push_back(static_cast<BYTE>(request.a));
        break;
    case 13:
        type(18);
        basectrlplayer_answers_PutU16(out, static_cast<std::uint16_t>(request.a));
        // Sends the low 24 bits of a, lowest byte first: 0x123456 goes out as 56 34 12. The top
        // byte is dropped.
        out.push_back(static_cast<BYTE>(static_cast<std::uint32_t>(request.a) >> 16));
        break;
    default:
        return 0;
    }
    SendPlayerAction(out.data(), static_cast<std::uint16_t>(out.size()));
    return 0;
}

// --- helpers

void BASECTRLPLAYER::AnswerLog(int level, const char* format, ...) {
    // Writes a line only if the debug level reaches its own, so level 0 lines appear at the
    // default of 0 and above. Callers often test the level themselves first, which saves working
    // out the arguments.
    if (debugLevel < level || !format) return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The finished line goes through "%s" because it may hold names and texts from a peer, whose
    // percent signs must not be read as a format. Longer lines have already been cut to the
    // buffer.
    if (context && context->console) context->console->Printf("%s", line);
    if (playerLog) playerLog->Write(false, "%s", line);
}

void BASECTRLPLAYER::AnswerHudLine(const char* text) {
    // The size is sent as 0 and the text goes as the bare pointer, so it must be zero-terminated.
    // A null text, such as a missing resource, shows nothing.
    if (hud && text) hud->HandleMessage(playermsg::answer::HudShowText, 0, const_cast<char*>(text));
}

void BASECTRLPLAYER::AnswerHudText(WORD index, WORD group) {
    const char* text = context && context->texts ? context->texts->GetText(index, group) : nullptr;
    AnswerHudLine(text);
}

BASEWORLDACTOR* BASECTRLPLAYER::FindWorldActor(std::uint32_t id) const {
    // Gives null both for an unknown id and when there is no world yet, so callers need only one
    // test.
    WORLDMGR* world = context ? context->worldManager : nullptr;
    return world ? world->GetActor(id) : nullptr;
}

void BASECTRLPLAYER::SendWorldChange(std::int32_t targetWorld, std::int32_t targetEntity) {
    if (!context || !context->host) return;
    WORLDCHANGEREQUEST request{};
    // The request starts zeroed; -1 is set because 0 is a value that can be meant, as targetEntity
    // shows. It is passed by address and lasts only for the call.
    request.changeEntity = -1;
    request.targetWorld = targetWorld;
    request.targetEntity = targetEntity;
    context->host->Receive(playermsg::local::WorldChangeRequest, sizeof request, &request);
}

// --- where the messages meet the controller's other parts

void BASECTRLPLAYER::AnswerSeat(std::uint32_t objectId, BYTE seat) {
    // The server's word: the object is asked with the answer flag, it seats the rider.
    EnterSeat(objectId, seat, 1);
}

void BASECTRLPLAYER::AnswerRespawn(const BYTE* record, std::size_t size) {
    RESPAWNRECORD where;
    // A null record is read as an empty one, whatever size came with it.
    if (RESPAWNRECORD::Read(std::span<const std::byte>(reinterpret_cast<const std::byte*>(record), record ? size : 0),
                            &where))
        Respawn(&where);
    else
        Respawn(nullptr);  // no place named: the player comes back where it is
}

bool BASECTRLPLAYER::AnswerOpenContainer(BASEWORLDACTOR* container, BYTE kind, const BYTE* data, std::size_t size) {
    // A record longer than the share reads is cut, never read past.
    const auto length = static_cast<std::uint16_t>(data ? std::min<std::size_t>(size, 0xFFFF) : 0);
    // The pointer and the length agree: a length of 0 always goes with null.
    return UseContainer(container, kind, length ? data : nullptr, length);
}

void BASECTRLPLAYER::AnswerCloseContainer() { ReleaseContainer(); }

void BASECTRLPLAYER::AnswerDialog(BASEWORLDACTOR* npc, const char* name, COMPONENT* mission, std::uint32_t first,
                                  std::uint32_t second) {
    // Takes ownership before anything can return, so the mission is freed on each early exit. The
    // caller has to regard its pointer as given away.
    std::unique_ptr<COMPONENT> made(mission);
    auto* asMission = dynamic_cast<CS_BASEMISSION*>(mission);
    // The cast gives null both for no mission and for a component of another class. Only the
    // second is an error; a plain dialog comes here with no mission and goes on.
    if (mission && !asMission) {
        if (debugLevel > 0) AnswerLog(1, "CTRLPLAYER : MISSION Spawn failed");
        return;
    }
    // The dialog only carries the mission; the controller keeps the object for as long as
    // that dialog runs.
    if (!CreateDialogScript(npc, name, asMission, static_cast<std::int32_t>(first), static_cast<std::int32_t>(second)))
        return;  // a dialog runs already: the new mission goes with the refusal
    // Done only after the new dialog was accepted, so a refusal leaves the running dialog's
    // mission in place. For a dialog without a mission this clears the pointer and frees the one
    // kept before.
    dialogMission = std::move(made);
}

void BASECTRLPLAYER::AnswerDialogStep(std::uint16_t value, BYTE choice, const char* text) {
    // A step for a dialog that is not running is ignored and does not set inDialog either.
    if (!dialog) return;
    inDialog = 1;
    BYTE step[16] = {};
    basectrlplayer_answers_Put(step, 0, value);
    step[2] = choice;
    // The text still belongs to the received message; the step passes it by pointer for the length
    // of this call.
    basectrlplayer_answers_Put(step, 8, text);
    dialog->Receive(playermsg::answer::DialogScriptStep, sizeof step, step);
}

void BASECTRLPLAYER::AnswerTwoTexts(std::uint32_t textId, const char* first, const char* second) {
    // Laid out as the text's id at 0 and the two pointers at 8 and 16. The strings are the
    // caller's and have to last until ShowFormattedText returns.
    BYTE record[24] = {};
    basectrlplayer_answers_Put(record, 0, textId);
    basectrlplayer_answers_Put(record, 8, first);
    basectrlplayer_answers_Put(record, 16, second);
    ShowFormattedText(record);
}
