/*
 * Drives two text managers made over one context: the localised one answers first, and what it
 * lacks is asked of the English one, which ends the chain with an index 0 or the words "no text".
 * The tests fill the managers by hand or from a Text.ini written to the fixture's folder, then
 * read the answers back through the counting GetRef or the plain GetText. Reference counts, the
 * choice among variants and the logged misses are checked along the way. Expected variants rest on
 * the runtime's random sequence, so seeding must come directly before the requests.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "platform/crt/crt.h"
#include "tests/definitions/rscmgrfixture.h"

namespace {

class Texts : public rscmgrtest::Fixture {
protected:
    // The context holds plain pointers to both members. Its englishTexts names english itself, so
    // english is marked as last in the chain before any text is asked for.
    Texts() {
        english.SetLastInChain();
        context.texts = &localised;
        context.englishTexts = &english;
    }
    std::string Text(TEXTRSCMGR& manager, WORD index, WORD section) {
        return static_cast<const char*>(manager.GetRef(index, section));
    }

    TEXTRSCMGR localised{&context};
    TEXTRSCMGR english{&context};
};

TEST_F(Texts, ThreeVariantsArePickedByTheRuntimesRand) {
    const char* variants[] = {"one", "two", "three"};
    localised.AddText(3, variants, 7, 1);
    // The picks follow rand() modulo 3 of the seeded sequence, so every variant shows.
    crt::srand(12345);
    // The expected picks are drawn first and the same seed then replays them. This holds only
    // while a request draws exactly one number: one draw more or less would shift every later
    // pick.
    std::vector<int> expected;
    for (int i = 0; i < 30; ++i) expected.push_back(crt::rand() % 3);
    crt::srand(12345);
    std::map<std::string, int> seen;
    for (int i = 0; i < 30; ++i) {
        // Odd turns go through GetRef and even ones through GetText. Both take the next number of
        // the same sequence, but of the 30 requests only the 15 odd ones reach refCount.
        const std::string text = i % 2 ? Text(localised, 7, 1) : localised.GetText(7, 1);
        EXPECT_EQ(text, variants[expected[static_cast<std::size_t>(i)]]) << i;
        ++seen[text];
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(localised.FindEntry(7, 1)->param, 3);
    EXPECT_EQ(localised.FindEntry(7, 1)->refCount, 15);  // only GetRef counts
}

TEST_F(Texts, TheTextsAreCopied) {
    char text[] = "mutable";
    const char* one[] = {text};
    localised.AddText(1, one, 2, 0);
    // Had the manager kept the caller's pointer, the next request would answer "Xutable".
    text[0] = 'X';
    EXPECT_EQ(Text(localised, 2, 0), "mutable");
    localised.AddFile("plain", 3, 0);
    EXPECT_EQ(Text(localised, 3, 0), "plain");
}

TEST_F(Texts, AMissingTextIsAskedOfTheEnglishManagerThenFallsBackInItsSection) {
    const char* german[] = {"Vorwärts"};
    const char* forward[] = {"Forward"};
    const char* zero[] = {"section five's first"};
    localised.AddText(1, german, 3001, 5);
    english.AddText(1, forward, 3001, 5);
    english.AddText(1, forward, 3002, 5);
    english.AddText(1, zero, 0, 5);
    // 3001 is in both managers and the localised text wins; 3002 is only in the English one, which
    // is not a miss and logs nothing. 3003 is in neither: section 5 has an English index 0 to
    // answer with, section 6 has none.
    const struct Case {
        WORD index, section;
        const char* text;
        const char* logged;
    } cases[] = {
        {3001, 5, "Vorwärts", nullptr},
        {3002, 5, "Forward", nullptr},
        {3003, 5, "section five's first", "TEXTRSCMGR: Get Const Ref Failed : Index not found I:3003 S:5"},
        {3003, 6, "no text", "TEXTRSCMGR: Get Const Ref Failed : Index not found I:3003 S:6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(localised, c.index, c.section), c.text);
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << ErrorLog();
        }
    }
    // A peek logs its own text.
    EXPECT_STREQ(localised.GetText(4000, 6), "no text");
    EXPECT_TRUE(Logged("TEXTRSCMGR: Get Ref Failed : Index not found I:4000 S:6"));
    // The English manager is last: it asks nobody.
    EXPECT_EQ(Text(english, 3001, 5), "Forward");
    EXPECT_EQ(Text(english, 9, 9), "no text");
    // The fallback of the last manager is its own index 0, not the asker's.
    const char* mine[] = {"localised first"};
    localised.AddText(1, mine, 0, 7);
    EXPECT_EQ(Text(localised, 5, 7), "no text");
}

TEST_F(Texts, ReleasesOnlyCountDown) {
    localised.AddFile("a", 1, 1);
    localised.AddFile("b", 0, 1);
    localised.GetRef(1, 1);
    EXPECT_TRUE(localised.ReleaseRef(1, 1));
    EXPECT_TRUE(localised.ReleaseRef(1, 1));
    // One GetRef and two releases: 1, 0, -1.
    EXPECT_EQ(localised.FindEntry(1, 1)->refCount, -1);  // texts never unload: no clamping
    EXPECT_EQ(localised.IdleCount(), 0u);
    EXPECT_FALSE(localised.ReleaseRef(5, 1));
    context.effectsOn = 0;
    // With effects off a release need not name a known entry: 5 of section 4 was never added, and
    // the count goes down on index 0 of section 1 instead, from 0 to -1.
    EXPECT_TRUE(localised.ReleaseRef(5, 4));
    EXPECT_EQ(localised.FindEntry(0, 1)->refCount, -1);
    localised.OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr);
    EXPECT_EQ(Text(localised, 1, 1), "a");
}

TEST_F(Texts, TheTextFileFillsEverySectionAndFallsBackToItsSecondPath) {
    Write("Language/en/Text.ini",
          "DIALOG set 1 \"Hello\", \"Hi\" ;\nLUA set 2 \"Welcome\" ;\nHINTOFTHEDAY set 0 \"Tip\" ;\n");
    // No German file was written, so the first path fails and the second one is read.
    EXPECT_TRUE(english.ParseTextFile(".\\Language\\de\\Text.ini", ".\\Language\\en\\Text.ini", RscKind::Texts));
    EXPECT_EQ(english.FindEntry(1, 1)->key, 5001);
    EXPECT_EQ(english.FindEntry(2, TEXTRSCMGR::SectionLua)->key, 60002);
    EXPECT_EQ(Text(localised, 2, TEXTRSCMGR::SectionLua), "Welcome");  // down the chain
    EXPECT_EQ(Text(localised, 9, 9), "Tip");                           // the last manager's index 0
    const std::set<std::string> greetings = {"Hello", "Hi"};
    EXPECT_EQ(greetings.count(Text(english, 1, 1)), 1u);
    // The path exists this time, so it is the kind 4 that is refused, and no entry is left behind.
    EXPECT_FALSE(localised.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, 4));
    EXPECT_EQ(localised.EntryCount(), 0u);
    // Read twice, every key is a duplicate.
    EXPECT_EQ(rscmgrtest::Thrown(
                  [&] { english.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts); }),
              "RESOURCEMGR: duplicate index 5001");
}

}  // namespace
