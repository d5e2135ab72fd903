/*
 * Follows textures through the manager that loads them on first request, counts their users and
 * keeps released ones for a while before unloading them. Each test writes small grey bitmaps into
 * the fixture's folder, registers their paths under an index and a section, and then asks for
 * them. Widths differ from file to file, so the width of an answer tells which file it was read
 * from. The fake clock moves only when a test advances it, and since the timed sweep runs inside
 * ReleaseRef, a test must advance first and release afterwards to see an unload.
 */
#include <gtest/gtest.h>

#include <string>

#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "tests/definitions/rscmgrfixture.h"

namespace {

class Textures : public rscmgrtest::Fixture {
protected:
    // Each call takes a reference through GetRef, so a test that uses this just to look at a
    // bitmap has also raised the count.
    kvBitmap* Bitmap(WORD index, WORD section) { return static_cast<kvBitmap*>(textures.GetRef(index, section)); }
    // Looks at the entry without requesting it, so the check neither loads the texture nor counts
    // a user. An entry that was never added reads as not loaded.
    bool Loaded(WORD index, WORD section) const {
        const RSCENTRY* entry = textures.FindEntry(index, section);
        return entry && entry->loaded;
    }

    TEXTURERSCMGR textures{&context};
};

TEST_F(Textures, AReleasedTextureComesBackWithin30000MsWithoutReadingItsFile) {
    Picture("gfx/a.bmp", 8, 4);
    textures.AddFile(".\\gfx\\a.bmp", 1, 3);
    kvBitmap* first = Bitmap(1, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kvBitmap_Width(first), 8);
    EXPECT_TRUE(textures.ReleaseRef(1, 3));
    EXPECT_EQ(textures.IdleCount(), 1u);
    // With the file gone a second read would fail, so getting the same pointer back shows that the
    // bitmap was kept. The clock stops one millisecond short of the limit.
    Remove("gfx/a.bmp");
    clock.AdvanceMs(29999);
    EXPECT_EQ(Bitmap(1, 3), first);
    EXPECT_EQ(textures.IdleCount(), 0u);
    EXPECT_EQ(textures.FindEntry(1, 3)->refCount, 1);
}

// The sweep runs on a release anywhere in the manager; nothing goes by itself.
TEST_F(Textures, AnIdleTextureIsUnloadedAt30000MsOnTheNextRelease) {
    Picture("a.bmp", 4, 4);
    Picture("b.bmp", 4, 4);
    textures.AddFile(".\\a.bmp", 1, 0);
    textures.AddFile(".\\b.bmp", 2, 0);
    ASSERT_NE(Bitmap(1, 0), nullptr);
    ASSERT_NE(Bitmap(2, 0), nullptr);
    textures.ReleaseRef(1, 0);
    clock.AdvanceMs(29999);
    // The second reference lets the following release run the sweep while b only drops from 2 to 1
    // and stays off the idle list. At 29999 ms that sweep still leaves a alone.
    textures.GetRef(2, 0);
    textures.ReleaseRef(2, 0);  // b still holds one
    EXPECT_TRUE(Loaded(1, 0));
    clock.AdvanceMs(1);
    EXPECT_TRUE(Loaded(1, 0));
    textures.ReleaseRef(2, 0);  // b's last: b goes idle now, a is due
    EXPECT_FALSE(Loaded(1, 0));
    EXPECT_EQ(textures.FindEntry(1, 0)->resource, nullptr);
    // b went idle at this very release, so its own 30000 ms have only begun and it is the one idle
    // entry left.
    EXPECT_TRUE(Loaded(2, 0));
    EXPECT_EQ(textures.IdleCount(), 1u);
    // A release more than the references leaves the count at 0.
    EXPECT_TRUE(textures.ReleaseRef(1, 0));
    EXPECT_EQ(textures.FindEntry(1, 0)->refCount, 0);
    EXPECT_FALSE(textures.ReleaseRef(3, 0));
    // The next request reads the file again.
    Remove("a.bmp");
    // The new picture is 16 wide where the old one was 4, so the width shows a fresh read.
    Picture("a.bmp", 16, 16);
    EXPECT_EQ(kvBitmap_Width(Bitmap(1, 0)), 16);
}

TEST_F(Textures, TheUnloadMessageUnloadsEveryIdleEntryAtOnce) {
    Picture("a.bmp", 4, 4);
    // Three entries name the same file but are loaded and counted apart, which gives one entry for
    // each state: released, referenced and only peeked.
    for (WORD index : {1, 2, 3}) textures.AddFile(".\\a.bmp", index, 0);
    Bitmap(1, 0);
    textures.ReleaseRef(1, 0);  // idle
    Bitmap(2, 0);               // referenced
    textures.Peek(3, 0);        // idle without a reference
    EXPECT_FALSE(textures.OnLocalMessage(1026, 0, nullptr));
    EXPECT_TRUE(textures.OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr));
    EXPECT_FALSE(Loaded(1, 0));
    EXPECT_TRUE(Loaded(2, 0));
    EXPECT_FALSE(Loaded(3, 0));
    EXPECT_EQ(textures.IdleCount(), 0u);
}

TEST_F(Textures, NothingIsUnloadedWhileAFrameIsOpen) {
    // Both callbacks must report success for the frame to count as open; the assertion on
    // CanBeginFrame below makes sure that it is.
    driver.BeginScene = [](std::int32_t, std::int32_t, std::int32_t) { return true; };
    driver.EndScene = [] { return std::int32_t{1}; };
    Picture("a.bmp", 4, 4);
    textures.AddFile(".\\a.bmp", 0, 0);
    ASSERT_NE(Bitmap(0, 0), nullptr);
    textures.ReleaseRef(0, 0);
    // Twice the idle limit, so inside the frame only the open frame holds the texture back, both
    // from the message and from the sweep of the release.
    clock.AdvanceMs(60000);
    manager.BeginFrame(nullptr, 0);
    ASSERT_FALSE(manager.CanBeginFrame());
    textures.OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr);
    textures.GetRef(0, 0);
    textures.ReleaseRef(0, 0);
    EXPECT_TRUE(Loaded(0, 0));
    manager.EndFrame();
    clock.AdvanceMs(30000);
    // The same message that did nothing inside the frame unloads the entry once EndFrame has
    // closed it.
    textures.OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr);
    EXPECT_FALSE(Loaded(0, 0));
}

TEST_F(Textures, APeekedTextureGoesIdleAndIsUnloadedUnlessReferenced) {
    Picture("a.bmp", 4, 4);
    textures.AddFile(".\\a.bmp", 0, 0);
    textures.AddFile(".\\a.bmp", 1, 0);
    // Entry 1 is there only to run the sweep: taking and releasing it lets entry 0 be examined
    // without touching its count or its idle time.
    auto sweep = [&] {
        textures.GetRef(1, 0);
        textures.ReleaseRef(1, 0);
    };
    kvBitmap* peeked = static_cast<kvBitmap*>(textures.Peek(0, 0));
    ASSERT_NE(peeked, nullptr);
    EXPECT_EQ(textures.FindEntry(0, 0)->refCount, 0);
    EXPECT_EQ(textures.IdleCount(), 1u);
    clock.AdvanceMs(20000);
    EXPECT_EQ(textures.Peek(0, 0), peeked);  // a peek starts its time again
    // 40000 ms after the first peek but 20000 after the second, so the sweep keeps the texture
    // only because the second peek set its time anew.
    clock.AdvanceMs(20000);
    sweep();
    EXPECT_TRUE(Loaded(0, 0));
    // A reference keeps it past its time.
    EXPECT_EQ(Bitmap(0, 0), peeked);
    clock.AdvanceMs(60000);
    sweep();
    EXPECT_TRUE(Loaded(0, 0));
    EXPECT_EQ(textures.Peek(0, 0), peeked);  // a peek of a referenced entry leaves it off the idle list
    textures.ReleaseRef(0, 0);
    // The idle time runs from the release, not from the earlier peeks, so it takes a full 30000 ms
    // again.
    clock.AdvanceMs(30000);
    sweep();
    EXPECT_FALSE(Loaded(0, 0));
}

TEST_F(Textures, LoadedBitmapsAreAddedToTheEngine) {
    Picture("a.bmp", 4, 4);
    textures.AddFile(".\\a.bmp", 0, 0);
    kvBitmap* bitmap = Bitmap(0, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(BitmapList_Has(manager.GetEngine()->Bitmaps, bitmap));
    // Starting from 9 shows that the zeros found below were written by the call.
    WORD index = 9, section = 9;
    EXPECT_TRUE(textures.FindByResource(bitmap, &index, &section));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(section, 0);
}

TEST_F(Textures, AMissingIndexFallsBackToIndex0OfItsSection) {
    Picture("fallback.bmp", 2, 2);
    Picture("other.bmp", 6, 6);
    textures.AddFile(".\\fallback.bmp", 0, 2);
    textures.AddFile(".\\other.bmp", 0, 3);
    // Section 3 also has an index 0, 6 wide, so a width of 2 proves that the fallback stayed
    // within section 2. The reference is counted on the entry that answered, not on the missing
    // 77.
    kvBitmap* fallback = Bitmap(77, 2);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(kvBitmap_Width(fallback), 2);
    EXPECT_TRUE(Logged("TEXTURERSCMGR: Get Ref Failed : Index not found (2, 77)"));
    EXPECT_EQ(textures.FindEntry(0, 2)->refCount, 1);
    // The peek logs as well, and counts nothing.
    EXPECT_EQ(textures.Peek(78, 2), fallback);
    EXPECT_EQ(textures.FindEntry(0, 2)->refCount, 1);
}

// A missing index 0 used to throw out of the world screen: now it is logged and null.
TEST_F(Textures, AMissingFallbackIsLoggedAndAnswersNull) {
    // Section 3 holds index 5 alone, so the request and its fallback both miss and each leaves its
    // own line. The log gives the section first, then the index.
    textures.AddFile(".\\other.bmp", 5, 3);
    std::string thrown = rscmgrtest::Thrown([&] {
        EXPECT_EQ(textures.GetRef(600, 3), nullptr);
        EXPECT_EQ(textures.Peek(601, 3), nullptr);
    });
    EXPECT_EQ(thrown, "");
    EXPECT_TRUE(Logged("TEXTURERSCMGR: Get Ref Failed : Index not found (3, 600)"));
    EXPECT_TRUE(Logged("TEXTURERSCMGR: Get Ref Failed : Index not found (3, 0)"));
}

TEST_F(Textures, AFileThatDoesNotLoadAnswersTheFallbackAndIsTriedAgain) {
    Picture("zero.bmp", 2, 2);
    textures.AddFile(".\\zero.bmp", 0, 1);
    textures.AddFile(".\\late.bmp", 4, 1);
    kvBitmap* fallback = Bitmap(4, 1);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(kvBitmap_Width(fallback), 2);
    EXPECT_FALSE(Loaded(4, 1));
    // The reference went to the fallback, so the entry that failed stays at 0 and unloaded, ready
    // for another attempt.
    EXPECT_EQ(textures.FindEntry(4, 1)->refCount, 0);
    // Once the file is there, the next request loads it.
    Picture("late.bmp", 8, 8);
    kvBitmap* late = Bitmap(4, 1);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(kvBitmap_Width(late), 8);
    // A fallback that does not load either gives null.
    TEXTURERSCMGR none(&context);
    none.AddFile(".\\nothing.bmp", 0, 0);
    none.AddFile(".\\missing.bmp", 1, 0);
    EXPECT_EQ(none.GetRef(1, 0), nullptr);
    EXPECT_EQ(none.GetRef(0, 0), nullptr);
}

TEST_F(Textures, TheLanguageFolderIsLookedInFirst) {
    // The fixture's own manager was made while the context had no host, so a second one is made
    // here once the host is set.
    context.host = rscmgrtest::GermanHost();
    TEXTURERSCMGR localised(&context);
    EXPECT_STREQ(localised.GetLanguageDirectory(), ".\\Language\\de\\");
    Picture("gfx/sign.bmp", 16, 16);
    Picture("Language/de/gfx/sign.bmp", 8, 8);
    Picture("gfx/plain.bmp", 4, 4);
    localised.AddFile(".\\gfx\\sign.bmp", 1, 0);
    localised.AddFile("./gfx/plain.bmp", 2, 0);
    EXPECT_EQ(kvBitmap_Width(static_cast<kvBitmap*>(localised.GetRef(1, 0))), 8);
    EXPECT_EQ(kvBitmap_Width(static_cast<kvBitmap*>(localised.GetRef(2, 0))), 4);  // not translated: the name as it is
    context.host = nullptr;
}

TEST_F(Textures, AnAlphaBitmapIsAttachedAndTakenFromWhereTheBitmapCameFrom) {
    context.host = rscmgrtest::GermanHost();
    TEXTURERSCMGR localised(&context);
    // a has German pictures for both the bitmap and its alpha, b has a German alpha only, and
    // entry 3 names an alpha that is in neither folder.
    Picture("Language/de/a.bmp", 4, 4);
    Picture("Language/de/a_alpha.bmp", 4, 4, 200);
    Picture("a_alpha.bmp", 4, 4, 10);
    Picture("b.bmp", 4, 4);
    Picture("b_alpha.bmp", 4, 4, 30);
    Picture("Language/de/b_alpha.bmp", 4, 4, 250);  // b itself is not translated
    localised.AddFile(".\\a.bmp", ".\\a_alpha.bmp", 1, 0);
    localised.AddFile(".\\b.bmp", ".\\b_alpha.bmp", 2, 0);
    localised.AddFile(".\\b.bmp", ".\\none_alpha.bmp", 3, 0);
    auto* a = static_cast<kvBitmap*>(localised.GetRef(1, 0));
    auto* b = static_cast<kvBitmap*>(localised.GetRef(2, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->AlphaBitmap, nullptr);
    ASSERT_NE(b->AlphaBitmap, nullptr);
    // An alpha bitmap keeps nothing but the alpha channel the pictures' grey gives it.
    EXPECT_NE(a->AlphaBitmap, b->AlphaBitmap);
    // A missing alpha bitmap fails the load: index 0 of the section would answer, and is missing.
    EXPECT_EQ(localised.GetRef(3, 0), nullptr);
    EXPECT_TRUE(Logged("TEXTURERSCMGR:Alpha Bitmap File Open failed:.\\none_alpha.bmp"));
    context.host = nullptr;
}

TEST_F(Textures, MipLevelsAreKeptUnlessTheParameterIs0OrThereIsAnAlpha) {
    Picture("a.bmp", 16, 16);
    Picture("a_alpha.bmp", 16, 16);
    const float zero = 0.0f, two = 2.0f;
    // The optional count and float array give the entry's parameter. 2 ends with the same 4 levels
    // as the default -1, so the parameter works as a switch and not as a number of levels; an
    // alpha bitmap brings the count to 1 even with parameter 2.
    textures.AddFile(".\\a.bmp", 1, 0);                           // default -1
    textures.AddFile(".\\a.bmp", 1, &zero, 2, 0);                  // 0
    textures.AddFile(".\\a.bmp", 1, &two, 3, 0);                   // 2
    textures.AddFile(".\\a.bmp", ".\\a_alpha.bmp", 1, &two, 4, 0);  // alpha
    EXPECT_EQ(textures.FindEntry(2, 0)->param, 0);
    EXPECT_EQ(textures.FindEntry(3, 0)->param, 2);
    EXPECT_EQ(Bitmap(1, 0)->DriverMipCount, 4);
    EXPECT_EQ(Bitmap(2, 0)->DriverMipCount, 1);
    EXPECT_EQ(Bitmap(3, 0)->DriverMipCount, 4);
    EXPECT_EQ(Bitmap(4, 0)->DriverMipCount, 1);
}

}  // namespace
