#include "engine/Engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Driver/drv_driver.h"
#include "host/kvstream.h"
#include "host/vfile.h"
#include "engine/Engine/bitmaplist.h"
#include "tests/support/engineerrors.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace {

using testsupport::EngineErrors;
using testsupport::RecordedCall;
using testsupport::RecordingDriver;
using testsupport::TestEngine;

class EngineBitmapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        live_ = kvBitmap_LiveCount();
        ASSERT_TRUE(engine_.ok());
        bitmap_ = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        ASSERT_NE(bitmap_, nullptr);
    }
    void TearDown() override {
        kvBitmap_Destroy(&bitmap_);
        EXPECT_EQ(BitmapList_Destroy(engine_->Bitmaps), 1);
        engine_->Bitmaps = nullptr;
        EXPECT_EQ(kvBitmap_LiveCount(), live_) << "bitmap records leaked";
    }

    TestEngine engine_;
    kvBitmap* bitmap_ = nullptr;

private:
    std::int32_t live_ = 0;
};

struct FlagCase {
    std::uint32_t given;
    std::uint32_t stored;
};

class EngineAddBitmapFlags : public EngineBitmapsTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(EngineAddBitmapFlags, StoresTheDriverUse) {
    EXPECT_TRUE(kvEngine_AddBitmap(engine_.get(), bitmap_, GetParam().given));
    EXPECT_EQ(bitmap_->DriverFlags, GetParam().stored);
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, bitmap_));
}

INSTANTIATE_TEST_SUITE_P(Uses, EngineAddBitmapFlags,
                         ::testing::Values(FlagCase{0x1, 0x1}, FlagCase{0x2, 0x2}, FlagCase{0x4, 0x4},
                                           // combined with lightmaps implies a 3D texture
                                           FlagCase{0x40000, 0x40002}));

TEST_F(EngineBitmapsTest, OnlyANewBitmapMarksTheBitmapsChanged) {
    ASSERT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_TRUE(kvEngine_AddBitmap(engine_.get(), bitmap_, 1));
    EXPECT_EQ(engine_->BitmapsChanged, 1);

    engine_->BitmapsChanged = 0;
    EXPECT_TRUE(kvEngine_AddBitmap(engine_.get(), bitmap_, 2));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_EQ(bitmap_->DriverFlags, 2u);  // the use is stored every time
    EXPECT_EQ(bitmap_->RefCount, 3);
    EXPECT_EQ(engine_->Bitmaps->Distinct, 1);
}

TEST_F(EngineBitmapsTest, OnlyTheLastRemovalMarksTheBitmapsChanged) {
    kvEngine_AddBitmap(engine_.get(), bitmap_, 1);
    kvEngine_AddBitmap(engine_.get(), bitmap_, 1);
    engine_->BitmapsChanged = 0;

    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, bitmap_));

    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 1);
    EXPECT_FALSE(BitmapList_Has(engine_->Bitmaps, bitmap_));
    EXPECT_EQ(bitmap_->RefCount, 1);  // the bitmap itself is not destroyed
}

TEST_F(EngineBitmapsTest, RemovingAnUnlistedBitmapMarksTheBitmapsChanged) {
    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 1);
    EXPECT_EQ(bitmap_->RefCount, 1);
}

TEST_F(EngineBitmapsTest, RemovalWhoseDetachFailsStillSucceedsButLeavesTheFlag) {
    kvEngine_AddBitmap(engine_.get(), bitmap_, 1);
    engine_->BitmapsChanged = 0;
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap_, &lock, 0, 0));
    EngineErrors errors;
    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_TRUE(errors.Has("BitmapList_Remove:  kvBitmap_DetachDriver failed."));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, bitmap_));
    kvBitmap_UnLock(lock);
}

TEST_F(EngineBitmapsTest, WithoutAListNothingIsAddedOrRemoved) {
    BitmapList* list = engine_->Bitmaps;
    engine_->Bitmaps = nullptr;
    const std::uint32_t flags = bitmap_->DriverFlags;
    EngineErrors errors;

    EXPECT_FALSE(kvEngine_AddBitmap(engine_.get(), bitmap_, 2));
    EXPECT_TRUE(errors.Has("kvEngine_AddBitmap:  AttachedBitmaps is NULL."));
    EXPECT_EQ(bitmap_->DriverFlags, flags);
    EXPECT_EQ(bitmap_->RefCount, 1);

    EXPECT_FALSE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    engine_->Bitmaps = list;
}

TEST_F(EngineBitmapsTest, NullArgumentsFailWithoutCrashing) {
    EngineErrors errors;
    EXPECT_FALSE(kvEngine_AddBitmap(nullptr, bitmap_, 1));
    EXPECT_FALSE(kvEngine_AddBitmap(engine_.get(), nullptr, 1));
    EXPECT_FALSE(kvEngine_RemoveBitmap(nullptr, bitmap_));
    EXPECT_EQ(errors.Count(), 3);
    EXPECT_EQ(engine_->Bitmaps->References, 0);
}


struct UseCase {
    std::uint32_t use;
    std::uint32_t formatFlag;  // what the driver format chosen on attaching must offer
};

class EngineBitmapUseOnDriver : public ::testing::TestWithParam<UseCase> {};

TEST_P(EngineBitmapUseOnDriver, DecidesTheTextureFormatWhenTheListIsAttached) {
    RecordingDriver driver;  // outlives the engine, whose list detaches on release
    const std::int32_t live = kvBitmap_LiveCount();
    {
        TestEngine engine(&driver);
        ASSERT_TRUE(engine.ok());
        kvBitmap* bitmap = kvBitmap_Create(16, 16, 1, kvPixelFormat_XRGB32);
        ASSERT_TRUE(kvEngine_AddBitmap(engine.get(), bitmap, GetParam().use));
        kvBitmap_Destroy(&bitmap);  // the list's reference keeps it

        ASSERT_EQ(BitmapList_AttachAll(engine->Bitmaps, engine->Driver, 1.0f), 1);
        ASSERT_EQ(driver.LiveHandles(), 1);
        ASSERT_EQ(driver.CountOf("THandle_Create"), 1);
        const auto create = std::find_if(driver.Calls().begin(), driver.Calls().end(),
                                         [](const RecordedCall& call) { return call.Word == "THandle_Create"; });
        ASSERT_EQ(create->Args.size(), 5u);  // width, height, mips, format, format flags
        EXPECT_NE(static_cast<std::uint32_t>(create->Args[4]) & GetParam().formatFlag, 0u);
    }
    EXPECT_EQ(driver.LiveHandles(), 0);
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Uses, EngineBitmapUseOnDriver,
                         ::testing::Values(UseCase{1, DRV_PF_2D}, UseCase{2, DRV_PF_3D}, UseCase{4, DRV_PF_LIGHTMAP}));

// A growable file in memory that takes writes.
struct VectorFile : Kv::VFile {
    VectorFile() { rdbuf(&buffer); }
    std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return ""; }
    Kv::VectorStreamBuf buffer;
    VFileProperties properties;
};

class EngineDetailTest : public ::testing::Test {
protected:
    void TearDown() override { kvBitmap_SetLoadDetail(0); }

    // A 64 x 64 bitmap with three mips in the engine's own file form.
    static std::vector<char> SampleFile() {
        kvBitmap* bitmap = kvBitmap_Create(64, 64, 3, kvPixelFormat_XRGB32);
        EXPECT_NE(bitmap, nullptr);
        kvBitmap* lock = nullptr;
        EXPECT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
        EXPECT_TRUE(kvBitmap_UnLock(lock));
        EXPECT_TRUE(kvBitmap_RegenerateMips(bitmap));
        auto* out = new VectorFile;
        kvVFile* file = kvVFile_FromStream(out);
        EXPECT_TRUE(kvBitmap_WriteToFile(bitmap, file));
        std::vector<char> bytes(out->buffer.begin(), out->buffer.end());
        kvVFile_Close(file);
        kvBitmap_Destroy(&bitmap);
        return bytes;
    }

    // Width of the bitmap read back with the engine's default detail.
    static std::int32_t WidthWithDefaultDetail(const std::vector<char>& bytes) {
        kvVFile* file = kvVFile_FromStream(OpenMemoryFile(bytes.data(), bytes.size()).release());
        kvBitmap* bitmap = kvBitmap_CreateFromFile(file, -1);
        kvVFile_Close(file);
        EXPECT_NE(bitmap, nullptr);
        if (!bitmap) return -1;
        const std::int32_t width = bitmap->Info.Width;
        kvBitmap_Destroy(&bitmap);
        return width;
    }
};

TEST_F(EngineDetailTest, KeepsTheRecordAndHandsTheLoadDetailToTheBitmapReader) {
    TestEngine engine;
    const std::vector<char> bytes = SampleFile();
    ASSERT_EQ(WidthWithDefaultDetail(bytes), 64);

    const kvEngine_Detail detail{1, {1, 32}, 2, 0, 3, 2};
    kvEngine_SetDetailSettings(engine.get(), &detail);
    const kvEngine_Detail& kept = engine->Detail;
    EXPECT_EQ(kept.WorldDetail, 1);
    EXPECT_EQ(kept.Stored[0], 1);
    EXPECT_EQ(kept.Stored[1], 32);
    EXPECT_EQ(kept.TextureScaleShift, 2);
    EXPECT_EQ(kept.ObjectTextureDetail, 3);
    EXPECT_EQ(kept.BitmapLoadDetail, 2);
    EXPECT_EQ(WidthWithDefaultDetail(bytes), 16);

    const kvEngine_Detail plain{0, {1, 32}, 0, 0, 0, 0};
    kvEngine_SetDetailSettings(engine.get(), &plain);
    EXPECT_EQ(engine->Detail.BitmapLoadDetail, 0);
    EXPECT_EQ(WidthWithDefaultDetail(bytes), 64);
}

TEST_F(EngineDetailTest, NullArgumentsChangeNothing) {
    TestEngine engine;
    const kvEngine_Detail detail{0, {1, 32}, 0, 0, 0, 1};
    kvEngine_SetDetailSettings(engine.get(), &detail);
    kvEngine_SetDetailSettings(engine.get(), nullptr);
    kvEngine_SetDetailSettings(nullptr, &detail);
    EXPECT_EQ(engine->Detail.BitmapLoadDetail, 1);
    EXPECT_EQ(engine->Detail.Stored[1], 32);
}

}  // namespace
