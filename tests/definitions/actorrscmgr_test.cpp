#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "engine/Actor/actor.h"
#include "host/rscfile.h"
#include "tests/definitions/rscmgrfixture.h"
#include "tests/support/actorfiles.h"

namespace {

class Actors : public rscmgrtest::Fixture {
protected:
    // The answer a message writes behind the (index, section) it starts with, or
    // nothing when the manager does not handle it.
    struct Answer {
        bool handled;
        unsigned char block[12];
    };
    Answer Ask(std::uint32_t id, std::uint32_t size, WORD index, WORD section) {
        Answer answer{};
        answer.block[0] = static_cast<unsigned char>(index);
        answer.block[1] = static_cast<unsigned char>(index >> 8);
        answer.block[2] = static_cast<unsigned char>(section);
        answer.block[3] = static_cast<unsigned char>(section >> 8);
        answer.handled = actors.OnLocalMessage(id, size, answer.block);
        return answer;
    }
    static std::int32_t Int(const Answer& a, int at) {
        std::int32_t value;
        std::memcpy(&value, a.block + at, sizeof value);
        return value;
    }
    static float Float(const Answer& a, int at) {
        float value;
        std::memcpy(&value, a.block + at, sizeof value);
        return value;
    }
    std::string ResourcesLog() const {
        std::ifstream in(logs / "logs" / "Resources.Log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteModel(const std::string& relative) {
        Write(relative, actorwriter::ActorFileBytes(actorfiles::ActorWith(actorfiles::TwoBoneBody())));
    }

    ACTORRSCMGR actors{&context};
};

TEST_F(Actors, TheNumbersOfAnIndexLineGiveSizeMotionSourceAttributeAndDistances) {
    const struct Case {
        const char* what;
        std::vector<float> numbers;
        std::int32_t motionSource;
        float radius, height;
        std::int32_t attribute;  // the magnitude message 1020 answers
        std::vector<float> distances;
    } cases[] = {
        {"everything", {100002, 100005, 7, -3, 100, 200}, 7, 2, 5, 3, {100, 200, 5000, 5000}},
        {"only a motion source", {12}, 12, 0, 0, 0, {0, 300, 500, 1000}},
        {"no numbers", {}, -1, 0, 0, 0, {0, 300, 500, 1000}},
        {"a trailing negative attribute", {7, -3}, 7, 0, 0, 3, {0, 300, 500, 1000}},
        {"a size alone", {100030, 100180}, -1, 30, 180, 0, {0, 300, 500, 1000}},
        {"the mark is 99999", {99999, 99999, 1}, 1, -1, -1, 0, {0, 300, 500, 1000}},
        {"one large number is no size", {100002, 50}, 100002, 0, 0, 0, {50, 5000, 5000, 5000}},
        {"only four distances count", {1, 2, 3, 4, 5, 6}, 1, 0, 0, 0, {2, 3, 4, 5}},
        {"a negative motion source, then distances", {-1, 0, 200, 400, 800}, -1, 0, 0, 0, {0, 200, 400, 800}},
        {"numbers past 32 bits are held to its range", {3e9f, -1e20f}, 2147483647, 0, 0, 2147483647,
         {0, 300, 500, 1000}},
        {"a NaN motion source is 0", {std::numeric_limits<float>::quiet_NaN()}, 0, 0, 0, 0, {0, 300, 500, 1000}},
    };
    WORD index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actors.AddFile("m.act", static_cast<int>(c.numbers.size()), c.numbers.empty() ? nullptr : c.numbers.data(),
                       index, 2);
        const Answer source = Ask(ACTORRSCMGR::MsgMotionSource, 8, index, 2);
        EXPECT_TRUE(source.handled);
        EXPECT_EQ(Int(source, 4), c.motionSource);
        const Answer size = Ask(ACTORRSCMGR::MsgSize, 12, index, 2);
        EXPECT_TRUE(size.handled);
        EXPECT_FLOAT_EQ(Float(size, 4), c.radius);
        EXPECT_FLOAT_EQ(Float(size, 8), c.height);
        const Answer attribute = Ask(ACTORRSCMGR::MsgAttribute, 8, index, 2);
        EXPECT_TRUE(attribute.handled);
        EXPECT_EQ(Int(attribute, 4), c.attribute);
        const RSCENTRY* entry = actors.FindEntry(index, 2);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::vector<float>(entry->distances, entry->distances + 4), c.distances);
        ++index;
    }
}

TEST_F(Actors, MessagesForAMissingEntryOrAShortBlock) {
    const Answer source = Ask(ACTORRSCMGR::MsgMotionSource, 8, 5, 0);
    EXPECT_TRUE(source.handled);  // always answered
    EXPECT_EQ(Int(source, 4), -1);
    EXPECT_FALSE(Ask(ACTORRSCMGR::MsgSize, 12, 5, 0).handled);
    EXPECT_FALSE(Ask(ACTORRSCMGR::MsgAttribute, 8, 5, 0).handled);
    actors.AddFile("m.act", 5, 0);
    // Blocks too short for their answer are not written to.
    const Answer shortSize = Ask(ACTORRSCMGR::MsgSize, 8, 5, 0);
    EXPECT_FALSE(shortSize.handled);
    EXPECT_EQ(Int(shortSize, 8), 0);
    const Answer shortSource = Ask(ACTORRSCMGR::MsgMotionSource, 4, 5, 0);
    EXPECT_TRUE(shortSource.handled);
    EXPECT_EQ(Int(shortSource, 4), 0);
    EXPECT_FALSE(actors.OnLocalMessage(ACTORRSCMGR::MsgSize, 12, nullptr));
    EXPECT_TRUE(actors.OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr));
}

TEST_F(Actors, TheIndexFileReaderHandsOverTheNumbers) {
    Write("models.ini", "PLAYER\nset 1 \".\\\\m.act\", 100002, 100005, 7, -3, 100, 200 ;\nset 2 \"n.act\" , 12 ;\n");
    ReadResourceIndex(nullptr, ".\\models.ini", RscKind::Models, &actors);
    EXPECT_EQ(Int(Ask(ACTORRSCMGR::MsgAttribute, 8, 1, 3), 4), 3);
    EXPECT_FLOAT_EQ(Float(Ask(ACTORRSCMGR::MsgSize, 12, 1, 3), 8), 5.0f);
    EXPECT_EQ(Int(Ask(ACTORRSCMGR::MsgMotionSource, 8, 2, 3), 4), 12);
}

TEST_F(Actors, ADefinitionLoadsWithItsDistancesAndFallsBackWithinItsSection) {
    WriteModel("models/m.act");
    const float numbers[] = {-1, 100, 200};
    actors.AddFile(".\\models\\m.act", 3, numbers, 0, 1);
    actors.AddFile(".\\models\\missing.act", 4, 1);
    auto* definition = static_cast<kvActor_Def*>(actors.GetRef(0, 1));
    ASSERT_NE(definition, nullptr);
    // The body has one level, so the engine keeps the first distance alone.
    EXPECT_FLOAT_EQ(definition->LodDistances[0], 100.0f);
    // A file that does not open, and an index not there: index 0 of the section.
    EXPECT_EQ(actors.GetRef(4, 1), definition);
    EXPECT_TRUE(Logged("ACTORRSCMGR : Actor File Open failed:.\\models\\missing.act"));
    EXPECT_EQ(actors.GetRef(9, 1), definition);
    EXPECT_TRUE(Logged("ACTORRSCMGR: Get Ref Failed : Index not found"));
    EXPECT_EQ(actors.FindEntry(0, 1)->refCount, 3);
    // No index 0 in the section: null.
    EXPECT_EQ(actors.GetRef(9, 2), nullptr);
    // A file that is no actor file.
    Write("models/bad.act", "not an actor");
    actors.AddFile(".\\models\\bad.act", 5, 1);
    EXPECT_EQ(actors.GetRef(5, 1), definition);
    EXPECT_TRUE(Logged("ACTORRSCMGR : Actor Load Failed:.\\models\\bad.act"));
    EXPECT_FALSE(actors.FindEntry(5, 1)->loaded);
}

// Unloading used to destroy a definition still held by engine actors until it was gone,
// leaving them on freed memory. Now only the manager's reference goes.
TEST_F(Actors, UnloadingADefinitionStillReferencedLeavesItToTheLastHolder) {
    WriteModel("m.act");
    actors.AddFile(".\\m.act", 0, 0);
    auto* definition = static_cast<kvActor_Def*>(actors.GetRef(0, 0));
    ASSERT_NE(definition, nullptr);
    kvActor* first = kvActor_Create(definition);
    kvActor* second = kvActor_Create(definition);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(actors.ReleaseRef(0, 0));
    clock.AdvanceMs(30000);
    actors.OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr);
    EXPECT_FALSE(actors.FindEntry(0, 0)->loaded);
    EXPECT_EQ(ResourcesLog(), "RscMgr: ActorDef still referenced\n");  // once
    // The actors keep a whole definition: one reference each, the second frees it.
    EXPECT_EQ(definition->RefCount, 1);
    EXPECT_EQ(first->Def, definition);
    kvActor_Destroy(&first);
    EXPECT_EQ(definition->RefCount, 0);
    kvActor_Destroy(&second);
    // A new request loads a fresh definition.
    auto* again = static_cast<kvActor_Def*>(actors.GetRef(0, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->RefCount, 0);
}

TEST_F(Actors, ConstructionStartsAFreshResourceLog) {
    Write("logs/Resources.Log", "old\n");
    ACTORRSCMGR fresh(&context);
    EXPECT_FALSE(std::filesystem::exists(logs / "logs" / "Resources.Log"));
}

}  // namespace
