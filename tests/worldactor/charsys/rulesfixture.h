// A character record over small tables of its own for the experience, damage and death
// rules: items of every kind the rules read (with prices), CharActions rows 31 and 32,
// professions of the four classes, the MISC texts of wear and loss. The record is built
// in the role a test asks (its command list recording every command, a recording
// sender as the session); its player takes what is dropped into the world (141).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/charauthority.h"
#include "tests/support/charcommands.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "tests/worldactor/charsys/equipfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace rulestest {

using charsystest::Role;

class WorldPlayer : public equiptest::EffectPlayer {
public:
    using EffectPlayer::EffectPlayer;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 205) {
            // The authority's player: the size-0 probe, then the packet block
            // {u16 entries length, entries at 8, u16 last id at 16, descriptor at 24}.
            if (size == 0) {
                ++probes;
                return takesPackets ? 1 : 0;
            }
            std::optional<testsupport::COMMANDLISTHANDOVER> handed = testsupport::ReadCommandListHandover(size, data);
            if (!handed) return 0;
            packets.push_back(std::move(handed->packet));
            lastIds.push_back(handed->lastId);
            return 1;
        }
        if (code == 141 && size == 8 && data) {
            auto* item = static_cast<CS_BASEITEMDATA*>(data);
            dropped.push_back(item->GetType());
            delete item;
            return 1;
        }
        return EffectPlayer::ProcessMessage(code, size, data);
    }
    std::vector<std::uint16_t> dropped;
    // Answers the command-list probe; off, the commands stay queued for a test to read.
    bool takesPackets = false;
    int probes = 0;
    std::vector<std::vector<std::uint8_t>> packets;  // whole, header first
    std::vector<std::uint16_t> lastIds;
};

// Item ids of the tables, by what the rules make of them.
constexpr std::uint16_t Weapon = 600;       // Type 1, price 500
constexpr std::uint16_t Armour = 610;       // Type 9
constexpr std::uint16_t Implant = 620;      // Type 4
constexpr std::uint16_t Drug = 630;         // Type 5, price 80
constexpr std::uint16_t Flagged = 640;      // Type 1 with Flags bit 1: never selected
constexpr std::uint16_t Plain = 650;        // Type 0: never selected
constexpr std::uint16_t Belt = 660;         // the corpse container
constexpr std::uint16_t FreeImplant = 2300;

class Fixture : public equiptest::Fixture {
protected:
    void SetUp() override {
        equiptest::Fixture::SetUp();
        testfiles::WriteFile(logs / "Language" / "en" / "Text.ini",
                             "MISC\nset 1 \"Level up.\" ;\nset 150 \"Armour worn.\" ;\nset 151 \"Armour broken.\" ;\n"
                             "set 152 \"Implant worn.\" ;\nset 153 \"Implant broken.\" ;\nset 140 \"Too heavy.\" ;\n");
        std::vector<testfiles::DefinitionRow> items;
        const struct {
            std::uint16_t id;
            int type, price, flags;
        } rows[] = {{Weapon, 1, 500, 0}, {Armour, 9, 300, 0}, {Implant, 4, 200, 0}, {Drug, 5, 80, 0},
                    {Flagged, 1, 900, 2}, {Plain, 0, 1000, 0}, {Belt, 0, 0, 0}, {FreeImplant, 4, 50, 0}};
        for (const auto& r : rows)
            items.push_back({{"EntryId", std::to_string(r.id)},
                             {"Type", std::to_string(r.type)},
                             {"BasePrice", std::to_string(r.price)},
                             {"Flags", std::to_string(r.flags)},
                             {"Weight", "1"}});
        Write("Items.csv", items);
        testfiles::WriteFile(logs / "definitions" / "CharActions.csv",
                             "EntryId,Enabled,Target,Scale\n31,1,2,1\n31,1,3,0.5\n32,1,4,1\n");
        Write("Professions.csv", {{{"EntryId", "10"}, {"CharacterClass", "0"}},
                                  {{"EntryId", "11"}, {"CharacterClass", "1"}},
                                  {{"EntryId", "12"}, {"CharacterClass", "2"}},
                                  {{"EntryId", "13"}, {"CharacterClass", "3"}},
                                  {{"EntryId", "20"}, {"CharacterClass", "2"}}});
    }

    // Loads the tables and builds the record in the role.
    void Make(Role role) {
        charsystest::SetRole(context, role);
        context.sessionManager = role == Role::Offline ? nullptr : &sender;
        Build();
        record.reset();
        player.reset();
        auto made = std::make_unique<WorldPlayer>(&context);
        world = made.get();
        effectPlayer = made.get();
        player = std::move(made);
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
        record->ClearGearAndInventory();
        list = std::make_unique<charcmdtest::COMMANDTAP>(*record);
        player->messages.clear();
        player->texts.clear();
        sender.sent.clear();
    }

    // The payloads of the character net messages of a sub-type sent to the other side.
    std::vector<std::vector<std::uint8_t>> Net(std::uint8_t subType) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const testsupport::SentMessage& m : sender.sent)
            if (m.bytes.size() >= 5 && m.bytes[0] == 21 && m.bytes[3] == 37 && m.bytes[4] == subType)
                out.emplace_back(m.bytes.begin() + 5, m.bytes.end());
        return out;
    }
    // The text ids the server sent to the client (net message 21), in order.
    std::vector<std::uint16_t> TextsSent() const {
        std::vector<std::uint16_t> out;
        for (const auto& payload : Net(21)) out.push_back(charvalues::Get<std::uint16_t>(payload, 1));
        return out;
    }
    // A container item with an empty contents section.
    CS_BASEITEMDATA* Container() {
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(Belt & 0xFF), static_cast<std::uint8_t>(Belt >> 8), 0x08, 0,
                                      0};
        return CS_BASEITEMDATA::CreateFromRecord(&context, bytes, sizeof bytes);
    }
    std::int32_t InventoryItems() const {
        std::int32_t n = 0;
        for (const CS_INVENTRY& entry : record->inventory) n += entry.item ? 1 : 0;
        return n;
    }

    testsupport::RecordingSender sender;
    std::unique_ptr<charcmdtest::COMMANDTAP> list;
    WorldPlayer* world = nullptr;
};

}  // namespace rulestest
