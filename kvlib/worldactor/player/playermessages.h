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

// --- item moves

}  // namespace playermsg
