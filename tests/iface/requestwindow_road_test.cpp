// The question window on the sample installation, headless on the real device, under a
// real HUD root: the installed texts with the asker's name from the client's name cache,
// the small dialog box read back as pixels while the question waits, and gone once the
// yes button answered it.
#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/basehost.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacerequestwindow.h"
#include "iface/ifacetextbuffer.h"
#include "kelvara/baseclient.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace requestwindowroad {

using testsupport::Rgb;

constexpr int kWidth = 1024, kHeight = 768;
constexpr std::uint32_t kDialogBody = 0x142436;  // the small dialog skin's body (gfx/pictures.txt)

// Takes 0xRRGGBB apart and drops the top byte: 0x142436 becomes {20, 36, 54}.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// The area excludes its right column and bottom row. The default tolerance leaves room for the
// tint the skin is drawn with, since the colours sought here are plain texels.
int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 12) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), colour, tolerance);
    return count;
}

// The client's name cache: names by id, or nothing yet. Never deleted: a host's
// destructor ends the process.
class NameHost : public BASEHOST {
public:
    NameHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // Answers only the cache lookup, recognised by its id and exact size. The question is counted
    // and its category noted before the outcome is decided, so a miss leaves its trace too. Id 77
    // is the one known client, and an empty name stands for a cache that has nothing yet.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id != 5100 || size != sizeof(CLIENTCACHELOOKUP) || !data) return false;
        auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
        ++asked;
        lastKind = lookup->category;
        if (name.empty() || lookup->id != 77) return false;
        // Points into the name itself, so the answer holds only until a test assigns another name.
        // The length includes the closing zero: 10 for "Vera Lind".
        lookup->data = name.c_str();
        lookup->length = static_cast<WORD>(name.size() + 1);
        return true;
    }
    std::string name;
    int asked = 0;
    int lastKind = -1;
};

// Made at the first call and shared by all tests of the process, so whatever one test leaves in it
// is still there for the next.
NameHost& TheNameHost() {
    static NameHost* host = [] {
        auto* made = new NameHost();
        // Reset so that the global keeps no pointer to this host once it is made.
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// Joins the lines with nothing between them, so a wrapped text equals its source only if the
// breaking keeps every character, spaces included.
std::string AllText(const IFACETEXTBUFFER& buffer) {
    std::string out;
    for (const IFACETEXTLINEREC* line = buffer.GetFirstLine(); line; line = line->GetNext()) out += line->GetText();
    return out;
}

class RequestWindowRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        // The host outlives the tests, so the name and count of an earlier one are cleared before
        // the root can ask.
        TheNameHost().name.clear();
        TheNameHost().asked = 0;
        hud.context.host = &TheNameHost();
        // Built once the context has its texts and host, and drawn twice below so that the HUD's
        // own textures are on the device before a test looks at pixels.
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        root->SetHudMode(HudMode::Cursor);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(Frame());
    }
    void TearDown() override {
        // The root and its windows go while the host and texts they were given through the context
        // are still in place.
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.host = nullptr;
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    bool Frame() { return hud.Frame([&] { return root->Draw(time += 0.1f, 1); }); }
    // Puts a question to the HUD as a message: the kind at byte 0, an id at 4 and at 16 the
    // address of the subject, with the rest zero. The new window is expected at the front of the
    // list; if another type stands there the result is null.
    IFACEREQUESTWINDOW* Ask(std::int32_t kind, std::int32_t subject) {
        // Kept in the fixture because the block carries its address and not its value; a local
        // would be gone once this returns. A further Ask overwrites it, also for a question that
        // is still open.
        subjectValue = {subject, 0, 0, 0};
        std::uint8_t block[24] = {};
        std::memcpy(block, &kind, 4);
        const std::int32_t id = 12;
        std::memcpy(block + 4, &id, 4);
        const void* value = subjectValue.data();
        std::memcpy(block + 16, &value, sizeof value);
        root->HandleMessage(HUDREQ_REQUEST, sizeof block, block);
        return dynamic_cast<IFACEREQUESTWINDOW*>(root->Windows().front());
    }
    // The installed text itself serves as the format with the name as its only argument. A result
    // over 511 characters would be cut.
    std::string Format(std::uint16_t id, const char* name) {
        char line[512];
        std::snprintf(line, sizeof line, texts->GetText(id, 3), name);
        return line;
    }
    // Looks where a centred box of 207 x 71 must stand, from (408, 348) on a screen of 1024 x 768.
    // Black differs from the body colour by 20, 36 and 54, all beyond the tolerance of 12, so an
    // empty screen counts 0.
    int BoxBody() const {
        const int left = (ScreenWidth - 207) / 2, top = (ScreenHeight - 71) / 2;
        return CountNear(left, top, left + 207, top + 71, Channels(kDialogBody));
    }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    float time = 0.0f;
    // As large as the largest value a question reads: a flag question's 16 bytes.
    std::array<std::int32_t, 4> subjectValue{};
};

TEST_F(RequestWindowRoad, ATradeQuestionScansForTheNameUntilTheCacheHasItAndTheBoxIsDrawn) {
    ASSERT_TRUE(texts->HasEntry(352, 3));
    // Nothing of the HUD has this colour at the centre, so what is counted later belongs to the
    // box.
    ASSERT_EQ(BoxBody(), 0);
    IFACEREQUESTWINDOW* asked = Ask(2, 77);
    ASSERT_NE(asked, nullptr);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    // The host knows no name yet and refuses the lookup, so the placeholder stands in the text;
    // the count below shows that it was really asked.
    EXPECT_EQ(AllText(*asked->GetTextBuffer()), Format(352, "<scanning>"));
    EXPECT_GT(TheNameHost().asked, 0);
    EXPECT_EQ(TheNameHost().lastKind, 0);
    // A quarter of the box, 3674 of its 14697 pixels, is enough, since text and buttons cover part
    // of the body.
    EXPECT_GT(BoxBody(), 207 * 71 / 4) << "the small dialog box stands at the screen centre";

    // The name arrives while the question is already open, and the next frame must show it without
    // a new request.
    TheNameHost().name = "Vera Lind";
    ASSERT_TRUE(Frame());
    EXPECT_EQ(AllText(*asked->GetTextBuffer()), Format(352, "Vera Lind"));

    // Only the first "%s" takes the name; a name of 300 characters is cut by the buffer.
    TheNameHost().name = std::string(300, 'n') + "%s%n";
    ASSERT_TRUE(Frame());
    const std::string shown = AllText(*asked->GetTextBuffer());
    EXPECT_NE(shown.find(std::string(200, 'n')), std::string::npos);
    // The tail must appear letter for letter. Had the name been used as a format, "%s" would have
    // been replaced and "%n" would have printed nothing.
    EXPECT_NE(shown.find("%s%n"), std::string::npos) << "the name is not a format";

    // The click goes straight to the window with its own button, without cursor or hit test.
    asked->OnButtonClick(asked->GetYesButton());
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(BoxBody(), 0) << "answered, the box is gone";
}

TEST_F(RequestWindowRoad, AFlagQuestionAsksForTheNameOfKindOneAndOtherKindsShowTheirTexts) {
    // Kind 1 takes text 351 and looks the name up under category 1, where the trade question, kind
    // 2, took 352 and category 0.
    IFACEREQUESTWINDOW* flag = Ask(1, 77);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TheNameHost().lastKind, 1);
    EXPECT_EQ(AllText(*flag->GetTextBuffer()), Format(351, "<scanning>"));
    // Kinds 9 and 15 are compared with the installed text as it stands, with no name put in. Each
    // new question is read from the front of the list although the earlier ones were not answered.
    IFACEREQUESTWINDOW* other = Ask(9, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(AllText(*other->GetTextBuffer()), texts->GetText(350, 3));
    IFACEREQUESTWINDOW* quit = Ask(15, 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(AllText(*quit->GetTextBuffer()), texts->GetText(356, 3));
}

// The game tip's OK button lies inside the window, its caption drawn there; confirmed, the
// tip leaves the window list and the screen.
TEST_F(RequestWindowRoad, AGameTipsOkButtonIsDrawnInsideTheWindowAndConfirmingRemovesIt) {
    const char* tip = "Stand still to heal faster.";
    std::uint8_t block[8] = {};
    // Copies the pointer and not the characters. The tip is a string literal, so the address stays
    // good however long the window keeps it.
    std::memcpy(block, &tip, sizeof tip);
    ASSERT_TRUE(root->HandleMessage(HUDREQ_GAMETIP, sizeof block, block));
    auto* shown = dynamic_cast<IFACEGAMETIPWINDOW*>(root->Windows().front());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    std::int32_t wx = 0, wy = 0, ww = 0, wh = 0, bx = 0, by = 0, bw = 0, bh = 0;
    // Both rectangles are taken in screen coordinates, so they can be compared edge by edge.
    ASSERT_TRUE(shown->AddScreenOffset(&wx, &wy) && shown->GetSize(&ww, &wh));
    ASSERT_TRUE(shown->GetOkButton()->AddScreenOffset(&bx, &by) && shown->GetOkButton()->GetSize(&bw, &bh));
    EXPECT_GE(bx, wx);
    EXPECT_GE(by, wy);
    EXPECT_LE(bx + bw, wx + ww);
    EXPECT_LE(by + bh, wy + wh);
    // An empty rectangle could pass the four checks above, so the width is checked too.
    EXPECT_GT(bw, 0);
    int bright = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(bx, by, bw, bh)) {
        const Rgb c = Channels(p);
        // Bright means that the three channels add up to more than 250; the small dialog's body
        // colour, for comparison, gives 20 + 36 + 54 = 110.
        bright += c.r + c.g + c.b > 250;
    }
    EXPECT_GT(bright, 3) << "the caption is drawn on the button";

    shown->OnButtonClick(shown->GetOkButton());
    // The window list is looked at only after an update has followed the click.
    root->Update(time += 0.1f);
    // Compares addresses only. The tip may be gone along with its place in the list, so nothing is
    // read through the pointer from here on.
    for (IFACEWINDOW* window : root->Windows()) EXPECT_NE(window, static_cast<IFACEWINDOW*>(shown));
    ASSERT_TRUE(Frame());
    int brightAfter = 0;
    // Uses the button's rectangle saved before the click, as the button can no longer be asked for
    // it.
    for (std::uint32_t p : testsupport::ReadFramePixels(bx, by, bw, bh)) {
        const Rgb c = Channels(p);
        brightAfter += c.r + c.g + c.b > 250;
    }
    EXPECT_EQ(brightAfter, 0) << "the tip is gone from the screen";
}

}  // namespace requestwindowroad
