// The installed sample's definitions and English texts on a host context whose host
// answers the server's name database (local message 5100) from a table the test fills.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/textrscmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace itemqueries {

// Names by (category, id), handed out without a terminating zero as the server's
// blocks come, so a reader that runs past the length is caught by the sanitizer.
class NameHost : public BASEHOST {
public:
    NameHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id != 5100 || size != 24 || !data) return false;
        auto* query = static_cast<std::uint8_t*>(data);
        std::uint16_t category = 0;
        std::uint32_t key = 0;
        std::memcpy(&category, query, 2);
        std::memcpy(&key, query + 4, 4);
        ++lookups;
        const auto found = names.find({category, key});
        if (found == names.end()) return false;
        blocks[{category, key}] = std::make_unique<char[]>(found->second.size() + 1);
        char* block = blocks[{category, key}].get();
        std::memcpy(block, found->second.data(), found->second.size());
        const void* pointer = block;
        const auto length = static_cast<std::uint16_t>(found->second.size());
        std::memcpy(query + 8, &pointer, sizeof pointer);
        std::memcpy(query + 16, &length, sizeof length);
        return true;
    }

    std::map<std::pair<std::uint16_t, std::uint32_t>, std::string> names;
    std::map<std::pair<std::uint16_t, std::uint32_t>, std::unique_ptr<char[]>> blocks;
    int lookups = 0;
};

// The destructor of a host ends the process: one lives as long as it does.
inline NameHost& TheNameHost() {
    static NameHost* host = [] {
        auto* made = new NameHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class InstalledItems : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder((installation->path() / "install").string()));
        ASSERT_NO_THROW(Def::CreateDatabase());
        InitSkillTables(nullptr);
        context.host = &host;
        host.names.clear();
        host.lookups = 0;
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = context.englishTexts = texts.get();
        factions = std::make_unique<FACTIONTABLE>(&context);
    }
    void TearDown() override {
        factions.reset();
        context.texts = context.englishTexts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
    }

    const char* Text(WORD index, WORD group) { return texts->GetText(index, group); }

    NameHost& host = TheNameHost();
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<FACTIONTABLE> factions;
    testfiles::SavedFolders saved;
};

}  // namespace itemqueries
