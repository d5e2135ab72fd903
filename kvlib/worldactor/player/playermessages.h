// The ids and layouts of the messages the players exchange with the rest of the game:
// the control sub-types they send and read, and the local messages of the controllers.
// Declared once here, with their sizes, for every sender.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playermsg {

// --- control sub-types the controller reads from the server
// The message types the server sends to the local player beside the control message
// (type 21) and the smallest size of each; a shorter one changes nothing.
constexpr std::uint8_t ControlType = 21;
constexpr std::uint8_t CorrectionType = 22;   // [22][u16 id][mask][fields of the mask]
constexpr std::uint8_t AppStateType = 27;     // [27][u16 id][u32][the full app state]
constexpr std::uint8_t SpawnInfoType = 29;    // [29][u32 id]: send the player's information
constexpr std::uint8_t AppChangesType = 37;   // [37][u16 id][the change list]
constexpr std::uint8_t StatRequestType = 50;  // [50][u16 id][first index]
constexpr std::size_t ControlHeadSize = 4;    // [21][u16 id][sub-type]
constexpr std::size_t CorrectionMinimum = 4;
constexpr std::size_t AppStateMinimum = 7;
constexpr std::size_t AppChangesMinimum = 3;
constexpr std::size_t SpawnInfoMinimum = 5;
constexpr std::size_t StatRequestMinimum = 4;

// Control sub-types from the server, with the size that holds their fixed fields.
namespace down {
constexpr std::uint8_t WeaponConfirm = 16;   // u16 weapon id at 4
constexpr std::uint8_t ItemTaken = 18;       // f32 at 4, u32 actor id at 8
constexpr std::uint8_t Kill = 22;            // u32 killer id at 4
constexpr std::uint8_t UseItem = 23;         // u32 actor id at 4
constexpr std::uint8_t Dialog = 24;          // u32 NPC id, u32, u32, dialog name at 16
constexpr std::uint8_t DialogStep = 26;      // u16 at 4, byte at 6, text at 7
constexpr std::uint8_t ChatEcho = 27;        // text at 4
constexpr std::uint8_t GiveItem = 29;        // u32 actor id at 4, item record from 8
constexpr std::uint8_t Seat = 33;            // u32 object id at 4, seat at 8
constexpr std::uint8_t LeaveSeat = 34;       // u16 x, y, z at 4, pitch byte at 10, u16 yaw at 11
constexpr std::uint8_t CharData = 37;        // kind at 4, data from 5
constexpr std::uint8_t OpenContainer = 38;   // u32 object id at 4, kind at 8, contents from 9
constexpr std::uint8_t CloseContainer = 39;
constexpr std::uint8_t Hacking = 40;         // u32 at 4, level at 8, f32 at 9
constexpr std::uint8_t MissionDialog = 42;   // u32 NPC id, u32, name at 12, u32 flags, mission record
constexpr std::uint8_t WeaponData = 44;      // kind at 4, data from 5
constexpr std::uint8_t RespawnWindow = 45;   // u32 at 4, u16 at 8
constexpr std::uint8_t Respawn = 47;         // {i32 world, i32 target} at 4, then as 44
constexpr std::uint8_t Health = 48;          // five i16 at 4
constexpr std::uint8_t HudText = 49;         // u16 text number at 4
constexpr std::uint8_t AddToList = 50;       // list byte at 4, u32 id at 5
constexpr std::uint8_t TradeRequest = 53;    // u32 player id at 4
constexpr std::uint8_t TradeCancelled = 54;  // u32 player id at 4
constexpr std::uint8_t TradeAccepted = 55;   // byte at 8
constexpr std::uint8_t AppMessage = 56;      // apartment message at 4
constexpr std::uint8_t RemoveFromList = 57;  // list byte at 4, u32 id at 5
constexpr std::uint8_t ActionReply = 61;     // player-action reply at 4
constexpr std::uint8_t TradeStep = 62;       // byte at 8
constexpr std::uint8_t Echo65 = 65;          // u32 at 4, answered as it came
constexpr std::uint8_t Echo66 = 66;
constexpr std::uint8_t ValueList = 67;       // u32 at 4, count at 8, count u32 from 9
constexpr std::uint8_t Value68 = 68;         // u32 at 4
constexpr std::uint8_t ListRefresh = 69;     // u32 at 4, answered as it came
constexpr std::uint8_t Value72 = 72;         // u32 at 4
constexpr std::uint8_t ListRefreshQuiet = 73;
constexpr std::uint8_t OpenWindow = 74;
constexpr std::uint8_t StatText = 75;        // u32 text, u32, kind at 12, u16 count at 13, data from 15
constexpr std::uint8_t TwoTexts = 76;        // u32 at 4, lengths a and b at 8 and 9, texts from 10
constexpr std::uint8_t Hud77 = 77;           // u32 at 4
constexpr std::uint8_t WorldChangeAllowed = 82;
constexpr std::uint8_t Hud84 = 84;           // byte at 10
constexpr std::uint8_t GamemasterReadout = 253;

constexpr std::size_t TwoTextsLimit = 92;     // a + b
constexpr std::size_t DialogNameScan = 992;   // sub-type 42 looks this far for the name's end
constexpr std::size_t MissionEntrySize = 16;  // what the mission is made from

// The size a message of the sub-type must have for its fixed fields; the texts and
// counted parts are checked where they are read.
constexpr std::size_t Minimum(std::uint8_t subType) {
    switch (subType) {
    case WeaponConfirm: return 6;
    case ItemTaken: return 12;
    case Kill: case UseItem: case GiveItem: case TradeRequest: case TradeCancelled: return 8;
    case Dialog: return 17;
    case DialogStep: return 8;
    case ChatEcho: return 5;
    case Seat: return 9;
    case LeaveSeat: return 13;
    case CharData: case WeaponData: case AppMessage: return 5;
    case OpenContainer: return 9;
    case Hacking: return 13;
    case MissionDialog: return 13;
    case RespawnWindow: return 10;
    case Respawn: return 12;
    case Health: return 14;
    case HudText: return 6;
    case AddToList: case RemoveFromList: return 9;
    case TradeAccepted: case TradeStep: return 9;
    case ActionReply: return 6;
    case Echo65: case Echo66: case Value68: case ListRefresh: case Value72: case Hud77: return 8;
    case ValueList: return 9;
    case StatText: return 15;
    case TwoTexts: return 10;
    case Hud84: return 11;
    default: return ControlHeadSize;
    }
}
}  // namespace down

// The player-action replies (sub-type 61), by the u16 type at 0.
namespace reply {
constexpr std::uint16_t RespawnStation = 2;  // exactly 10 bytes: u32 world at 4, u16 station at 8
constexpr std::uint16_t WorldChange = 4;     // u32 world at 4, u32 entity at 8
constexpr std::uint16_t WarpList = 6;        // the warp records from 4
constexpr std::uint16_t Hud4021 = 8;         // at least 15 bytes
constexpr std::uint16_t Hud4035 = 11;        // at least 8
constexpr std::uint16_t Hud4037 = 12;        // at least 5
constexpr std::uint16_t Hud4038 = 13;
constexpr std::uint16_t Hud4038Record = 14;  // u32 at 4, u16 at 8, u16 at 10
constexpr std::uint16_t MoveRespawn = 18;    // exactly 7 bytes
}  // namespace reply

// The apartment messages (sub-type 56), by the type byte at 0.
namespace app {
constexpr std::uint8_t Entry = 1;        // exactly 10 bytes
constexpr std::uint8_t Locked = 3;
constexpr std::uint8_t Warp = 4;         // exactly 8 bytes
constexpr std::uint8_t Named = 5;        // text at 1
constexpr std::uint8_t Hud4026 = 6;      // at least 3
constexpr std::uint8_t Bounce = 7;       // at least 5; goes back as type 8
constexpr std::uint8_t Bounced = 8;
constexpr std::uint8_t Enter = 9;        // u32 world at 1
constexpr std::uint8_t Stats = 10;
constexpr std::uint8_t ClanStats = 11;
constexpr std::uint8_t Terminal = 12;    // at least 10
constexpr std::uint8_t VehicleStats = 13;
constexpr std::uint8_t Cube = 14;        // at least 5
// The longest reads of types 10, 11 and 13 reach these ends; a shorter one is ignored.
constexpr std::size_t StatsMinimum = 14;
constexpr std::size_t ClanStatsMinimum = 51;
constexpr std::size_t VehicleStatsMinimum = 10;
constexpr std::size_t EnterMinimum = 5;
}  // namespace app

// The gamemaster readout (sub-type 253): a head {u16 32, u16 0, u32 0}, then entries
// {u16 kind, u32 number, i32 length, the data}.
namespace readout {
constexpr std::uint16_t Marker = 32;
constexpr std::size_t HeadSize = 8;
constexpr std::size_t EntryHead = 10;
constexpr std::uint16_t NativeSpawn = 1;  // data: u32, f32
constexpr std::uint16_t NpcLoot = 2;      // u32, byte, byte
constexpr std::uint16_t NpcSpawn = 3;     // u32, byte, byte, u32, u32
constexpr std::uint16_t GoodList = 4;     // u32 count, quality, eight u32 ids from 5, eight f32 from 37
constexpr std::size_t GoodListItems = 8;  // the list's room; the price factors follow the ids
}  // namespace readout

// The HUD, client-screen and character-system messages the answers send.
namespace answer {
constexpr std::uint32_t HudShowText = 4012;
constexpr std::uint32_t HudAppEntry = 194;      // 16 bytes
constexpr std::uint32_t HudRespawn = 4013;      // 8 bytes: u32, u16
constexpr std::uint32_t HudAppStats = 4015;     // 24 bytes
constexpr std::uint32_t HudClanStats = 4019;    // 32 bytes
constexpr std::uint32_t Hud4021 = 4021;         // 24 bytes
constexpr std::uint32_t Hud4026 = 4026;         // 16 bytes: byte, pointer at 8
constexpr std::uint32_t Hud4035 = 4035;         // 4 bytes
constexpr std::uint32_t Hud4037 = 4037;         // 4 bytes
constexpr std::uint32_t HudWindow = 4038;       // 24 bytes: {u32 kind, pointer at 8, u32 size at 16}
constexpr std::uint32_t Hud4039 = 4039;         // 4 bytes
constexpr std::uint32_t HudCube = 4040;         // 24 bytes
constexpr std::uint32_t HudWaitOff = 4006;
constexpr std::uint32_t HudOpenContainer = 172;  // 16 bytes: byte, object at 8
constexpr std::uint32_t HudCloseContainer = 173;
constexpr std::uint32_t HudTrade = 192;          // one byte
constexpr std::uint32_t ScreenChat = 4008;       // 40 bytes, HUDCHATMSGDATA
constexpr std::uint32_t ScreenWarp = 10107;      // 12 bytes: u32, byte, u16 at 8
constexpr std::uint32_t ScreenHacking = 10203;   // 20 bytes
constexpr std::uint32_t HostTerminal = 10102;     // 16 bytes
constexpr std::uint32_t SelfItemTaken = 105;      // 24 bytes: u32 1, f32 at 8, actor at 16
constexpr std::uint32_t SelfDialogEnd = 113;
constexpr std::uint32_t SelfValue188 = 188;       // 8 bytes: byte, u32 at 4
constexpr std::uint32_t SelfValue198 = 198;
constexpr std::uint32_t ActorDialog = 112;        // 40 bytes, the player at 0
constexpr std::uint32_t ActorGiven = 5;
constexpr std::uint32_t ActorTradeState = 108;    // 8 bytes {u32 156, u32 1023}: 1023 not trading
constexpr std::uint32_t DialogScriptStep = 114;   // 16 bytes: u16, byte, text at 8
constexpr std::uint32_t WeaponPacket = 8001;      // 16 bytes: kind, u16 length, data at 8
constexpr std::uint32_t CharStat = 13;            // 20 bytes: u16 13, u32 index at 4, f32 out at 8
constexpr std::uint32_t CharStatDivisor = 172;    // 8 bytes: u16 172, f32 out at 4
constexpr std::uint32_t CharGiveItem = 52;        // 24 bytes: u16 0xFFFF at 8, item at 16
constexpr std::uint32_t CharMoney = 125;          // 8 bytes: i32 out at 4
constexpr std::uint32_t CharListCount = 167;      // 4 bytes: list at 2, u8 count out at 3
constexpr std::uint32_t CharListEntry = 149;      // 24 bytes: list at 2, u8 index at 3, u32 out at 8
constexpr std::uint32_t CharTradeState = 156;     // 8 bytes {156, 1023}, the partner out at 4
constexpr std::uint32_t CharTradeStart = 155;     // 8 bytes {155, id}
constexpr std::uint32_t CharTradeDeal = 157;      // 8 bytes {157, u32}
constexpr std::uint32_t CharGamemaster = 175;     // 24 bytes {1, u16 at 4}
constexpr std::uint32_t CharWorldChange = 177;    // 24 bytes: selector 7, 20
constexpr std::uint32_t NotTrading = 1023;
constexpr std::uint32_t CharRecordMessage = 126;  // 40 bytes: i32 amount at 4, u32 reason at 16
}  // namespace answer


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
// To the host: {two zero vectors, i32 -1 at 24, u32 at 28, u32 at 32}; what the two
// words name is the sender's (world and entity, or target and world).
constexpr std::uint32_t WorldChangeRequest = 10002;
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
constexpr std::int32_t ReloadNow = 28;      // no data
constexpr std::int32_t GiveItem = 52;       // {u16 52, u16 place at 2, item at 8}, 16 bytes
constexpr std::int32_t HackReward = 174;    // {u16 174, u16 selector at 2, f32 at 4, f32 at 8}, 12 bytes
constexpr std::int32_t TradeCancel = 155;   // {u16 155, u16 0, u32 1023 at 4}, 8 bytes
constexpr std::int32_t TradeDeal = 157;     // {u16 157, byte 1 at 2, byte accept at 4}, 8 bytes
constexpr std::int32_t FindItem = 196;      // {u16 196, u16 length at 2, payload at 8, item out at 16}, 24 bytes
constexpr std::int32_t HackingShare = 138;  // {u16 138, u16 0, f32 share out at 4}, 8 bytes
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

// 3: damage to apply, a DAMAGEMSG (worldactor/shot/damageinfo.h).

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

// 4008: a chat line for the HUD, a HUDCHATMSGDATA (iface/hudchatmsgdata.h); the sender's
// name may be missing.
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

// The online player's faction announcements, asked of the character system. Each
// answer is true when handled; an unhandled one is taken as "unknown" and nothing goes out.
namespace announce {
// 183: {u32 selector, u32 entry, i32 value out, i32 rank out}.
constexpr std::int32_t CharSysAnnounce = 183;
constexpr std::size_t CharSysAnnounceSize = 16;
constexpr std::uint32_t FactionSelector = 23;  // value out: the player's faction
constexpr std::uint32_t AskSelector = 6;       // value out: 0 not yet announced; rank out: 1..3
constexpr std::uint32_t MarkSelector = 7;      // marks the entry announced
constexpr std::uint32_t EntryCount = 8;
// 6: {u32 count out}; 5: {u32 index, i32 standing out}.
constexpr std::int32_t CharSysStandingCount = 6;
constexpr std::size_t CharSysStandingCountSize = 4;
constexpr std::int32_t CharSysStanding = 5;
constexpr std::size_t CharSysStandingSize = 8;
// More standing values than this is a broken answer: none are averaged.
constexpr std::uint32_t MaxStandings = 256;
}  // namespace announce



// --- local damage, death and respawn
namespace damage {
// To the host, deferred: one per damage entry the local player takes; the host frees it
// (malloc) once it has gone out. {u8 kind, f32 amount at 4, u8 extra at 8, the
// applier's name at 12 (63 characters and the terminator), u8 0 at 76}.
constexpr std::uint32_t Notice = 1;
constexpr std::size_t NoticeSize = 80;
constexpr std::size_t NoticeAmountAt = 4;
constexpr std::size_t NoticeExtraAt = 8;
constexpr std::size_t NoticeNameAt = 12;
constexpr std::size_t NoticeNameSize = 64;
constexpr std::size_t NoticeFlagAt = 76;
// To the host: the world change (local::WorldChangeRequest).
// Where a respawn takes the player: {i32 world, i32 target}; target -1 stays here.
constexpr std::size_t RespawnRecordSize = 8;
// To the controller itself while a dialog runs: the dialog ends.
constexpr std::uint32_t EndDialog = 113;
// The effect the local player bleeds with: {f32 size, f32 0.4, f32 spread}.
constexpr std::uint32_t BloodEffectType = 65561;
constexpr std::size_t BloodEffectSize = 12;
}  // namespace damage

// --- console and gamemaster commands
// Player actions (sub-type 61): the 32-bit action code first.
constexpr std::uint32_t PlayerActionKillSelf = 16;    // {u32 16}
constexpr std::uint32_t PlayerActionAway = 17;        // {u32 17, byte away}
constexpr std::uint32_t PlayerActionLootRights = 50;  // {u32 50, u32 rights}
// Control sub-types of the hero commands: {u32 seed} and no payload.
constexpr std::uint8_t GiveAllSubType = 254;
constexpr std::uint8_t HeroSubType = 255;
// World-manager messages: the log level (one byte) and the weather ({u16 weather, 0...}).
constexpr std::uint32_t WorldLogLevel = 6100;
constexpr std::uint32_t WeatherMessage = 1503;
constexpr std::size_t WeatherMessageSize = 12;
// HUD: the HUD console's system messages {u32 3, u32 1, pointer to the on byte}.
constexpr std::uint32_t HudSystemMessages = 4018;
constexpr std::size_t HudSystemMessagesSize = 16;
// Character-system messages of the offline commands.
constexpr std::int32_t CharSysGamemasterRecord = 175;  // {byte kind, i32 value[, i32 value]}
constexpr std::int32_t CharSysSetFaction = 183;        // {u32 13, u32 faction}
constexpr std::int32_t CharSysMoney = 126;             // {u32 amount at 4, u32 16 at 16}
constexpr std::size_t CharSysMoneySize = 40;
constexpr std::int32_t CharSysHero = 111;
constexpr std::int32_t CharSysGiveAll = 112;  // {u32 seed}
constexpr std::int32_t CharSysMegaHero = 113;
// Host and client-screen messages.
// The world change to the host is local::WorldChangeRequest: {i32 -1 at 24, u32 world at
// 28, u32 1 at 32}.
constexpr std::uint32_t WarpMessage = 10107;  // {u32, byte kind at 4, u32 at 8}
constexpr std::size_t WarpMessageSize = 12;
constexpr std::uint32_t WorldRouteMessage = 10113;  // no data
// World-actor message naming an actor: {u16 17, ..., name pointer at 8}.
constexpr std::uint32_t ActorNameMessage = 8025;
constexpr std::size_t ActorNameMessageSize = 16;
// Local spawns: a vehicle (48-byte record) and an NPC (72-byte record).
constexpr std::uint32_t VehicleSpawnKind = 49;
constexpr std::size_t VehicleSpawnSize = 48;
constexpr std::uint32_t NpcSpawnKind = 31;
constexpr std::size_t NpcSpawnSize = 72;
// reset_position: the warp to a start position after this countdown.
constexpr float ResetPositionCountdown = 120.0f;

// --- item moves
// Requests to the share: a move {byte source kind, u16 position at 2, byte destination
// kind at 4, u16 position at 6, u16 count at 8}, a sort {byte kind, byte flag, u32
// container id at 2, byte}, a take from or put into the open container {u16 position,
// u16 count at 2, item at 8 (none: take), item out at 16}.
constexpr std::int32_t ItemMoveRequest = 134;
constexpr std::int32_t ItemMoveRequestSize = 10;
constexpr std::int32_t ItemSortRequest = 137;
constexpr std::int32_t ItemSortRequestSize = 7;
constexpr std::int32_t ItemOpenContainerSlot = 8009;
constexpr std::int32_t ItemOpenContainerSlotSize = 24;
// Control sub-types to and from the server, each after the 4-byte head.
constexpr std::uint8_t ItemMoveSubType = 30;        // the move request, 12 bytes
constexpr std::int32_t ItemMoveSize = 12;
constexpr std::uint8_t ItemSortSubType = 84;        // the sort request, 11 bytes
constexpr std::int32_t ItemSortSize = 11;
constexpr std::uint8_t ItemMoveSendByte = 40;       // both
constexpr std::uint8_t ItemContainerSubType = 38;   // u32 container id, byte kind, the contents
constexpr std::int32_t ItemContainerHeadSize = 9;
constexpr std::uint8_t ItemContainerSendByte = 50;
// World-actor messages.
constexpr std::uint32_t ItemShowText = 32;          // {u32 0, u32 text - 100 at 4}, 8 bytes
constexpr std::uint32_t ItemContainerReleased = 39; // {u32 player id}
constexpr std::uint32_t ItemContainerContents = 40; // {player, record at 8, u16 size at 16}, 24 bytes
constexpr std::uint32_t ItemOwnerId = 42;           // {u32 id out}, 20 bytes
constexpr std::uint32_t ItemToGround = 141;         // the item itself, size 8
constexpr std::uint32_t ItemPlayerText = 202;       // {u32 4012, text at 8}, 16 bytes
constexpr std::uint32_t ItemMoved = 229;            // 48 bytes
constexpr std::uint32_t ItemAnnounce = 4016;        // {item, byte 0 at 8}, 16 bytes
// Client-screen messages.
constexpr std::uint32_t ItemScreenInSync = 6034;    // {byte player, byte answer}
constexpr std::uint32_t ItemScreenNotice = 6033;    // {byte player, u32 0 at 4, text at 8, text at 16}
constexpr std::uint32_t ItemScreenWorldState = 6024;
// Texts of group 6.
constexpr std::uint16_t ItemTextGroup = 6;
constexpr std::uint16_t ItemTextNoMoney = 12;
constexpr std::uint16_t ItemTextContainerFull = 141;
constexpr std::uint16_t ItemTextQuality = 1020;     // + min(quality / 25, 10)
constexpr std::uint16_t ItemTextBroken = 1031;

}  // namespace playermsg
