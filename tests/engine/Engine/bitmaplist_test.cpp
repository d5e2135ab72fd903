/*
 * Exercises a list that counts how often a bitmap was added, holds one bitmap reference per
 * addition, and applies driver attachment and gamma to its entries. The base fixture works without
 * a driver and checks that no bitmap records leak; the derived one adds a recording driver that
 * counts textures and can be told to refuse calls. A read lock is the other way to provoke a
 * failure. Return values need care: 0 from an add or a removal can be an ordinary outcome, so the
 * tests also look at counts and at reported errors.
 */
#include "engine/Engine/bitmaplist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Engine/containers.h"
#include "tests/support/engineerrors.h"
#include "tests/support/recordingdriver.h"

namespace {

using testsupport::EngineErrors;
using testsupport::RecordingDriver;

// The live count is taken before anything is created and compared after everything is released.
// Tear-down destroys the list while the test's own references still exist, then drops those, then
// stops the list module. Locks must be gone by then, since a locked entry would make
// BitmapList_Destroy return 0.
class BitmapListTest : public ::testing::Test {
protected:
    void SetUp() override {
        live_ = kvBitmap_LiveCount();
        ASSERT_EQ(List_Start(), 1);
        list_ = BitmapList_Create();
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(BitmapList_Destroy(list_), 1);
        for (kvBitmap*& bitmap : owned_) kvBitmap_Destroy(&bitmap);
        List_Stop();
        EXPECT_EQ(kvBitmap_LiveCount(), live_) << "bitmap records leaked";
    }

    // A bitmap the test keeps one reference of until tear-down.
    kvBitmap* Make() {
        kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        EXPECT_NE(bitmap, nullptr);
        owned_.push_back(bitmap);
        return bitmap;
    }

    BitmapList* list_ = nullptr;

private:
    std::vector<kvBitmap*> owned_;
    std::int32_t live_ = 0;
};

// A read lock keeps the bitmap from being isolated, so detaching and attaching it fail.
class ReadLock {
public:
    explicit ReadLock(kvBitmap* bitmap) { EXPECT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock_, 0, 0)); }
    ~ReadLock() { Release(); }
    // May be called early and again by the destructor; clearing the pointer makes the second call
    // do nothing.
    void Release() {
        if (lock_) kvBitmap_UnLock(lock_);
        lock_ = nullptr;
    }

private:
    kvBitmap* lock_ = nullptr;
};

// Add returns 1 only when it creates the entry, and Remove returns 1 when the bitmap is no longer
// listed. Three additions on top of the test's own reference give a RefCount of 4; Distinct counts
// entries while References counts additions.
TEST_F(BitmapListTest, CountsAdditionsAndHoldsOneReferenceEach) {
    kvBitmap* bitmap = Make();
    EXPECT_EQ(BitmapList_Add(list_, bitmap), 1);
    EXPECT_EQ(BitmapList_Add(list_, bitmap), 0);
    EXPECT_EQ(BitmapList_Add(list_, bitmap), 0);
    EXPECT_EQ(bitmap->RefCount, 4);
    EXPECT_EQ(list_->Distinct, 1);
    EXPECT_EQ(list_->References, 3);

    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 0);
    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 0);
    EXPECT_TRUE(BitmapList_Has(list_, bitmap));
    EXPECT_EQ(bitmap->RefCount, 2);
    EXPECT_EQ(list_->References, 1);

    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 1);
    EXPECT_FALSE(BitmapList_Has(list_, bitmap));
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(list_->Distinct, 0);
    EXPECT_EQ(list_->References, 0);

    // Gone means gone: a further removal is the not-listed case and touches nothing.
    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 1);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(list_->References, 0);
}

TEST_F(BitmapListTest, KeepsBitmapsApart) {
    kvBitmap* a = Make();
    kvBitmap* b = Make();
    kvBitmap* c = Make();
    EXPECT_EQ(BitmapList_Add(list_, a), 1);
    EXPECT_EQ(BitmapList_Add(list_, b), 1);
    EXPECT_EQ(BitmapList_Add(list_, b), 0);
    EXPECT_EQ(list_->Distinct, 2);
    EXPECT_EQ(list_->References, 3);
    EXPECT_FALSE(BitmapList_Has(list_, c));

    EXPECT_EQ(BitmapList_Remove(list_, a), 1);
    EXPECT_FALSE(BitmapList_Has(list_, a));
    EXPECT_TRUE(BitmapList_Has(list_, b));
    // The test's own reference plus two additions; removing the other bitmap leaves this count
    // alone.
    EXPECT_EQ(b->RefCount, 3);
    EXPECT_EQ(list_->Distinct, 1);
}

// Remove answers whether the bitmap is out of the list afterwards, so a stranger and even a null
// pointer give 1 without touching any count.
TEST_F(BitmapListTest, RemovingWhatWasNeverAddedSucceedsAndChangesNothing) {
    kvBitmap* listed = Make();
    kvBitmap* stranger = Make();
    ASSERT_EQ(BitmapList_Add(list_, listed), 1);
    EXPECT_EQ(BitmapList_Remove(list_, stranger), 1);
    EXPECT_EQ(BitmapList_Remove(list_, nullptr), 1);
    EXPECT_EQ(stranger->RefCount, 1);
    EXPECT_EQ(list_->Distinct, 1);
    EXPECT_EQ(list_->References, 1);
    EXPECT_TRUE(BitmapList_Has(list_, listed));
}

// The last removal has to detach the bitmap first, and nothing is dropped until that succeeds. The
// entry therefore survives the failure, and the same call works once the lock is released.
TEST_F(BitmapListTest, FailedDetachOnLastRemovalKeepsEntryAndReferences) {
    kvBitmap* bitmap = Make();
    ASSERT_EQ(BitmapList_Add(list_, bitmap), 1);
    ReadLock lock(bitmap);
    const std::int32_t refs = bitmap->RefCount;  // the lock holds references of its own
    EngineErrors errors;
    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 0);
    EXPECT_TRUE(errors.Has("BitmapList_Remove:  kvBitmap_DetachDriver failed."));
    EXPECT_TRUE(BitmapList_Has(list_, bitmap));
    EXPECT_EQ(bitmap->RefCount, refs);
    EXPECT_EQ(list_->References, 1);
    EXPECT_EQ(list_->Distinct, 1);

    lock.Release();
    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 1);
    EXPECT_EQ(bitmap->RefCount, 1);
}

TEST_F(BitmapListTest, RemovalThatKeepsTheBitmapDoesNotDetach) {
    // Only the last removal detaches, so a locked bitmap may still lose its extra references.
    kvBitmap* bitmap = Make();
    BitmapList_Add(list_, bitmap);
    BitmapList_Add(list_, bitmap);
    ReadLock lock(bitmap);
    const std::int32_t refs = bitmap->RefCount;
    EngineErrors errors;
    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 0);
    // A refused detach would return 0 as well; the empty error log shows that this 0 merely means
    // the bitmap is still listed.
    EXPECT_EQ(errors.Count(), 0);
    EXPECT_EQ(bitmap->RefCount, refs - 1);
    lock.Release();
}

TEST(BitmapListLifetime, DestroyDropsEveryHeldReference) {
    const std::int32_t live = kvBitmap_LiveCount();
    ASSERT_EQ(List_Start(), 1);
    BitmapList* list = BitmapList_Create();
    ASSERT_NE(list, nullptr);

    // The list holds the only references of these two: destroying it frees them.
    kvBitmap* twice = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap* once = kvBitmap_Create(4, 4, 1, kvPixelFormat_Gray8);
    ASSERT_NE(twice, nullptr);
    ASSERT_NE(once, nullptr);
    BitmapList_Add(list, twice);
    BitmapList_Add(list, twice);
    BitmapList_Add(list, once);
    // These calls give up the test's references only. The list still holds two on one bitmap and
    // one on the other, so both records stay live.
    kvBitmap_Destroy(&twice);
    kvBitmap_Destroy(&once);
    EXPECT_EQ(kvBitmap_LiveCount(), live + 2);

    // One kept by the test survives with exactly its own reference.
    kvBitmap* kept = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    BitmapList_Add(list, kept);
    BitmapList_Add(list, kept);

    EXPECT_EQ(BitmapList_Destroy(list), 1);
    EXPECT_EQ(kept->RefCount, 1);
    EXPECT_EQ(kvBitmap_LiveCount(), live + 1);
    kvBitmap_Destroy(&kept);
    List_Stop();
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

// Unlike a failed last removal, a failed detach here does not keep the entry: both references are
// dropped and only the return value of 0 tells of the failure. The list is gone either way, so the
// test does not destroy it again.
TEST(BitmapListLifetime, DestroyReportsFailedDetachButStillReleases) {
    const std::int32_t live = kvBitmap_LiveCount();
    ASSERT_EQ(List_Start(), 1);
    BitmapList* list = BitmapList_Create();
    ASSERT_NE(list, nullptr);
    kvBitmap* locked = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap* plain = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    BitmapList_Add(list, locked);
    BitmapList_Add(list, locked);
    BitmapList_Add(list, plain);
    {
        // The inner scope ends the lock before the count is checked again; the references the lock
        // holds would otherwise be included.
        ReadLock lock(locked);
        const std::int32_t refs = locked->RefCount;
        EXPECT_EQ(BitmapList_Destroy(list), 0);
        EXPECT_EQ(locked->RefCount, refs - 2);
        EXPECT_EQ(plain->RefCount, 1);
    }
    EXPECT_EQ(locked->RefCount, 1);
    kvBitmap_Destroy(&locked);
    kvBitmap_Destroy(&plain);
    List_Stop();
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

// Tear-down relies on this when a test has destroyed the list itself and cleared list_.
TEST(BitmapListLifetime, NullListDestroySucceeds) { EXPECT_EQ(BitmapList_Destroy(nullptr), 1); }

// A null list gives 0 in these calls, where BitmapList_Destroy gives 1. A refused add must also
// leave the bitmap's RefCount at the test's own reference.
TEST_F(BitmapListTest, NullArgumentsAreRefusedWithoutEffect) {
    kvBitmap* bitmap = Make();
    EXPECT_EQ(BitmapList_Add(nullptr, bitmap), 0);
    EXPECT_EQ(BitmapList_Add(list_, nullptr), 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(list_->References, 0);
    EXPECT_FALSE(BitmapList_Has(nullptr, bitmap));
    EXPECT_FALSE(BitmapList_Has(list_, nullptr));
    EXPECT_EQ(BitmapList_AttachAll(nullptr, nullptr, 1.0f), 0);
    EXPECT_EQ(BitmapList_DetachAll(nullptr), 0);
    EXPECT_EQ(BitmapList_SetGamma(nullptr, 1.0f), 0);
}

TEST_F(BitmapListTest, AttachAllRecordsTheGammaInEveryBitmap) {
    kvBitmap* a = Make();
    kvBitmap* b = Make();
    kvBitmap* fixed = Make();
    // A nonzero GammaFixed makes the bitmap keep its gamma, so it still reads 1.0 after the walk
    // while the others take 1.6.
    fixed->GammaFixed = 1;
    for (kvBitmap* bitmap : {a, b, fixed}) BitmapList_Add(list_, bitmap);
    // Without a driver attaching only detaches, so this covers the gamma walk by itself.
    EXPECT_EQ(BitmapList_AttachAll(list_, nullptr, 1.6f), 1);
    EXPECT_FLOAT_EQ(a->Gamma, 1.6f);
    EXPECT_FLOAT_EQ(b->Gamma, 1.6f);
    EXPECT_FLOAT_EQ(a->PreviousGamma, 1.0f);
    EXPECT_FLOAT_EQ(fixed->Gamma, 1.0f);
}

// Attaching fails on a locked bitmap even with a null driver, because the detach it involves is
// refused.
TEST_F(BitmapListTest, AttachAllStopsAtAFailedAttach) {
    kvBitmap* bitmap = Make();
    BitmapList_Add(list_, bitmap);
    ReadLock lock(bitmap);
    EngineErrors errors;
    EXPECT_EQ(BitmapList_AttachAll(list_, nullptr, 1.0f), 0);
    EXPECT_TRUE(errors.Has("BitmapList_AttachAll : AttachToDriver failed"));
}

TEST_F(BitmapListTest, DetachAllTriesEveryBitmap) {
    EXPECT_EQ(BitmapList_DetachAll(list_), 1);  // empty
    kvBitmap* a = Make();
    kvBitmap* b = Make();
    BitmapList_Add(list_, a);
    BitmapList_Add(list_, b);
    EXPECT_EQ(BitmapList_DetachAll(list_), 1);
    {
        // Both locks end with this block, so tear-down can detach the bitmaps again.
        ReadLock lockA(a);
        ReadLock lockB(b);
        EngineErrors errors;
        EXPECT_EQ(BitmapList_DetachAll(list_), 0);
        // Both were asked: each refusal leaves its own entry.
        EXPECT_EQ(errors.Count(), 2);
    }
}

// SetGamma also marks the bitmaps as fixed, which AttachAll does not do; a later AttachAll would
// then leave their gamma alone.
TEST_F(BitmapListTest, SetGammaStoresTheGammaOfDetachedBitmaps) {
    kvBitmap* a = Make();
    kvBitmap* b = Make();
    BitmapList_Add(list_, a);
    BitmapList_Add(list_, b);
    EXPECT_EQ(BitmapList_SetGamma(list_, 1.4f), 1);
    for (kvBitmap* bitmap : {a, b}) {
        EXPECT_FLOAT_EQ(bitmap->Gamma, 1.4f);
        EXPECT_NE(bitmap->GammaFixed, 0);
    }
}


// The bitmaps of a list in the order its walks visit them.
std::vector<kvBitmap*> WalkOrder(BitmapList* list) {
    std::vector<kvBitmap*> order;
    // A null node starts the walk and a null result ends it. The order is that of the hash table
    // and need not match the additions, so tests about the first failure must ask for it after the
    // last addition.
    for (HashNode* node = Hash_WalkNext(list->Counts, nullptr); node; node = Hash_WalkNext(list->Counts, node)) {
        const void* key = nullptr;
        std::int32_t count = 0;
        HashNode_GetContents(node, &key, &count);
        // The bitmap's address is the key itself; the cast only removes the const that the key is
        // returned with.
        order.push_back(const_cast<kvBitmap*>(static_cast<const kvBitmap*>(key)));
    }
    return order;
}

// The recording driver is a member, so it is destroyed after TearDown has run and is still there
// when the list detaches its bitmaps.
class BitmapListDriverTest : public BitmapListTest {
protected:
    // Three bitmaps in the list, all attached to the driver.
    void AttachThree() {
        // Expects an empty list and an unused driver, because the check below wants exactly three
        // live textures.
        for (int i = 0; i < 3; ++i) {
            kvBitmap* bitmap = Make();
            bitmaps_.push_back(bitmap);
            BitmapList_Add(list_, bitmap);
        }
        ASSERT_EQ(BitmapList_AttachAll(list_, &driver_, 1.0f), 1);
        ASSERT_EQ(driver_.LiveHandles(), 3);
    }

    RecordingDriver driver_;
    std::vector<kvBitmap*> bitmaps_;
};

TEST_F(BitmapListDriverTest, AttachAllGivesEveryBitmapATextureWithTheGamma) {
    for (int i = 0; i < 3; ++i) {
        kvBitmap* bitmap = Make();
        bitmaps_.push_back(bitmap);
        BitmapList_Add(list_, bitmap);
    }
    BitmapList_Add(list_, bitmaps_[0]);  // a second addition is still one texture
    EXPECT_EQ(BitmapList_AttachAll(list_, &driver_, 1.2f), 1);
    EXPECT_EQ(driver_.LiveHandles(), 3);
    for (kvBitmap* bitmap : bitmaps_) {
        EXPECT_EQ(bitmap->Driver, &driver_);
        EXPECT_TRUE(driver_.IsLive(bitmap->THandle));
        EXPECT_FLOAT_EQ(bitmap->Gamma, 1.2f);
    }
    // Attaching again to the same driver keeps the textures.
    EXPECT_EQ(BitmapList_AttachAll(list_, &driver_, 1.2f), 1);
    // The created count includes textures already destroyed, so 3 shows that none was replaced by
    // the second call.
    EXPECT_EQ(driver_.CreatedHandles(), 3);
}

TEST_F(BitmapListDriverTest, AttachAllStopsAtTheFirstRefusedTexture) {
    for (int i = 0; i < 3; ++i) BitmapList_Add(list_, Make());
    const std::vector<kvBitmap*> order = WalkOrder(list_);
    ASSERT_EQ(order.size(), 3u);
    // One creation is let through and the next is refused, so the failure falls on the second
    // bitmap of the walk.
    driver_.Refuse("THandle_Create", 1);
    EngineErrors errors;
    EXPECT_EQ(BitmapList_AttachAll(list_, &driver_, 1.0f), 0);
    EXPECT_TRUE(errors.Has("BitmapList_AttachAll : AttachToDriver failed"));
    // The attachment made before the failure is not undone: the first bitmap keeps its texture.
    EXPECT_NE(order[0]->THandle, nullptr);
    EXPECT_EQ(order[1]->THandle, nullptr);
    EXPECT_EQ(order[2]->THandle, nullptr);
    EXPECT_EQ(driver_.CountOf("THandle_Create"), 2);  // the third was never tried
}

TEST_F(BitmapListDriverTest, DetachAllReleasesEveryTexture) {
    AttachThree();
    EXPECT_EQ(BitmapList_DetachAll(list_), 1);
    EXPECT_EQ(driver_.LiveHandles(), 0);
    for (kvBitmap* bitmap : bitmaps_) {
        EXPECT_EQ(bitmap->THandle, nullptr);
        EXPECT_EQ(bitmap->Driver, nullptr);
    }
    EXPECT_EQ(list_->Distinct, 3);  // detaching keeps the list as it is
}

TEST_F(BitmapListDriverTest, DetachAllGoesOnPastAFailure) {
    AttachThree();
    const std::vector<kvBitmap*> order = WalkOrder(list_);
    // Locking the first bitmap of the walk puts the failure ahead of the other two, so their
    // missing textures prove that the walk went on.
    ReadLock lock(order[0]);
    EXPECT_EQ(BitmapList_DetachAll(list_), 0);
    EXPECT_NE(order[0]->THandle, nullptr);
    EXPECT_EQ(order[1]->THandle, nullptr);
    EXPECT_EQ(order[2]->THandle, nullptr);
    EXPECT_EQ(driver_.LiveHandles(), 1);
}

TEST_F(BitmapListDriverTest, OnlyTheLastRemovalDetaches) {
    AttachThree();
    kvBitmap* bitmap = bitmaps_[1];
    BitmapList_Add(list_, bitmap);
    // The handle is saved because the last removal clears the bitmap's own pointer to it.
    DRV_THandle* handle = bitmap->THandle;
    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 0);
    EXPECT_TRUE(driver_.IsLive(handle));
    EXPECT_EQ(BitmapList_Remove(list_, bitmap), 1);
    EXPECT_FALSE(driver_.IsLive(handle));
    EXPECT_EQ(bitmap->THandle, nullptr);
    EXPECT_EQ(driver_.LiveHandles(), 2);
}

TEST_F(BitmapListDriverTest, DestroyDetachesABitmapOfCountTwoOnce) {
    kvBitmap* bitmap = Make();
    BitmapList_Add(list_, bitmap);
    BitmapList_Add(list_, bitmap);
    ASSERT_EQ(BitmapList_AttachAll(list_, &driver_, 1.0f), 1);
    // Clears the calls made while attaching, so the destroy count below belongs to
    // BitmapList_Destroy alone.
    driver_.ClearCalls();
    EXPECT_EQ(BitmapList_Destroy(list_), 1);
    // Stops tear-down from destroying the list a second time; a null list is accepted there.
    list_ = nullptr;
    EXPECT_EQ(driver_.CountOf("THandle_Destroy"), 1);
    EXPECT_EQ(driver_.LiveHandles(), 0);
    EXPECT_EQ(bitmap->RefCount, 1);
}

TEST_F(BitmapListDriverTest, SetGammaReUploadsEveryAttachedBitmap) {
    AttachThree();
    driver_.ClearCalls();
    EXPECT_EQ(BitmapList_SetGamma(list_, 1.5f), 1);
    for (kvBitmap* bitmap : bitmaps_) {
        EXPECT_FLOAT_EQ(bitmap->Gamma, 1.5f);
        EXPECT_NE(bitmap->GammaFixed, 0);
    }
    // A lower bound, at least one lock per texture, since the test does not fix how many locks an
    // upload takes.
    EXPECT_GE(driver_.CountOf("THandle_Lock"), 3);
}

TEST_F(BitmapListDriverTest, SetGammaStopsAtTheFirstFailure) {
    AttachThree();
    const std::vector<kvBitmap*> order = WalkOrder(list_);
    // With no count given, the refusal starts at the first lock, so the first bitmap of the walk
    // already fails. It is lifted again further down, before tear-down.
    driver_.Refuse("THandle_Lock");
    EngineErrors errors;
    EXPECT_EQ(BitmapList_SetGamma(list_, 1.5f), 0);
    EXPECT_TRUE(errors.Has("BitmapList_SetGamma : SetGamma failed."));
    driver_.Allow("THandle_Lock");
    // Only the first bitmap was asked; the others keep their gamma and stay unfixed.
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_FLOAT_EQ(order[i]->Gamma, 1.0f);
        EXPECT_EQ(order[i]->GammaFixed, 0);
    }
}

}  // namespace
