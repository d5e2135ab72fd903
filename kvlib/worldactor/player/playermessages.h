// The ids and layouts of the messages the players exchange with the rest of the game:
// the control sub-types they send and read, and the local messages of the controllers.
// Declared once here, with their sizes, for every sender.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playermsg {

// --- control sub-types the controller reads from the server

// --- local messages of the controllers
// Ids the controller's message table answers beside those ctrlactor.h names (CtrlMessage,
// WAMSG_QUERY 108, WAMSG_HUDTEXT 202). Records are little-endian; a pointer field holds
// the sender's object for the length of the call.
namespace local {
// Queries and setters of the player's state.
constexpr std::uint32_t BodyHeight = 31;          // f32 out, optional second f32 (8 bytes)
constexpr std::uint32_t CrosshairSpread = 136;    // f32 out
constexpr std::uint32_t WeaponInHand = 158;       // 4 bytes: u32 out
constexpr std::uint32_t SelectedCharacter = 171;  // u32 out
constexpr std::uint32_t ContainerCount = 174;     // u32 out
constexpr std::uint32_t ContainerItem = 175;      // 24 bytes
constexpr std::uint32_t ContainerObject = 180;    // pointer out
constexpr std::uint32_t HudRoot = 185;            // pointer out
// World events addressed to the player.
constexpr std::uint32_t Damage = 3;            // 32 bytes
constexpr std::uint32_t ItemPickup = 4;        // 24 bytes
constexpr std::uint32_t ItemTaken = 5;         // to the world item, no data
constexpr std::uint32_t CarryRequest = 22;     // 32 bytes
constexpr std::uint32_t SeatOnObject = 28;     // 16 bytes
constexpr std::uint32_t Explosion = 30;        // 20 bytes
constexpr std::uint32_t StaticText = 32;       // i16 at 4
constexpr std::uint32_t FormattedText = 33;    // 24 bytes
constexpr std::uint32_t GroupText = 34;        // 8 bytes
constexpr std::uint32_t SeatRequest = 36;      // to the seat object, 8 bytes
constexpr std::uint32_t UseContainer = 38;     // 32 bytes
constexpr std::uint32_t CloseContainer = 39;   // pointer to the u32 container id
constexpr std::uint32_t Outfitter = 41;        // the outfitter actor at 0
constexpr std::uint32_t NeverPassed = 58;      // answered false, never passed on
constexpr std::uint32_t Shot = 101;            // to the share and then the player actor
constexpr std::uint32_t ItemTouch = 105;       // 24 bytes
constexpr std::uint32_t DropItem = 141;        // 8-byte item record
constexpr std::uint32_t EnterSeat = 145;       // u32 object id, byte seat
constexpr std::uint32_t SeatActor = 148;       // 8 bytes out
constexpr std::uint32_t RespawnStation = 181;  // u16 at 0, u32 at 4
constexpr std::uint32_t Terminal = 182;        // 12 bytes
constexpr std::uint32_t VehicleDepot = 206;    // u32 depot id
constexpr std::uint32_t ActionRefresh = 292;   // 4 bytes
constexpr std::uint32_t WeaponForward1 = 1005;
constexpr std::uint32_t WeaponForward2 = 1007;
constexpr std::uint32_t WeaponRefresh = 1009;
constexpr std::uint32_t ToolData = 8001;       // 16 bytes
constexpr std::uint32_t RewardMoney = 8017;    // 12 bytes
constexpr std::uint32_t Experience = 8022;     // 12 bytes
constexpr std::uint32_t StateEvent = 8025;     // 8 bytes
// Requests from the HUD and its windows.
constexpr std::uint32_t ExternalCameraReset = 117;
constexpr std::uint32_t ChatLine = 130;        // 8 bytes: text pointer
constexpr std::uint32_t ActivateSlot = 170;    // byte slot
constexpr std::uint32_t CloseContainerWindow = 173;
constexpr std::uint32_t Outfit = 177;          // 12 bytes
constexpr std::uint32_t AddToList = 188;       // 8 bytes
constexpr std::uint32_t ListText = 189;        // 16 bytes
constexpr std::uint32_t TradeWindow = 192;     // byte open
constexpr std::uint32_t TradeDeal = 193;       // byte accept
constexpr std::uint32_t AppEntry = 195;        // 16 bytes
constexpr std::uint32_t AppAction = 197;       // 6 bytes
constexpr std::uint32_t RemoveFromList = 198;  // 8 bytes
constexpr std::uint32_t GroupListText = 199;   // 16 bytes
constexpr std::uint32_t PlayerAction = 203;    // the request record
constexpr std::uint32_t VehicleStatus = 215;   // any: to the seat object
constexpr std::uint32_t MessageWindow = 222;   // 4 bytes
constexpr std::uint32_t AuxWindow = 223;       // 4 bytes
constexpr std::uint32_t Replicator = 8012;     // 8 bytes or none
constexpr std::uint32_t WorldChangeRequest = 10002;  // to the host, 36 bytes
constexpr std::size_t WorldChangeRequestSize = 36;
constexpr std::int32_t ApartmentWorld = 2;           // the world an apartment's exit leads to
// Dialogs.
constexpr std::uint32_t DialogStart = 112;     // 40 bytes
constexpr std::uint32_t DialogEnd = 113;
constexpr std::uint32_t DialogAnswer = 114;    // 2 bytes
constexpr std::uint32_t DialogStep = 118;
constexpr std::uint32_t DialogPass = 119;
constexpr std::uint32_t TalkIdle = 120;
constexpr std::uint32_t DialogClosed = 226;
// Forwarded unchanged to the HUD root.
constexpr std::uint32_t ChatRecord = 4008;     // 40 bytes
// Other ids.
constexpr std::uint32_t VehicleStat = 72;      // 24 bytes
// To the HUD.
constexpr std::uint32_t HudContainerOpened = 172;  // 16 bytes
constexpr std::uint32_t HudOutfitter = 176;        // 32 bytes
constexpr std::uint32_t HudRespawnWindow = 4013;   // 8 bytes: u32, u16
constexpr std::uint32_t HudPanel = 4038;           // 16 bytes: u32 kind, u32 value, 0, 0
// To the client screen.
constexpr std::uint32_t ScreenRequest = 6024;      // 24 bytes: u32 kind, 20 zero bytes
constexpr std::uint32_t ScreenSeatKind = 22;
}  // namespace local

// Control sub-types the table sends (the head of every control message first).
namespace localsub {
constexpr std::uint8_t ItemGranted = 18;    // u32 value, u32 object id
constexpr std::uint8_t DialogEnd = 25;      // u32 NPC id, 1023 when none
constexpr std::uint8_t DialogAnswer = 26;   // byte answer
constexpr std::uint8_t ItemPickup = 28;     // u32 world-item id (client)
constexpr std::uint8_t ItemPickupSrv = 29;  // u32 world-item id (server)
constexpr std::uint8_t ActivateSlot = 31;   // byte slot
constexpr std::uint8_t CloseContainer = 39;
constexpr std::uint8_t Hack = 41;           // u32 target, byte level
constexpr std::uint8_t ToolData = 44;       // byte kind, payload
constexpr std::uint8_t Replicator = 47;     // u32, u32
constexpr std::uint8_t AddToList = 50;      // byte, u32
constexpr std::uint8_t ListText = 51;       // byte, text
constexpr std::uint8_t TradeCancel = 54;    // u32 own id
constexpr std::uint8_t TradeDeal = 55;      // u32 own id, byte accept
constexpr std::uint8_t RemoveFromList = 57; // byte, u32
constexpr std::uint8_t GroupText = 58;      // byte, text
constexpr std::uint8_t MessageWindow = 76;  // u32
constexpr std::uint8_t AuxWindow = 78;      // u32
}  // namespace localsub

// Character-system messages the table sends: {u16 id, ...} unless said.
namespace localcs {
constexpr std::int32_t SlotItem = 20;       // {u16 20, u16 slot at 2, item pointer out at 8}, 16 bytes
constexpr std::int32_t ActivateSlot = 24;   // {u16 0, u32 slot at 4}, 8 bytes; slot 255 deactivates
constexpr std::int32_t ActionRefresh = 27;  // no data
constexpr std::int32_t GiveItem = 52;       // {u16 52, u16 place at 2, item at 8}, 16 bytes
constexpr std::int32_t HackReward = 174;    // {u16 174, u16 selector at 2, f32 at 4, f32 at 8}, 12 bytes
constexpr std::int32_t TradeCancel = 155;   // {u16 155, u16 0, u32 1023 at 4}, 8 bytes
constexpr std::int32_t TradeDeal = 157;     // {u16 157, byte 1 at 2, byte accept at 4}, 8 bytes
constexpr std::int32_t FindItem = 196;      // {u16 196, u16 length at 2, payload at 8, item out at 16}, 24 bytes
constexpr std::uint16_t NoPlace = 0xFFFF;
constexpr std::uint32_t NoSlot = 255;
}  // namespace localcs

// Messages to the weapon in hand.
namespace localweapon {
constexpr std::uint32_t Reloading = 289;     // byte out
constexpr std::uint32_t WorldGone = 290;
constexpr std::uint32_t WorldBack = 291;
constexpr std::uint32_t ExpectedItem = 10011;  // u16 out, 65535 none
}  // namespace localweapon

// 3: damage to apply.
struct DAMAGERECORD {
    float time;
    float strength;     // of the push
    float push[3];
    float factor;
    void* damage;       // DAMAGEINFO
};
static_assert(sizeof(DAMAGERECORD) == 32 && offsetof(DAMAGERECORD, factor) == 20 &&
              offsetof(DAMAGERECORD, damage) == 24);

// 4: a world item offers itself.
struct ITEMPICKUPRECORD {
    std::uint8_t reserved[8];
    void* item;    // the world-item actor
    void* record;  // its item record
};
static_assert(sizeof(ITEMPICKUPRECORD) == 24 && offsetof(ITEMPICKUPRECORD, item) == 8 &&
              offsetof(ITEMPICKUPRECORD, record) == 16);

// 22: a moving world object asks to carry the player.
struct CARRYRECORD {
    void* mover;
    const void* from;  // transform now
    const void* to;    // transform after the move
    std::uint8_t blocked;
};
static_assert(sizeof(CARRYRECORD) == 32 && offsetof(CARRYRECORD, blocked) == 24);

// 28: a scripted player seats the player.
struct SEATONRECORD {
    std::uint8_t seat;
    void* object;
};
static_assert(sizeof(SEATONRECORD) == 16 && offsetof(SEATONRECORD, object) == 8);

// 30: an explosion near the player.
struct EXPLOSIONRECORD {
    float centre[3];
    float radius;
    float strength;
};
static_assert(sizeof(EXPLOSIONRECORD) == 20);

// 33: a text of group 6 with up to two strings for its placeholders.
struct FORMATTEDTEXTRECORD {
    std::uint32_t textId;
    const char* first;
    const char* second;
};
static_assert(sizeof(FORMATTEDTEXTRECORD) == 24 && offsetof(FORMATTEDTEXTRECORD, first) == 8 &&
              offsetof(FORMATTEDTEXTRECORD, second) == 16);

// 36 to the seat object: the player asks to sit.
struct SEATREQUESTRECORD {
    std::uint32_t playerId;
    std::uint8_t seat;
    std::uint8_t ask;  // 1
};
static_assert(sizeof(SEATREQUESTRECORD) == 8 && offsetof(SEATREQUESTRECORD, ask) == 5);

// 38: a container offers itself.
struct USECONTAINERRECORD {
    void* container;
    std::uint8_t kind;
    void* data;
    std::uint16_t value;
};
static_assert(sizeof(USECONTAINERRECORD) == 32 && offsetof(USECONTAINERRECORD, kind) == 8 &&
              offsetof(USECONTAINERRECORD, data) == 16 && offsetof(USECONTAINERRECORD, value) == 24);

// 105: the player touches an item.
struct ITEMTOUCHRECORD {
    std::uint16_t itemType;
    std::uint8_t gap[6];
    std::uint32_t value;
    void* object;  // the world object that holds the item
};
static_assert(sizeof(ITEMTOUCHRECORD) == 24 && offsetof(ITEMTOUCHRECORD, value) == 8 &&
              offsetof(ITEMTOUCHRECORD, object) == 16);

// 112: a dialog begins.
struct DIALOGSTARTRECORD {
    void* npc;
    void* mission;  // CS_BASEMISSION, or null for a plain dialog
    std::uint16_t value;
    const char* name;
    std::int32_t second;
};
static_assert(sizeof(DIALOGSTARTRECORD) == 40 && offsetof(DIALOGSTARTRECORD, value) == 16 &&
              offsetof(DIALOGSTARTRECORD, name) == 24 && offsetof(DIALOGSTARTRECORD, second) == 32);

// 182: a terminal or the hacking tool.
struct TERMINALRECORD {
    std::uint32_t kind;
    std::uint32_t target;
    std::uint8_t level;
};
static_assert(sizeof(TERMINALRECORD) == 12 && offsetof(TERMINALRECORD, level) == 8);

// 188 and 198: a character to a list; 189 and 199: a text to a list or group.
struct LISTENTRYRECORD {
    std::uint8_t list;
    std::uint32_t character;
};
static_assert(sizeof(LISTENTRYRECORD) == 8 && offsetof(LISTENTRYRECORD, character) == 4);
struct LISTTEXTRECORD {
    std::uint8_t index;
    const char* text;
};
static_assert(sizeof(LISTTEXTRECORD) == 16 && offsetof(LISTTEXTRECORD, text) == 8);
// A list text shorter than this goes whole; a longer one is cut to ListTextCut characters.
constexpr std::size_t ListTextWhole = 128;
constexpr std::size_t ListTextCut = 126;

// 195: an apartment entry.
struct APPENTRYRECORD {
    std::uint32_t actorId;
    std::uint32_t value;
    const char* name;
};
static_assert(sizeof(APPENTRYRECORD) == 16 && offsetof(APPENTRYRECORD, name) == 8);

// 202: a HUD command forwarded to the HUD root (HUDTEXTRECORD with its size word).
struct HUDFORWARDRECORD {
    std::uint32_t id;
    std::uint32_t size;
    void* data;
};
static_assert(sizeof(HUDFORWARDRECORD) == 16 && offsetof(HUDFORWARDRECORD, data) == 8);

// 4008: a chat line for the HUD; the sender's name may be missing.
struct CHATLINERECORD {
    std::uint8_t head[8];
    const char* name;
    std::uint8_t rest[24];
};
static_assert(sizeof(CHATLINERECORD) == 40 && offsetof(CHATLINERECORD, name) == 8);
constexpr const char* UnknownSender = "(unknown)";

// 8001: tool data for the server.
struct TOOLDATARECORD {
    std::uint8_t kind;
    std::uint16_t length;
    const void* payload;
};
static_assert(sizeof(TOOLDATARECORD) == 16 && offsetof(TOOLDATARECORD, length) == 2 &&
              offsetof(TOOLDATARECORD, payload) == 8);
constexpr std::uint8_t ToolItemKind = 10;  // checked against the weapon in hand

// 8025: a state event of a world object, weapon or script.
struct STATEEVENTRECORD {
    std::uint16_t code;
    std::uint8_t on;
    std::uint32_t value;
};
static_assert(sizeof(STATEEVENTRECORD) == 8 && offsetof(STATEEVENTRECORD, value) == 4);
namespace stateevent {
constexpr std::uint16_t ExternalRequest = 18;
constexpr std::uint16_t WaitIndicator = 21;
constexpr std::uint16_t ForceExternal = 26;
constexpr std::uint16_t ForceFirstPerson = 27;
}  // namespace stateevent



// --- local damage, death and respawn

// --- console and gamemaster commands

// --- item moves

}  // namespace playermsg
