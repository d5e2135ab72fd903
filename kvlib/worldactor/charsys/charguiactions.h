// The actions the player starts from the interface and the game masters' editing
// actions: one table of {action, body length, privileged, handler}. A body comes as the
// action byte and what follows; every action takes only its exact length.
#pragma once

#include <cstdint>
#include <span>

class FULLCHARSYSTEM;

namespace charguiactions {

// Where an action came from: the network (character message 24) never names a local
// pointer, so an action carrying one runs only for a local caller.
enum class SOURCE : std::uint8_t { Local, Network };

constexpr std::int32_t AnyLength = -1;

using HANDLER = bool (*)(FULLCHARSYSTEM& record, const std::uint8_t* body, std::int32_t length, SOURCE source);

struct ACTION {
    std::uint8_t action;
    std::int32_t length;  // the whole body with the action byte; AnyLength takes any
    bool privileged;
    HANDLER handler;
};

std::span<const ACTION> Actions();
const ACTION* Find(std::uint8_t action);

// Item kinds (the Items row's Type) with a use of their own.
constexpr std::int32_t UseDrug = 5;
constexpr std::int32_t UseApartmentKey = 18;
constexpr std::int32_t UseClanKey = 19;
constexpr std::int32_t UseMoneyCard = 20;
constexpr std::int32_t UseVehicleToken = 21;
constexpr std::int32_t UseVehicleKey = 22;
constexpr std::int32_t UseInscribed = 28;

// The world manager's request of the key uses, and the queries of kind 21.
constexpr std::uint32_t MsgWorldRequest = 6013;
constexpr std::uint32_t MsgWorldQuery = 6024;
constexpr std::uint32_t MsgActorPosition = 1013;
constexpr std::uint32_t MsgActorAction = 8019;

// A multimedia-clock value marked as a key: bit 31 set.
std::uint32_t ClockKey();
// The entry of a definition list a key use picks: entry (random modulo count); an
// empty list gives 0 without reading.
std::int32_t PickEntry(std::span<const std::int32_t> list, std::int32_t random);

}  // namespace charguiactions
