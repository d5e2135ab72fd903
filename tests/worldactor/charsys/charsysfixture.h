// The installed sample's definitions and English texts, a host context in the role a
// test gives, and a fresh working folder of its own (where the offline dump lives).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace charsystest {

// Prepares what a character record needs before a test can make one: folders, definitions, skill
// tables, texts and a temporary working folder. SetUp builds these in that order and TearDown
// takes them down in reverse. A role becomes two flags in the one host context that the records of
// a test share.
enum class Role { Offline, Client, Server };

// Writes both flags, so a change of role leaves none behind; Offline is both at 0.
inline void SetRole(HOSTCONTEXT& context, Role role) {
    context.isServer = role == Role::Server ? 1 : 0;
    context.isClient = role == Role::Client ? 1 : 0;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string text = testfiles::ReadFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    testfiles::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

class SampleRecord : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder((installation->path() / "install").string()));
        ASSERT_NO_THROW(Def::CreateDatabase());
        InitSkillTables(nullptr);
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = context.englishTexts = texts.get();
        work = std::make_unique<testfiles::TempFolder>();
        inFolder = std::make_unique<testfiles::WorkingFolder>(work->path());
    }
    void TearDown() override {
        // The working folder is left before it is deleted, since Windows does not remove a
        // process's current directory.
        inFolder.reset();
        work.reset();
        context.texts = context.englishTexts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
    }

    // The role is set before construction, and a later call with another role changes the context
    // of earlier records too.
    std::unique_ptr<FULLCHARSYSTEM> Make(Role role) {
        SetRole(context, role);
        return std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    }
    std::filesystem::path Dump() const { return work->path() / charsys::DumpFileName; }

    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<testfiles::TempFolder> work;
    std::unique_ptr<testfiles::WorkingFolder> inFolder;
    // Constructed with the fixture, so before SetUp changes the folders.
    testfiles::SavedFolders saved;
};

}  // namespace charsystest
