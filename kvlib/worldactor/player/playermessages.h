// The ids and layouts of the messages the players exchange with the rest of the game:
// the control sub-types they send and read, and the local messages of the controllers.
// Declared once here, with their sizes, for every sender.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playermsg {

// --- control sub-types the controller reads from the server

// --- local messages of the controllers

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
// To the host: {two zero vectors, i32 -1 at 24, u32 at 28, u32 at 32}.
constexpr std::uint32_t WorldChange = 10002;
constexpr std::size_t WorldChangeSize = 36;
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
constexpr std::uint32_t WorldChangeRequest = 10002;  // {i32 -1 at 24, u32 world at 28, u32 1 at 32}
constexpr std::size_t WorldChangeRequestSize = 36;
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
