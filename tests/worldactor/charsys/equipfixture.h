// A character record over small item, armour, implant and drug tables, owned by a
// player that answers the effect question (1014) with the strengths a test sets, the
// state question (8025) and the weapon change (100) as told, and keeps every message.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace equiptest {

class EffectPlayer : public charvalues::Player {
public:
    using Player::Player;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 1014 && size == 24) {
            Keep(code);
            std::int32_t type = 0;
            std::memcpy(&type, static_cast<std::uint8_t*>(data) + 8, 4);
            asked.push_back(type);
            const float strength = strengths.count(type) ? strengths[type] : 0.0f;
            std::memcpy(static_cast<std::uint8_t*>(data) + 12, &strength, 4);
            return 1;
        }
        if (code == 8025 && size == 4) {
            Keep(code);
            std::memcpy(static_cast<std::uint8_t*>(data) + 2, &busy, 2);
            return 1;
        }
        if (code == 100 && size == 8) {
            Keep(code);
            std::uint16_t weapon = 0;
            std::memcpy(&weapon, data, 2);
            changes.push_back(weapon);
            return changeAnswer;
        }
        if (code == 141 || code == 8009 || code == 1007) {
            charvalues::SENTMESSAGE sent{code, {}};
            if (data && size > 0) sent.bytes.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
            messages.push_back(std::move(sent));
            return 0;
        }
        return Player::ProcessMessage(code, size, data);
    }

    void Keep(std::uint32_t code) { messages.push_back(charvalues::SENTMESSAGE{code, {}}); }

    std::map<std::int32_t, float> strengths;  // by id - 4000
    std::vector<std::int32_t> asked;
    std::uint16_t busy = 0;
    std::vector<std::uint16_t> changes;  // the weapon ids of the weapon changes (message 100)
    std::int32_t changeAnswer = 1;
};

// (stat, value) of one modifier row.
using Mods = std::vector<std::pair<std::int32_t, float>>;

class Fixture : public charvalues::Fixture {
protected:
    void SetUp() override {
        charvalues::Fixture::SetUp();
        testfiles::WriteFile(logs / "Language" / "en" / "Text.ini",
                             "GUI\nset 911 \"Take care.\" ;\n"
                             "MISC\nset 140 \"Too heavy.\" ;\nset 30 \"Slot taken.\" ;\nset 31 \"Not usable.\" ;\nset 155 \"Weapon held.\" ;\n"
                             "set 190 \"Group 190.\" ;\nset 191 \"Group 191.\" ;\nset 195 \"Group 195.\" ;\n"
                             "set 196 \"Group 196.\" ;\n");
    }
    // The modifier rows of a grouped table: the parent id, then (Target, Value).
    void Grouped(const char* file, const std::vector<std::pair<int, Mods>>& groups) {
        std::string text = "EntryId,Enabled,Target,Value\n";
        for (const auto& [id, mods] : groups)
            for (const auto& [target, value] : mods)
                text += std::to_string(id) + ",1," + std::to_string(target) + "," + std::to_string(value) + "\n";
        testfiles::WriteFile(logs / "definitions" / file, text);
    }
    struct ITEMROW {
        int id, type, value1, techLevel;
    };
    void Items(const std::vector<ITEMROW>& rows) {
        std::vector<testfiles::DefinitionRow> out;
        for (const ITEMROW& r : rows)
            out.push_back({{"EntryId", std::to_string(r.id)},
                           {"Type", std::to_string(r.type)},
                           {"Value1", std::to_string(r.value1)},
                           {"TechLevel", std::to_string(r.techLevel)},
                           {"Weight", "1"}});
        Write("Items.csv", out);
    }
    // Rows of (id, Type) and the column named, for Armors, Implants and Drugs.
    void Typed(const char* file, const std::vector<std::pair<int, int>>& rows, const char* extra = nullptr,
               const char* extraValue = nullptr) {
        std::vector<testfiles::DefinitionRow> out;
        for (const auto& [id, type] : rows) {
            testfiles::DefinitionRow row{{"EntryId", std::to_string(id)}, {"Type", std::to_string(type)}};
            if (extra) row[extra] = extraValue;
            out.push_back(row);
        }
        Write(file, out);
    }

    // Builds the record with the answering player.
    void BuildRecord() {
        Build();
        record.reset();
        player.reset();
        auto made = std::make_unique<EffectPlayer>(&context);
        effectPlayer = made.get();
        player = std::move(made);
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
        player->messages.clear();
    }

    // An item of the type with the given condition values (none: no condition section).
    CS_BASEITEMDATA* Item(std::uint16_t type, std::vector<std::uint8_t> conditions = {200, 200}) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8)};
        if (conditions.empty()) {
            bytes.push_back(0);
        } else {
            bytes.push_back(0x02);
            bytes.push_back(static_cast<std::uint8_t>(conditions.size()));
            bytes.insert(bytes.end(), conditions.begin(), conditions.end());
        }
        return CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }

    // The listed effects of a kind owned by a slot.
    std::vector<const CS_TEMPEFFECT*> Owned(std::uint8_t kind, std::int32_t slot) const {
        std::vector<const CS_TEMPEFFECT*> out;
        for (const CS_TEMPEFFECT* effect : record->tempEffects)
            if (effect->GetKind() == kind && effect->GetEffectId() == slot) out.push_back(effect);
        return out;
    }
    std::vector<const CS_TEMPEFFECT*> WithId(std::uint16_t id) const {
        std::vector<const CS_TEMPEFFECT*> out;
        for (const CS_TEMPEFFECT* effect : record->tempEffects)
            if (effect->GetEffectId() == id) out.push_back(effect);
        return out;
    }

    EffectPlayer* effectPlayer = nullptr;
};

}  // namespace equiptest
