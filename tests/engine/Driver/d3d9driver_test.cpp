/*
 * Calls the D3D9 driver through its record of function pointers, and through a few free functions,
 * against a recording fake of Direct3D 9. A test installs a fake, runs an operation, then reads
 * back the driver's globals, the calls and live objects the fake counted, and the game-log lines.
 * The driver's state, its Direct3D object and its settings are shared by the whole process, so the
 * fixture resets them around each of its tests and shuts the driver down while the fake still
 * exists. Checks of constant data, such as the record's fields and the pixel formats, run without
 * the fixture.
 */
#include "engine/Driver/d3d9driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/Driver/d3d9enum.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"

namespace {

using testsupport::FakeAdapter;
using testsupport::ScopedRecordingD3D;

// Holds the log folder and, when a test asks for one, the fake Direct3D. A test that leaves out
// Fake() runs with none installed by the fixture.
class D3D9DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger is touched before its level setting is looked up: the result of Find() is
        // dereferenced at once, so the entry has to exist by then.
        D3D9_GpuLog();
        // The start-up and shutdown lines checked below are informational; at the ERROR level set
        // again in TearDown() they would not be there to find.
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        // Written directly rather than through a driver call, so that a test can tell a changed
        // state from an unchanged one whatever ran before it.
        D3D9_DriverState = 0;
    }
    // The driver lets go of the fake before the fake goes.
    void TearDown() override {
        D3D9_Shutdown();
        fake_.reset();
        // The setting outlives the test, so it is put back for the tests that run later in the
        // same process.
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    // Installs a fake with the given adapters, one default adapter if none are named. A second
    // call in one test destroys the first fake before building the next, so the driver must hold
    // nothing from it by then. The returned reference ends with that or with TearDown().
    ScopedRecordingD3D& Fake(std::vector<FakeAdapter> adapters = {testsupport::DefaultFakeAdapter()}) {
        fake_.emplace(std::move(adapters));
        return *fake_;
    }

    // The message part of every game-log line so far.
    std::vector<std::string> LogMessages() { return logs_.Messages(); }
    bool Logged(const std::string& message) {
        // Compares whole messages, so a longer line that merely contains the text does not count.
        const auto messages = LogMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    // The expected lines appear in this order (other lines may come between them).
    void ExpectLoggedInOrder(const std::vector<std::string>& expected) {
        const auto messages = LogMessages();
        auto at = messages.begin();
        for (const std::string& line : expected) {
            // Each search starts just past the previous match. For a log of "a", "x", "b" the list
            // {"a", "b"} passes, while {"b", "a"} fails at "a". A line named twice has to be
            // logged twice.
            at = std::find(at, messages.end(), line);
            // The assertion returns from this helper alone, so the calling test goes on. It also
            // keeps the increment below from stepping past the end.
            ASSERT_NE(at, messages.end()) << "missing or out of order: " << line;
            ++at;
        }
    }

    testfiles::GameLogFolder logs_;
    // Optional so that it can be built late with the adapters a test wants, and destroyed early,
    // straight after the driver's shutdown.
    std::optional<ScopedRecordingD3D> fake_;
};

// --- the record

TEST(D3D9DriverRecordTest, StaticFields) {
    EXPECT_STREQ(D3D9Driver.Name, "D3D9 driver. v100.5.");
    EXPECT_EQ(D3D9Driver.VersionMajor, 100);
    EXPECT_EQ(D3D9Driver.VersionMinor, 5);
    EXPECT_EQ(D3D9Driver.Unused[0], 0);
    EXPECT_EQ(D3D9Driver.Unused[1], 0);
    EXPECT_EQ(D3D9Driver.MaxBones, 20);
    EXPECT_EQ(D3D9Driver.NumRenderedPolys, 0);
    ASSERT_NE(D3D9Driver.CacheInfo, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(D3D9Driver.CacheInfo[i], 0);
    // Both words hold the same function, so a change to one of them has to be made with the other
    // in mind.
    EXPECT_EQ(D3D9Driver.FlushBatch, D3D9Driver.EndWorld);
}

TEST(D3D9DriverRecordTest, WordsNotOfferedAreNull) {
    EXPECT_EQ(D3D9Driver.THandle_SetPalette, nullptr);
    EXPECT_EQ(D3D9Driver.THandle_SetAlpha, nullptr);
    EXPECT_EQ(D3D9Driver.THandle_GetAlpha, nullptr);
    EXPECT_EQ(D3D9Driver.Word33, nullptr);
    EXPECT_EQ(D3D9Driver.Word58, nullptr);
    EXPECT_EQ(D3D9Driver.Word59, nullptr);
    EXPECT_EQ(D3D9Driver.TriangleHook, nullptr);
    // The engine fills these two itself.
    EXPECT_EQ(D3D9Driver.SetupLightmap, nullptr);
    EXPECT_EQ(D3D9Driver.EngineInfo, nullptr);
}

// Walks the record as if it were a plain array, so an operation that was left null is reported by
// its word number. Of the 76 words from 0 to 75, 12 are skipped and 64 are checked.
TEST(D3D9DriverRecordTest, EveryOperationWordIsSet) {
    // Words 0..75 as one array of pointers; those not offered or data are skipped.
    static_assert(sizeof(D3D9Driver.EnumSubDrivers) == sizeof(void*));
    const auto* words = reinterpret_cast<void* const*>(&D3D9Driver.EnumSubDrivers);
    const int notOperations[] = {12, 13, 14, 15, 33, 34, 35, 39, 41, 58, 59, 71};
    for (int word = 0; word <= 75; ++word) {
        // The skip comes before the element is read, so words that hold data are not taken for
        // pointers.
        if (std::find(std::begin(notOperations), std::end(notOperations), word) != std::end(notOperations)) continue;
        EXPECT_NE(words[word], nullptr) << "word " << word;
    }
    // Guards the array view itself: if a field were added, removed or padded differently before
    // Word75, index 75 would land elsewhere and the word numbers above would be wrong.
    EXPECT_EQ(reinterpret_cast<const void*>(&words[75]), reinterpret_cast<const void*>(&D3D9Driver.Word75));
}

TEST_F(D3D9DriverTest, WordsWithoutWorkAnswerWithoutEffect) {
    // Installed although no Direct3D call is expected: the recorder is what can show that none was
    // made.
    ScopedRecordingD3D& d3d = Fake();
    const std::pair<int, DRV_Word> words[] = {
        {5, D3D9Driver.Reset},        {6, D3D9Driver.UpdateWindow}, {7, D3D9Driver.Word7},
        {17, D3D9Driver.Word17},      {20, D3D9Driver.Word20},      {26, D3D9Driver.EndActors},
        {27, D3D9Driver.BeginModels}, {28, D3D9Driver.EndModels},   {44, D3D9Driver.Word44},
        {45, D3D9Driver.Word45},      {46, D3D9Driver.Word46},      {50, D3D9Driver.Word50},
        {51, D3D9Driver.Word51},      {56, D3D9Driver.Word56},
    };
    // A value other than 0, so that a word which reset the state would be noticed at the end.
    D3D9_DriverState = 2;
    for (const auto& [number, word] : words) {
        ASSERT_NE(word, nullptr) << "word " << number;
        EXPECT_EQ(word(), 1) << "word " << number;
    }
    // Kept out of the table because its answer is 0 where the others give 1.
    ASSERT_NE(D3D9Driver.Word18, nullptr);
    EXPECT_EQ(D3D9Driver.Word18(), 0);
    D3D9Driver.Word75();

    EXPECT_EQ(D3D9_DriverState, 2);
    EXPECT_TRUE(d3d.State().Calls().empty());
    EXPECT_EQ(D3DObject_Get(), nullptr);
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(D3D9DriverTest, GetGammaWritesOne) {
    // Starts at 0 so that the 1 can only come from the driver's write.
    float gamma = 0.0f;
    EXPECT_EQ(D3D9Driver.GetGamma(&gamma), 1);
    EXPECT_EQ(gamma, 1.0f);
}

TEST_F(D3D9DriverTest, DriverHookHandsOutTheRecordAndResetsTheState) {
    // Set to a non-zero value first; otherwise the reset to 0 could not be told from a hook that
    // leaves the state alone.
    D3D9_DriverState = 3;
    DRV_Driver* driver = nullptr;
    EXPECT_EQ(DriverHook(&driver), 1);
    EXPECT_EQ(driver, &D3D9Driver);
    EXPECT_EQ(D3D9_DriverState, 0);
    EXPECT_TRUE(Logged("Processing driver hook"));
}

// --- pixel formats

struct SeenFormats {
    std::vector<DRV_PixelFormat> formats;
    // Far above the number of formats offered, so by default the callback does not end the walk.
    std::size_t stopAfter = 100;
};

// Stores a copy of each format and answers 1 to go on or 0 to stop. The size is compared after the
// push: with stopAfter at 1 the first call already answers 0, leaving exactly one entry.
std::int32_t CollectFormat(DRV_PixelFormat* format, void* user) {
    auto* seen = static_cast<SeenFormats*>(user);
    seen->formats.push_back(*format);
    return seen->formats.size() < seen->stopAfter ? 1 : 0;
}

TEST(D3D9PixelFormatsTest, OffersTheSixInOrder) {
    SeenFormats seen;
    EXPECT_EQ(D3D9Driver.EnumPixelFormats(CollectFormat, &seen), 1);
    const DRV_PixelFormat expected[] = {
        {kvPixelFormat_XRGB32, 0x80002}, {kvPixelFormat_ARGB32, 0x90002}, {kvPixelFormat_XRGB32, 0x2},
        {kvPixelFormat_ARGB32, 0x40002}, {kvPixelFormat_XRGB32, 0x20001}, {kvPixelFormat_XRGB32, 0x4},
    };
    // Stops the test on a wrong count, since the loop below indexes the expected array by the
    // number of formats seen.
    ASSERT_EQ(seen.formats.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.formats.size(); ++i) {
        EXPECT_EQ(seen.formats[i].PixelFormat, expected[i].PixelFormat) << i;
        EXPECT_EQ(seen.formats[i].Flags, expected[i].Flags) << i;
    }
}

TEST(D3D9PixelFormatsTest, StopsWhenTheCallbackAnswersZero) {
    for (std::size_t stopAfter : {1u, 3u}) {
        SeenFormats seen;
        seen.stopAfter = stopAfter;
        // Ending the walk early is not a failure: the answer is 1 here just as it is after a full
        // walk.
        EXPECT_EQ(D3D9Driver.EnumPixelFormats(CollectFormat, &seen), 1);
        EXPECT_EQ(seen.formats.size(), stopAfter);
    }
}

// --- sub-drivers

struct SeenDrivers {
    std::vector<std::pair<std::int32_t, std::string>> drivers;
    std::size_t stopAfter = 100;
};

// Follows the same stop rule as CollectFormat(). The name is turned into a string of its own, so
// the list does not depend on how long the driver keeps its text.
std::int32_t CollectDriver(std::int32_t index, const char* name, void* user) {
    auto* seen = static_cast<SeenDrivers*>(user);
    seen->drivers.emplace_back(index, name);
    return seen->drivers.size() < seen->stopAfter ? 1 : 0;
}

FakeAdapter Described(const char* description) {
    FakeAdapter adapter = testsupport::DefaultFakeAdapter();
    adapter.Description = description;
    return adapter;
}

TEST_F(D3D9DriverTest, SubDriversKeepTheAdapterOrdinalsAcrossAGap) {
    // The adapter in the middle has an empty description and is left out. The third still reports
    // index 2 and the prefix "(D3D9/2)", because numbers follow the adapter's ordinal and not its
    // place among the reported names.
    ScopedRecordingD3D& d3d = Fake({Described("First GPU"), Described(""), Described("Third GPU")});
    // Preset to the started value so that the fall to 0 checked below proves the shutdown.
    D3D9_DriverState = 1;
    SeenDrivers seen;
    EXPECT_EQ(D3D9Driver.EnumSubDrivers(CollectDriver, &seen), 1);

    ASSERT_EQ(seen.drivers.size(), 2u);
    EXPECT_EQ(seen.drivers[0], std::make_pair(0, std::string("(D3D9/0) First GPU")));
    EXPECT_EQ(seen.drivers[1], std::make_pair(2, std::string("(D3D9/2) Third GPU")));
    // It shuts the driver down again.
    EXPECT_EQ(D3DObject_Get(), nullptr);
    EXPECT_EQ(D3DEnum_Get(), nullptr);
    EXPECT_EQ(D3D9_DriverState, 0);
    EXPECT_EQ(d3d.State().CountOf("Direct3DCreate9"), 1u);
}

TEST_F(D3D9DriverTest, SubDriversStopWhenTheCallbackAnswersZero) {
    Fake({Described("A"), Described("B"), Described("C")});
    SeenDrivers seen;
    seen.stopAfter = 1;
    EXPECT_EQ(D3D9Driver.EnumSubDrivers(CollectDriver, &seen), 1);
    ASSERT_EQ(seen.drivers.size(), 1u);
    EXPECT_EQ(seen.drivers[0].second, "(D3D9/0) A");
}

TEST_F(D3D9DriverTest, SubDriversWithoutDirect3DAnswerZero) {
    ScopedRecordingD3D& d3d = Fake();
    // With no Direct3D object there is nothing to enumerate, so the word answers 0, the callback
    // is not reached and the log ends before the enumeration's first line.
    d3d.SetCreateFails(true);
    SeenDrivers seen;
    EXPECT_EQ(D3D9Driver.EnumSubDrivers(CollectDriver, &seen), 0);
    EXPECT_TRUE(seen.drivers.empty());
    ExpectLoggedInOrder({"Init D3D object", "Init D3D object failed!"});
    EXPECT_FALSE(Logged("Init D3DEnum object"));
}

// --- error reports

TEST_F(D3D9DriverTest, ReportErrorNamesTheCodeOrWritesItInDecimal) {
    // Codes with a known name are logged by that name, others as a signed 32-bit decimal.
    // MAKE_D3DHRESULT adds its number to 0x88760000, which is -2005532672 when signed, so 2905
    // gives -2005529767.
    const std::pair<HRESULT, const char*> cases[] = {
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
        {D3DERR_PRESENT_STATISTICS_DISJOINT, "D3DERR_PRESENT_STATISTICS_DISJOINT"},
        {E_OUTOFMEMORY, "-2147024882"},
        {MAKE_D3DHRESULT(2905), "-2005529767"},
        {MAKE_D3DHRESULT(2080), "-2005530592"},  // a gap between two named codes
    };
    for (const auto& [code, text] : cases) {
        D3D9_ReportError(code, "IDirect3DDevice9::BeginScene");
        EXPECT_EQ(D3D9_LastError, code);
        EXPECT_TRUE(Logged(std::string("IDirect3DDevice9::BeginScene failed: HRESULT = ") + text)) << text;
    }
}

TEST_F(D3D9DriverTest, ReportErrorKeepsTheCodeEvenWhenNotLogged) {
    GetConfigManager()->Find("loglevel.engine.gpu")->SetText("NONE");
    D3D9_ReportError(D3DERR_DEVICENOTRESET, "IDirect3DDevice9::Reset");
    // The code is stored whatever the log level is, so a caller can read the last error even with
    // logging off.
    EXPECT_EQ(D3D9_LastError, D3DERR_DEVICENOTRESET);
    EXPECT_TRUE(LogMessages().empty());
}

// --- settings

TEST_F(D3D9DriverTest, ReadSettingsKeepsTheLiveValues) {
    D3D9_ReadSettings();
    ConfigManagerImpl* config = GetConfigManager();
    ASSERT_NE(D3D9_TexFilter, nullptr);
    // Compares addresses, not values. The driver holds pointers into the configuration entries,
    // which is why the change made below is visible without reading the settings again.
    EXPECT_EQ(D3D9_TexFilter, config->Find("engine.texfil")->GetValueInt());
    EXPECT_EQ(D3D9_VSync, config->Find("engine.vsync")->GetValueBool());
    EXPECT_EQ(D3D9_Emissive, config->Find("engine.emi")->GetValueFloat());
    EXPECT_EQ(D3D9_Srgb, config->Find("engine.srgb")->GetValueBool());

    // A change shows at the next use, without any call.
    const std::int32_t before = *D3D9_TexFilter;
    config->Find("engine.texfil")->SetText("anisotropic8");
    EXPECT_EQ(*D3D9_TexFilter, 4);
    // The configuration is shared with later tests, so the earlier filter is put back.
    config->Find("engine.texfil")->SetInt(before);
}

// --- start-up and shutdown

DRV_InitInfo InitInfo(DRV_ModeInfo& mode) {
    DRV_InitInfo info{};
    info.Mode = &mode;
    info.Window = nullptr;
    return info;
}

TEST_F(D3D9DriverTest, DrvInitLogsEachStepAndEndsReady) {
    Fake();
    // The fourth value is the fullscreen byte. It is 0 here, and the 1 after it does not make the
    // mode fullscreen.
    DRV_ModeInfo mode{1280, 720, 60, 0, 1, 0};
    DRV_InitInfo info = InitInfo(mode);

    EXPECT_EQ(D3D9Driver.DrvInit(&info), 1);

    EXPECT_EQ(D3D9_DriverState, 1);
    EXPECT_FALSE(D3D9_Fullscreen);
    EXPECT_EQ(D3D9_ScreenWidth, 1280);
    EXPECT_EQ(D3D9_ScreenHeight, 720);
    ExpectLoggedInOrder({"DrvInit() started", "Init D3D object", "Init D3DEnum object", "Fullscreen: No",
                         "Window size: 1280x720", "Window depth: 4 bpp", "Create render caches",
                         "Create dummy texture", "Create dummy texture #2", "Create lightmap pool",
                         "Create water FX buffers", "DrvInit() done."});
    EXPECT_FALSE(Logged("Error: DrvInit() failed"));
}

TEST_F(D3D9DriverTest, DrvInitTakesTheFullscreenByteOfTheMode) {
    Fake();
    DRV_ModeInfo mode{1024, 768, 60, 1, 0, 0};
    DRV_InitInfo info = InitInfo(mode);
    EXPECT_EQ(D3D9Driver.DrvInit(&info), 1);
    EXPECT_TRUE(D3D9_Fullscreen);
    EXPECT_TRUE(Logged("Fullscreen: Yes"));
}

TEST_F(D3D9DriverTest, DrvInitWithoutDirect3DFailsAndKeepsTheState) {
    ScopedRecordingD3D& d3d = Fake();
    d3d.SetCreateFails(true);
    DRV_ModeInfo mode{1024, 768, 60, 0, 0, 0};
    DRV_InitInfo info = InitInfo(mode);

    EXPECT_EQ(D3D9Driver.DrvInit(&info), 0);

    // The state moves to 1 only on success; a failed start leaves the 0 it had.
    EXPECT_EQ(D3D9_DriverState, 0);
    ExpectLoggedInOrder({"DrvInit() started", "Init D3D object failed!", "Error: DrvInit() failed"});
    EXPECT_FALSE(Logged("DrvInit() done."));
    EXPECT_FALSE(Logged("Window size: 1024x768"));
}

TEST_F(D3D9DriverTest, DrvInitWhoseDeviceCannotBeMadeReleasesWhatItMade) {
    ScopedRecordingD3D& d3d = Fake();
    // Fails each attempt and not just the first, so a repeated try by the driver cannot succeed
    // and hide the failure path.
    d3d.State().FailAlways("D3D.CreateDevice", D3DERR_NOTAVAILABLE);
    DRV_ModeInfo mode{1024, 768, 60, 0, 0, 0};
    DRV_InitInfo info = InitInfo(mode);

    EXPECT_EQ(D3D9Driver.DrvInit(&info), 0);

    EXPECT_EQ(D3D9_DriverState, 0);
    // Reaches 0 while the Direct3D object is still held, as the checks below show, so this total
    // does not include that object.
    EXPECT_EQ(d3d.State().LiveTotal(), 0);
    EXPECT_EQ(d3d.State().LiveCount(testsupport::D3DObjectKind::Device), 0);
    // The Direct3D object and the adapter list stay for the next try.
    EXPECT_NE(D3DObject_Get(), nullptr);
    EXPECT_NE(D3DEnum_Get(), nullptr);
    ExpectLoggedInOrder({"DrvInit() started", "Window size: 1024x768", "Error: DrvInit() failed"});
    EXPECT_FALSE(Logged("Create render caches"));
    EXPECT_FALSE(Logged("DrvInit() done."));
}

TEST_F(D3D9DriverTest, ObjectInitMakesTheDirect3DObjectAnewButEnumeratesOnce) {
    ScopedRecordingD3D& d3d = Fake();
    ASSERT_TRUE(D3DObject_Init());
    const D3DEnum* first = D3DEnum_Get();
    ASSERT_TRUE(D3DObject_Init());
    EXPECT_EQ(d3d.State().CountOf("Direct3DCreate9"), 2u);
    // The default fake has one adapter, so one identifier query stands for one enumeration. The
    // second init replaces the object and keeps the list, hence the unchanged pointer below.
    EXPECT_EQ(d3d.State().CountOf("D3D.GetAdapterIdentifier"), 1u);
    EXPECT_EQ(D3DEnum_Get(), first);
}

TEST_F(D3D9DriverTest, DrvInitWithoutModeFails) {
    Fake();
    // Value-initialised, so Mode is null. A missing mode and a missing record are refused alike.
    DRV_InitInfo info{};
    EXPECT_EQ(D3D9Driver.DrvInit(&info), 0);
    EXPECT_EQ(D3D9Driver.DrvInit(nullptr), 0);
    EXPECT_EQ(D3D9_DriverState, 0);
    EXPECT_TRUE(Logged("Error: DrvInit() failed"));
}

TEST_F(D3D9DriverTest, ShutdownReleasesEverythingAndTwiceIsHarmless) {
    ScopedRecordingD3D& d3d = Fake();
    DRV_ModeInfo mode{1024, 768, 60, 0, 0, 0};
    DRV_InitInfo info = InitInfo(mode);
    ASSERT_EQ(D3D9Driver.DrvInit(&info), 1);
    ASSERT_NE(D3DObject_Get(), nullptr);

    EXPECT_EQ(D3D9Driver.Shutdown(), 1);
    EXPECT_EQ(D3D9_DriverState, 0);
    EXPECT_EQ(D3DObject_Get(), nullptr);
    EXPECT_EQ(D3DEnum_Get(), nullptr);
    EXPECT_EQ(d3d.State().LiveTotal(), 0);

    EXPECT_EQ(D3D9Driver.Shutdown(), 1);
    EXPECT_EQ(D3D9_DriverState, 0);
    const auto messages = LogMessages();
    // The line is logged by both calls, including the second one, which finds nothing left to
    // release.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Shutdown driver"), 2);

    // The engine may start the driver again afterwards.
    EXPECT_EQ(D3D9Driver.DrvInit(&info), 1);
    EXPECT_EQ(D3D9_DriverState, 1);
}

TEST_F(D3D9DriverTest, ShutdownBeforeAnyStartIsHarmless) {
    // No fake was installed and nothing started, so this covers the path where the driver holds no
    // object at all.
    D3D9_Shutdown();
    EXPECT_EQ(D3D9_DriverState, 0);
    EXPECT_EQ(D3DObject_Get(), nullptr);
}

}  // namespace
