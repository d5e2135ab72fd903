/*
 * Checks how a CAMERASET loads, plays and saves its 32 camera flights. Each flight is a kvMotion
 * whose path 0 moves the camera and whose path 1, when there is one, carries a value in its X
 * translation. Helpers build flights from lists of keys, turn them into file bytes and read such
 * bytes back, so a test can compare what a set holds or writes with what it was given. The tests
 * keep two bare slot states apart: null, as in a new set, and a motion without paths, which
 * loading uses as padding.
 */
#include "gamebase/cameraset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "tests/support/animfiles.h"
#include "tests/support/vecmath_expect.h"
#include "tests/support/vfiles.h"

namespace cameraset_test {

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

// A set freed at scope exit.
struct Set {
    CAMERASET* set;
    // EXPECT, not ASSERT, because a fatal assertion returns from its function and cannot be used
    // in a constructor.
    explicit Set(const char* name) : set(CAMERASET::Create(name)) { EXPECT_NE(set, nullptr); }
    ~Set() { CAMERASET::Free(&set); }
    // A copy would hold the same pointer, and both destructors would then free one set.
    Set(const Set&) = delete;
    Set& operator=(const Set&) = delete;
    CAMERASET* operator->() const { return set; }
};

// Owns a motion for one scope, so that a failed ASSERT, which returns from the test early, still
// releases it.
struct Motion {
    kvMotion* motion;
    explicit Motion(kvMotion* m) : motion(m) {}
    ~Motion() { kvMotion_Destroy(&motion); }
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;
};

struct Key {
    float time;
    float x, y, z;
    float turn;  // about Z
};

// Each key goes into the rotation and the translation channel at the same time, so both channels
// end up with as many keys as the list has. The caller owns the path.
kvPath* KeyedPath(const std::vector<Key>& keys) {
    kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
    for (const Key& k : keys) {
        kvTransform t;
        kvTransform_SetRotationZ(&t, k.turn);
        // Assigned after the rotation call, so the key's position stands whatever that call does
        // to the translation.
        t.Translation = {k.x, k.y, k.z};
        EXPECT_TRUE(kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, k.time, &t));
    }
    return path;
}

// A flight: path 0 the camera, path 1 (when given) the value in its X translation.
kvMotion* Flight(const std::vector<Key>& camera, const std::vector<Key>& value = {}) {
    kvMotion* motion = kvMotion_Create(1);
    kvPath* path = KeyedPath(camera);
    EXPECT_TRUE(kvMotion_AddPath(motion, path, "camera", nullptr));
    // Only the local handle is given up here; the motion goes on holding the path, which the tests
    // later sample through it.
    kvPath_Destroy(&path);
    // An empty value list gives a motion of one path, the case in which Sample has no value to
    // hand out.
    if (!value.empty()) {
        kvPath* extra = KeyedPath(value);
        EXPECT_TRUE(kvMotion_AddPath(motion, extra, "value", nullptr));
        kvPath_Destroy(&extra);
    }
    return motion;
}

// The bytes of one motion as a camera file holds it. A file is several of these back to back, so
// tests build one by joining strings.
std::string Binary(const kvMotion* motion) {
    bool ok = false;
    std::string bytes =
        animfiles::Written([&](kvVFile* f) { return kvMotion_WriteToBinaryFile(motion, f); }, &ok);
    EXPECT_TRUE(ok);
    return bytes;
}

// The bytes of a motion without paths. A saved set of three flights is those three plus 29 of
// these, 32 in all.
std::string EmptyBinary() {
    Motion empty(kvMotion_Create(1));
    return Binary(empty.motion);
}

// Three flights with different keys and values, as a ".cam" file of 3 motions holds them.
std::string ThreeFlights() {
    // The path counts of the three flights are 2, 1 and 2, since the second has no value path; the
    // damage test relies on these counts.
    Motion a(Flight({{0, 0, 0, 0, 0}, {4, 40, 0, 8, 0.5f}}, {{0, 1, 0, 0, 0}, {4, 5, 0, 0, 0}}));
    Motion b(Flight({{1, 10, 10, 10, 0}, {2, 20, 5, 0, 1.0f}, {6, -3, 0, 2, 2.0f}}));
    // A single key at 0 gives a flight without length.
    Motion c(Flight({{0, 7, 8, 9, 0.25f}}, {{0, 3, 0, 0, 0}}));
    return Binary(a.motion) + Binary(b.motion) + Binary(c.motion);
}

// Same paths, keys and samples.
void ExpectSameFlight(kvMotion* actual, kvMotion* expected) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The counts are
    // asserted before the loops because they bound the indexes used on both motions.
    ASSERT_NE(actual, nullptr);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(kvMotion_GetPathCount(actual), kvMotion_GetPathCount(expected));
    for (std::int32_t p = 0; p < kvMotion_GetPathCount(expected); ++p) {
        kvPath* a = kvMotion_GetPath(actual, p);
        kvPath* e = kvMotion_GetPath(expected, p);
        for (std::int32_t channel : {kvPath_Rotation, kvPath_Translation}) {
            ASSERT_EQ(kvPath_GetKeyframeCount(a, channel), kvPath_GetKeyframeCount(e, channel));
            for (std::int32_t k = 0; k < kvPath_GetKeyframeCount(e, channel); ++k) {
                SCOPED_TRACE("path " + std::to_string(p) + " channel " + std::to_string(channel) + " key " +
                             std::to_string(k));
                // The two times start out different, so a call that answered true without writing
                // a time would not pass as equal.
                float ta = -1, te = -2;
                kvTransform ka, ke;
                ASSERT_TRUE(kvPath_GetKeyframe(a, k, channel, &ta, &ka));
                ASSERT_TRUE(kvPath_GetKeyframe(e, k, channel, &te, &ke));
                EXPECT_EQ(ta, te);
                testsupport::ExpectNear(ka, ke);
            }
        }
        // For the flights of ThreeFlights these times fall on keys, between them and outside them:
        // 0 lies before the second flight's first key at 1, and 5.5 after the first flight's last
        // key at 4.
        for (float time : {0.0f, 0.5f, 1.5f, 3.0f, 5.5f}) {
            kvTransform sa, se;
            kvPath_Sample(a, time, &sa);
            kvPath_Sample(e, time, &se);
            testsupport::ExpectNear(sa, se);
        }
    }
}

// The motions the bytes hold, read back to back.
std::vector<kvMotion*> ReadAll(const std::string& bytes, std::string* rest = nullptr) {
    animfiles::Reader file(bytes);
    std::vector<kvMotion*> motions;
    // The limit lies above 32, so a file with a few motions too many shows up in the count, while
    // the loop still ends.
    while (motions.size() < 40) {
        // Looks for the end before reading, so that a clean end of the bytes is not handed to the
        // motion reader as a broken motion.
        if (file.get()->file->peek() == std::char_traits<char>::eof()) break;
        kvMotion* motion = kvMotion_CreateFromFile(file.get());
        if (!motion) break;
        motions.push_back(motion);
    }
    // Whatever could not be read as a motion stays in rest; an empty rest means the bytes were
    // motions to the last one. The caller destroys the motions returned.
    if (rest) *rest = file.Rest();
    return motions;
}

void DestroyAll(std::vector<kvMotion*>& motions) {
    // The loop variable is a reference, so each destroy call gets the address of the vector's own
    // entry and not of a copy.
    for (kvMotion*& motion : motions) kvMotion_Destroy(&motion);
}

// A null slot is not an empty motion: Sample answers 0 for a motion without paths, but 1 for a
// slot that holds none.
bool IsEmptyMotion(const kvMotion* motion) { return motion != nullptr && kvMotion_GetPathCount(motion) == 0; }

// A transform with values no flight here produces, put in before a call and compared afterwards to
// show that the call wrote nothing.
kvTransform Untouched() {
    kvTransform t;
    kvTransform_SetScaling(&t, 9, 9, 9);
    t.Translation = {99, 99, 99};
    return t;
}

class CameraSetTest : public testfiles::SearchFolderTest {};

// ---- Loading -----------------------------------------------------------------

TEST_F(CameraSetTest, AWorldWithoutCameraFileGets32EmptyFlights) {
    Set set("worlds/plaza.bsp");
    // Having no camera file is a normal state of a world: the load answers 1 and puts a motion
    // without paths into all 32 slots.
    ASSERT_EQ(CAMERASET::LoadFromWorld(set.set, "worlds/plaza.bsp"), 1);
    for (kvMotion* motion : set->motions) EXPECT_TRUE(IsEmptyMotion(motion));
    // An empty flight has no camera path to play.
    kvTransform camera = Untouched();
    float value = 42;
    // The answer 0 must come with both outputs left alone; 42 and the Untouched transform would
    // betray a stray write.
    EXPECT_EQ(CAMERASET::Sample(set.set, &camera, &value, 1.0f), 0);
    testsupport::ExpectNear(camera, Untouched());
    EXPECT_EQ(value, 42);
}

TEST_F(CameraSetTest, AShortFileIsPaddedWithEmptyFlights) {
    const std::string bytes = ThreeFlights();
    WriteFile(A() / "worlds" / "plaza.cam", bytes);
    Set set("worlds/plaza.bsp");
    ASSERT_EQ(CAMERASET::LoadFromWorld(set.set, "worlds/plaza.bsp"), 1);
    std::vector<kvMotion*> expected = ReadAll(bytes);
    // Fatal, because the loop below indexes expected from 0 to 2.
    ASSERT_EQ(expected.size(), 3u);
    for (int i = 0; i < 3; ++i) ExpectSameFlight(set->motions[i], expected[static_cast<std::size_t>(i)]);
    for (int i = 3; i < CAMERASET::CameraCount; ++i) EXPECT_TRUE(IsEmptyMotion(set->motions[i])) << i;
    DestroyAll(expected);
    EXPECT_EQ(ErrorLog().find("damaged"), std::string::npos);  // a short file is no fault
}

TEST_F(CameraSetTest, ADamagedFileKeepsTheFlightsBeforeTheDamage) {
    const std::string good = ThreeFlights();
    // Supplies a valid fourth motion, from which the damaged tails are made.
    Motion second(Flight({{0, 1, 1, 1, 0}, {3, 2, 2, 2, 0}}));
    const std::string whole = Binary(second.motion);
    // The tail begins where motion 3 is expected. The junk case has a whole motion after the junk,
    // which shows that the loader does not search ahead for the next valid one.
    struct Case {
        const char* name;
        std::string tail;
    } cases[] = {
        {"cut inside a motion", whole.substr(0, whole.size() - 5)},
        {"not a motion", "JUNKJUNKJUNK" + whole},
        {"a motion tag and nothing more", "MTNB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(A() / "worlds" / "plaza.cam", good + c.tail);
        Set set("worlds/plaza.bsp");
        // Damage does not fail the load: the answer is still 1, and the slots from 3 to 31 are
        // padded like those of a short file.
        ASSERT_EQ(CAMERASET::LoadFromWorld(set.set, "worlds/plaza.bsp"), 1);
        const std::int32_t pathCounts[] = {2, 1, 2};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(kvMotion_GetPathCount(set->motions[i]), pathCounts[i]) << i;
        // Nothing after the damage is trusted, even a whole motion that follows it.
        for (int i = 3; i < CAMERASET::CameraCount; ++i) EXPECT_TRUE(IsEmptyMotion(set->motions[i])) << i;
    }
    // Motions are counted from 0 in the message, so motion 3 is the first one after the three good
    // ones.
    EXPECT_NE(ErrorLog().find("motion 3 is damaged"), std::string::npos);
}

TEST_F(CameraSetTest, LoadingFromMemoryMatchesLoadingFromTheWorld) {
    // The fourth motion in the bytes is itself empty, so slot 3 is read while slots 4 to 31 are
    // padded; both must look alike in the two sets.
    const std::string bytes = ThreeFlights() + EmptyBinary();
    WriteFile(A() / "worlds" / "plaza.cam", bytes);
    Set fromWorld("worlds/plaza.bsp");
    Set fromMemory("Test");
    ASSERT_EQ(CAMERASET::LoadFromWorld(fromWorld.set, "worlds/plaza.bsp"), 1);
    ASSERT_EQ(CAMERASET::LoadFromMemory(fromMemory.set, bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
    for (int i = 0; i < CAMERASET::CameraCount; ++i) {
        SCOPED_TRACE(i);
        ExpectSameFlight(fromMemory->motions[i], fromWorld->motions[i]);
    }
}

TEST_F(CameraSetTest, AnEmptyMemoryBlockGivesNoMotionsAndNullDataIsRefused) {
    const std::string bytes = ThreeFlights();
    Set set("Test");
    ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
    // A size of 0 succeeds, yet it drops the flights loaded before and pads nothing, so the slots
    // are null and not empty motions.
    ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, bytes.data(), 0), 1);
    for (kvMotion* motion : set->motions) EXPECT_EQ(motion, nullptr);

    // Filled again so that the refused call has flights to drop: null data answers 0, but the
    // slots are cleared all the same.
    ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
    EXPECT_EQ(CAMERASET::LoadFromMemory(set.set, nullptr, 12), 0);
    for (kvMotion* motion : set->motions) EXPECT_EQ(motion, nullptr);
    EXPECT_EQ(CAMERASET::LoadFromMemory(set.set, bytes.data(), -1), 0);
    EXPECT_EQ(CAMERASET::LoadFromMemory(nullptr, bytes.data(), 4), 0);

    // A block of no motion at all still gives a playable (empty) set.
    const std::string junk = "not a camera set";
    // Unlike a size of 0, a block with bytes in it is padded to 32 even when no motion could be
    // read from it.
    ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, junk.data(), static_cast<std::int32_t>(junk.size())), 1);
    for (kvMotion* motion : set->motions) EXPECT_TRUE(IsEmptyMotion(motion));
}

// ---- File names ----------------------------------------------------------------

TEST_F(CameraSetTest, TheCameraFileIsTheLowerCasedNameWithTheFirstBspTurned) {
    const std::string bytes = ThreeFlights();
    // Only the first ".bsp" is turned, wherever it stands: "docks.bsp.bsp" becomes
    // "docks.cam.bsp", and "a.bspx" becomes "a.camx" although the match is not at the end. Letter
    // case and the backslash are levelled too.
    struct Case {
        const char* world;
        fs::path file;  // under the base folder
    } cases[] = {
        {"Worlds/Plaza.BSP", fs::path("worlds") / "plaza.cam"},
        {"worlds\\DOCKS.bsp.bsp", fs::path("worlds") / "docks.cam.bsp"},
        {"a.bspx", "a.camx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        Set set(c.world);
        ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
        ASSERT_EQ(CAMERASET::Save(set.set), 1);
        // Written in the lower-case spelling, nowhere else.
        EXPECT_EQ(ReadFile(C() / c.file).size(), bytes.size() + 29 * EmptyBinary().size());
        std::vector<std::string> names;
        // For "a.bspx" the parent path is empty, so the base folder itself is listed; subfolders
        // are passed over because only regular files count.
        for (const auto& entry : fs::directory_iterator(C() / c.file.parent_path()))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{c.file.filename().string()});
        // And read back from there.
        Set back("x.bsp");
        // The set was created under another name, so this shows that the load goes by the name
        // passed in and not by the one stored at creation.
        ASSERT_EQ(CAMERASET::LoadFromWorld(back.set, c.world), 1);
        ExpectSameFlight(back->motions[2], set->motions[2]);
        // Two cases share the worlds folder, and the listing expects exactly one file there.
        fs::remove(C() / c.file);
    }
}

TEST_F(CameraSetTest, ANameWithoutBspHasNoCameraFile) {
    const std::string bytes = ThreeFlights();
    WriteFile(A() / "worlds" / "plaza", bytes);  // the very name, unchanged, must not be read
    WriteFile(A() / "worlds" / "plaza.cam", bytes);
    // One name lacks the extension, one is a letter short, one already ends in ".cam" and one is
    // empty; none contains ".bsp".
    for (const char* name : {"worlds/plaza", "worlds/plaza.bs", "worlds/plaza.cam", ""}) {
        SCOPED_TRACE(name);
        Set set(name);
        EXPECT_EQ(CAMERASET::LoadFromWorld(set.set, name), 0);
        // A refused name leaves the slots null, whereas a good name without a file would have
        // padded them.
        for (kvMotion* motion : set->motions) EXPECT_EQ(motion, nullptr);
        // Save answers 1 for a set without motion 0, so the set is filled first; the 0 below then
        // comes from the name.
        ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
        EXPECT_EQ(CAMERASET::Save(set.set), 0);
    }
    EXPECT_EQ(CAMERASET::LoadFromWorld(nullptr, "worlds/plaza.bsp"), 0);
    Set set("worlds/plaza.bsp");
    EXPECT_EQ(CAMERASET::LoadFromWorld(set.set, nullptr), 0);
    EXPECT_TRUE(fs::is_empty(C()));
    EXPECT_NE(ErrorLog().find("has no .bsp"), std::string::npos);
}

TEST_F(CameraSetTest, ANameTooLongForTheSetIsLeftEmpty) {
    const std::string bytes = ThreeFlights();
    // "w/" and ".bsp" take 6 characters, so a length of 126 needs 120 letters q between them.
    const auto worldOf = [](std::size_t length) { return "w/" + std::string(length - 6, 'q') + ".bsp"; };
    struct Case {
        std::size_t length;
        bool kept;
    } cases[] = {{126, true}, {127, false}, {300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string world = worldOf(c.length);
        ASSERT_EQ(world.size(), c.length);
        Set set(world.c_str());
        // A name of 127 characters or more is dropped whole, not cut, since a cut name could point
        // at another world's file.
        EXPECT_EQ(std::string(set->name), c.kept ? world : "");
        ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, bytes.data(), static_cast<std::int32_t>(bytes.size())), 1);
        // A dropped name is empty and so has no ".bsp" to turn, which is why the save is refused.
        EXPECT_EQ(CAMERASET::Save(set.set), c.kept ? 1 : 0);
        std::string file = world;
        file.replace(file.size() - 4, 4, ".cam");
        std::error_code error;  // the longest names are too long for the disk too
        // The overload with an error code answers false for a path the disk cannot hold, where the
        // other one would throw.
        EXPECT_EQ(fs::exists(C() / file, error), c.kept);
    }
    Set unnamed(nullptr);
    EXPECT_EQ(std::string(unnamed->name), "");
}

// ---- Saving --------------------------------------------------------------------

TEST_F(CameraSetTest, SaveWrites32BinaryMotionsThatLoadBackTheSame) {
    WriteFile(C() / "worlds" / "plaza.cam", ThreeFlights());
    Set set("worlds/plaza.bsp");
    ASSERT_EQ(CAMERASET::LoadFromWorld(set.set, "worlds/plaza.bsp"), 1);
    // The editor puts a new flight in place of an empty one.
    kvMotion_Destroy(&set->motions[20]);
    set->motions[20] = Flight({{0, 5, 5, 5, 0}, {9, -5, 6, 7, 3.0f}}, {{0, 11, 0, 0, 0}});
    ASSERT_EQ(CAMERASET::Save(set.set), 1);

    const std::string bytes = ReadFile(C() / "worlds" / "plaza.cam");
    std::string expected;
    for (kvMotion* motion : set->motions) expected += Binary(motion);
    EXPECT_EQ(bytes, expected);  // back to back, nothing before or after
    std::string rest;
    std::vector<kvMotion*> inFile = ReadAll(bytes, &rest);
    // The reader takes up to 40 motions, so a file with more than 32 would be noticed here.
    EXPECT_EQ(inFile.size(), 32u);
    EXPECT_EQ(rest, "");
    DestroyAll(inFile);
    // A save goes through this temporary name, and a successful one must not leave it behind.
    EXPECT_FALSE(fs::exists(C() / "worlds" / "plaza.cam.tmp"));

    Set back("worlds/plaza.bsp");
    ASSERT_EQ(CAMERASET::LoadFromWorld(back.set, "worlds/plaza.bsp"), 1);
    for (int i = 0; i < CAMERASET::CameraCount; ++i) {
        SCOPED_TRACE(i);
        ExpectSameFlight(back->motions[i], set->motions[i]);
    }
    kvTransform camera;
    float value = 0;
    CAMERASET::SelectCamera(back.set, 20);
    ASSERT_EQ(CAMERASET::Sample(back.set, &camera, &value, 9.0f), 1);  // fmod(9, 9) + 0: the start
    EXPECT_FLOAT_EQ(camera.Translation.X, 5);
    EXPECT_FLOAT_EQ(value, 11);
}

TEST_F(CameraSetTest, ASetWithoutMotionZeroWritesNothingAndSucceeds) {
    Set set("worlds/plaza.bsp");
    // A load of size 0 leaves slot 0 null, which is what this test needs; a padded set has an
    // empty motion there and would be written.
    ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, "", 0), 1);
    EXPECT_EQ(CAMERASET::Save(set.set), 1);
    EXPECT_TRUE(fs::is_empty(C()));
    kvTransform camera = Untouched();
    float value = 42;
    // With no motion in the slot, Sample answers 1 and writes nothing.
    EXPECT_EQ(CAMERASET::Sample(set.set, &camera, &value, 1.0f), 1);
    testsupport::ExpectNear(camera, Untouched());
    EXPECT_EQ(value, 42);
}

TEST_F(CameraSetTest, AFailedSaveAnswers0AndKeepsTheFileSavedBefore) {
    const std::string before = ThreeFlights();
    WriteFile(C() / "worlds" / "plaza.cam", before);

    Set set("worlds/plaza.bsp");
    ASSERT_EQ(CAMERASET::LoadFromMemory(set.set, before.data(), static_cast<std::int32_t>(before.size())), 1);
    // Slots 0 to 4 can still be written, so the save fails partway through; the file saved before
    // must not show any of it.
    kvMotion_Destroy(&set->motions[5]);  // motion 5 cannot be written
    EXPECT_EQ(CAMERASET::Save(set.set), 0);
    EXPECT_EQ(ReadFile(C() / "worlds" / "plaza.cam"), before);
    EXPECT_NE(ErrorLog().find("writing motion 5"), std::string::npos);

    // A file that cannot be opened for writing.
    set->motions[5] = kvMotion_Create(1);
    // A file left under this name by the failed save would stand in the way of the folder created
    // next.
    fs::remove(C() / "worlds" / "plaza.cam.tmp");
    // A folder under the temporary name keeps the save from opening a file there.
    fs::create_directories(C() / "worlds" / "plaza.cam.tmp");
    EXPECT_EQ(CAMERASET::Save(set.set), 0);
    EXPECT_EQ(ReadFile(C() / "worlds" / "plaza.cam"), before);

    EXPECT_EQ(CAMERASET::Save(nullptr), 0);
}

// ---- Playback ------------------------------------------------------------------

// Path 0 from 2 s to 10 s, X from 20 to 100; path 1's X from 1 to 9 over the same span.
kvMotion* TwoToTen() {
    // X grows by 10 a second, so it is 20 + (t - 2) * 10 at time t, and the value is 1 + (t - 2).
    // The 7s in path 1 would show if Y or Z were taken for the value.
    return Flight({{2, 20, 0, 0, 0}, {10, 100, 0, 0, 0}}, {{2, 1, 7, 7, 0}, {10, 9, 7, 7, 0}});
}

TEST_F(CameraSetTest, AFlightPlaysAtTheTimeModuloItsEndAndStartsAgainWhenItWraps) {
    Set set("worlds/plaza.bsp");
    set->motions[0] = TwoToTen();
    kvTransform camera;
    float value = 0;
    // The steps run on from one another. The sample time is fmod(time, 10) + 2, the flight's end
    // and its start: a time of 4 samples at 6, and 8 samples at 10.
    struct Step {
        float elapsed;
        float at;  // the sample time
        float timeAfter;
    } steps[] = {
        {4, 6, 4},
        {4, 10, 8},
        {5, 5, 0},  // 13 s in all: fmod(13, 10) + 2 = 5 falls below 10, so the time starts again
        {1, 3, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.elapsed);
        ASSERT_EQ(CAMERASET::Sample(set.set, &camera, &value, s.elapsed), 1);
        EXPECT_NEAR(camera.Translation.X, 20 + (s.at - 2) * 10, 1e-4f);
        EXPECT_NEAR(value, 1 + (s.at - 2), 1e-4f);  // path 1's X, not its Y or Z
        EXPECT_FLOAT_EQ(CAMERASET::GetTime(set.set), s.timeAfter);
    }

    // 13 s in one step: the sample time rose from 2 to 5, so no wrap yet.
    CAMERASET::SetTime(set.set, 0);
    ASSERT_EQ(CAMERASET::Sample(set.set, &camera, &value, 13), 1);
    EXPECT_NEAR(camera.Translation.X, 50, 1e-4f);
    EXPECT_NEAR(value, 4, 1e-4f);
    // The time kept is the running total of 13, not the sample time of 5.
    EXPECT_FLOAT_EQ(CAMERASET::GetTime(set.set), 13);
}

TEST_F(CameraSetTest, AFlightWithoutLengthIsHeldAtItsStart) {
    Set set("worlds/plaza.bsp");
    // The only key lies at 0, so the end is 0 as well, and a plain fmod by 0 would give NaN. Such
    // a flight is sampled at its start and its time stays 0.
    set->motions[0] = Flight({{0, 7, 8, 9, 0}}, {{0, 3, 0, 0, 0}});
    for (float elapsed : {0.0f, 0.5f, 3.0f}) {
        SCOPED_TRACE(elapsed);
        kvTransform camera = Untouched();
        float value = 0;
        ASSERT_EQ(CAMERASET::Sample(set.set, &camera, &value, elapsed), 1);
        testsupport::ExpectNear(camera.Translation, kvVector3{7, 8, 9});
        EXPECT_FLOAT_EQ(value, 3);
        EXPECT_EQ(CAMERASET::GetTime(set.set), 0);
    }
}

TEST_F(CameraSetTest, ABadTimeStepDoesNotStickToTheFlight) {
    Set set("worlds/plaza.bsp");
    set->motions[0] = TwoToTen();
    kvTransform camera;
    float value = 0;
    // Added to the time, both would make fmod give NaN, and a NaN kept as the time would spoil
    // every later sum.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // Starts from 3, so that the 0 read afterwards must have been set by Sample.
        CAMERASET::SetTime(set.set, 3);
        ASSERT_EQ(CAMERASET::Sample(set.set, &camera, &value, bad), 1);
        EXPECT_EQ(CAMERASET::GetTime(set.set), 0);
        EXPECT_TRUE(std::isfinite(camera.Translation.X));
        EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(CameraSetTest, AFlightWithoutValuePathLeavesTheValue) {
    Set set("worlds/plaza.bsp");
    set->motions[0] = Flight({{0, 0, 0, 0, 0}, {4, 8, 0, 0, 0}});
    kvTransform camera;
    float value = 42;
    ASSERT_EQ(CAMERASET::Sample(set.set, &camera, &value, 1), 1);
    // X runs from 0 to 8 in 4 seconds, which makes 2 after the first.
    EXPECT_NEAR(camera.Translation.X, 2, 1e-5f);
    EXPECT_EQ(value, 42);
    // A camera path without keys has nothing to play.
    kvMotion_Destroy(&set->motions[0]);
    set->motions[0] = kvMotion_Create(1);
    // The motion now has a path 0 but no key in it, and Sample answers 0 just as for a motion
    // without paths.
    kvPath* keyless = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
    ASSERT_TRUE(kvMotion_AddPath(set->motions[0], keyless, "camera", nullptr));
    kvPath_Destroy(&keyless);
    camera = Untouched();
    EXPECT_EQ(CAMERASET::Sample(set.set, &camera, &value, 1), 0);
    testsupport::ExpectNear(camera, Untouched());
}

TEST_F(CameraSetTest, SelectingAFlightKeepsToTheThirtyTwo) {
    Set set("worlds/plaza.bsp");
    ASSERT_EQ(CAMERASET::LoadFromWorld(set.set, "worlds/plaza.bsp"), 1);
    kvMotion_Destroy(&set->motions[31]);
    set->motions[31] = Flight({{0, 31, 0, 0, 0}, {1, 31, 0, 0, 0}});
    CAMERASET::SelectCamera(set.set, 31);
    // A refused index leaves the selection as it is. The negative ones tell this apart from
    // clamping, which would give 0 and not 31.
    for (std::int32_t index : {32, -1, std::numeric_limits<std::int32_t>::min(), 1000}) {
        CAMERASET::SelectCamera(set.set, index);
        EXPECT_EQ(set->current, 31) << index;
    }
    kvTransform camera;
    float value = 0;
    ASSERT_EQ(CAMERASET::Sample(set.set, &camera, &value, 0.5f), 1);
    EXPECT_FLOAT_EQ(camera.Translation.X, 31);
    CAMERASET::ResetCamera(set.set);
    EXPECT_EQ(set->current, 0);
    EXPECT_EQ(CAMERASET::Sample(set.set, &camera, &value, 0.5f), 0);  // flight 0 is empty

    // The fields are open to the editor: a stray index plays flight 0, never past the end.
    set->current = 77;
    EXPECT_EQ(CAMERASET::Sample(set.set, &camera, &value, 0.5f), 0);
    EXPECT_EQ(set->current, 0);
    CAMERASET::SetTime(set.set, 1.25f);
    EXPECT_EQ(CAMERASET::GetTime(set.set), 1.25f);
    EXPECT_EQ(CAMERASET::GetTime(nullptr), 0);
    EXPECT_EQ(CAMERASET::Sample(nullptr, &camera, &value, 0.5f), 0);
}

// ---- Lifetime ------------------------------------------------------------------

TEST_F(CameraSetTest, ANewSetIsEmptyAndFreeClearsTheCallersPointer) {
    CAMERASET* set = CAMERASET::Create("worlds/plaza.bsp");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(std::string(set->name), "worlds/plaza.bsp");
    EXPECT_EQ(set->current, 0);
    EXPECT_EQ(set->time, 0);
    for (kvMotion* motion : set->motions) EXPECT_EQ(motion, nullptr);
    ASSERT_EQ(CAMERASET::LoadFromWorld(set, "worlds/plaza.bsp"), 1);
    // Free takes the address of the pointer so that it can set it to null, which is what makes the
    // second call below do nothing.
    CAMERASET::Free(&set);
    EXPECT_EQ(set, nullptr);
    CAMERASET::Free(&set);  // twice is harmless
    CAMERASET::Free(nullptr);
}

}  // namespace cameraset_test
