// A local player controller as the HUD's shared state asks it, until the HUD root is
// given the real one: the status values (186), the ids of the actors around the player
// (131), the player lists (108 with the list count 167 and the list entry 149) and the
// player's actor (query kind 3). Each block is taken only at the size the real
// controller takes it; a test sets the answers and reads what was asked.
// TestHudPlayer is an actor that answers the character information record at 48 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"

namespace testsupport {

class TestHudController : public CTRLACTOR {
public:
    static constexpr int Lists = 5;

    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t kind) override;

    // How often each message id was asked (108 counted once per sub-command ask).
    int Asked(std::uint32_t id) const;
    int AskedList(std::uint16_t subCommand) const;
    void ClearAsked();
    int actorQueries = 0;  // of kind 3 and any other

    // --- the answers
    // Three status values, health, maximum health; nullopt: 186 is not answered.
    std::optional<std::array<std::uint16_t, 5>> status = std::array<std::uint16_t, 5>{0, 0, 0, 100, 100};
    std::vector<std::int32_t> nearby;   // what 131 fills, cut at the capacity
    std::optional<std::int32_t> count;  // the count 131 reports, when not the number filled
    bool answersNearby = true;
    std::array<std::vector<std::uint32_t>, Lists> lists;
    bool answersLists = true;
    BASEWORLDACTOR* actor = nullptr;  // the player's actor

private:
    std::map<std::uint32_t, int> asked;
    std::map<std::uint16_t, int> askedLists;
};

// A player actor that answers as a player with a character does: its player id (190),
// its name (1001), its character information (1013, 48 bytes) and its status (66).
class TestHudPlayer : public BASEWORLDACTOR {
public:
    TestHudPlayer(HOSTCONTEXT* context, std::uint32_t id) : BASEWORLDACTOR(context) { SetId(id); }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;

    std::int32_t playerId = 0;
    std::string name;
    std::optional<HUDCHARINFO> info;  // nullopt: 1013 is not answered
    std::optional<LSTSTATUSRECORD> statusRecord;
    // The requester each 1013 came with.
    std::vector<BASEWORLDACTOR*> infoRequesters;
    int statusAsks = 0;
};

}  // namespace testsupport
