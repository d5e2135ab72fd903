/*
 * Builds actor files in memory or on disk with the actorwriter helpers, loads them through
 * kvActor_DefCreateFromFile and checks the resulting def, or the logged error when the load is
 * refused. Most tests go through ReadBytes, which wraps a byte string in a Reader and returns an
 * owning DefPtr. The cache key test opens real disk files instead, because it needs time stamps.
 * Damage is done in two ways: a Faults value changes what the writer puts out, while edits to an
 * Entries list change single entries before ContainerBytes packs them.
 */
#include "engine/Actor/actor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Actor/motion.h"
#include "tests/support/actorfiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"

namespace actorfile_test {

using actorfiles::Reader;
using actorwriter::Entries;
using actorwriter::Faults;

// kvActor_DefDestroy wants the address of a pointer, so the deleter passes that of its own
// parameter. unique_ptr skips the deleter when it holds null, so a refused load needs no cleanup.
struct DefDeleter {
    void operator()(kvActor_Def* def) const { kvActor_DefDestroy(&def); }
};
using DefPtr = std::unique_ptr<kvActor_Def, DefDeleter>;

// The Reader ends with this function, so the def that tests inspect has already outlived the file
// it came from. A failed load comes back as an empty DefPtr.
DefPtr ReadBytes(const std::string& bytes, std::int32_t loadMaterials = 1) {
    Reader reader(bytes);
    return DefPtr(kvActor_DefCreateFromFile(reader.get(), loadMaterials));
}

bool LoggedNumber(const testsupport::EngineErrors& errors, int number) {
    // The closing parenthesis is part of the search text, so 114 does not match a logged "(1140)".
    const std::string wanted = "kvActor_DefCreateFromFile (" + std::to_string(number) + ")";
    for (const std::string& text : errors.Since())
        if (text.find(wanted) != std::string::npos) return true;
    return false;
}

// Motions named after their index, to tell them apart.
class Motions {
public:
    // Each motion is parsed from a minimal text with no paths or events; only its name differs, so
    // index 3 gives "m3".
    explicit Motions(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string text = "MOTN 0.F0\nNameID m" + std::to_string(i) +
                                     "\nMaintainNames 0\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\n"
                                     "PathArray 0\n";
            Reader reader(text);
            motions_.push_back(kvMotion_CreateFromFile(reader.get()));
            EXPECT_NE(motions_.back(), nullptr);
        }
    }
    ~Motions() {
        for (kvMotion*& motion : motions_) kvMotion_Destroy(&motion);
    }
    // The destructor destroys the motions through raw pointers, so a copy would destroy them a
    // second time.
    Motions(const Motions&) = delete;
    Motions& operator=(const Motions&) = delete;
    // The pointers are borrowed: this object still owns the motions and must live until the actor
    // file has been written.
    std::vector<const kvMotion*> List() const { return {motions_.begin(), motions_.end()}; }

private:
    std::vector<kvMotion*> motions_;
};

TEST(ActorFile, ReadsTheBodyAndEveryMotionInIndexOrder) {
    // Eleven is the smallest count that shows a wrong order: sorted as text the names run 0, 1,
    // 10, 2, so index 2 would hold "m10" and fail the name check below.
    Motions motions(11);  // "10" follows "9"
    const std::string bytes = actorwriter::ActorFileBytes(actorfiles::ActorWith(actorfiles::TwoBoneBody(), motions.List()));
    DefPtr def = ReadBytes(bytes);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->Body, nullptr);
    EXPECT_EQ(kvBody_GetBoneCount(def->Body), 2);
    EXPECT_EQ(kvBody_GetMaterialCount(def->Body), 1);
    EXPECT_EQ(def->Body->LoadMaterials, 1);
    ASSERT_EQ(def->MotionCount, 11);
    for (int i = 0; i < 11; ++i) {
        ASSERT_NE(def->Motions[i], nullptr) << i;
        EXPECT_STREQ(kvMotion_GetName(def->Motions[i]), ("m" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(def->RefCount, 0);
    EXPECT_EQ(def->Engine, nullptr);
    for (float distance : def->LodDistances) EXPECT_FLOAT_EQ(distance, 7500.0f);
    // A memory file has no time; the digest is the file's crc32.
    ASSERT_EQ(def->Body->HasKey, 1);
    // The key must describe the whole actor file, not just its "Body" entry, so size and digest
    // are compared with the full byte string.
    EXPECT_EQ(def->Body->Key.TimeLow, 0u);
    EXPECT_EQ(def->Body->Key.SizeLow, bytes.size());
    EXPECT_EQ(def->Body->Key.Digest,
              crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(ActorFile, TheLoadMaterialsFlagReachesTheBody) {
    DefPtr def = ReadBytes(actorwriter::ActorFileBytes(actorfiles::ActorWith(actorfiles::TwoBoneBody())), 0);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->Body, nullptr);
    EXPECT_EQ(def->Body->LoadMaterials, 0);
    // The same body gives one material when the flag is 1, so the zero here comes from the flag
    // and not from the file.
    EXPECT_EQ(kvBody_GetMaterialCount(def->Body), 0);
    EXPECT_EQ(def->MotionCount, 0);
    EXPECT_EQ(def->Motions, nullptr);
}

TEST(ActorFile, WithoutBodyItHoldsMotionsOnly) {
    Motions motions(2);
    actorwriter::Actor actor;
    actor.HasBody = false;
    actor.Motions = motions.List();
    DefPtr def = ReadBytes(actorwriter::ActorFileBytes(actor));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Body, nullptr);
    EXPECT_EQ(def->MotionCount, 2);

    // Nothing at all but an empty "Motions" folder.
    actor.Motions.clear();
    DefPtr empty = ReadBytes(actorwriter::ActorFileBytes(actor));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Body, nullptr);
    EXPECT_EQ(empty->MotionCount, 0);
    EXPECT_EQ(empty->Motions, nullptr);

    // A has-body of 0 leaves a "Body" entry unread, however broken it is.
    Entries entries = actorwriter::ActorEntries(actorfiles::ActorWith(actorfiles::TwoBoneBody()));
    actorwriter::Find(entries, "Body")->Bytes = "broken";
    Faults faults;
    faults.HasBody = 0;
    // The header is made from the actor without body or motions, while the entries still contain
    // "Body". Parsing "broken" would make the load fail, so a def without a body shows that the
    // entry was skipped.
    actorwriter::Find(entries, "Header")->Bytes = actorwriter::HeaderBytes(actor, faults);
    DefPtr unread = ReadBytes(actorwriter::ContainerBytes(entries));
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(unread->Body, nullptr);
}

TEST(ActorFile, ANegativeMotionCountIsNoMotions) {
    Motions motions(1);
    Faults faults;
    // One motion is really stored, so the result must come from the count in the header. The def
    // reports 0, not -3, and the body still loads.
    faults.MotionCount = -3;
    DefPtr def = ReadBytes(
        actorwriter::ActorFileBytes(actorfiles::ActorWith(actorfiles::TwoBoneBody(), motions.List()), faults));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->MotionCount, 0);
    EXPECT_EQ(def->Motions, nullptr);
    EXPECT_NE(def->Body, nullptr);
}

TEST(ActorFile, EveryFailureIsNumbered114AndReturnsNothing) {
    Motions motions(5);
    const actorwriter::Actor actor = actorfiles::ActorWith(actorfiles::TwoBoneBody(), motions.List());
    // A case changes the writer's input through faults, the finished entries through entries, or
    // either one alone.
    struct Case {
        const char* what;
        std::function<void(Faults&)> faults;
        std::function<void(Entries&)> entries;
    };
    // The generic parameter lets this one do-nothing lambda fill both the Faults and the Entries
    // slot.
    const auto keep = [](auto&) {};
    // The actor has motions "0" to "4". A count of 6 therefore fails on the absent "5", and
    // removing "3" leaves a gap although later entries exist.
    const Case cases[] = {
        {"version 0xF0", [](Faults& f) { f.ActorVersion = 0xF0; }, keep},
        {"version 0xF2", [](Faults& f) { f.ActorVersion = 0xF2; }, keep},
        {"wrong tag", [](Faults& f) { f.ActorTag = 0x52544342; }, keep},
        {"no Header", keep, [](Entries& e) { actorwriter::Remove(e, "Header"); }},
        {"no Body", keep, [](Entries& e) { actorwriter::Remove(e, "Body"); }},
        {"no Motions folder",
         keep,
         [](Entries& e) {
             for (int i = 0; i < 5; ++i) actorwriter::Remove(e, "Motions\\" + std::to_string(i));
             actorwriter::Remove(e, "Motions");
         }},
        {"a missing \"3\" of five", keep, [](Entries& e) { actorwriter::Remove(e, "Motions\\3"); }},
        {"more motions than entries", [](Faults& f) { f.MotionCount = 6; }, keep},
        {"a count no folder holds", [](Faults& f) { f.MotionCount = 0x7FFFFFFF; }, keep},
        {"an unreadable motion", keep, [](Entries& e) { actorwriter::Find(e, "Motions\\4")->Bytes = "MTNB"; }},
        {"an unreadable body", keep, [](Entries& e) { actorwriter::Find(e, "Body")->Bytes = "VF00"; }},
        {"a body that fails its own checks", [](Faults& f) { f.LevelCount = 5; }, keep},
    };
    for (const Case& c : cases) {
        Faults faults;
        // Faults must be set before ActorEntries runs, since they shape the bytes it writes; entry
        // edits can only follow once the list exists.
        c.faults(faults);
        Entries entries = actorwriter::ActorEntries(actor, faults);
        c.entries(entries);
        testsupport::EngineErrors errors;
        EXPECT_EQ(ReadBytes(actorwriter::ContainerBytes(entries)), nullptr) << c.what;
        EXPECT_TRUE(LoggedNumber(errors, 114)) << c.what;
    }
    // Every cut of the header fails the same way.
    const std::string header = actorwriter::HeaderBytes(actor);
    // Size 0 leaves a "Header" entry that is present but empty, unlike the "no Header" case. The
    // full length is left out because that header is valid.
    for (std::size_t size = 0; size < header.size(); ++size) {
        Entries entries = actorwriter::ActorEntries(actor);
        actorwriter::Find(entries, "Header")->Bytes = header.substr(0, size);
        testsupport::EngineErrors errors;
        EXPECT_EQ(ReadBytes(actorwriter::ContainerBytes(entries)), nullptr) << size;
        EXPECT_TRUE(LoggedNumber(errors, 114)) << size;
    }
    testsupport::EngineErrors errors;
    EXPECT_EQ(ReadBytes("not a container"), nullptr);
    EXPECT_EQ(kvActor_DefCreateFromFile(nullptr, 1), nullptr);
    EXPECT_TRUE(LoggedNumber(errors, 114));
}

// Two files on disk of equal size and time stamp: only the digest tells them apart.
TEST(ActorFile, EqualSizeAndTimeStillGiveDifferentCacheKeys) {
    testfiles::LogFolder folder;
    testfiles::ClientFolder client(folder.path());
    ASSERT_TRUE(client.ok());
    actorwriter::Body red = actorfiles::TwoBoneBody();
    actorwriter::Body blue = red;
    // Changing one colour value alters the content but not the length, which the size assertion
    // below confirms before the keys are compared.
    blue.Materials[0].Blue = 255;
    actorwriter::WriteActorFile(actorfiles::ActorWith(red), folder / "red.act");
    actorwriter::WriteActorFile(actorfiles::ActorWith(blue), folder / "blue.act");
    actorwriter::WriteActorFile(actorfiles::ActorWith(red), folder / "again.act");
    ASSERT_EQ(std::filesystem::file_size(folder / "red.act"), std::filesystem::file_size(folder / "blue.act"));
    // The stamp is taken once and applied after all three writes, because writing a file would
    // renew its time.
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
    for (const char* name : {"red.act", "blue.act", "again.act"}) std::filesystem::last_write_time(folder / name, stamp);

    auto keyOf = [](const char* name) {
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr, VFileOpen::ReadOnly);
        // The lambda returns a value, so the ASSERT macros, which return void, cannot be used
        // here.
        EXPECT_NE(file, nullptr) << name;
        DefPtr def(kvActor_DefCreateFromFile(file, 1));
        // The loader leaves the file open for its caller to close. The key is read from the def
        // afterwards and returned by value, before the def is destroyed.
        kvVFile_Close(file);
        EXPECT_NE(def, nullptr) << name;
        return def && def->Body ? def->Body->Key : kvMeshCacheKey{};
    };
    const kvMeshCacheKey a = keyOf("red.act"), b = keyOf("blue.act"), c = keyOf("again.act");
    // Joining both halves with OR accepts a time in which just one of them is nonzero.
    EXPECT_NE(a.TimeLow | a.TimeHigh, 0u);
    EXPECT_EQ(a.TimeLow, b.TimeLow);
    EXPECT_EQ(a.TimeHigh, b.TimeHigh);
    EXPECT_EQ(a.SizeLow, b.SizeLow);
    EXPECT_EQ(a.SizeLow, std::filesystem::file_size(folder / "red.act"));
    EXPECT_NE(a.Digest, b.Digest);
    // The same bytes give the same key.
    EXPECT_EQ(a.Digest, c.Digest);
    EXPECT_EQ(a.TimeLow, c.TimeLow);
}

}  // namespace actorfile_test
