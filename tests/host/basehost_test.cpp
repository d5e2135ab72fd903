#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/paths.h"
#include "host/basehost.h"
#include "platform/win32/profile.h"
#include "tests/support/tempfolder.h"

namespace {

class ModelCacheTest : public ::testing::Test {
protected:
    ModelCacheTest() : work(folder.path()) {
        SetBaseFolder(folder.path().string());
        std::filesystem::create_directories(folder / "ini");
    }
    int Read(const char* file, int fallback) {
        return static_cast<int>(GetPrivateProfileIntA("Cache", "ModelCache", fallback, file));
    }
    testfiles::TempFolder folder;
    testfiles::WorkingFolder work;
};

TEST_F(ModelCacheTest, DecisionTable) {
    struct Case {
        const char* iniValue;     // null: key missing
        const char* markerValue;  // null: no ".\_cache_"
        bool modelsTmp;
        bool requested;
        bool runs;
    };
    const Case cases[] = {
        {"0", nullptr, true, false, true},  // 0 against the marker's default 1
        {"0", "0", true, false, false},
        {"0", "0", false, false, true},     // no mesh cache file
        {"0", "0", true, true, true},       // "-precache"
        {"1", nullptr, true, false, false}, // both 1
        {nullptr, "1", true, false, true},  // missing key reads 0
        {"2", "1", true, false, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "ini" / "cache.ini");
        std::filesystem::remove(folder / "_cache_");
        std::filesystem::remove(folder / "models.tmp");
        if (c.iniValue) WritePrivateProfileStringA("Cache", "ModelCache", c.iniValue, ".\\ini\\cache.ini");
        if (c.markerValue) WritePrivateProfileStringA("Cache", "ModelCache", c.markerValue, ".\\_cache_");
        if (c.modelsTmp) std::ofstream(folder / "models.tmp") << "x";
        EXPECT_EQ(BASEHOST::CheckModelCache(c.requested), c.runs)
            << (c.iniValue ? c.iniValue : "-") << "/" << (c.markerValue ? c.markerValue : "-");
        const int wanted = c.iniValue ? std::stoi(c.iniValue) : 0;
        EXPECT_EQ(Read(".\\_cache_", -1), wanted);
        if (wanted == 0) {
            EXPECT_EQ(Read(".\\ini\\cache.ini", -1), 0);
        }
    }
}

TEST_F(ModelCacheTest, FirstRunCachesNextRunSkipsWhileMeshCacheExists) {
    WritePrivateProfileStringA("Cache", "ModelCache", "0", ".\\ini\\cache.ini");
    EXPECT_TRUE(BASEHOST::CheckModelCache(false));
    std::ofstream(folder / "models.tmp") << "x";
    EXPECT_FALSE(BASEHOST::CheckModelCache(false));
}

}  // namespace
