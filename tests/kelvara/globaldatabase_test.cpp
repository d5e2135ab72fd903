#include "kelvara/globaldatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/basehost.h"
#include "host/frametick.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"

namespace {

// Writes down the cache's messages: the requests, and the answers with a copy of
// their block and requesters.
class RecordingOwner : public LOCALRECEIVER {
public:
    struct Answer {
        WORD category;
        std::uint32_t id;
        std::string block;
        std::vector<std::int32_t> requesters;
    };
    std::vector<GLOBALDBREQUEST> requests;
    std::vector<Answer> answers;
    std::vector<std::uint32_t> sizes;
    GlobalDatabase* database = nullptr;
    bool lookUpWhileAnswering = false;

    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        sizes.push_back(size);
        if (id == GlobalDatabase::MsgRequest) {
            requests.push_back(*static_cast<GLOBALDBREQUEST*>(data));
        } else if (id == GlobalDatabase::MsgAnswer) {
            const auto* answer = static_cast<GLOBALDBANSWER*>(data);
            answers.push_back({answer->category, answer->id,
                               std::string(static_cast<const char*>(answer->data), answer->length),
                               std::vector<std::int32_t>(answer->requesters, answer->requesters + answer->count)});
            if (lookUpWhileAnswering) {
                const void* block = nullptr;
                WORD length = 0;
                EXPECT_TRUE(database->Lookup(answer->category, answer->id, &block, &length, 7));
            }
        }
        return true;
    }
};

class Cache : public ::testing::Test {
protected:
    // True with the block's bytes when the cache answers from what it holds.
    bool Lookup(WORD category, std::uint32_t id, std::string* block = nullptr, std::int32_t requester = -1) {
        const void* data = reinterpret_cast<const void*>(1);
        WORD length = 99;
        const bool found = cache.Lookup(category, id, &data, &length, requester);
        if (!found) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(length, 0);
        } else if (block) {
            *block = std::string(static_cast<const char*>(data), length);
        }
        return found;
    }
    bool Add(WORD category, std::uint32_t id, const std::string& block) {
        return cache.Add(category, id, block.data(), static_cast<WORD>(block.size()));
    }

    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    RecordingOwner owner;
    GlobalDatabase cache{&owner};
};

TEST_F(Cache, AMissingBlockIsAskedForAtMostOnceEvery2000Ms) {
    EXPECT_FALSE(Lookup(1, 42));
    ASSERT_EQ(owner.requests.size(), 1u);
    EXPECT_EQ(owner.requests[0].category, 1);
    EXPECT_EQ(owner.requests[0].id, 42u);
    EXPECT_EQ(owner.sizes[0], 8u);
    clock.AdvanceMs(2000);
    EXPECT_FALSE(Lookup(1, 42));
    EXPECT_EQ(owner.requests.size(), 1u);
    clock.AdvanceMs(1);
    EXPECT_FALSE(Lookup(1, 42));
    EXPECT_EQ(owner.requests.size(), 2u);
    // Another id or category is asked for on its own.
    EXPECT_FALSE(Lookup(1, 43));
    EXPECT_FALSE(Lookup(2, 42));
    EXPECT_EQ(owner.requests.size(), 4u);
}

TEST_F(Cache, ABlockIsServedFor30MinutesThenAskedForAgain) {
    EXPECT_TRUE(Add(1, 42, "0123456789"));
    EXPECT_TRUE(owner.answers.empty());  // nobody waited
    std::string block;
    EXPECT_TRUE(Lookup(1, 42, &block));
    EXPECT_EQ(block, "0123456789");
    clock.AdvanceMs(1800000);
    EXPECT_TRUE(Lookup(1, 42, &block));
    EXPECT_TRUE(owner.requests.empty());
    clock.AdvanceMs(1);
    EXPECT_FALSE(Lookup(1, 42));
    EXPECT_EQ(owner.requests.size(), 1u);
    // The stale block made way for a placeholder.
    EXPECT_FALSE(Lookup(1, 42));
    EXPECT_EQ(owner.requests.size(), 1u);
}

TEST_F(Cache, TheBlockIsACopy) {
    std::string source = "abc";
    Add(0, 1, source);
    source[0] = 'X';
    std::string block;
    ASSERT_TRUE(Lookup(0, 1, &block));
    EXPECT_EQ(block, "abc");
    // A new block replaces the old.
    Add(0, 1, "longer block");
    ASSERT_TRUE(Lookup(0, 1, &block));
    EXPECT_EQ(block, "longer block");
}

TEST_F(Cache, EveryRequesterWaitingIsAnsweredInOneMessage) {
    EXPECT_FALSE(Lookup(1, 42, nullptr, 3));
    EXPECT_FALSE(Lookup(1, 42, nullptr, 5));
    EXPECT_FALSE(Lookup(1, 42, nullptr, 3));  // listed once
    EXPECT_FALSE(Lookup(1, 42, nullptr, -1));  // nobody to tell
    EXPECT_FALSE(Lookup(1, 9, nullptr, 3));
    EXPECT_EQ(cache.PendingQueries(), 3u);
    EXPECT_EQ(owner.requests.size(), 2u);
    Add(1, 42, "data");
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.sizes.back(), 32u);
    EXPECT_EQ(owner.answers[0].category, 1);
    EXPECT_EQ(owner.answers[0].id, 42u);
    EXPECT_EQ(owner.answers[0].block, "data");
    EXPECT_EQ(owner.answers[0].requesters, (std::vector<std::int32_t>{5, 3}));  // newest first
    EXPECT_EQ(cache.PendingQueries(), 1u);                                     // only (1, 9) waits
    Add(1, 42, "again");
    EXPECT_EQ(owner.answers.size(), 1u);
}

TEST_F(Cache, TheOwnerMayLookUpWhileItIsAnswered) {
    owner.database = &cache;
    owner.lookUpWhileAnswering = true;
    Lookup(4, 4, nullptr, 1);
    Add(4, 4, "x");
    EXPECT_EQ(owner.answers.size(), 1u);
}

TEST_F(Cache, ABlockOfLength0IsAPlaceholder) {
    Lookup(1, 42, nullptr, 2);
    EXPECT_TRUE(cache.Add(1, 42, nullptr, 0));
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].block, "");
    EXPECT_FALSE(Lookup(1, 42));
    EXPECT_EQ(owner.requests.size(), 1u);
    clock.AdvanceMs(2001);
    EXPECT_FALSE(Lookup(1, 42));
    EXPECT_EQ(owner.requests.size(), 2u);
    // A length without data stores nothing either.
    EXPECT_TRUE(cache.Add(1, 43, nullptr, 10));
    EXPECT_FALSE(Lookup(1, 43));
}

TEST_F(Cache, Category10AndAboveChangeNothing) {
    for (WORD category : {WORD{10}, WORD{11}, WORD{0xFFFF}}) {
        SCOPED_TRACE(category);
        EXPECT_FALSE(Lookup(category, 1, nullptr, 1));
        EXPECT_FALSE(Add(category, 1, "data"));
        cache.Remove(category, 1);
    }
    EXPECT_TRUE(owner.requests.empty());
    EXPECT_TRUE(owner.answers.empty());
    EXPECT_EQ(cache.PendingQueries(), 0u);
    Add(9, 1, "nine");
    EXPECT_TRUE(Lookup(9, 1));
}

TEST_F(Cache, RemoveMakesABlockAbsent) {
    Add(3, 7, "x");
    cache.Remove(3, 7);
    cache.Remove(3, 8);  // nothing there
    EXPECT_FALSE(Lookup(3, 7));
    EXPECT_EQ(owner.requests.size(), 1u);
}

// Ages are unsigned differences: a timer that wraps between store and lookup is harmless.
TEST_F(Cache, TheTimerWrapIsHarmless) {
    const std::uint32_t now = GetTimeMs();
    clock.AdvanceMs(0xFFFFFFFFu - now - 500u);  // 500 ms before the wrap
    Add(2, 2, "block");
    Lookup(2, 3);
    clock.AdvanceMs(1000);  // past the wrap
    ASSERT_LT(GetTimeMs(), 1000u);
    EXPECT_TRUE(Lookup(2, 2));
    EXPECT_FALSE(Lookup(2, 3));
    EXPECT_EQ(owner.requests.size(), 1u);  // the placeholder is 1000 ms old, not 4 billion
    clock.AdvanceMs(1001);
    EXPECT_FALSE(Lookup(2, 3));
    EXPECT_EQ(owner.requests.size(), 2u);
}

TEST_F(Cache, IdsShareBucketsWithoutMixingUp) {
    // Ids 512 apart land in one bucket; the top bit set makes a negative table key.
    const std::uint32_t ids[] = {1, 513, 1025, 0x80000001u, 0xFFFFFFFFu};
    for (std::uint32_t id : ids) Add(5, id, std::to_string(id));
    for (std::uint32_t id : ids) {
        std::string block;
        ASSERT_TRUE(Lookup(5, id, &block)) << id;
        EXPECT_EQ(block, std::to_string(id));
    }
    cache.Remove(5, 513);
    EXPECT_TRUE(Lookup(5, 1025));
    EXPECT_FALSE(Lookup(5, 513));
}

// A cache holding thousands of blocks, and placeholders among them: each block is found
// with its own bytes, and removing some of them leaves the others found.
TEST_F(Cache, ThousandsOfBlocksAreFoundAndRemovedOneByOne) {
    constexpr std::uint32_t kBlocks = 5000;
    auto idOf = [](std::uint32_t i) { return i * 2654435761u; };
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        ASSERT_TRUE(Add(3, idOf(i), "block " + std::to_string(i)));
        if (i % 10 == 0) {
            EXPECT_FALSE(Lookup(3, idOf(i) + 1));  // a placeholder beside it
        }
    }
    for (std::uint32_t i = 0; i < kBlocks; i += 3) cache.Remove(3, idOf(i));
    owner.requests.clear();
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        std::string block;
        if (i % 3 == 0) {
            ASSERT_FALSE(Lookup(3, idOf(i), &block)) << i;
        } else {
            ASSERT_TRUE(Lookup(3, idOf(i), &block)) << i;
            EXPECT_EQ(block, "block " + std::to_string(i));
        }
    }
    EXPECT_EQ(owner.requests.size(), (kBlocks + 2) / 3);  // only the removed ones are asked for
}

}  // namespace
