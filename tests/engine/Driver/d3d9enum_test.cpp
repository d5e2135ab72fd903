/*
 * Checks how the driver picks usable adapters and lists their display modes, using fake adapters
 * whose caps, modes and failures each test chooses. The usual path creates the Direct3D object,
 * enumerates the adapters once, then asks the resulting list about usability, descriptions or
 * modes; two tests go through the driver record's EnumModes word instead, which does the start-up
 * itself. The adapter list belongs to the driver and goes with its shutdown, so pointers to it
 * hold only within one test. The pixel-format table at the end needs no device.
 */
#include "engine/Driver/d3d9enum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"

namespace {

using testsupport::FakeAdapter;
using testsupport::ScopedRecordingD3D;

// Uses X8R8G8B8 unless told otherwise, the format the mode filter accepts here; a mode in another
// format is dropped.
D3DDISPLAYMODE Mode(UINT width, UINT height, UINT refresh, D3DFORMAT format = D3DFMT_X8R8G8B8) {
    return D3DDISPLAYMODE{width, height, refresh, format};
}

// Starts from the default adapter, so its caps stay good enough to be usable and only the modes
// and the name differ.
FakeAdapter AdapterWith(std::vector<D3DDISPLAYMODE> modes, const char* description = "Test Adapter") {
    FakeAdapter adapter = testsupport::DefaultFakeAdapter();
    adapter.Description = description;
    adapter.Modes = std::move(modes);
    return adapter;
}

// Each test logs into a folder of its own, with the driver's logger at information level.
class D3DEnumTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
    }
    // The driver lets go of the fake before the fake goes.
    void TearDown() override {
        D3D9_Shutdown();
        // Releases the fake now and not with the fixture's members, while the order after the
        // driver's shutdown is still under control.
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    // The message part of every game-log line so far.
    std::vector<std::string> LogMessages() { return logs_.Messages(); }
    bool Logged(const std::string& message) {
        const auto messages = LogMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    // Replaces any fake already installed, so a test calls it once, before the driver creates its
    // object.
    ScopedRecordingD3D& Fake(std::vector<FakeAdapter> adapters = {testsupport::DefaultFakeAdapter()}) {
        fake_.emplace(std::move(adapters));
        return *fake_;
    }

    testfiles::GameLogFolder logs_;
    std::optional<ScopedRecordingD3D> fake_;
};

// Creates the object and runs the enumeration over the fake's adapters.
D3DEnum* Enumerate() {
    // The order matters: the enumeration queries the Direct3D object, so that has to exist first.
    // Null means that one of the two steps failed. The list remains the driver's, so callers must
    // not delete it.
    if (!D3DObject_Create() || !D3DEnum_Ensure()) return nullptr;
    return D3DEnum_Get();
}

TEST_F(D3DEnumTest, EnumerateWithoutDirect3DObjectFails) {
    // A list of its own, apart from the driver's, with no Direct3D object created. It has to
    // answer false and stay at zero adapters.
    D3DEnum adapters;
    EXPECT_FALSE(adapters.enumerate());
    EXPECT_EQ(adapters.AdapterCount, 0);
}

struct UsableCase {
    const char* what;
    DWORD maxWidth, maxHeight, vertexShader, pixelShader;
    bool usable;
    // Null when the case expects no particular line; the test then skips that check.
    const char* message;  // the reason logged for an adapter left out
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const UsableCase& c, std::ostream* out) { *out << c.what; }

class D3DEnumUsableTest : public D3DEnumTest, public ::testing::WithParamInterface<UsableCase> {};

// Changes only the four caps under test, so the verdict can come from nothing else. The driver
// line is expected for refused adapters as well, because it is logged before or regardless of the
// verdict.
TEST_P(D3DEnumUsableTest, TextureSizeAndShaderModelDecide) {
    const UsableCase& c = GetParam();
    FakeAdapter adapter = testsupport::DefaultFakeAdapter();
    adapter.Caps.MaxTextureWidth = c.maxWidth;
    adapter.Caps.MaxTextureHeight = c.maxHeight;
    adapter.Caps.VertexShaderVersion = c.vertexShader;
    adapter.Caps.PixelShaderVersion = c.pixelShader;
    Fake({adapter});

    D3DEnum* adapters = Enumerate();
    ASSERT_NE(adapters, nullptr);
    ASSERT_EQ(adapters->AdapterCount, 1);
    EXPECT_EQ(adapters->isUsable(0), c.usable) << c.what;
    if (c.message) {
        EXPECT_TRUE(Logged(c.message)) << c.what;
    }
    EXPECT_TRUE(Logged("Driver: fakedrv.so (Recording Test Adapter)"));

    // Modes of an adapter left out are never listed.
    D3D9_ModeList modes;
    adapters->enumModes(0, modes);
    // Ties the two answers together: a usable adapter must list at least one mode and a refused
    // one must list none.
    EXPECT_EQ(modes.empty(), !c.usable) << c.what;
}

// Both sides of the texture limit count: 2048 x 512 and 512 x 2048 are refused, while 1024 x 1024
// passes. Each shader version is lowered to 1.4 separately, with the other kept at 2.0, so either
// one alone is enough to refuse the adapter.
INSTANTIATE_TEST_SUITE_P(
    Cases, D3DEnumUsableTest,
    ::testing::Values(
        UsableCase{"model 2.0 at 1024", 1024, 1024, D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), true, nullptr},
        UsableCase{"model 3.0", 4096, 4096, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), true,
                   "Driver: supports shader versions VS=3.0 PS=3.0"},
        UsableCase{"height too small", 2048, 512, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), false,
                   "Driver: max texture size 2048x512 (ignoring adapter)"},
        UsableCase{"width too small", 512, 2048, D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), false,
                   "Driver: max texture size 512x2048 (ignoring adapter)"},
        UsableCase{"vertex shader 1.4", 4096, 4096, D3DVS_VERSION(1, 4), D3DPS_VERSION(2, 0), false,
                   "Driver: no vertex shader 2.0 (ignoring)"},
        UsableCase{"pixel shader 1.4", 4096, 4096, D3DVS_VERSION(2, 0), D3DPS_VERSION(1, 4), false,
                   "Driver: no pixel shader 2.0 (ignoring)"}));

TEST_F(D3DEnumTest, AdapterWhoseQueriesFailStaysUnusableAndTheNextIsStillRead) {
    ScopedRecordingD3D& d3d = Fake({AdapterWith({Mode(1024, 768, 60)}, "First"), AdapterWith({Mode(1024, 768, 60)}, "Second"),
                            AdapterWith({Mode(1024, 768, 60)}, "Third")});
    // Each failure is used up by the first matching call. The first adapter fails on its
    // identifier and its caps are then not asked for, so the caps failure falls on the second.
    // Were the caps still read for the first, the second would come out usable.
    d3d.State().FailOnce("D3D.GetAdapterIdentifier", D3DERR_INVALIDCALL);
    d3d.State().FailOnce("D3D.GetDeviceCaps", D3DERR_NOTAVAILABLE);  // the second adapter's

    D3DEnum* adapters = Enumerate();
    ASSERT_NE(adapters, nullptr);
    // Refused adapters are counted too, which keeps an index equal to the adapter's ordinal.
    ASSERT_EQ(adapters->AdapterCount, 3);
    EXPECT_FALSE(adapters->isUsable(0));
    EXPECT_FALSE(adapters->isUsable(1));
    EXPECT_TRUE(adapters->isUsable(2));
    EXPECT_TRUE(Logged("IDirect3D9::GetAdapterIdentifier failed: HRESULT = D3DERR_INVALIDCALL"));
    EXPECT_TRUE(Logged("IDirect3D9::GetDeviceCaps failed: HRESULT = D3DERR_NOTAVAILABLE"));
    EXPECT_STREQ(adapters->getDescription(2), "Third");
}

TEST_F(D3DEnumTest, DescriptionOutsideTheAdaptersIsNull) {
    Fake({AdapterWith({}, "Only")});
    D3DEnum* adapters = Enumerate();
    ASSERT_NE(adapters, nullptr);
    EXPECT_STREQ(adapters->getDescription(0), "Only");
    // Valid indices run from 0 to AdapterCount - 1. With one adapter, -1 and 1 are the nearest
    // values outside on either side.
    EXPECT_EQ(adapters->getDescription(-1), nullptr);
    EXPECT_EQ(adapters->getDescription(1), nullptr);
}

TEST_F(D3DEnumTest, ModesAreFilteredAndSortedLargestAndFastestFirst) {
    // 1280 x 720 passes although its height is under 768: it has 921600 pixels against 786432 for
    // 1024 x 768. 1023 x 768 has 785664 and is dropped. Of the eight modes four remain.
    Fake({AdapterWith({
        Mode(800, 600, 75),     // too few pixels at any rate
        Mode(1024, 768, 59),    // too slow
        Mode(1024, 768, 60),    // the smallest accepted
        Mode(1920, 1080, 60),
        Mode(1280, 720, 60),
        Mode(1920, 1080, 75),
        Mode(1023, 768, 85),    // one pixel column short
        Mode(2560, 1440, 144, D3DFMT_R5G6B5),  // not the desktop format
    })});
    D3DEnum* adapters = Enumerate();
    ASSERT_NE(adapters, nullptr);

    D3D9_ModeList modes;
    adapters->enumModes(0, modes);

    ASSERT_EQ(modes.size(), 4u);
    // The larger size comes first, and between equal sizes the higher rate: 1920 x 1080 at 75
    // stands before the same size at 60.
    const std::int32_t expected[4][3] = {{1920, 1080, 75}, {1920, 1080, 60}, {1280, 720, 60}, {1024, 768, 60}};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(modes[i].Width, expected[i][0]);
        EXPECT_EQ(modes[i].Height, expected[i][1]);
        EXPECT_EQ(modes[i].RefreshRate, expected[i][2]);
        EXPECT_EQ(modes[i].Fullscreen, 1);
        EXPECT_EQ(modes[i].Borderless, 0);
        EXPECT_EQ(modes[i].Adapter, 0);
    }
}

TEST_F(D3DEnumTest, UnknownOrUnusableAdapterLeavesTheListAsItWas) {
    FakeAdapter weak = AdapterWith({Mode(1920, 1080, 60)});
    weak.Caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
    Fake({AdapterWith({Mode(1920, 1080, 60)}), weak});
    D3DEnum* adapters = Enumerate();
    ASSERT_NE(adapters, nullptr);

    // Deliberately unsorted: a sort would show.
    const D3D9_ModeList before = {{1024, 768, 60, 1, 0, 0}, {1920, 1080, 60, 1, 0, 0}};
    // Adapter 1 exists but its pixel shader model is too low; -1, 2 and 99 lie outside the two
    // adapters.
    for (std::int32_t adapter : {-1, 1, 2, 99}) {
        SCOPED_TRACE(adapter);
        // A fresh copy for each adapter, so a change made by one call cannot carry over into the
        // next check.
        D3D9_ModeList modes = before;
        adapters->enumModes(adapter, modes);
        ASSERT_EQ(modes.size(), before.size());
        EXPECT_EQ(modes[0].Width, 1024);
        EXPECT_EQ(modes[1].Width, 1920);
    }
}

TEST_F(D3DEnumTest, TwoAdaptersIntoOneListAreSortedTogether) {
    Fake({AdapterWith({Mode(1280, 720, 60), Mode(1920, 1080, 60)}, "A"),
                            AdapterWith({Mode(1600, 900, 60), Mode(2560, 1440, 60)}, "B")});
    D3DEnum* adapters = Enumerate();
    ASSERT_NE(adapters, nullptr);

    D3D9_ModeList modes;
    adapters->enumModes(0, modes);
    // Appends to the entries of the first call and sorts the whole list again, which is why the
    // two adapters alternate in the result below.
    adapters->enumModes(1, modes);

    ASSERT_EQ(modes.size(), 4u);
    const std::int32_t expected[4][2] = {{2560, 1}, {1920, 0}, {1600, 1}, {1280, 0}};  // width, adapter
    for (std::size_t i = 0; i < modes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(modes[i].Width, expected[i][0]);
        EXPECT_EQ(modes[i].Adapter, expected[i][1]);
    }
}

TEST_F(D3DEnumTest, FailedModeQueryIsReportedAndSkipped) {
    ScopedRecordingD3D& d3d = Fake({AdapterWith({Mode(1024, 768, 60), Mode(1280, 720, 60), Mode(1920, 1080, 60)})});
    D3DEnum* adapters = Enumerate();
    ASSERT_NE(adapters, nullptr);
    // Modes are walked from the last: the first query asks for 1920 x 1080.
    d3d.State().FailOnce("D3D.EnumAdapterModes", D3DERR_INVALIDCALL);

    D3D9_ModeList modes;
    adapters->enumModes(0, modes);

    // One failed query costs one mode; the walk goes on to the other two.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].Width, 1280);
    EXPECT_EQ(modes[1].Width, 1024);
    EXPECT_TRUE(Logged("IDirect3D9::EnumAdapterModes failed: HRESULT = D3DERR_INVALIDCALL"));
}

TEST_F(D3DEnumTest, EnumModesWordStartsTheObjectAndFillsTheCallersList) {
    Fake({AdapterWith({Mode(1024, 768, 60)})});
    D3D9_ModeList modes;
    // No object was created beforehand: the word starts Direct3D and enumerates on its own, and
    // the object stays afterwards.
    D3D9Driver.EnumModes(0, &modes);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].Width, 1024);
    EXPECT_NE(D3DObject_Get(), nullptr);
}

TEST_F(D3DEnumTest, EnumModesWordWithoutDirect3DLeavesTheListUnchanged) {
    ScopedRecordingD3D& d3d = Fake();
    d3d.SetCreateFails(true);
    // Filled beforehand, and with a mode too small for the filter, so that clearing or rebuilding
    // the list would show.
    D3D9_ModeList modes = {{640, 480, 60, 1, 0, 0}};
    D3D9Driver.EnumModes(0, &modes);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].Width, 640);
    EXPECT_TRUE(Logged("Init D3D object failed!"));
}

TEST(D3DFormatInfoTest, RowsOfTheTable) {
    struct Row {
        D3DFORMAT format;
        D3DFormatInfo info;
    };
    // After the first two values, each colour channel is a mask, a bit count and a shift. For
    // R5G6B5 green is 0x7E0, 6, 5: six bits starting at bit 5. A channel the format lacks is three
    // zeros, like alpha there. The DXT rows carry masks but shifts of 0.
    const Row rows[] = {
        {D3DFMT_DXT1, {1, 1, 0xFF0000, 3, 0, 0xFF00, 3, 0, 0xFF, 2, 0, 0, 0, 0}},
        {D3DFMT_DXT3, {1, 1, 0xFF0000, 2, 0, 0xFF00, 2, 0, 0xFF, 2, 0, 0xFF000000, 2, 0}},
        {D3DFMT_R5G6B5, {2, 0, 0xF800, 5, 11, 0x7E0, 6, 5, 0x1F, 5, 0, 0, 0, 0}},
        {D3DFMT_A1R5G5B5, {2, 0, 0x7C00, 5, 10, 0x3E0, 5, 5, 0x1F, 5, 0, 0x8000, 1, 15}},
        {D3DFMT_A8B8G8R8, {4, 0, 0xFF, 8, 0, 0xFF00, 8, 8, 0xFF0000, 8, 16, 0xFF000000, 8, 24}},
        {D3DFMT_X8R8G8B8, {4, 0, 0xFF0000, 8, 16, 0xFF00, 8, 8, 0xFF, 8, 0, 0, 0, 0}},
        {D3DFMT_A16B16G16R16F, {}},  // not in the table: all zero
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.format));
        const D3DFormatInfo got = FindD3DFormatInfo(row.format);
        // Compares the records byte for byte, so a field added to the struct is covered without
        // another line here.
        EXPECT_EQ(std::memcmp(&got, &row.info, sizeof got), 0);
    }
}

}  // namespace
