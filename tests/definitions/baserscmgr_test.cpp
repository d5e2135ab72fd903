#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "host/rscfile.h"
#include "tests/definitions/rscmgrfixture.h"

namespace {

using rscmgrtest::Thrown;

enum class Kind { Textures, Actors, Sounds, Texts };

std::unique_ptr<BASERESOURCEMGR> Make(Kind kind, HOSTCONTEXT* context) {
    switch (kind) {
    case Kind::Textures: return std::make_unique<TEXTURERSCMGR>(context);
    case Kind::Actors: return std::make_unique<ACTORRSCMGR>(context);
    case Kind::Sounds: return std::make_unique<SOUNDRSCMGR>(context);
    case Kind::Texts: return std::make_unique<TEXTRSCMGR>(context);
    }
    return nullptr;
}

const char* KindName(Kind kind) {
    static const char* names[] = {"textures", "actors", "sounds", "texts"};
    return names[static_cast<int>(kind)];
}

class Keys : public rscmgrtest::Fixture {};

TEST_F(Keys, EachManagerKeysBySectionBasePlusIndex) {
    const struct Case {
        Kind kind;
        WORD section, index, key;
    } cases[] = {
        {Kind::Textures, 2, 5, 15005},      // DECALS 5
        {Kind::Textures, 4, 4999, 29999},   // WEAPONS reaches up to the skipped 30000
        {Kind::Textures, 5, 0, 35000},      // ITEM: past the skipped base
        {Kind::Textures, 9, 1, 55001},
        {Kind::Actors, 3, 1, 20001},        // PLAYER
        {Kind::Actors, 5, 2, 35002},
        {Kind::Sounds, 1, 0, 5000},         // SFX 0, the sounds' fallback
        {Kind::Sounds, 6, 3, 30003},        // HIT
        {Kind::Sounds, 9, 7, 45007},
        {Kind::Texts, 1, 9, 5009},          // DIALOG
        {Kind::Texts, 2, 0, 20000},         // STATEMENT: 10000 and 15000 are skipped
        {Kind::Texts, 9, 4, 55004},         // HINTOFTHEDAY
        {Kind::Texts, 10, 3, 60003},        // LUA, the eleventh section
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " section " + std::to_string(c.section) + " index " +
                     std::to_string(c.index));
        auto manager = Make(c.kind, &context);
        EXPECT_EQ(manager->MakeKey(c.index, c.section), c.key);
        EXPECT_EQ(manager->AddFile("a", c.index, c.section), c.key);
        ASSERT_NE(manager->FindEntry(c.index, c.section), nullptr);
        EXPECT_EQ(manager->FindEntry(c.index, c.section)->key, c.key);
        WORD index = 0, section = 0;
        ASSERT_TRUE(manager->SplitKey(c.key, &index, &section));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(section, c.section);
    }
}

// The section is the highest whose base is not above the key.
TEST_F(Keys, SplitKeyPicksTheHighestSectionNotAboveTheKey) {
    const struct Case {
        Kind kind;
        WORD key, index, section;
    } cases[] = {
        {Kind::Sounds, 4999, 4999, 0}, {Kind::Sounds, 5000, 0, 1},     {Kind::Sounds, 65535, 20535, 9},
        {Kind::Textures, 30000, 5000, 4}, {Kind::Textures, 0, 0, 0},   {Kind::Texts, 19999, 14999, 1},
        {Kind::Texts, 59999, 4999, 9},    {Kind::Texts, 60000, 0, 10}, {Kind::Texts, 65535, 5535, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " key " + std::to_string(c.key));
        auto manager = Make(c.kind, &context);
        WORD index = 1, section = 1;
        ASSERT_TRUE(manager->SplitKey(c.key, &index, &section));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(section, c.section);
    }
}

TEST_F(Keys, LuaTextsCollideWithNoOtherSection) {
    TEXTRSCMGR texts(&context);
    for (WORD section = 0; section < TEXTRSCMGR::SectionCount; ++section) texts.AddFile("t", 1, section);
    EXPECT_EQ(texts.EntryCount(), 11u);
    EXPECT_EQ(texts.AddFile("lua", 4999, TEXTRSCMGR::SectionLua), 64999);
    // A section no manager has is refused, not read past its table.
    EXPECT_EQ(Thrown([&] { texts.AddFile("x", 1, 11); }), "RESOURCEMGR: no section 11");
    EXPECT_FALSE(texts.HasEntry(1, 11));
    EXPECT_STREQ(texts.GetText(1, 11), "no text");
}

TEST_F(Keys, ADuplicateKeyThrowsFromTheIndexFile) {
    Write("gfx.ini", "DECALS\nset 5 \"a.bmp\" ;\nset 5 \"b.bmp\" ;\n");
    TEXTURERSCMGR textures(&context);
    EXPECT_EQ(Thrown([&] { ReadResourceIndex(nullptr, ".\\gfx.ini", RscKind::Textures, &textures); }),
              "RESOURCEMGR: duplicate index 15005");
    EXPECT_STREQ(textures.GetName(5, 2), "a.bmp");  // the first stays
    // Two sections whose keys meet are one key too.
    SOUNDRSCMGR sounds(&context);
    sounds.AddFile("a.wav", 5000, 0);
    EXPECT_EQ(Thrown([&] { sounds.AddFile("b.wav", 0, 1); }), "RESOURCEMGR: duplicate index 5000");
}

TEST_F(Keys, Index0xFFFFTakesTheNextFreeKey) {
    ACTORRSCMGR actors(&context);
    EXPECT_EQ(actors.AddFileAuto("first", 3), 0);  // the counter starts at 0, whatever the section
    EXPECT_EQ(actors.AddFile("a", 5, 0), 5);
    EXPECT_EQ(actors.AddFileAuto("b", 0), 6);
    EXPECT_EQ(actors.AddFile("c", 100, 1), 10100);
    EXPECT_EQ(actors.AddFile("d", 0xFFFF, 2), 10101);
    // A key below the counter leaves it where it is.
    EXPECT_EQ(actors.AddFile("e", 50, 0), 50);
    EXPECT_EQ(actors.AddFileAuto("f", 0), 10102);
    WORD index = 0, section = 0;
    ASSERT_TRUE(actors.FindByName("d", &index, &section));
    EXPECT_EQ(index, 101);
    EXPECT_EQ(section, 1);

    // From the index file as well.
    Write("models.ini", "set 7 \"x.act\" ;\nset 65535 \"y.act\" ;\n");
    ACTORRSCMGR read(&context);
    ReadResourceIndex(nullptr, ".\\models.ini", RscKind::Models, &read);
    EXPECT_STREQ(read.GetName(8, 0), "y.act");
}

TEST_F(Keys, NamesAndResourcesAreFoundBack) {
    SOUNDRSCMGR sounds(&context);
    sounds.AddFile("a.wav", 3, 2);
    sounds.AddFile("b.wav", 4, 2);
    WORD index = 0, section = 0;
    EXPECT_TRUE(sounds.FindByName("b.wav", true, &index, &section));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(section, 2);
    EXPECT_FALSE(sounds.FindByName("B.WAV", &index, &section));  // exact text
    EXPECT_STREQ(sounds.GetName(3, 2), "a.wav");
    EXPECT_EQ(sounds.GetName(5, 2), nullptr);
    EXPECT_FALSE(sounds.FindByResource(nullptr, &index, &section));
}

TEST_F(Keys, WithEffectsOffTexturesAndSoundsServeNothingAndEveryEntryExists) {
    context.effectsOn = 0;
    Picture("a.bmp", 4, 4);
    for (Kind kind : {Kind::Textures, Kind::Actors, Kind::Sounds, Kind::Texts}) {
        SCOPED_TRACE(KindName(kind));
        auto manager = Make(kind, &context);
        manager->AddFile(".\\a.bmp", 0, 1);
        EXPECT_TRUE(manager->HasEntry(1234, 7));
        EXPECT_TRUE(manager->HasEntry(0, 1));
        if (kind == Kind::Textures || kind == Kind::Sounds) {
            EXPECT_EQ(manager->GetRef(0, 1), nullptr);
            EXPECT_EQ(manager->Peek(0, 1), nullptr);
            EXPECT_FALSE(manager->FindEntry(0, 1)->loaded);
        }
        if (kind == Kind::Textures || kind == Kind::Actors) {
            EXPECT_FALSE(manager->ReleaseRef(0, 1));
        }
    }
}

}  // namespace
