/*
 * Runs a ProcEng through creation, adding, animating and destruction against a real world whose
 * pool holds two bitmaps, "lava" and "pool". Tests of the section text let ProcEng_Create read a
 * file held in memory and judge the outcome by the error log, the file position or the bitmap
 * formats. Tests of the bookkeeping put a counting kind into slot 0 and call ProcEng_AddProcedural
 * themselves. That kind's callbacks report through one global record, which the fixture resets
 * before each test. Teardown compares the count of live bitmaps with the one taken before the
 * world existed, so an engine that still holds bitmaps must be destroyed before its test ends.
 */
#include "procedurals/proceng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/World/world.h"
#include "tests/support/engineerrors.h"
#include "host/vfile.h"
#include "tests/support/vfiles.h"

namespace {

// A kind that counts what the engine does with it.
struct Probe {
    // Doubles as the number of the next instance. It moves only when an instance is returned, so a
    // refused creation uses up no number.
    int creates = 0;
    int destroys = 0;
    int animates = 0;
    bool makeBitmap = false;  // make a 64 x 64 bitmap when none is given
    bool failCreate = false;
    bool keepNullBitmap = false;  // return an instance even without a bitmap
    int failAnimateAt = -1;       // instance number whose Animate answers 0
    // Filled before ProbeCreate decides on success, so refused creations leave an entry too.
    std::vector<std::string> params;
    std::vector<int> animated;  // instance numbers in call order
    // Runs parallel to animated: entry i is the time passed to the call noted in animated[i].
    std::vector<float> seconds;
};
// Global because the callbacks are plain function pointers that get no context of the test;
// ProbeCreate sees only the bitmap and the text.
Probe probe;

struct ProbeInstance {
    int number;
    kvBitmap* bitmap;  // one reference held
};

// The bitmap pointer works both ways: it comes in as the bitmap found by name, or null, and may go
// out as one made here. Either way a returned instance owns one reference of its own, and the
// engine takes another for itself.
void* ProbeCreate(kvBitmap** bitmap, const char* params) {
    probe.params.emplace_back(params);
    if (probe.failCreate) return nullptr;
    // A given bitmap wins over makeBitmap. For a bitmap made here the creation reference becomes
    // the instance's, so only the branch for a given bitmap calls kvBitmap_CreateRef.
    if (!*bitmap && probe.makeBitmap) {
        *bitmap = kvBitmap_Create(64, 64, 1, kvPixelFormat_Pal8);
    } else if (*bitmap) {
        kvBitmap_CreateRef(*bitmap);
    } else if (!probe.keepNullBitmap) {
        return nullptr;
    }
    return new ProbeInstance{probe.creates++, *bitmap};
}
void ProbeDestroy(void* instance) {
    auto* p = static_cast<ProbeInstance*>(instance);
    // The bitmap is null for an instance made under keepNullBitmap. Otherwise this gives back the
    // one reference taken in ProbeCreate.
    if (p->bitmap) kvBitmap_Destroy(&p->bitmap);
    delete p;
    ++probe.destroys;
}
std::int32_t ProbeAnimate(void* instance, float seconds) {
    auto* p = static_cast<ProbeInstance*>(instance);
    ++probe.animates;
    // Noted before the result is chosen, so an instance that answers 0 still shows up in the call
    // order.
    probe.animated.push_back(p->number);
    probe.seconds.push_back(seconds);
    return p->number == probe.failAnimateAt ? 0 : 1;
}

// Must outlive the engines, since they keep a pointer to the table and not a copy; a test compares
// Procs[0].Table with this address.
const ProcKindTable probeTable{0, ProcKindTable_Tag, "Probe", ProbeCreate, ProbeDestroy, ProbeAnimate};

class ProcEngTest : public ::testing::Test {
protected:
    void SetUp() override {
        probe = Probe{};
        // Taken before the world is created, so that whatever bitmaps the world and its pool bring
        // along must be gone again at the end.
        liveBitmaps = kvBitmap_LiveCount();
        world = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world, nullptr);
        // A world may already come with a pool; a second one is made only when there is none.
        if (!world->BitmapPool) world->BitmapPool = WBitmapPool::create(nullptr, false);
        ASSERT_NE(world->BitmapPool, nullptr);
        for (const char* name : {"lava", "pool"}) {
            kvBitmap* b = kvBitmap_Create(32, 32, 1, kvPixelFormat_Pal8);
            ASSERT_TRUE(WBitmapPool::addEntry(world->BitmapPool, name, b));
            kvBitmap_Destroy(&b);  // the pool holds the reference
        }
    }
    void TearDown() override {
        // The order of these three steps matters: counting before the cache is emptied would
        // report "lava" and "pool" as leaked, because the waiting pool still holds them.
        kvWorld_Free(world);
        WBitmapPool::emptyCache();  // the released world's pool waits there for the next world
        EXPECT_EQ(kvBitmap_LiveCount(), liveBitmaps) << "a bitmap was leaked";
    }
    // An engine without file whose only kind is the probe.
    ProcEng* ProbeEngine() {
        ProcEng* engine = ProcEng_Create(nullptr, world);
        if (engine) {
            // Overwrites the first built-in kind, and the count of 1 hides the others from the
            // lookup. The second member is the number of procedurals using the kind and has to
            // start at 0.
            engine->Kinds[0] = ProcEngKind{&probeTable, 0};
            engine->KindCount = 1;
        }
        return engine;
    }
    // The name must belong to a bitmap in the pool, as the lookup result is dereferenced directly.
    // The reference leads to the live entry, so a test can write LastDrawnFrame and play the part
    // of the renderer.
    WBitmapPool_Entry& Entry(const char* name) {
        return *WBitmapPool::findEntryByBitmap(world->BitmapPool, kvWorld_FindBitmapByName(world, name));
    }
    // Second texts of the records since the mark that end with the message.
    static std::vector<std::string> Contexts(const testsupport::EngineErrors& errors, const std::string& message) {
        std::vector<std::string> out;
        const kvErrorLog& ring = kvErrorLog_Get();
        // Limited to the capacity, because older records of the ring have been overwritten by
        // then.
        const std::int32_t n = errors.Count() < ring.capacity ? errors.Count() : ring.capacity;
        for (std::int32_t i = ring.count - n; i < ring.count; ++i) {
            // The count keeps growing while the slots repeat. With a capacity of 8, a count of 10
            // and 3 new records, i runs over 7, 8, 9 and reads slots 7, 0, 1, oldest first.
            const kvErrorLog_Entry& e = ring.entries[i % ring.capacity];
            const std::string text = e.text;
            // Compares the tail only, so text in front of the message does not matter. The size
            // check comes first to keep the subtraction from wrapping below zero.
            if (text.size() >= message.size() && text.compare(text.size() - message.size(), message.size(), message) == 0)
                out.emplace_back(e.context);
        }
        return out;
    }

    kvWorld* world = nullptr;
    std::int32_t liveBitmaps = 0;
};

// A null file is allowed and still registers the built-in kinds. Tests reach kinds by position, so
// a kind inserted in the middle shifts the names after it and fails here.
TEST_F(ProcEngTest, RegistersTheElevenKindsInOrder) {
    ProcEng* engine = ProcEng_Create(nullptr, world);
    ASSERT_NE(engine, nullptr);
    const char* names[] = {"Smoke", "Fire", "Fire2", "Plasma", "BumpMap", "Particles",
                           "Water", "Water2", "WaterFall", "ElectricFx", "SetFormat"};
    ASSERT_EQ(engine->KindCount, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_STREQ(engine->Kinds[i].Table->Name, names[i]);
        EXPECT_EQ(engine->Kinds[i].Count, 0);
    }
    EXPECT_EQ(engine->ProcCount, 0);
    EXPECT_EQ(engine->World, world);
    ProcEng_Destroy(&engine);
    EXPECT_EQ(engine, nullptr);
}

TEST_F(ProcEngTest, FileWithoutSectionGivesAnEmptyEngine) {
    testsupport::EngineErrors errors;
    // "Probe" is no built-in kind, so reading this line would leave a "Table not found" record.
    // The error count of 0 below therefore proves that the line was ignored.
    testfiles::MemoryVFile memory("# nothing here\nwbm: lava Probe\n");
    kvVFile* file = memory.handle;
    ProcEng* engine = ProcEng_Create(file, world);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ProcCount, 0);
    EXPECT_EQ(errors.Count(), 0);
    // The search gives the position back when it fails.
    EXPECT_EQ(file->file->tellg(), 0);
    ProcEng_Destroy(&engine);
}

TEST_F(ProcEngTest, UnterminatedOrOpenlessSectionFails) {
    // The first text lacks the closing brace and the second the opening one. In the third the open
    // bracket swallows the brace as parameter text, so that section has no end either.
    for (const char* text : {"procedurals {\nwbm: lava Nosuch\n", "procedurals\n wbm: lava Nosuch\n",
                             "procedurals {\nwbm: lava Nosuch (never closed\n}\n"}) {
        SCOPED_TRACE(text);
        testsupport::EngineErrors errors;
        testfiles::MemoryVFile memory(text);
        kvVFile* file = memory.handle;
        EXPECT_EQ(ProcEng_Create(file, world), nullptr);
        EXPECT_TRUE(errors.Has("ProcEng_Create : failure!"));
    }
}

// The section is read line by line; which lines reach the kind lookup shows in the
// "table not found" records, whose second text is the kind name that was cut out.
TEST_F(ProcEngTest, CutsKindNamesAndSkipsBracketsAndOtherLines) {
    // The section word is found in any case and in the middle of a line, and its brace may follow
    // on a later line. "Beta" ends at the bracket without a blank. "Hidden" and the brace beside
    // it lie inside Gamma's brackets, so they neither add a line nor end the section. "Delta"
    // appears although its bitmap is unknown, while "After" lies behind the end.
    const std::string text =
        "junk before PROCEDURALS and then\n"
        "  {\n"
        "this line is skipped\n"
        "\tWBM:\tlava\tAlpha\n"
        "wbm: pool Beta(with (nested) brackets)\n"
        "wbm: lava Gamma   (spans\n"
        "wbm: pool Hidden  lines } inside\n"
        "   )\n"
        "wbm: nosuchbitmap Delta\n"
        "}\n"
        "wbm: lava After\n";
    testsupport::EngineErrors errors;
    testfiles::MemoryVFile memory(text);
    kvVFile* file = memory.handle;
    ProcEng* engine = ProcEng_Create(file, world);
    ASSERT_NE(engine, nullptr);
    // A line with an unknown kind is dropped alone; the rest of the section is still read and the
    // engine is still returned.
    EXPECT_EQ(engine->ProcCount, 0);
    EXPECT_EQ(Contexts(errors, "ProcEng_AddProcedural:  Table not found for procedural."),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Delta"}));
    // The file is left just after the closing brace.
    EXPECT_EQ(static_cast<std::size_t>(file->file->tellg()), text.find("}\nwbm: lava After") + 1);
    ProcEng_Destroy(&engine);
}

TEST_F(ProcEngTest, LongLinesAndLongParameterTextsDoNotDerail) {
    // The bracket text of 6000 characters must be passed over whole, or "Two" would not be found.
    // In the line after it, a tail taken as a line of its own would start with blanks and "wbm:",
    // and "Hidden" would turn up in the records.
    std::string text = "procedurals {\n";
    text += "wbm: lava One (" + std::string(6000, 'x') + ")\n";
    text += "x" + std::string(3000, ' ') + "wbm: lava Hidden\n";  // a line past 1024 characters
    text += "wbm: lava Two\n}\n";
    testsupport::EngineErrors errors;
    testfiles::MemoryVFile memory(text);
    kvVFile* file = memory.handle;
    ProcEng* engine = ProcEng_Create(file, world);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(Contexts(errors, "ProcEng_AddProcedural:  Table not found for procedural."),
              (std::vector<std::string>{"One", "Two"}));
    ProcEng_Destroy(&engine);
}

// The parameter text read from the file reaches the kind: "SetFormat" converts its
// bitmap to the format its text names, and to "4444 ARGB" without a text.
TEST_F(ProcEngTest, ParameterTextsFromTheFileReachTheKind) {
    for (const char* name : {"tileA", "tileB", "tileC"}) {
        // Starts in a format that none of the three expectations below names, so a conversion that
        // did not happen cannot pass.
        kvBitmap* b = kvBitmap_Create(8, 8, 1, kvPixelFormat_ARGB32);
        ASSERT_TRUE(WBitmapPool::addEntry(world->BitmapPool, name, b));
        kvBitmap_Destroy(&b);
    }
    // Covers a text directly after the name, one on a line of its own between the brackets, and
    // none at all, with the kind name in three spellings of case.
    const std::string text =
        "procedurals {\n"
        "wbm: tileA SetFormat(5)\n"
        "wbm: tileB setformat  (\n"
        "   9\n"
        ")\n"
        "wbm: tileC SETFORMAT\n"
        "}\n";
    testsupport::EngineErrors errors;
    testfiles::MemoryVFile memory(text);
    kvVFile* file = memory.handle;
    ProcEng* engine = ProcEng_Create(file, world);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ProcCount, 3);
    EXPECT_EQ(errors.Count(), 0);
    // Read through the lookup by name, so the conversion must show in the bitmap that the world
    // hands out.
    EXPECT_EQ(kvWorld_FindBitmapByName(world, "tileA")->Info.Format, kvPixelFormat_RGB565);
    EXPECT_EQ(kvWorld_FindBitmapByName(world, "tileB")->Info.Format, kvPixelFormat_RGB24);
    EXPECT_EQ(kvWorld_FindBitmapByName(world, "tileC")->Info.Format, kvPixelFormat_ARGB4444);
    ProcEng_Destroy(&engine);
}

TEST_F(ProcEngTest, AddTakesOneReferenceAndDestroyBalancesThem) {
    ProcEng* engine = ProbeEngine();
    ASSERT_NE(engine, nullptr);
    kvBitmap* lava = kvWorld_FindBitmapByName(world, "lava");
    // A baseline instead of a fixed number, since the pool already holds a reference.
    const std::int32_t refs = lava->RefCount;
    // Bitmap and kind names are both matched without regard to case, while the parameter text
    // arrives unchanged, inner brackets included.
    ASSERT_TRUE(ProcEng_AddProcedural(engine, "LAVA", "pRoBe", "a (b) c"));
    EXPECT_EQ(lava->RefCount, refs + 2);  // the engine's and the kind's
    EXPECT_EQ(engine->ProcCount, 1);
    EXPECT_EQ(engine->Kinds[0].Count, 1);
    EXPECT_EQ(engine->Procs[0].Bitmap, lava);
    EXPECT_EQ(engine->Procs[0].Table, &probeTable);
    ASSERT_EQ(probe.params.size(), 1u);
    EXPECT_EQ(probe.params[0], "a (b) c");

    // The same bitmap may carry several procedurals. Each has its own instance, so two destroys
    // are expected below.
    ASSERT_TRUE(ProcEng_AddProcedural(engine, "lava", "Probe", nullptr));
    EXPECT_EQ(probe.params[1], "");  // never null for the kind

    ProcEng_Destroy(&engine);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(probe.destroys, 2);
    EXPECT_EQ(lava->RefCount, refs);
}

TEST_F(ProcEngTest, UnknownBitmapWithAKindThatMakesItsOwn) {
    probe.makeBitmap = true;
    ProcEng* engine = ProbeEngine();
    ASSERT_TRUE(ProcEng_AddProcedural(engine, "nowhere", "Probe", ""));
    kvBitmap* own = engine->Procs[0].Bitmap;
    ASSERT_NE(own, nullptr);
    // One reference is the instance's, left from the creation, and one is the engine's. No pool
    // holds this bitmap.
    EXPECT_EQ(own->RefCount, 2);
    // No surface uses it, so it never animates.
    Entry("lava").LastDrawnFrame = world->CurrentFrame;
    EXPECT_EQ(ProcEng_Animate(engine, 0.016f), 1);
    EXPECT_EQ(probe.animates, 0);
    ProcEng_Destroy(&engine);  // the leak check of TearDown covers the kind's bitmap
}

TEST_F(ProcEngTest, RefusedLinesLeaveTheEngineUnchanged) {
    ProcEng* engine = ProbeEngine();
    struct Case {
        const char* bitmap;
        const char* kind;
        bool failCreate;
        bool keepNullBitmap;
        const char* message;
    } cases[] = {
        {"lava", "Nosuch", false, false, "ProcEng_AddProcedural:  Table not found for procedural."},
        {"lava", "Probe", true, false, " ProcEng_AddProcedural:  (Probe)->Create failed"},
        {"nowhere", "Probe", false, false, " ProcEng_AddProcedural:  (Probe)->Create failed"},
        {"nowhere", "Probe", false, true, "ProcEng_AddProcedural: No Bitmap:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        probe.failCreate = c.failCreate;
        probe.keepNullBitmap = c.keepNullBitmap;
        // The record is not reset between the cases, so only the difference counts. The engine is
        // shared as well, which shows that a refusal leaves it usable.
        const int destroysBefore = probe.destroys;
        testsupport::EngineErrors errors;
        EXPECT_FALSE(ProcEng_AddProcedural(engine, c.bitmap, c.kind, ""));
        EXPECT_TRUE(errors.Has(c.message)) << (errors.Since().empty() ? "" : errors.Since().back());
        EXPECT_EQ(engine->ProcCount, 0);
        EXPECT_EQ(engine->Kinds[0].Count, 0);
        // An instance made without a bitmap is destroyed again.
        EXPECT_EQ(probe.destroys - destroysBefore, c.keepNullBitmap ? 1 : 0);
    }
    ProcEng_Destroy(&engine);
}

TEST_F(ProcEngTest, The256thProceduralIsRefused) {
    ProcEng* engine = ProbeEngine();
    // Fills the slots 0 to 254. The call after the loop has to be turned down before Create runs,
    // or the instance made for it would need destroying.
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(ProcEng_AddProcedural(engine, "pool", "Probe", "")) << i;
    testsupport::EngineErrors errors;
    EXPECT_FALSE(ProcEng_AddProcedural(engine, "pool", "Probe", ""));
    EXPECT_TRUE(errors.Has("ProcEng_AddProcedural:  Max procs."));
    EXPECT_EQ(engine->ProcCount, 255);
    EXPECT_EQ(probe.creates, 255);  // the kind was not asked
    EXPECT_EQ(engine->Kinds[0].Count, 255);
    ProcEng_Destroy(&engine);
    EXPECT_EQ(probe.destroys, 255);
}

TEST_F(ProcEngTest, AnimatesOnlyDrawnBitmapsInSlotOrder) {
    ProcEng* engine = ProbeEngine();
    ASSERT_TRUE(ProcEng_AddProcedural(engine, "lava", "Probe", ""));  // 0
    ASSERT_TRUE(ProcEng_AddProcedural(engine, "pool", "Probe", ""));  // 1
    ASSERT_TRUE(ProcEng_AddProcedural(engine, "lava", "Probe", ""));  // 2

    // Having nothing to animate counts as success.
    EXPECT_EQ(ProcEng_Animate(engine, 0.25f), 1);
    EXPECT_TRUE(probe.animated.empty()) << "nothing was drawn yet";

    // A bitmap counts as drawn when its entry carries the world's current frame number. Both
    // instances on "lava" then run, and slot 1 on "pool" is passed over.
    Entry("lava").LastDrawnFrame = world->CurrentFrame;
    EXPECT_EQ(ProcEng_Animate(engine, 0.25f), 1);
    EXPECT_EQ(probe.animated, (std::vector<int>{0, 2}));
    EXPECT_EQ(probe.seconds, (std::vector<float>{0.25f, 0.25f}));

    // Drawn in an earlier frame only: not animated.
    world->CurrentFrame += 1;
    Entry("pool").LastDrawnFrame = world->CurrentFrame;
    // The record adds up over calls, so it is emptied to show this frame alone.
    probe.animated.clear();
    EXPECT_EQ(ProcEng_Animate(engine, 0.1f), 1);
    EXPECT_EQ(probe.animated, (std::vector<int>{1}));
    ProcEng_Destroy(&engine);
}

TEST_F(ProcEngTest, FailedAnimateStopsTheFrameOnly) {
    ProcEng* engine = ProbeEngine();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ProcEng_AddProcedural(engine, "lava", "Probe", ""));
    Entry("lava").LastDrawnFrame = world->CurrentFrame;
    // Instance 0 runs, instance 1 is noted and answers 0, and instance 2 is not reached in that
    // call.
    probe.failAnimateAt = 1;
    testsupport::EngineErrors errors;
    EXPECT_EQ(ProcEng_Animate(engine, 0.016f), 0);
    EXPECT_TRUE(errors.Has("ProcEng_Animate: pProc->Table->Animate failed"));
    EXPECT_EQ(probe.animated, (std::vector<int>{0, 1}));
    // No instance has the number -1. The following call runs all three again, so the failed one
    // was not removed.
    probe.failAnimateAt = -1;
    probe.animated.clear();
    EXPECT_EQ(ProcEng_Animate(engine, 0.016f), 1);
    EXPECT_EQ(probe.animated, (std::vector<int>{0, 1, 2}));
    ProcEng_Destroy(&engine);
}

TEST_F(ProcEngTest, NullArgumentsAreHarmless) {
    EXPECT_EQ(ProcEng_Animate(nullptr, 0.1f), 0);
    EXPECT_FALSE(ProcEng_AddProcedural(nullptr, "lava", "Probe", ""));
    ProcEng_Destroy(nullptr);
    ProcEng* none = nullptr;
    ProcEng_Destroy(&none);
    // An engine without a world finds no bitmaps.
    ProcEng* engine = ProcEng_Create(nullptr, nullptr);
    ASSERT_NE(engine, nullptr);
    engine->Kinds[0] = ProcEngKind{&probeTable, 0};
    engine->KindCount = 1;
    // Without a world the bitmap stays null, and the probe with its default switches then returns
    // no instance.
    EXPECT_FALSE(ProcEng_AddProcedural(engine, "lava", "Probe", ""));
    ProcEng_Destroy(&engine);
}

}  // namespace
