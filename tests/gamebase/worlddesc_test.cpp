// The world description file read by a world manager: its checksum, the chunk walk, the
// editor objects (real content records through the content factory), the ground path
// graph and camera chunks, the retries of a missing file, and the world-actor save and
// load streams.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "engine/Actor/motion.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/cameraset.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/pathgraph.h"
#include "gamebase/worldmgr.h"
#include "tests/support/bmpfile.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fileworld.h"
#include "tests/support/scopedregistry.h"

namespace {

// --- description bytes ------------------------------------------------------------------

void worlddesc_test_U32(std::string& out, std::uint32_t v) {
    // Writes the low byte first whatever the host's byte order, so 0x0000FFCF goes out as CF FF 00
    // 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Copies the float's bits into an integer of the same size and sends them through the U32 writer,
// so floats get the same low-byte-first order; memcpy avoids reading the float through a pointer
// of another type.
void worlddesc_test_F32(std::string& out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    worlddesc_test_U32(out, bits);
}

// A length word, then exactly that many bytes of a block that starts with the magic and a zero
// word. A length above 8 is padded with 0x55 and a shorter one cuts the block: 4 leaves the magic
// alone, 2 leaves only its bytes CF CF.
std::string worlddesc_test_Header(std::uint32_t length = 8, std::uint32_t magic = 0x000FCFCF) {
    std::string out;
    worlddesc_test_U32(out, length);
    std::string block;
    worlddesc_test_U32(block, magic);
    worlddesc_test_U32(block, 0);
    while (block.size() < length) block.push_back('\x55');
    out += block.substr(0, length);
    return out;
}

// Sixteen bytes stand before the body: the word 12, which counts the three words after it, then
// magic, type and body size. A test passes claimed to state a false size; 0xFFFFFFFF is the mark
// for "use the real size", so that one value cannot itself be claimed.
std::string worlddesc_test_Chunk(std::uint32_t type, const std::string& body, std::uint32_t claimed = 0xFFFFFFFF) {
    std::string out;
    worlddesc_test_U32(out, 12);
    worlddesc_test_U32(out, 0x0000FFCF);
    worlddesc_test_U32(out, type);
    worlddesc_test_U32(out, claimed == 0xFFFFFFFF ? static_cast<std::uint32_t>(body.size()) : claimed);
    return out + body;
}

// The same sixteen-byte shape as a chunk with another magic. Records are joined end to end to form
// the body of a type 2 chunk, and the magic and the size can each be falsified separately.
std::string worlddesc_test_Record(std::uint32_t typeId, const std::string& data, std::uint32_t magic = 0x0FFEFEF1,
                                  std::uint32_t claimed = 0xFFFFFFFF) {
    std::string out;
    worlddesc_test_U32(out, 12);
    worlddesc_test_U32(out, magic);
    worlddesc_test_U32(out, typeId);
    worlddesc_test_U32(out, claimed == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : claimed);
    return out + data;
}

// A spawn point record: position, group and height offset.
std::string worlddesc_test_SpawnPoint(float x, float y, float z, std::uint8_t group, float raise) {
    // The data comes to 20 bytes: three floats, the group byte, three bytes of padding that bring
    // the last float to offset 16, and that float. With its prefix the whole record is 36 bytes.
    std::string data;
    worlddesc_test_F32(data, x);
    worlddesc_test_F32(data, y);
    worlddesc_test_F32(data, z);
    data.push_back(static_cast<char>(group));
    data.append(3, '\0');
    worlddesc_test_F32(data, raise);
    return worlddesc_test_Record(1000010, data);
}

// --- the world -----------------------------------------------------------------------------

const char* worlddesc_test_Source() {
    return "texture w gfx/test/w.bmp 64 64\n"
           "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n";
}

// Keeps a compiled map and an optional description side by side in its own directory. Each
// instance has its own world and its own printed lines, so a test that needs a second load makes a
// second DescWorld.
class DescWorld : public testsupport::FileWorld {
public:
    DescWorld() { testfiles::WriteFile(logs / "desc.bsp", Compile(worlddesc_test_Source(), "desc")); }
    // The world with the description file desc.dat beside it (none when null).
    WORLDMGR& LoadWith(const std::string* description) {
        // The file has to be on disk before the next line, because the manager reads the
        // description while it is being constructed.
        if (description) testfiles::WriteFile(logs / "desc.dat", *description);
        // The returned reference is to the manager held in world, so it is good only until the
        // next LoadWith on this object replaces it.
        world = std::make_unique<WORLDMGR>(&context, "desc.bsp", nullptr, 0);
        return *world;
    }
    // Compares whole lines, so an expected message must be given in full, prefix included; the
    // error log is instead searched for substrings.
    bool Printed(const std::string& line) const {
        for (const std::string& printed : console.lines)
            if (printed == line) return true;
        return false;
    }
};

class WorldDescTest : public ::testing::Test {
protected:
    static constexpr CREATORMAKER makers_[] = {&MakeContentCreator};
    // The member order matters: registry and clock are set up before world_ and, as members are
    // destroyed in reverse, are still there when the world goes away.
    testsupport::ScopedRegistry registry_{makers_};
    testsupport::FakeClock clock_;
    DescWorld world_;
};

TEST_F(WorldDescTest, TheChecksumIsTakenFromTheDigestBeforeTheFileIsParsed) {
    // The wrong magic makes the parse fail at the header, while the bytes can still be hashed. A
    // checksum that was only taken after a good parse would fail the comparisons below.
    const std::string bad = worlddesc_test_Header(8, 0x12345678) + "rest of a damaged file";
    WORLDMGR& world = world_.LoadWith(&bad);
    EXPECT_TRUE(world_.Printed("WORLDMGR : Desc file load failed: WORLDDESC : Header corrupt"));

    SHA1DIGEST digest{};
    ASSERT_TRUE(HashMemory(bad.data(), static_cast<std::uint32_t>(bad.size()), &digest));
    const auto* d = reinterpret_cast<const BYTE*>(&digest);
    BYTE checksum[8]{};
    std::uint16_t sum = 0;
    world.GetWorldDescChecksum(checksum, &sum);
    // The eight checksum bytes are the first four and the last four of the 20-byte digest; bytes 4
    // to 15 count only in the sum.
    const BYTE expected[8] = {d[0], d[1], d[2], d[3], d[16], d[17], d[18], d[19]};
    EXPECT_EQ(std::memcmp(checksum, expected, 8), 0);
    std::uint16_t total = 0;
    // The second value adds up all 20 digest bytes. At most that is 20 * 255 = 5100, so the 16-bit
    // total cannot wrap.
    for (int i = 0; i < 20; ++i) total = static_cast<std::uint16_t>(total + d[i]);
    EXPECT_EQ(sum, total);
}

TEST_F(WorldDescTest, WithoutADescriptionTheChecksumIsZeroAndWarned) {
    WORLDMGR& world = world_.LoadWith(nullptr);
    EXPECT_EQ(clock_.SleptMs(), 700u) << "three tries, 100, 200 and 400 ms apart";
    // Both outputs start out nonzero, so the zeros expected below must have been written by the
    // call and not merely left alone.
    BYTE checksum[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::uint16_t sum = 7;
    world.GetWorldDescChecksum(checksum, &sum);
    for (BYTE b : checksum) EXPECT_EQ(b, 0);
    EXPECT_EQ(sum, 0);
    const std::string log = world_.logs.ErrorLog();
    EXPECT_NE(log.find("Failed to read desc from file: desc.dat Sleeping 100"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to read desc from file: desc.dat Sleeping 400"), std::string::npos);
    EXPECT_NE(log.find("Error reading desc from file: desc.dat"), std::string::npos);
    EXPECT_NE(log.find("GetWorldDescChecksum - Reading of checksum which has not been calculated."),
              std::string::npos);
}

TEST_F(WorldDescTest, EditorObjectsApplyThroughTheContentFactory) {
    // Both points are in group 2 and are looked up by index, then group, in file order. The first
    // has y 20 and offset 5, giving the 25 checked below; the second has offset 0.
    const std::string objects = worlddesc_test_SpawnPoint(10, 20, 30, 2, 5) + worlddesc_test_SpawnPoint(1, 2, 3, 2, 0);
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(2, objects);
    WORLDMGR& world = world_.LoadWith(&file);
    // An assert, not an expect: the next lines dereference the returned points, which must not be
    // tried when the count is wrong.
    ASSERT_EQ(world.GetSpawnPointCount(2), 2);
    EXPECT_EQ(world.GetSpawnPoint(0, 2)->Y, 25.0f) << "raised by its height offset";
    EXPECT_EQ(world.GetSpawnPoint(1, 2)->X, 1.0f);
}

TEST_F(WorldDescTest, AContentSoundsScriptKeepsItsNameAfterTheLoaderDeletedTheRecord) {
    // With effects on the world loads its texture, and has its ambient sound controller.
    world_.context.effectsOn = 1;
    // The texture and the effectsOn flag must both be in place before LoadWith, since the manager
    // does its loading in the constructor.
    testfiles::WriteFile(world_.logs / "gfx" / "test" / "w.bmp", testfiles::GreyBmp(64, 64, 128));
    const std::string name = "AMB_CITYSEWER_under_the_desc_worlds_floor";
    std::string data;
    // The name is stored as a length byte, a zero byte and the characters without a terminator. It
    // has 41 characters, so the floats that follow begin at the unaligned offset 43.
    data.push_back(static_cast<char>(name.size()));
    data.push_back('\0');
    data += name;
    for (const float v : {10.0f, 20.0f, 30.0f, 50.0f, 1.5f}) worlddesc_test_F32(data, v);  // position, volume, fade
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(2, worlddesc_test_Record(1000015, data));
    WORLDMGR& world = world_.LoadWith(&file);
    const AMBIENTCONTENTSOUND* sound = world.GetAmbientContentSound();
    ASSERT_NE(sound, nullptr);
    const AMBIENTCONTENTSOUND::Entry& entry = sound->GetEntry(0);
    EXPECT_EQ(entry.kind, AMBIENTCONTENTSOUND::KindScript);
    ASSERT_NE(entry.script, nullptr);
    EXPECT_EQ(entry.script->GetName(), name);
    // The volume is stored as a percentage, 50 in the record and 0.5 in the entry, while the fade
    // of 1.5 passes through unscaled.
    EXPECT_FLOAT_EQ(entry.volume, 0.5f);
    EXPECT_FLOAT_EQ(entry.fade, 1.5f);
}

TEST_F(WorldDescTest, AnEndChunkStopsTheWalkAndUnknownChunksAreSkipped) {
    // The unknown chunk has an odd body of 13 bytes, so the next chunk is found only if exactly
    // the stated size is skipped. The type 0 chunk then ends the walk, which leaves one spawn
    // point in group 3 instead of two.
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(77, std::string(13, 'x')) +
                             worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(1, 0, 0, 3, 0)) +
                             worlddesc_test_Chunk(0, "") +
                             worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(2, 0, 0, 3, 0));
    WORLDMGR& world = world_.LoadWith(&file);
    EXPECT_EQ(world.GetSpawnPointCount(3), 1);
}

TEST_F(WorldDescTest, AHeaderShorterThanEightBytesReadsOnlyWhatItHas) {
    // With a length of 4 the first chunk starts right after the magic. A reader that took a fixed
    // eight bytes would swallow the chunk's first word and lose the spawn point.
    const std::string file =
        worlddesc_test_Header(4) + worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(1, 0, 0, 4, 0));
    WORLDMGR& world = world_.LoadWith(&file);
    EXPECT_EQ(world.GetSpawnPointCount(4), 1);
    const std::string wrong =
        worlddesc_test_Header(2) + worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(1, 0, 0, 4, 0));
    // A separate world keeps the refused file's count and messages apart from those of the good
    // load above.
    DescWorld other;
    WORLDMGR& refused = other.LoadWith(&wrong);
    EXPECT_EQ(refused.GetSpawnPointCount(4), 0) << "two bytes cannot hold the magic";
    EXPECT_TRUE(other.Printed("WORLDMGR : Desc file load failed: WORLDDESC : Header corrupt"));
}

TEST_F(WorldDescTest, ABadRecordIsReportedAndTheWalkGoesOn) {
    // Both faulty records state their true sizes, so the walk can step over them to the last spawn
    // point. The wrong magic is reported; the type that nothing creates just adds no spawn point.
    const std::string objects = worlddesc_test_SpawnPoint(1, 0, 0, 5, 0) +
                                worlddesc_test_Record(1000010, std::string(20, '\0'), 0xBADBAD) +
                                worlddesc_test_Record(1000004, std::string(6, 'z')) +  // no factory makes it
                                worlddesc_test_SpawnPoint(2, 0, 0, 5, 0);
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(2, objects);
    WORLDMGR& world = world_.LoadWith(&file);
    EXPECT_TRUE(world_.Printed("WORLDMGR : Editorobject spawn failed: CLIENT : EOInfo corrupt"));
    EXPECT_EQ(world.GetSpawnPointCount(5), 2);
}

TEST_F(WorldDescTest, SizesRunningPastTheirChunkOrTheFileEndTheReadKeepingWhatWasApplied) {
    // A record claiming more than its chunk holds.
    const std::string objects =
        worlddesc_test_SpawnPoint(1, 0, 0, 6, 0) + worlddesc_test_Record(1000010, std::string(20, '\0'), 0x0FFEFEF1, 5000);
    // The second chunk is sound but is not reached. A record that overruns its chunk ends the
    // whole read, unlike a wrong magic, which costs only its own record; the count therefore stays
    // at 1.
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(2, objects) +
                             worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(2, 0, 0, 6, 0));
    WORLDMGR& world = world_.LoadWith(&file);
    EXPECT_EQ(world.GetSpawnPointCount(6), 1);
    EXPECT_TRUE(world_.Printed("WORLDMGR : Desc file load failed: CLIENT : EOInfo corrupt"));

    // A chunk claiming more than the file holds.
    const std::string cut = worlddesc_test_Header() + worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(1, 0, 0, 6, 0)) +
                            worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(2, 0, 0, 6, 0), 1 << 30);
    // The last chunk claims 1 << 30 bytes where 36 follow. It is refused as a whole, so its one
    // complete record is not applied, while the chunk before it stays in effect.
    DescWorld other;
    WORLDMGR& truncated = other.LoadWith(&cut);
    EXPECT_EQ(truncated.GetSpawnPointCount(6), 1);
    EXPECT_TRUE(other.Printed("WORLDMGR : Desc file load failed: WORLDDESC : ChunkHeader corrupt"));

    // A file cut inside a chunk header.
    const std::string inside = worlddesc_test_Header() + worlddesc_test_Chunk(2, "").substr(0, 9);
    DescWorld third;
    third.LoadWith(&inside);
    EXPECT_TRUE(third.Printed("WORLDMGR : Desc file load failed: WORLDDESC : ChunkHeader corrupt"));
}

TEST_F(WorldDescTest, TheGroundGraphAndTheCameraSetComeFromTheirChunks) {
    // The graph's own Write produces the chunk body, so the test depends on writer and reader
    // agreeing and not on a byte layout spelled out here.
    PATHGRAPH graph(nullptr);
    graph.AddNode({1, 2, 3});
    graph.AddNode({4, 5, 6});
    const std::vector<std::byte> stream = graph.Write();
    const std::string graphBody(reinterpret_cast<const char*>(stream.data()), stream.size());

    std::string cameras;
    {
        // The camera bytes are made the same way: a set is created, filled and saved, and the
        // resulting x.cam file is used unchanged as the chunk body. Free takes the address of the
        // pointer, and set is not used after it.
        CAMERASET* set = CAMERASET::Create("x.bsp");
        ASSERT_EQ(CAMERASET::LoadFromWorld(set, "x.bsp"), 1);  // 32 empty flights
        ASSERT_EQ(CAMERASET::Save(set), 1);
        CAMERASET::Free(&set);
        cameras = testfiles::ReadFile(world_.logs / "x.cam");
        ASSERT_FALSE(cameras.empty());
    }
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(3, graphBody) +
                             worlddesc_test_Chunk(4, cameras);
    WORLDMGR& world = world_.LoadWith(&file);
    PATHGRAPH* ground = world.GetPathGraph(WORLDMGR::GroundGraph);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->GetNodeCount(), 2u);
    ASSERT_NE(world.GetCameraSet(), nullptr);
    EXPECT_STREQ(world.GetCameraSet()->name, "Test");
    // The valid path numbers are 0 to 31, one for each flight; the numbers just outside, 32 and
    // -1, give null.
    EXPECT_NE(world.GetCameraPath(0), nullptr);
    EXPECT_NE(world.GetCameraPath(31), nullptr);
    EXPECT_EQ(world.GetCameraPath(32), nullptr);
    EXPECT_EQ(world.GetCameraPath(-1), nullptr);
}

// A missing file that appears while the world waits: read on the third try.
class worlddesc_test_LateClock : public testsupport::FakeClock {
public:
    // The callback runs inside the second sleep, before control returns to the waiting loader, so
    // the very next try finds what it wrote.
    explicit worlddesc_test_LateClock(std::function<void()> onSecondSleep) : appear(std::move(onSecondSleep)) {}
    void Sleep(std::uint32_t milliseconds) override {
        // The base call comes first so that the fake time and the slept total have already moved
        // on when the callback runs.
        FakeClock::Sleep(milliseconds);
        // Testing for equality makes the callback run once, however many sleeps follow.
        if (++sleeps == 2) appear();
    }
    std::function<void()> appear;
    int sleeps = 0;
};

// Try one fails and waits 100 ms, try two fails and waits 200 ms, the file appears, and try three
// reads it: 300 ms in total. The test stands outside the fixture, which already holds a plain
// FakeClock.
TEST(WorldDescRetries, AFileThatAppearsIsReadOnTheThirdTry) {
    const CREATORMAKER makers[] = {&MakeContentCreator};
    testsupport::ScopedRegistry registry{makers};
    DescWorld world;
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(1, 0, 0, 1, 0));
    // The clock must exist before LoadWith, where the waiting happens. Its callback holds
    // references to world and file, which are declared earlier and so outlive it.
    worlddesc_test_LateClock clock([&] { testfiles::WriteFile(world.logs / "desc.dat", file); });
    WORLDMGR& manager = world.LoadWith(nullptr);
    EXPECT_EQ(clock.SleptMs(), 300u);
    EXPECT_EQ(manager.GetSpawnPointCount(1), 1);
    const std::string log = world.logs.ErrorLog();
    EXPECT_NE(log.find("Reading desc from file: desc.dat successful after 3 try."), std::string::npos) << log;
}

// A fake clock that keeps each wait, and can make the file appear after one of them.
class worlddesc_test_WaitClock : public testsupport::FakeClock {
public:
    void Sleep(std::uint32_t milliseconds) override {
        // The wait is measured as the difference in fake time around the base call instead of
        // being copied from the argument, so it also shows that the clock advanced: 100,000,000 ns
        // are kept as 100.
        const std::uint64_t before = MonotonicNs();
        FakeClock::Sleep(milliseconds);
        waits.push_back(static_cast<std::uint32_t>((MonotonicNs() - before) / 1'000'000));
        // The list already includes the wait just finished, so its size is at least 1 here, and an
        // appearAfter of 0 or -1 never matches. The second condition keeps an empty function from
        // being called, which would throw.
        if (static_cast<int>(waits.size()) == appearAfter && appear) appear();
    }
    std::vector<std::uint32_t> waits;  // as the clock saw them
    int appearAfter = -1;
    std::function<void()> appear;
};

// One row of the retry table. The waits are the expected sleeps in milliseconds, in order, and
// include the one after the last failed try.
struct worlddesc_test_RetryCase {
    const char* name;
    int appearAfter;  // the wait after which the file is there; 0: from the start, -1: never
    std::vector<std::uint32_t> waits;
    int tries;  // 0: not read
};

class WorldDescRetryTest : public ::testing::TestWithParam<worlddesc_test_RetryCase> {};

TEST_P(WorldDescRetryTest, TheRetriesWaitOnTheClockAndFindALateFile) {
    const auto& c = GetParam();
    const CREATORMAKER makers[] = {&MakeContentCreator};
    testsupport::ScopedRegistry registry{makers};
    DescWorld world;
    const std::string file = worlddesc_test_Header() + worlddesc_test_Chunk(2, worlddesc_test_SpawnPoint(1, 0, 0, 1, 0));
    worlddesc_test_WaitClock clock;
    clock.appearAfter = c.appearAfter;
    clock.appear = [&] { testfiles::WriteFile(world.logs / "desc.dat", file); };
    // The standard steady clock gives real elapsed time, to be set against the fake waits.
    const auto started = std::chrono::steady_clock::now();
    // Only the case numbered 0 has the file written before the manager is made; in the others it
    // can come only from the clock's callback.
    WORLDMGR& manager = world.LoadWith(c.appearAfter == 0 ? &file : nullptr);
    const auto real = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(clock.waits, c.waits);
    // Waiting for real would take at least the waits; the long ones show it past any load.
    std::uint32_t total = 0;
    for (std::uint32_t wait : c.waits) total += wait;
    // Real time is judged only for totals of 300 and 700 ms. Totals of 0 and 100 are left out,
    // since a busy machine could take that long just to load the world.
    if (total >= 300) {
        EXPECT_LT(real, std::chrono::milliseconds(total)) << "the waits pass on the fake clock only";
    }
    const std::string log = world.logs.ErrorLog();
    // A file found at once is logged as well, as "successful after 1 try.", so the message is
    // expected in each case with a nonzero count.
    if (c.tries) {
        EXPECT_EQ(manager.GetSpawnPointCount(1), 1);
        EXPECT_NE(log.find("Reading desc from file: desc.dat successful after " + std::to_string(c.tries) + " try."),
                  std::string::npos)
            << log;
    } else {
        EXPECT_EQ(manager.GetSpawnPointCount(1), 0);
        EXPECT_NE(log.find("Error reading desc from file: desc.dat"), std::string::npos) << log;
    }
}

// In the last case the file is written during the third wait, but no fourth try follows it, so the
// result is the same as for a file that never comes. The lambda at the end names each case after
// its row.
INSTANTIATE_TEST_SUITE_P(Retries, WorldDescRetryTest,
                         ::testing::Values(worlddesc_test_RetryCase{"There", 0, {}, 1},
                                           worlddesc_test_RetryCase{"AfterTheFirstWait", 1, {100}, 2},
                                           worlddesc_test_RetryCase{"BeforeTheLastTry", 2, {100, 200}, 3},
                                           // The third failure still waits before giving up.
                                           worlddesc_test_RetryCase{"Never", -1, {100, 200, 400}, 0},
                                           worlddesc_test_RetryCase{"AfterTheLastWait", 3, {100, 200, 400}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- world-actor save and load streams ------------------------------------------------------

// An actor of the test's own: its creation data and the state it read.
class worlddesc_test_Actor : public BASEWORLDACTOR {
public:
    // The parameter has the same name as the member; inside the initializer the argument of
    // std::move is the parameter, which is emptied into the member.
    worlddesc_test_Actor(HOSTCONTEXT* context, std::vector<BYTE> creation) : BASEWORLDACTOR(context), creation(std::move(creation)) {}
    // Four messages are answered here: 98 saves and 99 loads through an iostream, 23 saves and 24
    // loads through a C file. Each is taken only with the exact size of WAINFOSTREAM, because data
    // is cast to that type; the rest goes to the base class.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 99 && size == sizeof(WAINFOSTREAM)) {
            auto* record = static_cast<WAINFOSTREAM*>(data);
            // byteCount is the size of this actor's state. That many bytes are taken from the
            // stream and the first is kept; with a count of 0 nothing is added. The state is
            // appended to, so what an actor loaded earlier stays visible.
            std::string bytes(record->byteCount, '\0');
            static_cast<std::iostream*>(record->stream)->read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            state += bytes.substr(0, 1);  // reads one byte only; the walk goes on after all of it
            ++loads;
            return 1;
        }
        if (code == 98 && size == sizeof(WAINFOSTREAM)) {
            auto* record = static_cast<WAINFOSTREAM*>(data);
            static_cast<std::iostream*>(record->stream)->write("AB", 2);
            return 1;
        }
        if (code == 23 && size == sizeof(WAINFOSTREAM)) {
            // The letters differ from those of message 98, so the saved bytes tell which of the
            // two paths ran.
            std::fwrite("CD", 1, 2, static_cast<std::FILE*>(static_cast<WAINFOSTREAM*>(data)->stream));
            return 1;
        }
        if (code == 24 && size == sizeof(WAINFOSTREAM)) {
            char first = 0;
            // Takes one byte and leaves the remaining state in the file, so the manager has to
            // find the next record by the sizes and not by where the actor stopped.
            if (std::fread(&first, 1, 1, static_cast<std::FILE*>(static_cast<WAINFOSTREAM*>(data)->stream)) == 1)
                state += first;
            ++loads;
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    std::vector<BYTE> creation;
    std::string state;
    int loads = 0;
};

COMPONENT* worlddesc_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                 std::int32_t size, const std::byte* data, float) {
    // Anything but category 3 with type 900 is declined with null. The creation bytes are copied
    // into the actor, which then does not depend on the caller's buffer.
    if (category != 3 || typeId != 900) return nullptr;
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    return new worlddesc_test_Actor(context, std::vector<BYTE>(bytes, bytes + size));
}
bool worlddesc_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    // The count must match the length of the array handed over in ids, which here names the one
    // type Create accepts.
    count = 1;
    ids.reset(new std::int32_t[1]{900});
    return true;
}
CREATORRECORD* worlddesc_test_Maker() { return new CREATORRECORD{&worlddesc_test_Create, &worlddesc_test_List}; }

// The prefix is 24 bytes: the word 20, which counts the five words after it, then magic, type, id,
// creation size and state size. The creation bytes come next and the state bytes last.
std::string worlddesc_test_WAInfo(std::uint32_t typeId, std::uint32_t id, const std::string& creation,
                                  const std::string& state, std::uint32_t magic = 0x00FFEFEF) {
    std::string out;
    worlddesc_test_U32(out, 20);
    worlddesc_test_U32(out, magic);
    worlddesc_test_U32(out, typeId);
    worlddesc_test_U32(out, id);
    worlddesc_test_U32(out, static_cast<std::uint32_t>(creation.size()));
    worlddesc_test_U32(out, static_cast<std::uint32_t>(state.size()));
    return out + creation + state;
}

class WorldActorStreams : public ::testing::Test {
protected:
    // No description is written, so each test first runs through the three failed tries; their 700
    // ms pass on clock_ and cost no real time.
    void SetUp() override { world_.LoadWith(nullptr); }
    WORLDMGR& world() { return *world_.world; }
    // Gives null both when the id has no actor and when the actor is of another class.
    worlddesc_test_Actor* Actor(std::uint32_t id) { return dynamic_cast<worlddesc_test_Actor*>(world().GetActor(id)); }
    std::int32_t Load(const std::string& bytes, std::uint32_t kind = 1) {
        stream_.str(bytes);
        // Setting new contents does not reset the stream's state, so an end-of-file or failure
        // mark from an earlier Load would make the next one read nothing.
        stream_.clear();
        // The record keeps the stream as an untyped pointer and the reader casts it back to
        // std::iostream, so it must be converted to exactly that type before it is stored.
        WAINFOSTREAM record{static_cast<std::iostream*>(&stream_), kind, static_cast<std::uint32_t>(bytes.size())};
        return world().ProcessMessage(99, sizeof record, &record);
    }

    static constexpr CREATORMAKER makers_[] = {&worlddesc_test_Maker};
    testsupport::ScopedRegistry registry_{makers_};
    testsupport::FakeClock clock_;
    DescWorld world_;
    std::stringstream stream_{std::ios::in | std::ios::out | std::ios::binary};
};

TEST_F(WorldActorStreams, RecordsCreateReplaceOrRestoreActorsAndAnEndRecordStops) {
    const std::uint32_t id = 0x1400;
    ASSERT_EQ(Load(worlddesc_test_WAInfo(900, id, "first", "s1") + worlddesc_test_WAInfo(900, id + 1, "other", "")), 1);
    ASSERT_NE(Actor(id), nullptr);
    EXPECT_EQ(std::string(Actor(id)->creation.begin(), Actor(id)->creation.end()), "first");
    EXPECT_EQ(Actor(id)->state, "s");
    ASSERT_NE(Actor(id + 1), nullptr);

    // Creation data for an id that is there replaces it; none makes it read its state.
    ASSERT_EQ(Load(worlddesc_test_WAInfo(900, id, "second", "xy") + worlddesc_test_WAInfo(900, id + 1, "", "q") +
                   worlddesc_test_WAInfo(0, 0, "", "") + worlddesc_test_WAInfo(900, id + 2, "never", "")),
              1);
    // The states show which actor was kept. The first id reads "x" and not "sx", so a new actor
    // took its place; the second was left alive and added "q" to its empty state.
    ASSERT_NE(Actor(id), nullptr);
    EXPECT_EQ(std::string(Actor(id)->creation.begin(), Actor(id)->creation.end()), "second");
    EXPECT_EQ(Actor(id)->state, "x");
    EXPECT_EQ(Actor(id + 1)->state, "q");
    EXPECT_EQ(Actor(id + 2), nullptr) << "after the end record";
}

TEST_F(WorldActorStreams, AnIdFromTheCounterRaisesTheSequence) {
    // The number sits above the low ten bits: 5000 << 10 is 0x4E2000, and with the top bit and the
    // 3 the id is 0x804E2003. Loading it must move the counter past 5000, or a later actor could
    // be given a number already in use.
    const std::uint32_t id = 0x80000000u | (5000u << 10) | 3u;
    ASSERT_EQ(Load(worlddesc_test_WAInfo(900, id, "made", "")), 1);
    ASSERT_NE(Actor(id), nullptr);
    EXPECT_EQ(world().NextActorNumber(true), 5001u);
}

TEST_F(WorldActorStreams, CorruptOrOversizeRecordsEndTheWalkAndKeepWhatCameBefore) {
    const std::string good = worlddesc_test_WAInfo(900, 0x1800, "ok", "");
    // Here a wrong magic ends the walk, whereas among editor objects it costs one record only. The
    // message still returns 1, so success says nothing about how many records were read.
    ASSERT_EQ(Load(good + worlddesc_test_WAInfo(900, 0x1C00, "bad", "", 0x1234) + worlddesc_test_WAInfo(900, 0x2000, "late", "")), 1);
    EXPECT_NE(Actor(0x1800), nullptr);
    EXPECT_EQ(Actor(0x2000), nullptr);
    EXPECT_TRUE(world_.Printed("WORLDMGR : Descfile WA spawn failed: WORLDMGR : WAInfo corrupt"));

    // A creation size past the byte count.
    std::string oversize = worlddesc_test_WAInfo(900, 0x2400, "abc", "");
    // Offset 16 holds the low byte of the creation size, which turns 3 into 127 while only three
    // bytes follow the prefix.
    oversize[16] = '\x7F';
    ASSERT_EQ(Load(oversize), 1);
    EXPECT_EQ(Actor(0x2400), nullptr);
    // A record that is only half there.
    ASSERT_EQ(Load(worlddesc_test_WAInfo(900, 0x2800, "abc", "").substr(0, 10)), 1);
    // Ten bytes hold the length word, the magic and half of the type, so no id was ever read.
    EXPECT_EQ(Actor(0x2800), nullptr);
}

TEST_F(WorldActorStreams, SavingWritesOneChunkOfEveryActorsRecords) {
    ASSERT_EQ(Load(worlddesc_test_WAInfo(900, 0x1400, "a", "") + worlddesc_test_WAInfo(900, 0x1800, "b", "")), 1);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    // For saving, the byte count is passed as 0; the size in the chunk header comes from what the
    // actors write.
    WAINFOSTREAM record{static_cast<std::iostream*>(&out), 1, 0};
    ASSERT_EQ(world().ProcessMessage(98, sizeof record, &record), 1);
    const std::string bytes = out.str();
    std::string expected;
    worlddesc_test_U32(expected, 12);
    worlddesc_test_U32(expected, 0x0000FFCF);
    worlddesc_test_U32(expected, 1);
    worlddesc_test_U32(expected, 4);
    // The size 4 is the sum of two actors writing two bytes each. Nothing stands between their
    // outputs, so an actor must write its whole record itself.
    EXPECT_EQ(bytes, expected + "ABAB");
    EXPECT_EQ(world().ProcessMessage(98, 12, &record), 0) << "a record of another size does nothing";
}

TEST_F(WorldActorStreams, AFileStreamSavesAndLoadsAsTheByteStreamDoes) {
    ASSERT_EQ(Load(worlddesc_test_WAInfo(900, 0x1400, "a", "")), 1);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("lead", file);  // the chunk is written where the file stands
    WAINFOSTREAM save{file, 1, 0};
    ASSERT_EQ(world().ProcessMessage(23, sizeof save, &save), 1);
    // Four bytes of lead, sixteen of chunk header and two from the actor make 22. The position
    // must end there so that a caller can go on writing behind the chunk.
    EXPECT_EQ(std::ftell(file), 4 + 16 + 2) << "left at the end";
    std::string bytes(22, '\0');
    // A C stream open for update needs a reposition or a flush between writing and reading; the
    // rewind provides it and goes back to the start.
    std::rewind(file);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::string expected = "lead";
    worlddesc_test_U32(expected, 12);
    worlddesc_test_U32(expected, 0x0000FFCF);
    worlddesc_test_U32(expected, 1);
    worlddesc_test_U32(expected, 2);
    EXPECT_EQ(bytes, expected + "CD");

    // Loading: two records, the first actor reads one of its two state bytes.
    const std::string records = worlddesc_test_WAInfo(900, 0x1800, "b", "xy") + worlddesc_test_WAInfo(900, 0x1C00, "c", "");
    std::FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fwrite(records.data(), 1, records.size(), in), records.size());
    std::rewind(in);
    WAINFOSTREAM load{in, 1, static_cast<std::uint32_t>(records.size())};
    ASSERT_EQ(world().ProcessMessage(24, sizeof load, &load), 1);
    ASSERT_NE(Actor(0x1800), nullptr);
    EXPECT_EQ(Actor(0x1800)->state, "x");
    EXPECT_NE(Actor(0x1C00), nullptr) << "the walk went on past the unread state byte";
    // The records take 27 and 25 bytes, so the walk ends at 52 although the "y" at offset 26 was
    // never read by the actor.
    EXPECT_EQ(std::ftell(in), static_cast<long>(records.size()));
    std::fclose(file);
    std::fclose(in);
}

TEST_F(WorldActorStreams, AnotherKindIsSkippedByItsByteCount) {
    ASSERT_EQ(Load(worlddesc_test_WAInfo(900, 0x1400, "a", ""), 2), 1);
    EXPECT_EQ(Actor(0x1400), nullptr);
    // The position is 25, the length of the one record, so a caller could read on behind it. tellg
    // gives -1 on a failed stream, so this also shows that skipping left the stream usable.
    EXPECT_EQ(stream_.tellg(), static_cast<std::streamoff>(stream_.str().size()));
}

}  // namespace
