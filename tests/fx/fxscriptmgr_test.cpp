// The effect-script registry: where a name's script comes from (the Effects table before
// "Scripts/FX/<name>.fx"), loading once, the placeholder of a malformed script, names
// that must not leave the script folder, the direction frame of a trigger and handles.
#include "fx/fxscriptmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "host/hostcontext.h"
#include "tests/support/buildpaths.h"
#include "tests/support/forcesworld.h"
#include "tests/support/fxprobe.h"
#include "tests/support/logfolder.h"
#include "tests/support/shotdefinitions.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

// Counts the emissions of a trigger: a one-shot element emitting n times.
std::string fxscriptmgr_test_Times(int n) { return "[0, -1, " + std::to_string(n) + "] PARTICLE(GetPos());"; }

// Runs a registry against a script folder and an Effects table that the test controls. The table
// has one valid row, "both", which emits once, and one malformed row, "broken"; other names need a
// file written by Script.
class EffectScripts : public ::testing::Test {
protected:
    EffectScripts()
        : definitions({}, {{"Effects.csv",
                            {{{"EntryId", "1"}, {"Name", "both"}, {"Code", "\"" + fxscriptmgr_test_Times(1) + "\""}},
                             {{"EntryId", "2"}, {"Name", "broken"}, {"Code", "\"[0, 1, 0] SPARKLE(1);\""}}}}}) {
        // With no search folders, scripts can come only from the base folder, which is also where
        // the error log is read. The chain has to exist before a name is looked up.
        SetSearchFolders({});
        SetBaseFolder(logs.path().string());
        FXSCRIPTMGR::CreateEffectChain(&registry);
        std::filesystem::create_directories(logs / "Scripts" / "FX");
    }
    void Script(const std::string& name, const std::string& text) {
        testfiles::WriteFile(logs / "Scripts" / "FX" / (name + ".fx"), text);
    }
    // The emissions of one trigger of a fresh handle of the name; -1 when none is made.
    int Played(const char* name) {
        // The three outcomes differ: -1 means no handle, 0 a handle whose script emits nothing,
        // such as the placeholder, and a positive number the emissions of this call alone. The
        // window starts at 0, where the one-shot scripts fire.
        FXHANDLE* handle = registry.CreateEffect(name);
        if (!handle) return -1;
        const std::size_t before = probe.emissions.size();
        registry.TriggerEffect(handle, 0.0f, 1.0f, {1, 2, 3}, {1, 2, 3}, {0, 0, 1});
        registry.FreeEffect(handle);
        return static_cast<int>(probe.emissions.size() - before);
    }

    // The order matters: the registry takes the context's address and the probe the registry, so
    // each is built after what it uses and destroyed before it.
    testfiles::LogFolder logs;
    testsupport::ShotDefinitions definitions;
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};
    FXSCRIPTMGR registry{&context};
    testsupport::FxProbe probe{registry};
};

TEST_F(EffectScripts, NamesOfOneCharacterOrStartingWithABlankAreNeverLookedUp) {
    // Both files exist, so a refusal can come only from the rule on names and not from a missing
    // file.
    Script("a", fxscriptmgr_test_Times(1));
    Script(" both", fxscriptmgr_test_Times(1));
    for (const char* name : {static_cast<const char*>(nullptr), "", "a", " both"}) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(registry.FindOrLoadScript(name), -1);
        EXPECT_EQ(registry.CreateEffect(name), nullptr);
    }
    EXPECT_TRUE(registry.GetNames().empty());
    EXPECT_EQ(registry.GetEffectChain()->GetScriptCount(), 0);
}

TEST_F(EffectScripts, TheTableComesBeforeTheFileAndAScriptLoadsOnce) {
    // The file would emit five times and the table's row once, so the count tells which source was
    // used.
    Script("both", fxscriptmgr_test_Times(5));
    Script("onlyfile", "// a comment line\n" + fxscriptmgr_test_Times(3) + " // and one after\n");
    EXPECT_EQ(Played("both"), 1) << "the table's code";
    EXPECT_EQ(Played("onlyfile"), 3) << "the file, comments cut";
    const std::int32_t both = registry.FindOrLoadScript("both");
    EXPECT_EQ(registry.FindOrLoadScript("both"), both);
    EXPECT_EQ(Played("both"), 1);
    // Four requests for "both" and one for "onlyfile" leave two scripts in the chain, since a
    // registered name returns its old id.
    EXPECT_EQ(registry.GetEffectChain()->GetScriptCount(), 2) << "each loaded once";
    ASSERT_EQ(registry.GetNames().size(), 2u);
    EXPECT_EQ(registry.GetNames()[0].first, "both");
}

TEST_F(EffectScripts, AMissingFileIsAskedForAgainOnTheNextRequest) {
    // A failed lookup is not remembered. If it were, the file written below would stay unseen and
    // the second call would still give -1.
    EXPECT_EQ(Played("later"), -1);
    EXPECT_TRUE(registry.GetNames().empty()) << "nothing registered";
    Script("later", fxscriptmgr_test_Times(2));
    EXPECT_EQ(Played("later"), 2);
    Script("empty", "// nothing but a comment\n");
    EXPECT_EQ(registry.FindOrLoadScript("empty"), -1) << "no tokens";
    EXPECT_EQ(registry.GetHandleCount(), 0u);
}

TEST_F(EffectScripts, AMalformedScriptIsLoggedOnceAndPlaysThePlaceholder) {
    Script("bad", "[0, 1, 0] PARTICLE();");
    const std::int32_t id = registry.FindOrLoadScript("bad");
    // A malformed script still gets a valid id, so callers receive a working handle that emits
    // nothing, and the name is registered, which keeps later requests from parsing and logging
    // again.
    ASSERT_GE(id, 0);
    EXPECT_EQ(registry.FindOrLoadScript("bad"), id) << "silently the same placeholder";
    EXPECT_EQ(Played("bad"), 0);
    const std::string log = logs.ErrorLog();
    const std::string warning = "PARTICLEMGR : Particle not found/corrupt Scripts/FX/bad.fx";
    ASSERT_NE(log.find(warning), std::string::npos) << log;
    // The search resumes one character after the first match, so any second copy of the warning
    // would be found.
    EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << "once";
    EXPECT_EQ(registry.GetEffectChain()->GetScriptCount(), 1);
    // Malformed code in the table is replaced the same way rather than thrown at the caller.
    EXPECT_EQ(Played("broken"), 0);
    EXPECT_NE(logs.ErrorLog().find("Particle not found/corrupt Effects:broken"), std::string::npos);
}

TEST_F(EffectScripts, ANameNeverReachesAFileOutsideTheScriptFolder) {
    // The files behind these names really exist, inside and outside the script folder, so that
    // only the check on the name can turn them away. Separators of both kinds, a colon and a
    // double dot are refused, and the empty path stands for that refusal.
    testfiles::WriteFile(logs / "secret.fx", fxscriptmgr_test_Times(1));
    std::filesystem::create_directories(logs / "Scripts" / "FX" / "sub");
    Script("sub/inner", fxscriptmgr_test_Times(1));
    for (const char* name : {"../../secret", "..\\..\\secret", "sub/inner", "sub\\inner", "c:secret", "x..y"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FXSCRIPTMGR::ScriptPath(name), "");
        EXPECT_EQ(registry.CreateEffect(name), nullptr);
    }
    EXPECT_EQ(FXSCRIPTMGR::ScriptPath("scanner_shot"), "Scripts/FX/scanner_shot.fx");
}

TEST_F(EffectScripts, ATriggerBuildsTheFrameAcrossItsDirection) {
    ASSERT_GE(probe.Add("frame"), 0);
    FXHANDLE* handle = registry.CreateEffect("frame");
    ASSERT_NE(handle, nullptr);
    // Side is direction cross Y, normalised, and up completes the frame: (0, 0, 2) cross (0, 1, 0)
    // is (-2, 0, 0), which becomes (-1, 0, 0). For a vertical direction that product is zero, so a
    // fixed frame takes its place.
    const struct {
        kvVector3 direction, side, up;
    } cases[] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   // vertical: the fixed frame
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 2}, {-1, 0, 0}, {0, 1, 0}},  // side normalised
    };
    for (const auto& c : cases) {
        registry.TriggerEffect(handle, 0.0f, 1.0f, {0, 0, 0}, {0, 0, 0}, c.direction);
        ASSERT_FALSE(probe.emissions.empty());
        const testsupport::FxEmission& e = probe.emissions.back();
        EXPECT_NEAR(e.side.X, c.side.X, 1e-6f);
        EXPECT_NEAR(e.side.Y, c.side.Y, 1e-6f);
        EXPECT_NEAR(e.side.Z, c.side.Z, 1e-6f);
        EXPECT_NEAR(e.up.X, c.up.X, 1e-6f);
        EXPECT_NEAR(e.up.Y, c.up.Y, 1e-6f);
        EXPECT_NEAR(e.up.Z, c.up.Z, 1e-6f);
    }
    kvTransform turned;
    kvTransform_SetIdentity(&turned);
    kvTransform_RotateY(&turned, 1.5707964f);
    // Given a transform, the trigger takes its axes as they are instead of building a frame:
    // forward becomes the direction, left the side and up stays up.
    registry.TriggerEffectWithTransform(handle, 0.0f, 1.0f, {0, 0, 0}, {0, 0, 0}, turned);
    kvVector3 forward, left, up;
    kvTransform_GetForward(&turned, &forward);
    kvTransform_GetLeft(&turned, &left);
    kvTransform_GetUp(&turned, &up);
    const testsupport::FxEmission& e = probe.emissions.back();
    EXPECT_EQ(e.direction.X, forward.X);
    EXPECT_EQ(e.side.Z, left.Z);
    EXPECT_EQ(e.up.Y, up.Y);
    registry.FreeEffect(handle);
    EXPECT_EQ(registry.GetHandleCount(), 0u);
}

TEST_F(EffectScripts, PlayingOnceLeavesNoHandleAndAFailingScriptStopsOnlyItsTrigger) {
    ASSERT_GE(probe.Add("burst", fxscriptmgr_test_Times(2).c_str()), 0);
    registry.PlayEffectOnce("burst", {4, 5, 6}, {0, 0, 1});
    ASSERT_EQ(probe.emissions.size(), 2u);
    EXPECT_EQ(probe.emissions[0].position.Y, 5.0f);
    // An unknown name is ignored: nothing is emitted, thrown or left behind as a handle.
    registry.PlayEffectOnce("nothing", {4, 5, 6}, {0, 0, 1});
    EXPECT_EQ(probe.emissions.size(), 2u);
    EXPECT_EQ(registry.GetHandleCount(), 0u);

    // A function short of its argument parses but cannot be evaluated.
    ASSERT_GE(probe.Add("short", "[0, -1, 1] QUAKE(Sin(), 1, 1);"), 0);
    // A quake acts on the controlled actor, so one is set here to give the element a target and
    // have its arguments evaluated.
    testsupport::ForcesActor player(&context, 1, 0, {0, 0, 0});
    context.controlledActor = &player;
    FXHANDLE* handle = registry.CreateEffect("short");
    ASSERT_NE(handle, nullptr);
    // The failure repeats on every frame, yet it must neither reach the caller nor fill the log:
    // three triggers leave one message.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_NO_THROW(registry.TriggerEffect(handle, 0.0f, 1.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}));
    registry.FreeEffect(handle);
    context.controlledActor = nullptr;
    EXPECT_TRUE(player.forces.empty());
    const std::string log = logs.ErrorLog();
    const std::size_t told = log.find("FXSCRIPTMGR : OPSTACK::GetItem: Unexpected Type in OpStack");
    ASSERT_NE(told, std::string::npos);
    EXPECT_EQ(log.find("FXSCRIPTMGR : OPSTACK", told + 1), std::string::npos) << "told once";
    // Both calls accept a null handle, so the result of a failed CreateEffect can be passed on
    // unchecked.
    registry.TriggerEffect(nullptr, 0.0f, 1.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 1});
    registry.FreeEffect(nullptr);

    // Execute called directly lets the exception through; the catching and logging belong to the
    // registry's trigger.
    FXHANDLE stray;
    stray.scriptId = 399;
    EXPECT_THROW(registry.GetEffectChain()->Execute(&context, &stray), EXCEPTION);
}

TEST_F(EffectScripts, AFullChainTakesNoMoreScripts) {
    CUSTOMEFFECTCHAIN* chain = registry.GetEffectChain();
    // Loading a null file name still takes a slot and returns its index, which fills the chain
    // without any files.
    for (int i = 0; i < CUSTOMEFFECTCHAIN::MaxScripts; ++i) ASSERT_EQ(chain->LoadScriptFile(nullptr), i);
    EXPECT_EQ(chain->LoadScriptText(fxscriptmgr_test_Times(1).c_str()), -1);
    // The table's code for "both" is valid, so only the lack of a slot makes this fail. The name
    // must stay unregistered, or it would map to a script that was never stored.
    EXPECT_EQ(registry.FindOrLoadScript("both"), -1);
    EXPECT_TRUE(registry.GetNames().empty());
}

TEST_F(EffectScripts, TheSampleScriptsReadCleanlyAndEmit) {
    const std::filesystem::path folder = std::filesystem::path(testfiles::SourceDir()) / "data" / "Scripts" / "FX";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().stem().string();
        names.push_back(name);
        // Each sample is copied into the test's script folder because the registry reads from
        // there and not from the source tree.
        Script(name, testfiles::ReadFile(entry.path()));
        FXHANDLE* handle = registry.CreateEffect(name.c_str());
        ASSERT_NE(handle, nullptr) << name;
        const std::size_t before = probe.emissions.size();
        registry.TriggerEffect(handle, 0.0f, 0.5f, {0, 0, 0}, {0, 0, 100}, {0, 0, 1});
        registry.FreeEffect(handle);
        EXPECT_GT(probe.emissions.size(), before) << name;
    }
    // Directory iteration has no fixed order, so the names are sorted before the comparison. A new
    // sample script has to be added to this list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fieldprojector", "scanner_shot"}));
    // The handle check alone cannot reveal a malformed sample, because the placeholder yields a
    // handle too; the log would show it.
    EXPECT_EQ(logs.ErrorLog().find("Particle not found/corrupt"), std::string::npos);
}

}  // namespace
