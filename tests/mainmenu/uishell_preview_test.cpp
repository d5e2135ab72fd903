// The appearance page, its pickers and the character views: the models and textures a
// record's choices load, and the previews as the headless driver draws them, read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "host/errorlog.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/menushell.h"
#include "tests/support/recordingreceiver.h"

namespace uishell_preview_test {

using testsupport::MenuShellTest;
using testsupport::Rgb;

// An 80 pixel margin left and right and 60 above and below leave 640 by 480 in the middle; the
// tests add these to page coordinates to get screen pixels.
constexpr int CentreX = 80, CentreY = 60;  // the centred origin at 800 x 600

// Fixture for the tests that build a shell, change its record or controls, draw frames and read
// the pixels back. Image checks compare two readbacks, so whatever else is on the screen has to
// stay constant between them.
class Preview : public MenuShellTest {
protected:
    void SetUp() override {
        MenuShellTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be looked up here before anything is built on it.
        if (HasFatalFailure()) return;
        UsePreviewModels();
    }

    // A shell on page 17 for a class 1 character of that gender, as the name check leaves
    // it: the choice counts of its lists and the preview to be set up.
    std::unique_ptr<CUIShell> Appearance(std::uint8_t female = 0) {
        auto shell = MakeShell();
        CharRecord& record = *shell->creating;
        CUIShell::ClearCharRecord(record);
        std::strcpy(record.name, "Tester");
        record.characterClass = 1;
        record.female = female;
        const std::int32_t counts[8] = {3, 1, 0, 0, 0, 1, 1, 0};  // the highest index of each list
        // Entries 0 to 4 belong to the five model parts and 5 to 7 to the three textures. As
        // highest indexes, 3 means four heads to choose from and 0 means a single choice.
        std::copy(std::begin(counts), std::end(counts), shell->choiceCounts);
        // Set before the page is built, so that its frames set up the turn, the zoom and the
        // models from the record. It is back at 0 when this helper returns.
        shell->newAppearance = 1;
        shell->BuildPage(CUIShell::PageAppearance);
        Settle(*shell);
        shell->fade = 0.0f;  // the backdrop at its full strength from now on
        Frame(*shell);
        return shell;
    }

    // The preview's rectangle on the screen, without its edges.
    static std::vector<Rgb> PreviewArea() { return Pixels(CentreX + 240, CentreY + 20, 285, 390); }

    static int Differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += Near(a[i], b[i], 6) ? 0 : 1;
        return n;
    }
    // Pixels of (x0, y0)-(x1, y1) exclusive that differ between two whole frames; and those outside.
    struct Changes {
        int inside = 0, outside = 0;
    };
    // Both vectors must be whole 800 x 600 readbacks, since they are indexed by screen position.
    // With the rectangle 0, 0, 800, 600 every pixel counts as inside, so inside == 0 then means
    // two equal images. A smaller rows leaves the lower part of the screen out of both counts.
    static Changes Compare(const std::vector<Rgb>& a, const std::vector<Rgb>& b, int x0, int y0, int x1, int y1,
                           int rows = 600) {
        Changes changes;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 800; ++x) {
                // Rows follow one another from the top: the pixel at (80, 60) is 60 * 800 + 80 =
                // 48080.
                const std::size_t i = std::size_t(y * 800 + x);
                if (Near(a[i], b[i], 6)) continue;
                (x >= x0 && x < x1 && y >= y0 && y < y1 ? changes.inside : changes.outside)++;
            }
        return changes;
    }

    static std::vector<Rgb> Screen() { return Pixels(0, 0, 800, 600); }

    // Counts pixels whose red clearly outweighs both other channels. (100, 30, 30) counts, as 100
    // is over 2 * 30 + 20 = 80; (100, 45, 30) does not, as 2 * 45 + 20 = 110. The floor of 60
    // keeps out dark pixels.
    static int Reddish(const std::vector<Rgb>& pixels) {
        return int(std::count_if(pixels.begin(), pixels.end(),
                                 [](const Rgb& p) { return p.r > 60 && p.r > 2 * p.g + 20 && p.r > 2 * p.b + 20; }));
    }
};

TEST_F(Preview, AppearancePageDrawsTheCharacterInsideItsFrame) {
    auto shell = Appearance();
    // All five parts must have loaded; otherwise the release below could change too little and the
    // pixel counts would say nothing about drawing.
    for (int part = 0; part < 5; ++part) ASSERT_NE(shell->creating->actors[part], nullptr) << part;
    Frame(*shell);
    const std::vector<Rgb> with = Screen();
    EXPECT_GT(Reddish(PreviewArea()), 500) << "the red slab of the parts";

    // The page stays as it is and only the character goes, so every pixel that differs between the
    // two frames is one the character had covered.
    shell->ReleasePreview(*shell->creating);
    Frame(*shell);
    const std::vector<Rgb> without = Screen();
    // The rectangle is (310, 70) to (616, 481), about 10 pixels wider on each side than
    // PreviewArea, so the frame's own edge is allowed to change with the character.
    const Changes changes = Compare(with, without, CentreX + 230, CentreY + 10, CentreX + 536, CentreY + 421);
    EXPECT_GT(changes.inside, 2000) << "the character over the frame's own pixels";
    EXPECT_EQ(changes.outside, 0) << "nothing of it outside the preview's frame";
}

TEST_F(Preview, WhatIsDrawnAfterTheViewsStaysOnTop) {
    auto shell = Appearance();
    // The slab's column, found as the reddest of the preview's middle row.
    const std::vector<Rgb> row = Pixels(CentreX + 240, CentreY + 200, 285, 1);
    // Red minus green is compared rather than red alone, so that a bright grey or white pixel does
    // not win over the slab.
    const auto red = std::max_element(row.begin(), row.end(), [](const Rgb& a, const Rgb& b) { return a.r - a.g < b.r - b.g; });
    // Makes sure the search met the character and not just the backdrop; over bare backdrop the
    // cursor check would prove nothing about the order of drawing.
    ASSERT_GT(red->r, 40);
    // The cursor is put 4 pixels left of and above the reddest pixel, so that pixel lies under the
    // cursor's body and is the one read back at (x + 4, y + 4).
    const int x = CentreX + 240 + int(red - row.begin()) - 4, y = CentreY + 200 - 4;
    MoveTo(*shell, x, y);
    Frame(*shell);
    EXPECT_TRUE(Near(Pixel(x + 4, y + 4), Shown({250, 200, 50}), 8)) << "the cursor over the character";
}

TEST_F(Preview, TheImageFollowsTheTurn) {
    auto shell = Appearance();
    Frames(*shell, 3, 0.1f);  // a frame of 0.1 s takes the whole way to the target
    EXPECT_FLOAT_EQ(shell->smoothedTurn, 150.0f) << "a male record starts turned 150 degrees";
    const std::vector<Rgb> first = Screen();
    Frame(*shell, 0.1f);
    // This is the baseline for the comparison after the turn: if two frames at the same angle
    // already differed, the changes counted there could not be put down to turning.
    EXPECT_EQ(Compare(first, Screen(), 0, 0, 800, 600).inside, 0) << "a still preview draws the same again";

    // The slider moves in steps of 5 degrees: 48 * 5 = 240, which is 90 more than the starting
    // 150.
    shell->FindControl("turnactor")->SetValue(48);  // 240 degrees: a quarter further
    Frames(*shell, 3, 0.1f);
    EXPECT_FLOAT_EQ(shell->turnAngle, 240.0f);
    EXPECT_FLOAT_EQ(shell->smoothedTurn, 240.0f);
    // Down to the view controls, whose turn bar has moved.
    const Changes turned =
        Compare(first, Screen(), CentreX + 230, CentreY + 10, CentreX + 536, CentreY + 421, CentreY + 430);
    EXPECT_GT(turned.inside, 1000);
    EXPECT_EQ(turned.outside, 0);
}

TEST_F(Preview, TheTurnIsSmoothedTowardsItsTarget) {
    auto shell = Appearance();
    Frames(*shell, 3, 0.1f);
    shell->FindControl("turnactor")->SetValue(50);
    // turnAngle takes the slider's 50 * 5 = 250 at once, while smoothedTurn covers only half of
    // what is left: 150 + (250 - 150) * 0.5 = 200.
    Frame(*shell, 0.05f);  // k = 0.5
    EXPECT_FLOAT_EQ(shell->turnAngle, 250.0f);
    EXPECT_FLOAT_EQ(shell->smoothedTurn, 200.0f);
}

TEST_F(Preview, TheZoomSliderSetsScaleAndZoom) {
    auto shell = Appearance();
    Frame(*shell);
    EXPECT_FLOAT_EQ(shell->zoomSlider, 50.0f);
    EXPECT_FLOAT_EQ(shell->zoom, 0.5f);
    // One slider step adds 0.58 / 80 = 0.00725 to the scale, so the starting 50 gives 0.65 +
    // 0.3625 = 1.0125 and 0 gives the bare 0.65 checked below.
    EXPECT_FLOAT_EQ(shell->previewViews[0].scale, 0.65f + 0.58f / 80.0f * 50.0f) << "male";
    const std::vector<Rgb> half = Screen();
    shell->FindControl("zoomactor")->SetValue(0);
    Frame(*shell);
    EXPECT_FLOAT_EQ(shell->previewViews[0].scale, 0.65f);
    EXPECT_FLOAT_EQ(shell->zoom, 0.0f);
    EXPECT_GT(Compare(half, Screen(), CentreX + 230, CentreY + 10, CentreX + 536, CentreY + 421).inside, 500);
}

// What the pickers do with the choice index: 0..count for models and textures, -1..count
// for hair and facial hair, coming round at both ends.
TEST_F(Preview, PickersWrapAroundTheirRanges) {
    // One press of a picker. texture selects between the record's texture and model choices, which
    // is the index in that array, count the highest index allowed, and from and to the choice
    // before and after.
    struct Case {
        const char* action;
        bool texture;
        int which;
        std::int32_t count, from, to;
    };
    const Case cases[] = {
        {"NextHeadModel", false, 0, 4, 0, 1},    {"NextHeadModel", false, 0, 4, 4, 0},
        {"PrevHeadModel", false, 0, 4, 0, 4},    {"PrevHeadModel", false, 0, 4, 3, 2},
        {"NextBody", false, 1, 2, 2, 0},         {"PrevPants", false, 2, 1, 0, 1},
        {"NextHair", false, 3, 1, 1, -1},        {"PrevHair", false, 3, 1, -1, 1},
        {"PrevHair", false, 3, 1, 0, -1},        {"NextFacialHair", false, 4, 1, -1, 0},
        {"PrevFacialHair", false, 4, 1, -1, 1},  {"NextHeadTexture", true, 0, 2, 2, 0},
        {"PrevHeadTexture", true, 0, 2, 0, 2},   {"NextBodyTexture", true, 1, 2, 1, 2},
        {"PrevPantsTexture", true, 2, 1, 0, 1},
    };
    // One shell serves all cases. That works because each case sets its own count and starting
    // choice and reads back only that choice.
    auto shell = Appearance();
    CharRecord& record = *shell->creating;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " from " + std::to_string(c.from));
        // Texture counts start at entry 5, so body textures (which 1) use entry 6. The count is
        // written right before the action because changing a model can rewrite the count of its
        // textures.
        shell->choiceCounts[c.texture ? 5 + c.which : c.which] = c.count;
        (c.texture ? record.textureChoices : record.modelChoices)[c.which] = c.from;
        shell->DoAction(c.action);
        EXPECT_EQ((c.texture ? record.textureChoices : record.modelChoices)[c.which], c.to);
        EXPECT_EQ(shell->currentPage, CUIShell::PageAppearance);
    }
}

TEST_F(Preview, APickerLoadsTheChosenModelAndItsTexture) {
    auto shell = Appearance();
    CharRecord& record = *shell->creating;
    EXPECT_EQ(record.modelIds[0], 10);
    EXPECT_EQ(record.textureIds[0], 500);
    // The texture choice keeps its index while the list behind it changes: index 0 is 500 for head
    // 10 but 501 for head 11, so the texture has to be looked up again after the model.
    shell->DoAction("NextHeadModel");
    EXPECT_EQ(record.modelIds[0], 11);
    ASSERT_NE(record.actors[0], nullptr);
    EXPECT_EQ(record.textureIds[0], 501) << "the texture at the same choice of the new head's list";

    shell->DoAction("NextBody");
    EXPECT_EQ(record.modelIds[1], 21);
    EXPECT_EQ(record.textureIds[1], 502);
    kvBitmap* bitmap = nullptr;
    float r, g, b;
    // Material 0 of the body carries the body's own texture and material 1 the head's. Both must
    // be put on again when the body is replaced, because the new actor knows nothing of the old
    // one's materials.
    ASSERT_TRUE(kvActor_GetMaterial(record.actors[1], 0, &bitmap, &r, &g, &b));
    EXPECT_EQ(bitmap, record.textures[1]) << "the new body wears its texture";
    ASSERT_TRUE(kvActor_GetMaterial(record.actors[1], 1, &bitmap, &r, &g, &b));
    EXPECT_EQ(bitmap, record.textures[0]) << "and the head's on its second material";

    // Hair starts at choice 0, and one step back is -1, a valid choice meaning none; the part then
    // holds neither a model id nor an actor.
    shell->DoAction("PrevHair");
    EXPECT_EQ(record.modelChoices[3], -1);
    EXPECT_EQ(record.modelIds[3], -1);
    EXPECT_EQ(record.actors[3], nullptr) << "no hair";
}

// The texture picker follows the model chosen: head 10 offers 500 and 501, head 11 only
// 501, so the second texture of head 10 becomes head 11's only one, and back again.
TEST_F(Preview, AModelChangeBoundsItsTexturePickerByTheNewModelsList) {
    auto shell = Appearance();
    CharRecord& record = *shell->creating;
    ASSERT_EQ(record.modelIds[0], 10);
    shell->DoAction("NextHeadTexture");
    EXPECT_EQ(record.textureIds[0], 501);
    // The highest index, so 1 stands for the two textures 500 and 501.
    EXPECT_EQ(shell->choiceCounts[5], 1);

    shell->DoAction("NextHeadModel");
    ASSERT_EQ(record.modelIds[0], 11);
    // The choice was 1 and the new list ends at 0, so it has to be brought back into range along
    // with the count. Left at 1 it would lie past the list and give no texture.
    EXPECT_EQ(shell->choiceCounts[5], 0);
    EXPECT_EQ(record.textureChoices[0], 0);
    EXPECT_EQ(record.textureIds[0], 501) << "not none";
    shell->DoAction("NextHeadTexture");
    EXPECT_EQ(record.textureChoices[0], 0) << "one texture: the picker stays";

    shell->DoAction("PrevHeadModel");
    ASSERT_EQ(record.modelIds[0], 10);
    EXPECT_EQ(shell->choiceCounts[5], 1);
    // The choice stayed at 0 when head 10 came back, so one step leads to index 1, which is 501
    // again.
    shell->DoAction("NextHeadTexture");
    EXPECT_EQ(record.textureIds[0], 501);
}

// A part without a model: a missing row, an index outside its list or a model the actor
// resources do not know. Nothing is reported.
TEST_F(Preview, ChoicesWithoutAModelLeaveThePartEmpty) {
    // table is the full text of ModelTextures.csv for the case, and modelId the id expected
    // afterwards: -1 when the lookup finds no model, or the listed id when only its actor is
    // missing.
    struct Case {
        const char* what;
        std::string table;
        int part;
        std::int32_t choice;
        std::int32_t modelId;
    };
    const std::string rows = PreviewModelTextures();
    // Used alone, this is a table with columns but no rows, so every lookup in it fails.
    const std::string header = "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n";
    const Case cases[] = {
        {"no row for the class", header, 0, 0, -1},
        {"no hair row", header, 3, 0, -1},
        {"past the list", rows, 0, 4, -1},
        {"before the list", rows, 1, -2, -1},
        {"hair none", rows, 3, -1, -1},
        {"a model the resources lack", header + "2002,1,\"77\",\"20\",\"30\"\n", 0, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& table = c.table;
        WriteTable("ModelTextures.csv", table);
        // The definitions are read again before the shell is made, so that it works from this
        // case's table and not the one before.
        ReloadDefinitions();
        auto shell = MakeShell();
        CharRecord& record = *shell->creating;
        MakeCharacter(record, "Tester");
        // The whole log is kept for comparison, so entries written before SelectPartModel do not
        // count against it.
        const std::string before = ErrorLog();
        shell->SelectPartModel(record, c.part, c.choice);
        EXPECT_EQ(record.modelIds[c.part], c.modelId);
        EXPECT_EQ(record.actors[c.part], nullptr);
        EXPECT_EQ(record.definitions[c.part], nullptr);
        EXPECT_EQ(ErrorLog(), before) << "nothing reported";
        Frame(*shell);  // and nothing to draw
    }
}

TEST_F(Preview, AnimationSetsComeFromTheModelsMotionSource) {
    auto shell = MakeShell();
    CharRecord& record = *shell->creating;
    MakeCharacter(record, "Tester");
    // The head model and its motions are two definitions here: the actor comes from model 12,
    // while animationDefinitions points to 60, where "OIDLE" is found.
    shell->SelectPartModel(record, 0, 2);  // model 12: motions of 60
    ASSERT_NE(record.actors[0], nullptr);
    EXPECT_EQ(record.animationIndexes[0], 60);
    EXPECT_NE(record.animationDefinitions[0], record.definitions[0]);
    EXPECT_NE(kvActor_GetMotionByName(static_cast<const kvActor_Def*>(record.animationDefinitions[0]), "OIDLE"),
              nullptr);

    shell->SelectPartModel(record, 0, 0);  // model 10 animates itself
    // An index of -1 means the model has no separate motion source, and the animation definition
    // is then the model's own.
    EXPECT_EQ(record.animationIndexes[0], -1);
    EXPECT_EQ(record.animationDefinitions[0], record.definitions[0]);

    // A missing motion source does not cost the part its actor. The model's own definition steps
    // in, yet the index stays at 99, so the index alone does not tell whose motions are in use.
    // Unlike a missing model, this is written to the error log.
    shell->SelectPartModel(record, 0, 3);  // model 13: motions of 99, which is not there
    ASSERT_NE(record.actors[0], nullptr);
    EXPECT_EQ(record.animationDefinitions[0], record.definitions[0]) << "it animates itself";
    EXPECT_EQ(record.animationIndexes[0], 99);
    EXPECT_NE(ErrorLog().find("@WACTOROBJECT : Index for Anims not Found, Index: 99, Section: 3"), std::string::npos)
        << ErrorLog();
    shell->ReleasePreview(record);
    EXPECT_EQ(record.animationIndexes[0], -1);
}

TEST_F(Preview, TheIdleMotionSetsTheLengthAndWithoutItTheLengthIs1000) {
    auto shell = Appearance();
    CharRecord& record = *shell->creating;
    // Clearing the flag makes the next frame look the motion length up again.
    shell->lengthKnown = 0;
    Frame(*shell, 0.4f);
    EXPECT_EQ(shell->lengthKnown, 1);
    EXPECT_FLOAT_EQ(shell->motionLength, 4.0f) << "the \"OIDLE\" of head 10 and of the others' set 60";
    // Three parts add 0.4 * 0.25 = 0.1 each, so one frame moves the time on by 0.3.
    EXPECT_NEAR(shell->motionTime, 3 * 0.4f * 0.25f, 1e-5f) << "a quarter of the frame time per body part";
    // Twenty more frames add 20 * 0.3 = 6, which would make 6.3 without coming round at the length
    // of 4.
    Frames(*shell, 20, 0.4f);
    EXPECT_LT(shell->motionTime, 4.0f) << "it comes round";

    // Only head 11, which has no idle motion: the fixed length, and still drawn.
    shell->SelectPartModel(record, 0, 1);
    // The other parts go because their motion set 60 has an "OIDLE" that would still supply a
    // length. lengthKnown is not cleared by hand this time, so the change of parts has to be
    // enough to bring the new length.
    for (int part = 1; part < 5; ++part) shell->ReleasePart(record, part);
    Frame(*shell);
    EXPECT_FLOAT_EQ(shell->motionLength, 1000.0f);
    EXPECT_GT(Reddish(PreviewArea()), 500) << "posed where it stands";
}

// What a part holds goes back to the resources it came from when the part is released.
TEST_F(Preview, ReleasingGivesTheReferencesBack) {
    auto shell = MakeShell();
    CharRecord& record = *shell->creating;
    MakeCharacter(record, "Tester");
    // Head 12 is chosen because it takes its motions from 60, like the body and the legs, so one
    // resource is held several times over.
    record.modelChoices[0] = 2;  // head 12, its motions from 60
    shell->RefreshPreview(record);
    ASSERT_NE(record.actors[0], nullptr);
    ASSERT_NE(record.textures[1], nullptr);
    // Reads the reference count of one entry. An entry that is not there gives -100, which cannot
    // pass for any expected count, 0 included.
    auto count = [](const BASERESOURCEMGR& manager, WORD index, WORD group) {
        const RSCENTRY* entry = manager.FindEntry(index, group);
        return entry ? int(entry->refCount) : -100;
    };
    EXPECT_EQ(count(*actors_, 12, 3), 1);
    EXPECT_EQ(count(*actors_, 60, 3), 3) << "the motions of head, body and legs";
    // Only the body holds 500 here: the texture table has no row for head 12, so the head has no
    // texture, and the legs use 501.
    EXPECT_EQ(count(*textures_, 500, 5), 1) << "the body's texture";
    shell->ReleasePreview(record);
    // Each reference taken must be given back exactly once, the three on 60 as well. The entries
    // themselves have to remain, since a removed one would read as -100.
    for (WORD model : {12, 20, 30, 40, 50, 60}) EXPECT_EQ(count(*actors_, model, 3), 0) << model;
    for (WORD texture : {500, 501}) EXPECT_EQ(count(*textures_, texture, 5), 0) << texture;
}

// The texture a choice gives: 0 for -1 or no model, -1 for a missing row or entry.
TEST_F(Preview, TextureChoices) {
    // texture is 0 for the head, 1 for the body and 2 for the legs. headModel is set for body and
    // legs too, and -1 stands for no head model.
    struct Case {
        const char* what;
        int texture;
        std::int32_t headModel;
        std::int32_t choice;
        std::int32_t textureId;
    };
    const Case cases[] = {
        {"first", 0, 10, 0, 500},          {"second", 0, 10, 1, 501},     {"none chosen", 0, 10, -1, 0},
        {"past the list", 0, 10, 2, -1},   {"no row for model 12", 0, 12, 0, -1},
        {"no head model", 0, -1, 0, 0},    {"body", 1, 10, 1, 502},       {"legs", 2, 10, 0, 501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto shell = MakeShell();
        CharRecord& record = *shell->creating;
        MakeCharacter(record, "Tester");
        // The id is written straight into the record, past the choice lists, so that a case can
        // have a head without a texture row or no head at all.
        record.modelIds[0] = c.headModel;
        shell->LoadPartModel(record, 0);
        // The body must be loaded before the texture is chosen, even in the head's cases, because
        // the head's texture also goes onto the body's second material.
        shell->LoadPartModel(record, 1);
        shell->LoadPartModel(record, 2);
        shell->SelectPartTexture(record, c.texture, c.choice);
        EXPECT_EQ(record.textureIds[c.texture], c.textureId);
        kvBitmap* bitmap = nullptr;
        float r, g, b;
        if (c.textureId > 0) {
            ASSERT_NE(record.textures[c.texture], nullptr);
            ASSERT_TRUE(kvActor_GetMaterial(record.actors[c.texture], 0, &bitmap, &r, &g, &b));
            EXPECT_EQ(bitmap, record.textures[c.texture]);
        } else {
            // Both 0 and -1 leave the texture pointer null; only the id tells "none wanted" from
            // "not found".
            EXPECT_EQ(record.textures[c.texture], nullptr);
        }
        if (c.texture == 0 && c.textureId > 0) {
            ASSERT_TRUE(kvActor_GetMaterial(record.actors[1], 1, &bitmap, &r, &g, &b));
            EXPECT_EQ(bitmap, record.textures[0]) << "the head's texture also on the body";
        }
        shell->ReleasePreview(record);
    }
}

TEST_F(Preview, BackStartsTheAppearanceOver) {
    auto shell = Appearance(1);
    // Gives the back action a page to return to.
    shell->PushPage(CUIShell::PageName);
    shell->DoAction("NextHeadModel");
    shell->DoAction("back");
    EXPECT_EQ(shell->currentPage, CUIShell::PageName);
    EXPECT_STREQ(shell->creating->name, "");
    EXPECT_EQ(shell->creating->female, 0);
    // The cleared record holds 255 in place of the class 1 set by Appearance, and female is 0
    // again although this character was female.
    EXPECT_EQ(shell->creating->characterClass, 255);
    // Raised again, so the next visit to the appearance page sets itself up afresh.
    EXPECT_EQ(shell->newAppearance, 1);
}

TEST_F(Preview, ANewAppearanceTurnsByGenderAndRefreshes) {
    auto shell = Appearance(1);
    // The frames drawn inside Appearance have already acted on the flag and lowered it.
    EXPECT_EQ(shell->newAppearance, 0);
    EXPECT_FLOAT_EQ(shell->turnAngle, 200.0f) << "female";
    // The bar has to agree with the angle: 200 degrees are 40 steps of 5.
    EXPECT_EQ(shell->FindControl("turnactor")->GetValue(), 40);
    EXPECT_EQ(shell->FindControl("zoomactor")->GetValue(), 50);
    EXPECT_EQ(shell->creating->modelIds[1], 20) << "loaded from the choices";
}

// The character list's slots on page 14, read from the loopback login peer.
class SlotPreview : public Preview {
protected:
    void SetUp() override {
        Preview::SetUp();
        // Preview::SetUp may have stopped early, and its early return alone would not keep this
        // function from going on.
        if (HasFatalFailure()) return;
        testsupport::LoginPeerOptions options;
        options.servers.push_back({0x0100007fu, 12000, 0, 5, 1, "Alpha"});
        testsupport::LoginCharacter rask;
        rask.id = 7;
        rask.name = "Rask";
        rask.modelClass = 7;  // beyond the classes: taken as 3
        rask.modelVariant = 0;
        // The peer sends model and texture ids, not choice indexes; the shell has to find each
        // id's place in its list.
        rask.appearance = {11, 20, 30, 40, 0};  // no facial hair: sent as 0
        rask.values = {501, 502, 501};
        // The second entry is an empty slot.
        options.characters = {rask, std::nullopt};
        StartLoginPeer(options);
        shell_ = MakeShell();
        const std::uint64_t address = peer_->Address();
        ASSERT_TRUE(shell_->worker->RequestLogin(&address, "pilot", "pilot", 0, 0));
        // The login finishes on the worker, so it is polled. An error ends the wait too, and the
        // ASSERT after it then fails at once rather than after the full 5 seconds.
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return shell_->worker->IsLoginDone() || shell_->worker->HasError(); }, 5000));
        ASSERT_TRUE(shell_->worker->IsLoginDone());
        shell_->BuildPage(CUIShell::PageRequestCharacters);
        testsupport::WaitUntil(
            [&] {
                // The shell changes page only while it is being run, so the wait itself has to run
                // frames. Its result is not looked at, because the page check below decides.
                Frame(*shell_, 0.01f);
                return shell_->currentPage != CUIShell::PageRequestCharacters;
            },
            5000);
        ASSERT_EQ(shell_->currentPage, CUIShell::PageCharacters);
        shell_->slotCount = 4;
        Settle(*shell_);
        shell_->fade = 0.0f;
        Frame(*shell_);
    }
    void TearDown() override {
        // The shell goes before the base class takes down what it works with. As a member it would
        // otherwise live until the fixture is destroyed, which is after TearDown.
        shell_.reset();
        Preview::TearDown();
    }
    // The first slot's thumbnail starts at (125, 215) on the screen.
    static constexpr int SlotX = CentreX + 45, SlotY = CentreY + 155;
    std::unique_ptr<CUIShell> shell_;
};

TEST_F(SlotPreview, TheListedCharacterGetsItsChoicesAndModels) {
    const CharRecord& rask = shell_->slots[0];
    EXPECT_EQ(rask.characterClass, 3);
    // The ids turned back into indexes: head 11 is the second of its list, so 1; body 20, legs 30
    // and hair 40 come first in theirs, so 0; the facial hair sent as 0 becomes -1, none.
    const std::int32_t models[5] = {1, 0, 0, 0, -1};
    // Texture indexes are relative to the models worn: 501 is index 0 here because head 11 offers
    // nothing else, while 502 is index 1 of the body's list.
    const std::int32_t textures[3] = {0, 1, 0};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(rask.modelChoices[p], models[p]) << p;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(rask.textureChoices[t], textures[t]) << t;
    for (int p = 0; p < 4; ++p) EXPECT_NE(rask.actors[p], nullptr) << p;
    EXPECT_EQ(rask.actors[4], nullptr);
    EXPECT_EQ(rask.modelIds[4], -1);
    EXPECT_EQ(rask.textureIds[1], 502);
}

TEST_F(SlotPreview, ASlotWithACharacterIsDrawnInItsThumbnail) {
    Frame(*shell_);
    const std::vector<Rgb> with = Screen();
    shell_->ReleasePreview(shell_->slots[0]);
    Frame(*shell_);
    // The thumbnail's inside is 96 by 87 pixels, from (127, 215) to (223, 302). Nothing of the
    // character may show beyond it.
    const Changes changes = Compare(with, Screen(), SlotX + 2, SlotY, SlotX + 98, SlotY + 87);
    EXPECT_GT(changes.inside, 300);
    EXPECT_EQ(changes.outside, 0);
}

TEST_F(SlotPreview, ClassSevenIsDrawnWithTheClassThreeOffsets) {
    Frame(*shell_);
    const std::vector<Rgb> received = Screen();
    // Only the class changes and the loaded models stay, so any difference in the image comes from
    // where the class places them.
    shell_->slots[0].characterClass = 0;
    Frame(*shell_);
    EXPECT_GT(Compare(received, Screen(), SlotX + 2, SlotY, SlotX + 98, SlotY + 87).inside, 50)
        << "class 0 stands elsewhere";
    shell_->slots[0].characterClass = 3;
    Frame(*shell_);
    // With the class put back the image must match exactly, which also shows that the extra frames
    // did not change the picture by themselves.
    EXPECT_EQ(Compare(received, Screen(), 0, 0, 800, 600).inside, 0) << "the same as class 3";
}

TEST_F(SlotPreview, TheActiveSlotCountsDown) {
    // The strip above the thumbnail, (125, 189) to (325, 213), which holds the two lines of text.
    const int x0 = SlotX, y0 = SlotY - 26, x1 = SlotX + 200, y1 = SlotY - 2;
    Frame(*shell_);
    const std::vector<Rgb> idle = Screen();
    shell_->activeSlot = 0;
    shell_->activeTime = 0.0f;
    // A frame time of 0 leaves activeTime where the test put it.
    Frame(*shell_, 0.0f);
    const std::vector<Rgb> at45 = Screen();
    const Changes text = Compare(idle, at45, x0, y0, x1, y1);
    EXPECT_GT(text.inside, 40) << "\"active player\" and \"remaining active for 45 secs\"";
    EXPECT_EQ(text.outside, 0);

    // The very texts, as the font draws them where the countdown stands.
    manager_->BeginFrame(nullptr, 0);
    // With no active slot the shell draws everything but the countdown, and the test then adds the
    // texts itself within the same open frame. Mode, depth, scale and colour must match the
    // shell's, or the whole-screen comparison below cannot come out at 0.
    shell_->activeSlot = -1;
    shell_->Frame(0.0f);
    FONTBITMAP* font = shell_->catalogue->GetFont(1);
    ASSERT_NE(font, nullptr);
    const float grey[4] = {150, 150, 150, 255};
    font->Begin(CUIShell::FontMode, nullptr);
    font->DrawTextScaled("active player", float(SlotX), float(SlotY - 25), CUIShell::StatusDepth, 1, 1, grey);
    font->DrawTextScaled("remaining active for 45 secs", float(SlotX), float(SlotY - 15), CUIShell::StatusDepth, 1, 1,
                         grey);
    font->End();
    manager_->EndFrame();
    EXPECT_EQ(Compare(at45, Screen(), 0, 0, 800, 600).inside, 0) << "\"remaining active for 45 secs\"";
    shell_->activeSlot = 0;

    // Only whole seconds are taken off: 0.5 still shows 45, and 10.0 shows 35.
    shell_->activeTime = 0.5f;
    Frame(*shell_, 0.0f);
    EXPECT_EQ(Compare(at45, Screen(), 0, 0, 800, 600).inside, 0) << "45 until a whole second has gone";
    shell_->activeTime = 10.0f;
    Frame(*shell_, 0.0f);
    // The comparison starts 10 pixels lower to take in just the second line. Only its digits
    // change, hence the low threshold.
    EXPECT_GT(Compare(at45, Screen(), x0, y0 + 10, x1, y1).inside, 5) << "35 now";
    // One second past the 45, so this frame has to end the countdown and clear the slot itself.
    shell_->activeTime = 46.0f;
    Frame(*shell_);
    EXPECT_EQ(shell_->activeSlot, -1);
    EXPECT_EQ(Compare(idle, Screen(), 0, 0, 800, 600).inside, 0) << "no countdown once it is over";
}

}  // namespace uishell_preview_test
