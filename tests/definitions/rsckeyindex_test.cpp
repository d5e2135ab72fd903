// The managers' key index: it grows with the entries, finds each of them, forgets what
// is erased, and the managers keep their walk order beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "definitions/baseresourcemgr.h"
#include "definitions/rsckeyindex.h"
#include "definitions/textrscmgr.h"
#include "tests/definitions/rscmgrfixture.h"

// Named, so that its helpers stay apart from the other definition tests in a unity build.
namespace rsckeyindex_test {

// Keys of the kinds the managers hold: consecutive from a section base (wrapping past
// 0xFFFF as a WORD does) and spread over the whole range.
WORD KeyOf(int kind, int i) {
    return kind == 0 ? static_cast<WORD>(60000 + i) : static_cast<WORD>(static_cast<std::uint32_t>(i) * 40503u);
}

TEST(RscKeyIndex, EveryEntryStaysFindableAcrossTheGrowthPoints) {
    const int sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 511, 512, 513, 4000, 65536};
    for (int kind = 0; kind < 2; ++kind) {
        for (int size : sizes) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << size << " keys");
            std::vector<RSCENTRY> entries(static_cast<std::size_t>(size));
            RSCKEYINDEX index;
            for (int i = 0; i < size; ++i) {
                index.Reserve();
                index.Insert(KeyOf(kind, i), &entries[i]);
            }
            EXPECT_EQ(index.Size(), static_cast<std::size_t>(size));
            for (int i = 0; i < size; ++i) ASSERT_EQ(index.Find(KeyOf(kind, i)), &entries[i]) << KeyOf(kind, i);
            if (size < 65536) {
                EXPECT_EQ(index.Find(KeyOf(kind, size)), nullptr);
            }

            const std::size_t capacity = index.Capacity();
            EXPECT_EQ(capacity & (capacity - 1), 0u) << capacity;
            if (size == 0) {
                EXPECT_EQ(capacity, 0u);
            } else {
                EXPECT_GE(capacity, 2u * static_cast<std::size_t>(size));
                EXPECT_LE(capacity, std::max<std::size_t>(16, 4u * static_cast<std::size_t>(size)));
            }
        }
    }
}

// Inserts and erasures mixed against a plain map, so that erasures meet every growth and
// free slots in the middle of probe runs; the spread keys crowd the slots the most.
TEST(RscKeyIndex, ErasuresDuringGrowthMatchAPlainMap) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        std::vector<RSCENTRY> entries(20000);
        std::map<WORD, RSCENTRY*> model;
        RSCKEYINDEX index;
        std::mt19937 random(static_cast<unsigned>(kind + 1));
        int made = 0;
        for (int step = 0; step < 20000; ++step) {
            if (random() % 3 != 0 || model.empty()) {
                const WORD key = KeyOf(kind, made);
                if (model.count(key)) continue;
                index.Reserve();
                index.Insert(key, &entries[static_cast<std::size_t>(made)]);
                model[key] = &entries[static_cast<std::size_t>(made++)];
            } else {
                auto pick = model.begin();
                std::advance(pick, static_cast<long>(random() % model.size()));
                index.Erase(pick->first);
                model.erase(pick);
                index.Erase(KeyOf(kind, made + 5));  // not held yet: nothing changes
                ASSERT_EQ(index.Size(), model.size()) << "step " << step;
            }
            if (step % 499 == 0) {
                ASSERT_EQ(index.Size(), model.size()) << "step " << step;
                for (const auto& [key, entry] : model) ASSERT_EQ(index.Find(key), entry) << "step " << step;
            }
        }
        for (const auto& [key, entry] : model) EXPECT_EQ(index.Find(key), entry);
        for (int i = made; i < made + 100; ++i) {
            if (!model.count(KeyOf(kind, i))) {
                EXPECT_EQ(index.Find(KeyOf(kind, i)), nullptr);
            }
        }
        index.Clear();
        EXPECT_EQ(index.Capacity(), 0u);
        EXPECT_EQ(index.Find(model.begin()->first), nullptr);
        index.Reserve();
        index.Insert(7, &entries[0]);
        EXPECT_EQ(index.Find(7), &entries[0]);
    }
}

class RscKeyIndexManager : public rscmgrtest::Fixture {};

// A full text file's worth of texts: each found by its key, and the search by name still
// goes in the table's walk order (buckets by key modulo 128), not in the index's.
TEST_F(RscKeyIndexManager, ManyTextsAreFoundByKeyAndNamesInWalkOrder) {
    TEXTRSCMGR texts(&context);
    texts.SetLastInChain();
    for (int i = 0; i < 4000; ++i) {
        const std::string text = "text " + std::to_string(i);
        const char* variants[] = {text.c_str()};
        texts.AddText(1, variants, static_cast<WORD>(i), 1);
    }
    EXPECT_EQ(texts.EntryCount(), 4000u);
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(std::string(texts.GetText(static_cast<WORD>(i), 1)), "text " + std::to_string(i));
    // Texts have no names, so the empty name meets the first entry of the walk: key 5120
    // (section 1's base 5000 plus 120) heads bucket 0.
    WORD index = 0, section = 0;
    ASSERT_TRUE(texts.FindByName("", &index, &section));
    EXPECT_EQ(index, 120);
    EXPECT_EQ(section, 1);
}

// A manager whose unloading looks entries up, as a manager's own clean-up might: when all
// entries go, each is out of the index before it is unloaded.
class LookingManager : public BASERESOURCEMGR {
public:
    static constexpr WORD Bases[] = {0, 1000};
    LookingManager(HOSTCONTEXT* context, int count, std::vector<int>* stillFound)
        : BASERESOURCEMGR(context, Bases, 2, 16), count(count), stillFound(stillFound) {
        for (int i = 0; i < count; ++i) {
            auto entry = NewEntry(("file" + std::to_string(i)).c_str(), static_cast<WORD>(i), 1);
            entry->loaded = true;
            AddEntry(std::move(entry));
        }
    }
    ~LookingManager() override { FreeAll(); }

    WORD AddFileAuto(const char*, WORD) override { return AutoIndex; }
    using BASERESOURCEMGR::AddFileAuto;
    WORD AddFile(const char*, WORD, WORD) override { return AutoIndex; }
    using BASERESOURCEMGR::AddFile;
    void SetWorld(kvWorld*) override {}
    void* GetRef(WORD index, WORD section) override { return Find(index, section); }
    void* Peek(WORD index, WORD section) override { return Find(index, section); }

protected:
    void Unload(RSCENTRY* entry) override {
        if (!entry->loaded) return;
        entry->loaded = false;
        int found = 0;
        for (int i = 0; i < count; ++i) found += Find(static_cast<WORD>(i), 1) != nullptr;
        stillFound->push_back(found);
    }

private:
    int count;
    std::vector<int>* stillFound;
};

TEST_F(RscKeyIndexManager, EntriesLeaveTheIndexBeforeTheyAreUnloaded) {
    std::vector<int> stillFound;
    {
        LookingManager manager(&context, 40, &stillFound);
        for (int i = 0; i < 40; ++i) ASSERT_NE(manager.Peek(static_cast<WORD>(i), 1), nullptr) << i;
    }
    std::vector<int> expected(40);
    for (int i = 0; i < 40; ++i) expected[i] = 39 - i;
    EXPECT_EQ(stillFound, expected);
}

}  // namespace rsckeyindex_test
