// A character record over small definition tables of its own, owned by a real player
// actor (a controlled player's share in front of it) that keeps every message the
// record sends it and answers the armour (187) and keep-rank (224) questions as told.
// The sample's skills and sub-skills; action modifiers, items, weapons, professions and
// settings as each test writes them; a text file with MISC text 140.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingsender.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"

namespace charvalues {

struct SENTMESSAGE {
    std::uint32_t code;
    std::vector<std::uint8_t> bytes;
};

template <typename T>
T Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}
template <typename T>
void Put(std::uint8_t* at, std::size_t offset, T value) {
    std::memcpy(at + offset, &value, sizeof value);
}

class Player : public PLAYERBASE {
public:
    explicit Player(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {
        SetAppState(std::make_unique<PLAYERAPPMGR>());
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        SENTMESSAGE sent{code, {}};
        if (data && size > 0) sent.bytes.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        if (code == 202 && size == 16 && charvalues::Get<std::uint32_t>(sent.bytes, 0) == 4012) {
            // The HUD text it forwards: {u32 4012, text at 8}.
            const char* text = nullptr;
            std::memcpy(&text, static_cast<std::uint8_t*>(data) + 8, sizeof text);
            texts.emplace_back(text ? text : "");
        }
        messages.push_back(std::move(sent));
        if (code == 224) {
            if (!keepRank) return 0;
            std::memcpy(data, &*keepRank, 4);
            return 1;
        }
        if (code == 187) {
            if (!resistances) return 0;
            std::memcpy(data, resistances->data(), 60);
            return 1;
        }
        if (code == 147) return 0;
        if (auto fixed = answers.find(code); fixed != answers.end()) return fixed->second;
        return Receive(static_cast<std::int32_t>(code), size, data) ? 1 : 0;
    }
    std::vector<SENTMESSAGE> With(std::uint32_t code) const {
        std::vector<SENTMESSAGE> out;
        for (const SENTMESSAGE& m : messages)
            if (m.code == code) out.push_back(m);
        return out;
    }
    float AppValue(BYTE index) { return GetAppState()->GetValue(index); }

    std::vector<SENTMESSAGE> messages;
    std::vector<std::string> texts;
    std::optional<std::int32_t> keepRank;
    std::optional<std::array<std::uint8_t, 60>> resistances;
    std::map<std::uint32_t, std::int32_t> answers;  // a fixed answer to a code, block untouched
};

// (target, factor) of one modifier part.
using Part = std::pair<std::int32_t, float>;
struct Modifier {
    std::int32_t id;
    float base;
    std::vector<Part> parts;
};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
        for (const char* file : {"Skills.csv", "SubSkills.csv"})
            testfiles::WriteFile(logs / "definitions" / file,
                                 testfiles::ReadFile(testfiles::SourceDir() + "/data/definitions/" + file));
        testfiles::WriteFile(logs / "Language" / "en" / "Text.ini", "MISC\nset 140 \"Too heavy.\" ;\n");
        context.effectsOn = 1;
        context.isClient = 1;  // no offline character, no dump
    }
    void TearDown() override {
        record.reset();
        player.reset();
        context.texts = context.englishTexts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
    }

    void Write(const char* file, const std::vector<testfiles::DefinitionRow>& rows) {
        testfiles::WriteFile(logs / "definitions" / file, testfiles::DefinitionRows(file, rows));
    }
    void Modifiers(const std::vector<Modifier>& modifiers) {
        std::string rows = "EntryId,Enabled,Base\n";
        std::string parts = "EntryId,Enabled,Target,Factor\n";
        for (const Modifier& m : modifiers) {
            rows += std::to_string(m.id) + ",1," + std::to_string(m.base) + "\n";
            for (const Part& p : m.parts)
                parts += std::to_string(m.id) + ",1," + std::to_string(p.first) + "," + std::to_string(p.second) + "\n";
        }
        testfiles::WriteFile(logs / "definitions" / "ActionModifiers.csv", rows);
        testfiles::WriteFile(logs / "definitions" / "ActionModifierParts.csv", parts);
    }
    void Settings(const std::vector<std::pair<int, float>>& values) {
        std::vector<testfiles::DefinitionRow> rows;
        for (const auto& [index, value] : values)
            rows.push_back({{"EntryId", std::to_string(index)}, {"Value", std::to_string(value)}});
        Write("GameplaySettings.csv", rows);
    }
    // Loads the tables and builds the record with its player.
    void Build() {
        ASSERT_NO_THROW(Def::CreateDatabase());
        InitSkillTables(&context);
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = context.englishTexts = texts.get();
        // A record built before ends after the new one is made (which reads the dump
        // before the old one writes it) and before its own player, which it still tells.
        std::unique_ptr<Player> oldPlayer = std::move(player);
        std::unique_ptr<FULLCHARSYSTEM> oldRecord = std::move(record);
        player = std::make_unique<Player>(&context);
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
        oldRecord.reset();
        oldPlayer.reset();
        player->messages.clear();
    }

    testfiles::LogFolder logs;
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<Player> player;
    std::unique_ptr<FULLCHARSYSTEM> record;
};

}  // namespace charvalues
