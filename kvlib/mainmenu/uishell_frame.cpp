// Construction, the per-frame step, the control list and focus, page-building helpers,
// text and definition lookups.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "definitions/actorrscmgr.h"
#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "definitions/worlddefs.h"
#include "engine/Actor/actor.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/errorlog.h"
#include "mainmenu/mainmenudef.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uinamecheck.h"
#include "mainmenu/uishell.h"
#include "platform/win32/cursor.h"
#include "platform/win32/profile.h"
#include "terminal/menuconnectmgr.h"

namespace {

// The shell that Current() hands out. Both constructors set it, and Teardown clears it only while
// it still points to the shell being torn down, so destroying an older shell after a newer one was
// built leaves the newer one registered.
CUIShell* uishell_frame_Current = nullptr;

constexpr const char* uishell_frame_Dir = ".\\GFX\\MainMenu\\";
constexpr const char* uishell_frame_IfaceIni = ".\\ini\\iface.ini";
constexpr const char* uishell_frame_FontIni = ".\\ini\\font.ini";
constexpr const char* uishell_frame_HintSection = "HINTOFTHEDAY";
constexpr const char* uishell_frame_NoHit = "";

std::string uishell_frame_Path(const char* name) { return std::string(uishell_frame_Dir) + name; }

// One cut of a sheet: the catalogue number it is registered under, then its left, top, width and
// height in the sheet. The entry {15, 0, 157, 64, 12} makes image 15 the 64 by 12 area at (0,
// 157).
struct uishell_frame_Part {
    std::int32_t image;
    std::int32_t x, y, w, h;
};

// The cuts of each sheet, as the pages and controls number them.
const uishell_frame_Part uishell_frame_Sheet2[] = {
    {15, 0, 157, 64, 12},   {16, 0, 169, 64, 12},   {17, 0, 181, 64, 12},   {153, 174, 25, 82, 12},
    {154, 174, 37, 82, 12}, {155, 174, 49, 82, 12}, {18, 64, 157, 86, 12},  {19, 64, 169, 86, 12},
    {20, 64, 181, 86, 12},  {21, 0, 223, 9, 16},    {22, 105, 196, 8, 12},  {23, 94, 196, 8, 12},
    {24, 116, 196, 8, 12},  {25, 105, 213, 8, 12},  {26, 94, 213, 8, 12},   {27, 116, 213, 8, 12},
    {32, 153, 157, 27, 12}, {31, 153, 169, 27, 12}, {33, 153, 181, 27, 12}, {29, 179, 157, 39, 12},
    {28, 179, 169, 39, 12}, {30, 179, 181, 39, 12}, {34, 11, 223, 38, 5},   {35, 11, 232, 38, 5},
    {36, 97, 59, 55, 11},   {37, 97, 69, 55, 11},   {38, 97, 79, 55, 11},   {39, 129, 195, 127, 11},
    {40, 129, 205, 127, 11}, {41, 129, 215, 127, 11}, {42, 58, 225, 198, 11}, {43, 58, 235, 198, 11},
    {44, 58, 245, 198, 11}, {45, 75, 147, 74, 8},   {46, 108, 13, 148, 10}, {47, 108, 0, 148, 10},
    {48, 97, 26, 74, 11},   {49, 97, 37, 74, 11},   {50, 97, 48, 74, 11},   {51, 224, 158, 32, 11},
    {52, 224, 169, 32, 11}, {53, 224, 180, 32, 11}, {54, 92, 107, 98, 8},   {56, 92, 117, 98, 8},
    {55, 192, 107, 64, 8},  {57, 192, 117, 64, 8},  {58, 92, 127, 53, 8},   {61, 92, 137, 53, 8},
    {59, 147, 127, 53, 8},  {62, 147, 137, 53, 8},  {60, 202, 127, 54, 8},  {63, 202, 137, 54, 8},
    {64, 0, 240, 24, 16},   {65, 31, 240, 24, 16},  {66, 97, 91, 31, 16},   {67, 128, 91, 31, 16},
    {68, 159, 91, 31, 16},  {69, 191, 91, 31, 16},  {70, 223, 91, 31, 16},  {71, 159, 76, 31, 16},
};
const uishell_frame_Part uishell_frame_Sheet73[] = {
    {74, 40, 1, 38, 4},    {75, 40, 5, 38, 4},    {76, 1, 1, 18, 11},    {77, 1, 12, 18, 11},
    {78, 1, 23, 18, 11},   {79, 20, 0, 18, 11},   {80, 160, 1, 62, 11},  {81, 160, 12, 62, 11},
    {82, 160, 23, 62, 11}, {83, 223, 2, 32, 11},  {84, 223, 13, 32, 11}, {85, 223, 24, 32, 11},
    {86, 0, 213, 19, 15},  {87, 0, 227, 19, 15},  {88, 0, 241, 19, 15},  {89, 9, 213, 19, 15},
    {90, 9, 227, 19, 15},  {91, 9, 241, 19, 15},  {92, 30, 1, 9, 10},    {93, 20, 11, 5, 5},
    {94, 1, 33, 17, 11},   {95, 101, 1, 58, 11},  {96, 83, 49, 11, 11},  {97, 127, 59, 11, 11},
    {98, 105, 49, 11, 11}, {99, 127, 49, 11, 11}, {100, 94, 49, 11, 11}, {101, 138, 59, 11, 11},
    {102, 116, 49, 11, 11}, {103, 138, 49, 11, 11}, {104, 194, 187, 7, 7}, {105, 194, 180, 7, 7},
};
const char* const uishell_frame_FactionLogos[] = {"01", "02", "03", "04", "05", "06",
                                                  "08", "09", "10", "11", "13", "15"};

// Registers pictures under fixed numbers that the controls pass on as plain integers, so
// renumbering one here means changing the pages as well. Sheets sit at 2, 73, 106 and 138, and
// each is loaded before its cuts are set. The constructor runs this before it builds the first
// page.
void uishell_frame_LoadCatalogue(CUIGfxCatalogue& c, std::int32_t width) {
    c.LoadImageWithAlpha(0, uishell_frame_Path("mmCursor.bmp").c_str(), uishell_frame_Path("mmCursor_alpha.bmp").c_str());
    // A width between two steps takes the smaller picture: 1152 gets the 1024x768 backdrop, and
    // anything from 1600 up gets the largest.
    const char* backdrop = width < 1024   ? "MenuBackdrop_800x600.bmp"
                           : width < 1280 ? "MenuBackdrop_1024x768.bmp"
                           : width < 1600 ? "MenuBackdrop_1280x1024.bmp"
                                          : "MenuBackdrop_1600x1200.bmp";
    c.LoadTiledImage(1, uishell_frame_Path(backdrop).c_str(), 128);

    c.LoadImage(2, uishell_frame_Path("mmbuttons1.bmp").c_str());
    // The strips are 12 high and lie 13 apart: images 3 to 10 start at y 0 to 91, and images 11 to
    // 14, which are narrower, at y 104 to 143.
    for (std::int32_t i = 0; i < 8; ++i) c.SetSubImage(3 + i, 2, 0, 13 * i, 96, 12);
    for (std::int32_t i = 0; i < 4; ++i) c.SetSubImage(11 + i, 2, 0, 104 + 13 * i, 74, 12);
    for (const auto& p : uishell_frame_Sheet2) c.SetSubImage(p.image, 2, p.x, p.y, p.w, p.h);
    // Image 72 is no cut but an animation over images 66 to 71, which the table loop above has
    // just registered.
    c.MakeAnimation(72, 0.15f);
    for (std::int32_t frame = 66; frame <= 71; ++frame) c.AddAnimationFrame(72, frame);

    c.LoadImageWithAlpha(73, uishell_frame_Path("mmbuttons2.bmp").c_str(), uishell_frame_Path("mmbuttons2a.bmp").c_str());
    for (const auto& p : uishell_frame_Sheet73) c.SetSubImage(p.image, 73, p.x, p.y, p.w, p.h);

    c.LoadImage(106, uishell_frame_Path("mmbuttons3.bmp").c_str());
    // Images 107 to 118, four to a row. The numbers do not run from left to right: row 0 holds
    // 109, 108, 107 and 110 at x 0, 32, 64 and 96. Rows are 77 apart but cuts are 78 high, so
    // neighbouring rows share one line of pixels.
    for (std::int32_t r = 0; r < 3; ++r) {
        c.SetSubImage(109 + 4 * r, 106, 0, 77 * r, 32, 78);
        c.SetSubImage(108 + 4 * r, 106, 32, 77 * r, 32, 78);
        c.SetSubImage(107 + 4 * r, 106, 64, 77 * r, 32, 78);
        c.SetSubImage(110 + 4 * r, 106, 96, 77 * r, 32, 78);
    }
    // Images 119 to 130 in the right half of the sheet, again out of order: row 0 holds 121, 119,
    // 120 and 122 at x 128, 160, 192 and 224.
    for (std::int32_t r = 0; r < 3; ++r) {
        const std::int32_t first = 119 + 4 * r;  // 119, 123, 127 at x 160
        c.SetSubImage(first + 2, 106, 128, 77 * r, 32, 78);
        c.SetSubImage(first + 1, 106, 192, 77 * r, 32, 78);
        c.SetSubImage(first, 106, 160, 77 * r, 32, 78);
        c.SetSubImage(first + 3, 106, 224, 77 * r, 32, 78);
    }
    // Four cuts from the same corner, each 19 shorter than the one before: images 134 to 137 are
    // 70, 51, 32 and 13 high.
    for (std::int32_t i = 0; i < 4; ++i) c.SetSubImage(134 + i, 106, 252, 0, 4, 70 - 19 * i);
    c.SetSubImage(132, 106, 81, 244, 81, 12);
    c.SetSubImage(133, 106, 163, 244, 81, 12);
    c.SetSubImage(131, 106, 0, 244, 81, 12);

    c.LoadImage(138, uishell_frame_Path("mmfahndung3.bmp").c_str());
    c.SetSubImage(139, 138, 0, 0, 96, 82);
    // The image number follows the position in the table, not the number in the file name. The
    // table has no 07, 12 or 14, so the file ending in 15 is entry 11 and becomes image 151.
    for (std::int32_t i = 0; i < 12; ++i) {
        const std::string file = uishell_frame_Path("factionlogos\\faction") + uishell_frame_FactionLogos[i] + ".bmp";
        c.LoadImage(140 + i, file.c_str());
    }

    const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    c.AddFont(".\\Fonts\\KVLOGI18.ttf", "kvloginreg", 9, white);
    c.AddFont(".\\Fonts\\arial.ttf", "arial", 10, white);
}

// Reads one text value from the hint section of the given file. The size counts the terminating
// NUL, so the default of 64 keeps at most 63 characters and a longer value is cut; a caller that
// expects a path passes a larger size.
std::string uishell_frame_Profile(const char* file, const char* key, const char* fallback, DWORD size = 64) {
    std::string out(size, '\0');
    const DWORD n = GetPrivateProfileStringA(uishell_frame_HintSection, key, fallback, out.data(), size, file);
    out.resize(std::min<DWORD>(n, size));
    // A value holding a NUL byte ends there, as every reader of the text sees it.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The fallback is turned into text first, so a missing key and a present one go through the same
// conversion. The fallback covers a missing key only: a value that does not start with a number
// reads as 0.
float uishell_frame_Number(const char* file, const char* key, float fallback) {
    char defaultText[32];
    std::snprintf(defaultText, sizeof defaultText, "%g", double(fallback));
    const std::string text = uishell_frame_Profile(file, key, defaultText);
    return float(std::atof(text.c_str()));
}

// A box edge as a fraction of the screen: "nan", "inf" or a huge number in the file
// must not reach the integer conversion, so the fraction stays inside the screen.
std::int32_t uishell_frame_Edge(std::int32_t size, float fraction) {
    if (!(fraction > 0.0f)) return 0;  // NaN too
    // With a height of 768, a fraction of 0.25 gives 192, while 7.5 is capped to 1 and gives 768.
    return std::int32_t(float(size) * std::min(fraction, 1.0f));
}

// A control may have no name, so a null name has to compare as "no match" before strcmp sees it.
bool uishell_frame_Is(const char* name, const char* literal) { return name && std::strcmp(name, literal) == 0; }

// The context may be null, as it is in a shell built with BareTag, so callers must test the result
// before using it.
GENMGR* uishell_frame_Manager(HOSTCONTEXT* context) { return context ? context->engineManager : nullptr; }

}  // namespace

// Builds the parts in the order they depend on each other: the settings, then the catalogue, then
// the login page, whose controls draw from the catalogue. The engine world and the connection
// worker follow, and the credits and hint settings come last.
CUIShell::CUIShell(HOSTCONTEXT* context, MAINMENUDEF* owner, kvSoundMusic** musicSlot, std::uint32_t* sampleSlot)
    : musicSlot(musicSlot), owner(owner), context(context), sampleSlot(sampleSlot) {
    // Teardown walks the slots and releases what they point to, so they must hold null pointers
    // and ids of -1 before the first step that can throw.
    for (CharRecord& slot : slots) ClearCharRecord(slot);
    currentPage = PageNone;
    uishell_frame_Current = this;
    try {
        cursorX = float(ScreenWidth / 2);
        cursorY = float(ScreenHeight / 2);

        settings = std::make_unique<PLAYERCONFIG>();
        settings->context = context;
        settings->Load();

        // Labels for all five skills lie in one flat array, ten to a skill: skill 2, sub-skill 3
        // uses entry 23 and reads "skill 3".
        for (std::int32_t m = 0; m < 5; ++m) {
            freePoints[m] = 13;
            for (std::int32_t s = 0; s < 10; ++s) {
                subSkillFloor[m][s] = 1;
                subSkillValue[m][s] = 1;
                std::snprintf(subSkillLabels[m * 10 + s], sizeof subSkillLabels[0], "skill %d", int(s));
            }
        }

        catalogue = std::make_unique<CUIGfxCatalogue>(context, ImageCount);
        uishell_frame_LoadCatalogue(*catalogue, ScreenWidth);

        BuildPage(PageLogin);
        optionsPage = PageVideo;
        fade = 1.0f;

        // The stored volumes are applied only now because they come from the settings loaded
        // above; without an engine manager there is nothing to set.
        if (GENMGR* manager = uishell_frame_Manager(context)) {
            manager->SetMusicVolume(settings->musicOn != 0, settings->musicVolume);
            manager->SetSoundVolume(settings->soundOn != 0, settings->soundVolume);
        }

        CreateWorld();

        worker = std::make_unique<MenuConnectMgr>(context, context ? context->console : nullptr);

        std::fill(std::begin(choiceCounts), std::end(choiceCounts), 1);
        for (CharRecord& slot : slots) ClearCharRecord(slot);
        creating = std::make_unique<CharRecord>();
        ClearCharRecord(*creating);
        for (PreviewView& view : previewViews)
            view = PreviewView{1.0f, 0.0325f, 1.0f, 1.0f, {0, 0, ScreenWidth, ScreenHeight}, 20.0f};

        BuildSubSkillMap();
        activeSlot = -1;
        GENMGR* manager = uishell_frame_Manager(context);
        soundPresent = manager && manager->HasSoundSystem() ? 1 : 0;
        // Asked by setting it and putting the old value straight back.
        const BOOL swapped = SwapMouseButton(TRUE);
        SwapMouseButton(swapped);
        buttonsSwapped = swapped ? 1 : 0;

        ReadCredits();
        ReadHintSettings();
    } catch (...) {
        // C++ does not run the destructor of an object whose constructor throws. Without this call
        // the world, the camera and the text buffers, all raw pointers, would leak, and
        // uishell_frame_Current would point to a dead shell.
        Teardown();
        throw;
    }
}

// Makes a shell with cleared slots and no context, and creates no settings, catalogue, worker or
// page. The null tests in methods such as StepWaits, DrawStatusLine and GetText make them do
// nothing in this state.
CUIShell::CUIShell(BareTag) : musicSlot(nullptr), owner(nullptr), context(nullptr), sampleSlot(nullptr) {
    for (CharRecord& slot : slots) ClearCharRecord(slot);
    uishell_frame_Current = this;
}

CUIShell::~CUIShell() { Teardown(); }

// Runs from the destructor and from the constructor's catch block, so each step has to cope with
// members that were never filled. Controls go before the catalogue they were given a pointer to,
// and preview actors go before the world is freed.
void CUIShell::Teardown() {
    ClearControls();
    ReleaseSlotPreviews();
    if (creating) ReleasePreview(*creating);
    creating.reset();
    nameCheck.reset();
    worker.reset();
    if (world) {
        GENMGR* manager = uishell_frame_Manager(context);
        // The world is taken off the engine before it is freed; otherwise the engine would keep a
        // pointer to freed memory.
        if (manager && manager->GetEngine()) kvEngine_RemoveWorld(manager->GetEngine(), world);  // the engine's
        kvWorld_Free(world);                                                                     // ours
        world = nullptr;
    }
    if (previewCamera) {
        Ram_FreeAndNull(&previewCamera);
    }
    catalogue.reset();
    settings.reset();
    WipeLogin();
    delete[] caption;
    caption = nullptr;
    if (uishell_frame_Current == this) uishell_frame_Current = nullptr;
}

CUIShell* CUIShell::Current() { return uishell_frame_Current; }

// On return the world is either registered with the engine or null, which is what Teardown relies
// on. Having no engine is accepted silently, while a world that cannot be created or added is
// logged; neither stops the menu.
void CUIShell::CreateWorld() {
    GENMGR* manager = uishell_frame_Manager(context);
    kvEngine* engine = manager ? manager->GetEngine() : nullptr;
    if (!engine) return;
    world = kvWorld_WorldCreate(nullptr, 0);
    if (!world || !kvEngine_AddWorld(engine, world)) {
        // The character views then have nowhere to draw; the menu itself still works.
        LogMessage("@WCUIShell : no engine world for the character views");
        kvWorld_Free(world);
        world = nullptr;
        return;
    }
    const kvVector3 black{0.0f, 0.0f, 0.0f};
    kvWorld_SetFog(world, 1, &black, 0.0f, 40000.0f);
    // One frame with the world, so its bitmaps reach the driver before the first page
    // draws; inside a frame already open (a rebuild from a message) there is no need.
    if (manager->CanBeginFrame() && !manager->IsDeviceLost()) {
        manager->BeginFrame(world, 0);
        // BeginFrame may not get a frame open, so the state is checked before the frame is closed.
        if (manager->GetFrameState() == GENMGR_FrameOpen) manager->EndFrame();
    }
}

// Size and font file come from the font file's hint section, everything else from the section of
// the same name in the interface file. The values read here are kept until this runs again.
void CUIShell::ReadHintSettings() {
    hintColour[0] = uishell_frame_Number(uishell_frame_IfaceIni, "R", 180.0f);
    hintColour[1] = uishell_frame_Number(uishell_frame_IfaceIni, "G", 240.0f);
    hintColour[2] = uishell_frame_Number(uishell_frame_IfaceIni, "B", 200.0f);
    hintColour[3] = uishell_frame_Number(uishell_frame_IfaceIni, "A", 255.0f);
    hintSize = std::int32_t(GetPrivateProfileIntA(uishell_frame_HintSection, "SIZE", 14, uishell_frame_FontIni));
    hintFixedBox = GetPrivateProfileIntA(uishell_frame_HintSection, "FixedBox", 1, uishell_frame_IfaceIni) != 0 ? 1 : 0;
    hintFontFile = uishell_frame_Profile(uishell_frame_FontIni, "FILE", ".\\Fonts\\ARIBLK.ttf", 512);

    const std::int32_t w = ScreenWidth, h = ScreenHeight;
    hintLeft = 30;
    // The default box spans the width less 30 on either side, from five sixths of the height down
    // to 36 above the bottom. At 1024 by 768 that is x 30 to 994 and y 640 to 732.
    hintTop = h * 5 / 6;
    hintRight = w - 30;
    hintBottom = h - 36;
    const float top = uishell_frame_Number(uishell_frame_IfaceIni, "Top", 0.0f);
    const float bottom = uishell_frame_Number(uishell_frame_IfaceIni, "Bottom", 0.0f);
    const float left = uishell_frame_Number(uishell_frame_IfaceIni, "Left", 0.0f);
    const float right = uishell_frame_Number(uishell_frame_IfaceIni, "Right", 0.0f);
    // The four edges are replaced together or not at all. A missing key counts as 0 and puts its
    // edge at 0 once the others pass the threshold, so a custom box should state every edge. A sum
    // that is NaN fails the comparison and keeps the default box.
    if (top + bottom + left + right > 0.1f) {
        hintTop = uishell_frame_Edge(h, top);
        hintBottom = uishell_frame_Edge(h, bottom);
        hintLeft = uishell_frame_Edge(w, left);
        hintRight = uishell_frame_Edge(w, right);
    }
}

// Turns the skill lists around, so that a sub-skill id leads straight to its skill and its place
// there. If id 12 is the third entry of the second skill, subSkillMain[12] becomes 1 and
// subSkillPosition[12] becomes 2. An id in no list keeps 0 and 0, the same as the first entry of
// the first skill.
void CUIShell::BuildSubSkillMap() {
    std::memset(subSkillMain, 0, sizeof subSkillMain);
    std::memset(subSkillPosition, 0, sizeof subSkillPosition);
    if (!Def::HasDatabase()) return;
    const std::vector<const Def::Skill*> skills = GetAllSkillDefs();
    for (std::size_t m = 0; m < skills.size() && m < 5; ++m) {
        const std::vector<std::int32_t>& ids = skills[m]->SubSkillIds;
        for (std::size_t position = 0; position < ids.size() && position < 8; ++position) {
            const std::int32_t id = ids[position];
            // The ids come from the definition data and are used as array indexes, so one outside
            // 0 to 59 is passed over. An id listed twice keeps its last place.
            if (id < 0 || id >= 60) continue;
            subSkillMain[id] = std::uint8_t(m);
            subSkillPosition[id] = std::uint8_t(position);
        }
    }
}

// --- the frame

bool CUIShell::WorkerConnected() { return worker && worker->IsLoginDone() && worker->IsConnected(); }

// Zeroing the timer gives the next waiting page its full time; otherwise the seconds spent waiting
// on the page before would count against it.
void CUIShell::SwitchPage(int page) {
    requestTimer = 0.0f;
    BuildPage(page);
}

// Polls the worker once a frame and makes at most one page change, as the page is looked up once.
// A login runs from PageLoggingIn through PageRequestServers to PageServers; choosing a server
// runs from PageConnecting through PageWaitServer and PageRequestCharacters to PageCharacters. A
// wait that takes too long leads back to an earlier page.
void CUIShell::StepWaits(float dt) {
    if (!worker) return;
    // The delete page has its own timer and limit, so the shared timer stands still there.
    requestTimer += currentPage == PageDeleting ? 0.0f : dt;
    switch (currentPage) {
    case PageDeleting:
        deleteTimer += dt;
        if (deleteTimer > DeleteWaitSeconds) {
            deleteTimer = 0.0f;
            SwitchPage(PageLogin);
        } else if (worker->IsDeleteDone()) {
            deleteTimer = 0.0f;
            // A finished deletion asks for the character list again, so the slots are refilled
            // from the worker and do not keep the deleted character.
            SwitchPage(PageRequestCharacters);
        }
        break;
    case PageLoggingIn:
        // The limit is tested before the answer, here and on the other timed list and connection
        // waits: an answer that arrives in the very frame the limit passes no longer counts.
        if (requestTimer > WaitSeconds) SwitchPage(PageLogin);
        else if (WorkerConnected()) SwitchPage(PageRequestServers);
        break;
    case PageConnecting:
        if (requestTimer > WaitSeconds) SwitchPage(PageServers);
        else if (WorkerConnected()) SwitchPage(PageWaitServer);
        break;
    case PageWaitServer:
        if (worker->IsGameplaySettingsReady()) {
            // The flag is taken back before leaving, so a later visit to this page waits for a new
            // answer and does not accept the old one.
            worker->ClearGameplaySettingsReady();
            SwitchPage(PageRequestCharacters);
        } else if (worker->HasError() || requestTimer > WaitSeconds) {
            // Like every other waiting page: a refused or lost link must not leave the
            // player here.
            const std::string error = worker->HasError() ? worker->GetLastError() : std::string();
            SwitchPage(PageServers);
            // Set after the page is built, so this text stands whatever building the page does to
            // the message. After a plain timeout the text is empty, which clears an older message.
            SetLoginMessage(error.c_str());
        } else {
            // Both calls repeat every frame until one of the branches above leaves the page.
            worker->PollGameplaySettings();
            worker->RequestGameplaySettings();
        }
        break;
    case PageNameCheck:
        StepNameCheck();
        break;
    case PageRequestServers:
        if (requestTimer > WaitSeconds) SwitchPage(PageLogin);
        else if (worker->IsServerListReady()) SwitchPage(PageServers);
        break;
    case PageRequestCharacters:
        if (requestTimer > WaitSeconds) {
            SwitchPage(PageServers);
        } else if (worker->IsCharacterListReady()) {
            // The slots are filled before the page is built, so the page already finds the new
            // characters.
            ReadCharacterSlots();
            SwitchPage(PageCharacters);
            // With samePage at 0, Frame holds the character views back until the dark box has
            // opened.
            samePage = 0;
        }
        break;
    default:
        break;
    }
}

void CUIShell::ReturnToNamePage(int code) {
    // The name page pushed itself on its way here: going back to it takes that entry,
    // or "back" there would lead to the name page again.
    if (!history.empty() && history.back() == PageName) history.pop_back();
    messageCode = code;
    BuildPage(PageName);
}

// The sources are asked in a fixed order: a nonzero nameCheckResult wins over a positive reply
// from the worker, the reply wins over an error, and the time limit comes last. Only the positive
// reply moves on to the appearance page; the other outcomes lead back to the name page.
void CUIShell::StepNameCheck() {
    if (nameCheckResult != 0) {
        // The result selects the text: 3 shows text 833. A missing text gives null, which leaves
        // the message empty.
        char* text = GetText(830 + nameCheckResult);
        if (text && std::strlen(text) > 254) SetLoginMessage("ErrorMsg has more than 255 chars");
        else SetLoginMessage(text);
        // GetText returned a copy that belongs to this method. SetLoginMessage has put the
        // characters into its own buffer, so the copy can go.
        delete[] text;
        ReturnToNamePage(3);
    } else if (worker->GetNameCheckResult()) {
        focusKey = "name";
        messageCode = 0;
        // Done before the page is built, so the ranges already match the class and sex of the new
        // character.
        SetChoiceCounts();
        BuildPage(PageAppearance);
        SetLoginMessage(nullptr);
    } else if (worker->HasError()) {
        const std::string error = worker->GetLastError();
        SetLoginMessage(error.size() > 199 ? "ErrorMsg has more than 200 chars" : error.c_str());
        ReturnToNamePage(2);
    } else if (requestTimer > WaitSeconds) {
        // Like every other waiting page: a lost link must not leave the player here.
        LogMessage("@WCUIShell : no answer to the name check within %.0f s", double(WaitSeconds));
        SetLoginMessage(NameUncheckedText);
        ReturnToNamePage(2);
    }
}

// Works out how far each appearance picker may go for the character being created. Despite the
// name, each entry holds the highest index and not a count. Without a character or a definition
// database the earlier values stay.
void CUIShell::SetChoiceCounts() {
    if (!creating || !Def::HasDatabase()) return;
    const CharRecord& r = *creating;
    // A cleared record carries class 255, which is treated as class 3 here so that the definition
    // ids stay in range.
    const std::int32_t g = r.female ? 1 : 0, c = r.characterClass > 3 ? 3 : r.characterClass;
    // The pickers wrap at the highest index, so none of them steps past its list.
    auto size = [](const std::vector<std::int32_t>* list) {
        // A list of 6 gives 5; a missing, empty or one-entry list gives 0, which leaves a single
        // choice.
        return list && !list->empty() ? std::int32_t(list->size()) - 1 : 0;
    };
    // Class and sex are folded into the definition id: class 2, female, uses 2005 for the body and
    // 1005 for the hair.
    const Def::ModelTexture* models = FindModelTextureDef(2000 + 2 * c + g);
    const Def::ModelTexture* hair = FindModelTextureDef(1000 + 2 * c + g);
    choiceCounts[0] = size(models ? &models->HeadTexturesOrModels : nullptr);
    choiceCounts[1] = size(models ? &models->TorsoTexturesOrModels : nullptr);
    choiceCounts[2] = size(models ? &models->LegTexturesOrModels : nullptr);
    choiceCounts[3] = size(hair ? &hair->HeadTexturesOrModels : nullptr);
    choiceCounts[4] = size(hair ? &hair->TorsoTexturesOrModels : nullptr);
    for (int t = 0; t < 3; ++t) {
        // An id of -1 means no model is chosen for that part, so there is no definition to look up
        // and the range becomes 0.
        const Def::ModelTexture* model = r.modelIds[t] >= 0 ? FindModelTextureDef(r.modelIds[t]) : nullptr;
        choiceCounts[5 + t] = size(model ? &model->HeadTexturesOrModels : nullptr);
    }
}

// Takes the seconds since the last frame and does the whole step in order: time, input, waits,
// clicks, then drawing. Drawing order is stacking order, so the cursor comes after everything
// else. A click or a wait can replace the page, so the later steps read currentPage afresh.
void CUIShell::Frame(float t) {
    if (rebuildNextFrame) {
        BuildPage(currentPage);
        rebuildNextFrame = 0;
    }
    // The pending rebuild above still happens for a suspended shell, but nothing is timed, clicked
    // or drawn.
    if (suspended) return;

    // 2: time.
    const float dt = std::min(t, MaxFrameSeconds);
    // The timers take the capped time, so after a long stall they advance by no more than
    // MaxFrameSeconds.
    sampleTimer += dt;
    idleTime += dt;
    lastFrameTime = dt;

    // 3: the primary button's edges.
    bool press = false, release = false;
    if (inputMode != 1) {
        float x, y;
        std::int32_t buttons;
        GetMouseState(&x, &y, &buttons);
        // A press needs every button up in the frame before: going from the second button alone to
        // both gives no press. A release looks at the primary button only.
        press = (buttons & 1) != 0 && lastButtons == 0;
        release = (buttons & 1) == 0 && (lastButtons & 1) != 0;
        lastButtons = buttons;
    } else {
        // Forgetting the buttons keeps one that was held when this mode began from showing up as a
        // release when the mode ends.
        lastButtons = 0;
    }

    // 4: the preview's turn and the fade-in.
    if (turnAngle >= 360.0f) turnAngle -= 360.0f;
    // Falls from 1 to 0 in two thirds of a second. The square is what gets applied, so half way
    // down, at 0.5, the scale is already 0.25.
    fade = std::max(0.0f, fade - 1.5f * dt);
    GFXUTIL_SetAlphaScale(fade * fade);

    // 5: the character that entered last stays logged in for a while.
    if (activeSlot != -1) {
        if (dt < 5.0f) activeTime += dt;
        if (activeTime > ActiveSeconds) activeSlot = -1;
    }

    // 6: the waiting pages.
    StepWaits(dt);

    // 7: the mouse on the controls.
    const std::int32_t cx = std::int32_t(cursorX), cy = std::int32_t(cursorY);
    const bool act = currentPage == PageCredits ? release : press;
    if (inputMode == 0 && act) {
        // A control that is hit but not clickable may still take the focus, and the search goes on
        // to later ones in the list. The first clickable hit gets the click and ends the search;
        // continuing would walk a list the click may have replaced.
        for (std::size_t i = 0; i < controls.size(); ++i) {
            CUIControl* control = controls[i].get();
            if (!control->HitTest(cx, cy)) continue;
            if (control->CanFocus() && control->GetName()) focusKey = control->GetName();
            if (!control->IsClickable()) continue;
            control->OnClick();  // may rebuild the page: control is gone afterwards
            if (suspended) {
                // The owner deletes the shell once the frame is over.
                if (owner) owner->Receive(1014, 0, nullptr);
                return;
            }
            break;
        }
    }

    // 8: the controls; the page's own only once the dark box has opened.
    const bool opened = CUIPBoxControl::GetMorphProgress() >= 1.0f;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        CUIControl* control = controls[i].get();
        const char* name = control->GetName();
        const bool always = uishell_frame_Is(name, "DarkBox") || uishell_frame_Is(name, "Background");
        if (!always && !opened) continue;
        // Focus is kept as a name and handed out again every frame, so it survives a rebuild that
        // replaces the control objects.
        if (name) control->SetFocus(focusKey == name);
        control->Draw(dt);
    }

    // 9: the hint of the day.
    DrawHint();

    // 10, 11: the character views.
    const bool viewsReady = opened || samePage;
    // The pages are laid out in a 640 by 480 area centred on the screen: at 1024 by 768 the first
    // view sits at x 192 + 45 = 237 and y 144 + 155 = 299.
    const std::int32_t viewX = (ScreenWidth - 640) / 2 + 45, viewY = (ScreenHeight - 480) / 2 + 155;
    if (currentPage == PageAppearance && viewsReady) {
        if (CUIControl* turn = FindControl("turnactor")) turnAngle = 5.0f * float(turn->GetValue());
        if (CUIControl* slider = FindControl("zoomactor")) zoomSlider = float(slider->GetValue());
        const float b = creating && creating->female ? 0.0f : 0.08f;
        // The slider raises the scale in a straight line from 0.65, a little more steeply for a
        // male character: at 80 a female view reaches 1.15 and a male one 1.23.
        previewViews[0].scale = zoomSlider != 0.0f ? 0.65f + (b + 0.5f) / 80.0f * zoomSlider : 0.65f;
        // The shown angle moves part of the way to the wanted one each frame: a frame of 0.02 s
        // gives k = 0.2, a fifth of the remaining turn. The cap at 1 keeps a long frame from
        // overshooting.
        const float k = std::min(1.0f, 10.0f * dt);
        smoothedTurn = (1.0f - k) * smoothedTurn + k * turnAngle;
        zoom = zoomSlider / 100.0f;
        PrepareDepth();
        DrawPreview(dt);
    } else if (currentPage == PageCharacters) {
        // Goes on as if "next" had been chosen. The frame ends here because the action may have
        // replaced the page or suspended the shell, and the steps below must not run on that.
        if (quickEnter && autoEnter) {
            DoAction("next");
            if (suspended && owner) owner->Receive(1014, 0, nullptr);
            return;
        }
        if (viewsReady) {
            PrepareDepth();
            // Views stand 108 apart. An empty name marks an empty slot, as ReadCharacterSlots
            // leaves it, and its place stays blank.
            for (int i = 0; i < slotCount && i < 4; ++i)
                if (slots[std::size_t(i)].name[0]) DrawSlotPreview(viewX + 108 * i, viewY, i);
        }
    } else if (currentPage == PageProfession) {
        CUIControl* jobs = FindControl("joblist");
        auto* info = dynamic_cast<CUITextBoxControl*>(FindControl("backgroundinfoscroll"));
        if (jobs && info) {
            const std::string text = GetProfessionDescription(jobs->GetValue());
            // Set only when it changes, so the player can scroll it.
            if (text != (info->GetText() ? info->GetText() : "")) info->SetText(text.c_str());
        }
    } else if (currentPage == PageDeleteConfirm || currentPage == PageDeleting) {
        PrepareDepth();
        if (slotToDelete >= 0 && slotToDelete < 4) DrawSlotPreview(viewX, viewY, slotToDelete);
    }

    // 12: the status line.
    DrawStatusLine(cx, cy);

    // 13: the description of the selected key-list row.
    if (currentPage == PageControls && viewsReady) DrawKeyDescription();

    // 14: the credits; their end has switched the page, which is rebuilt below.
    if (currentPage == PageCredits) {
        CreditsStep(dt);
        if (currentPage == PageCredits) DrawCredits();
    }

    // 15: the cursor.
    if (catalogue) catalogue->DrawImage(0, cx, cy);

    // 16: a rebuild asked for during the frame.
    if (rebuildAtFrameEnd) {
        SetLoginMessage(nullptr);
        rebuildAtFrameEnd = 0;
        BuildPage(currentPage);
    }
}

// Picks the line by rank: the login message on the three pages that show it, else the hint under
// the mouse, else the caption. With overlapping controls the last hit in the list decides, and if
// it has no hint the caption shows. The result is never null, so the caller can test its first
// character directly.
const char* CUIShell::StatusText(std::int32_t x, std::int32_t y) {
    hoverHint = nullptr;
    for (auto& control : controls)
        if (control->HitTest(x, y)) hoverHint = control->GetHint();
    const char* text = hoverHint ? hoverHint : caption;
    if ((currentPage == PageLogin || currentPage == PageDeleting || currentPage == PageCharacters) && loginMessage[0])
        text = loginMessage;
    return text ? text : uishell_frame_NoHit;
}

void CUIShell::DrawStatusLine(std::int32_t x, std::int32_t y) {
    const char* text = StatusText(x, y);
    FONTBITMAP* font = catalogue ? catalogue->GetFont(0) : nullptr;
    if (!*text || !font || !font->Attached) return;
    const float shade[4] = {90.0f, 90.0f, 90.0f, 89.25f};
    const float colour[4] = {90.0f, 90.0f, 90.0f, 255.0f};
    // One step above, below, left and right of (6, 4), where the text itself follows. The four
    // copies form an outline and must be drawn first, or they would cover the text.
    const float copies[4][2] = {{6, 3}, {6, 5}, {5, 4}, {7, 4}};
    font->Begin(FontMode, nullptr);
    for (const auto& at : copies) font->DrawTextScaled(text, at[0], at[1], StatusDepth, 1.0f, 1.0f, shade);
    font->DrawTextScaled(text, 6.0f, 4.0f, StatusDepth, 1.0f, 1.0f, colour);
    font->End();
}

void CUIShell::DrawKeyDescription() {
    CUIControl* list = FindControl("keylist");
    FONTBITMAP* font = catalogue ? catalogue->GetFont(0) : nullptr;
    if (!list || !font || !font->Attached) return;
    // No selection, a negative value, is described as row 0, and a row past the end as text 200 +
    // keyBindingRows. Row 4 shows text 204.
    const std::int32_t row = std::max<std::int32_t>(0, list->GetValue());
    char* text = GetText(200 + std::min<std::int32_t>(row, keyBindingRows));
    if (text) {
        const float colour[4] = {90.0f, 90.0f, 90.0f, 255.0f};
        font->Begin(FontMode, nullptr);
        font->DrawTextScaled(text, float((ScreenWidth - 800) / 2 + 413), float((ScreenHeight - 600) / 2 + 430),
                             StatusDepth, 1.0f, 1.0f, colour);
        font->End();
    }
    // Stands outside the test because deleting null does nothing.
    delete[] text;
}

// Frame calls this before it draws character views on the appearance, character and delete pages.
// It draws one quad over the whole screen and then the small one from FlushPreviewDepth, and does
// nothing unless an engine frame is open.
void CUIShell::PrepareDepth() {
    GENMGR* manager = uishell_frame_Manager(context);
    if (!manager || !manager->GetEngine() || manager->GetFrameState() != GENMGR_FrameOpen) return;
    const float w = float(ScreenWidth), h = float(ScreenHeight), z = 0.9999f;
    auto quad = [&](float x0, float y0, float x1, float y1, std::uint32_t flags) {
        // One row for each corner, clockwise from the top left, with the position first.
        const float v[4][10] = {{x0, y0, z, 0, 0, 0, 0, 0, 1, 0},
                                {x1, y0, z, 1, 0, 0, 0, 0, 1, 0},
                                {x1, y1, z, 1, 1, 0, 0, 0, 1, 0},
                                {x0, y1, z, 0, 1, 0, 0, 0, 1, 0}};
        kvEngine_DrawPoly(manager->GetEngine(), v, nullptr, 4, nullptr, flags);
    };
    quad(0.0f, 0.0f, w, h, 0x40288);
    FlushPreviewDepth();
}

namespace {

// The shared quad for the two methods below. Outside an open frame it returns without drawing, so
// callers need no check of their own.
void uishell_frame_ScreenQuad(HOSTCONTEXT* context, float x0, float y0, float x1, float y1, float z,
                              std::uint32_t flags) {
    GENMGR* manager = uishell_frame_Manager(context);
    if (!manager || !manager->GetEngine() || manager->GetFrameState() != GENMGR_FrameOpen) return;
    const float v[4][10] = {{x0, y0, z, 0, 0, 0, 0, 0, 1, 0},
                            {x1, y0, z, 1, 0, 0, 0, 0, 1, 0},
                            {x1, y1, z, 1, 1, 0, 0, 0, 1, 0},
                            {x0, y1, z, 0, 1, 0, 0, 0, 1, 0}};
    kvEngine_DrawPoly(manager->GetEngine(), v, nullptr, 4, nullptr, flags);
}

}  // namespace

void CUIShell::OpenPreviewDepth(float x0, float y0, float x1, float y1) {
    uishell_frame_ScreenQuad(context, x0, y0, x1, y1, 300.0f, 0x80288);
}

// The quad spans -1 to 0 in both directions, just beyond the top left corner, so it covers no
// visible part of the screen.
void CUIShell::FlushPreviewDepth() { uishell_frame_ScreenQuad(context, -1.0f, -1.0f, 0.0f, 0.0f, 0.9999f, 0x80088); }

// --- the control list and focus

CUIControl* CUIShell::AddControl(CUIControl* control) {
    if (!control) return nullptr;
    if (controls.size() >= std::size_t(MaxControls)) {
        // The list owns a control from the moment it is passed in, so one that does not fit is
        // deleted here before the throw and callers need no cleanup.
        delete control;
        LogMessage("@ECUIShell : list too long");
        throw std::length_error("list too long");
    }
    control->SetShell(this);
    // The order of adding matters: Frame draws the controls in this order and offers them a click
    // in the same order.
    controls.emplace_back(control);
    return control;
}

void CUIShell::ClearControls() {
    // The hint was taken from one of the controls that the next line destroys, so the pointer must
    // not outlive them.
    hoverHint = nullptr;
    controls.clear();
}

// Returns the first control with that name, or null when the page has none, so callers test the
// result. The pointer is good only until the controls are cleared.
CUIControl* CUIShell::FindControl(const char* name) {
    if (!name) return nullptr;
    for (auto& control : controls)
        if (uishell_frame_Is(control->GetName(), name)) return control.get();
    return nullptr;
}

// The remembered name may belong to a control of another page or to one that cannot take the focus
// now; the result is then null.
CUIControl* CUIShell::GetFocused() {
    for (auto& control : controls)
        if (control->CanFocus() && control->GetName() && focusKey == control->GetName()) return control.get();
    return nullptr;
}

// Steps through the focusable, named controls in list order and wraps at both ends: with a, b and
// c and the focus on c, going forward leads to a. When nothing is focused, forward starts at the
// first and backward at the last.
void CUIShell::MoveFocus(int direction) {
    std::vector<CUIControl*> focusable;
    for (auto& control : controls)
        if (control->CanFocus() && control->GetName()) focusable.push_back(control.get());
    if (focusable.empty()) return;
    const auto at = std::find(focusable.begin(), focusable.end(), GetFocused());
    CUIControl* next;
    if (at == focusable.end()) next = direction > 0 ? focusable.front() : focusable.back();
    else if (direction > 0) next = at + 1 == focusable.end() ? focusable.front() : *(at + 1);
    else next = at == focusable.begin() ? focusable.back() : *(at - 1);
    focusKey = next->GetName();
}

void CUIShell::FocusNext() { MoveFocus(1); }
void CUIShell::FocusPrevious() { MoveFocus(-1); }

// --- page-building helpers

void CUIShell::AddNavButtons(bool backEnabled, bool nextEnabled, bool exitEnabled) {
    const std::int32_t w = ScreenWidth, h = ScreenHeight;
    CUIGfxCatalogue* c = catalogue.get();
    // The three buttons are placed from the lower right corner, and their hit areas are set apart
    // from the pictures. At 800 by 600 "next" is drawn at x 640 but reacts from 630 to 715 and
    // from y 580 to 600.
    AddControl(new CUIQuadStateImageControl(c, 7, 8, 9, 10, w - 245, h - 13, nullptr))
        ->SetHitRect(w - 235, h - 20, w - 171, h)
        ->SetName("back")
        ->SetEnabled(backEnabled);
    AddControl(new CUIQuadStateImageControl(c, 3, 4, 5, 6, w - 160, h - 13, nullptr))
        ->SetHitRect(w - 170, h - 20, w - 85, h)
        ->SetName("next")
        ->SetEnabled(nextEnabled);
    AddControl(new CUIQuadStateImageControl(c, 11, 12, 13, 14, w - 74, h - 13, nullptr))
        ->SetHitRect(w - 84, h - 20, w, h)
        ->SetName("exit")
        ->SetEnabled(exitEnabled);
}

void CUIShell::AddCloseFrame(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    AddControl(new CUIQuadStateImageControl(catalogue.get(), 51, -1, 52, 53, x1 - 32, y1 - 11, nullptr))
        ->SetHitRect(x1 - 32, y1 - 11, x1, y1)
        ->SetName("close");
    const float grey51[4] = {51.0f, 51.0f, 51.0f, 255.0f};
    AddControl(new CUIBoxControl(catalogue.get(), x0, y0, x1, y1, grey51));
}

CUIControl* CUIShell::AddDarkBox(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const float dark[4] = {0.0f, 0.0f, 0.0f, 230.0f};
    // Frame looks for exactly this name to draw the box before the page has opened. Under another
    // name it would be held back with the page's other controls.
    return AddControl(new CUIPBoxControl(catalogue.get(), x0, y0, x1, y1, dark))->SetName("DarkBox");
}

CUIControl* CUIShell::AddDefaultButton(std::int32_t x, std::int32_t y) {
    return AddControl(new CUIQuadStateImageControl(catalogue.get(), 48, -1, 49, 50, x, y, nullptr))
        ->SetHitRect(x, y, x + 68, y + 10)
        ->SetName("default");
}

// --- the page history

void CUIShell::PushPage(int page) {
    // A full history drops its oldest entry, so the most recent pages stay reachable.
    if (history.size() >= std::size_t(MaxHistory)) history.erase(history.begin());
    history.push_back(page);
}

// Takes the last page off the history; -1 means there was none to go back to.
int CUIShell::PopPage() {
    if (history.empty()) return -1;
    const int page = history.back();
    history.pop_back();
    return page;
}

// Drops entries until the wanted page is on top and leaves that one in place. If the page is not
// in the history, the history ends up empty.
void CUIShell::UnwindTo(int page) {
    while (!history.empty() && history.back() != page) history.pop_back();
}

void CUIShell::GetMouseState(float* x, float* y, std::int32_t* buttons) {
    *x = cursorX;
    *y = cursorY;
    *buttons = inputMode == 1 ? 0 : (buttonA >= 128.0f ? 1 : 0) | (buttonB >= 128.0f ? 2 : 0);
}

// --- texts and definitions

char* CUIShell::GetText(int id) {
    // The result is a copy the caller must free with delete[]. Null stands for every kind of
    // absence: no text manager, an id out of range, no entry, an empty text or the manager's own
    // NoText marker.
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    // The id is narrowed to 16 bits below; without the upper limit 65736 would wrap round and
    // fetch text 200.
    if (!texts || id < 0 || id > 0xFFFF) return nullptr;
    const auto index = static_cast<WORD>(id);
    if (!texts->HasEntry(index, TextGroup)) return nullptr;
    const char* text = texts->GetText(index, TextGroup);
    if (!text || !*text || std::strcmp(text, TEXTRSCMGR::NoText) == 0) return nullptr;
    return UICopyText(text);
}

void CUIShell::SetText(char** target, const char* text) {
    // Setting a text to itself must stop here, because the next line would free the characters
    // about to be copied.
    if (*target == text) return;
    delete[] *target;
    *target = text && *text ? UICopyText(text) : nullptr;
}

void CUIShell::AppendText(char** target, const char* text) {
    if (!text || !*text) return;
    // The joined text is built before the old one is freed, so the appended part may itself lie
    // inside the old text.
    const std::string joined = std::string(*target ? *target : "") + text;
    delete[] *target;
    *target = UICopyText(joined.c_str());
}

std::string CUIShell::GetWorldName(std::int32_t worldId) {
    // Ids from 100000 up are not looked up one by one; they share the name in text 616.
    if (worldId >= 100000) {
        char* text = GetText(616);
        const std::string name = text ? text : "unknown";
        delete[] text;
        return name;
    }
    const Def::WorldInfo* info = Def::HasDatabase() ? FindWorldInfoDef(worldId) : nullptr;
    return info && !info->Name.empty() ? info->Name : "unknown";
}

std::string CUIShell::GetProfessionDescription(std::int32_t position) {
    if (!Def::HasDatabase()) return {};
    for (const Def::Profession& row : Def::GetProfessions()) {
        // The position is matched against BaseProfessionId, not the row's own id, and the first
        // matching row supplies the description.
        if (row.BaseProfessionId != position) continue;
        char* text = GetText(row.DescriptionId);
        const std::string description = text ? text : "";
        delete[] text;
        return description;
    }
    return {};
}

// Lists the factions a player may choose, in definition order. A row needs a name from either the
// faction table or its own definition, the Affected mark and a start value above 0. Without the
// table or the database the list is empty.
std::vector<std::int32_t> CUIShell::SelectableFactions() {
    std::vector<std::int32_t> ids;
    BASEHOST* host = context ? context->host : nullptr;
    auto* table = host ? static_cast<FACTIONTABLE*>(host->GetManager(12)) : nullptr;
    if (!table || !Def::HasDatabase()) return ids;
    for (const Def::Faction& row : Def::GetFactions()) {
        const char* name = table->GetName(row.EntryId);
        const bool named = (name && *name) || !row.Name.empty();
        if (named && row.Affected && row.StartValue > 0) ids.push_back(row.EntryId);
    }
    return ids;
}

int CUIShell::FactionCount() { return int(SelectableFactions().size()); }

// Turns a position in the list of selectable factions into a faction id, or -1 outside it. The
// list is built anew on each call, so positions hold only while the definitions stay the same.
std::int32_t CUIShell::FactionAt(int n) {
    const std::vector<std::int32_t> ids = SelectableFactions();
    return n >= 0 && std::size_t(n) < ids.size() ? ids[std::size_t(n)] : -1;
}

const Def::ProfessionSubSkillStats* CUIShell::FindProfessionSubSkillStats(std::int32_t professionId) {
    return Def::HasDatabase() ? Def::GetProfessionSubSkillStats().Find(professionId) : nullptr;
}

std::vector<const Def::Profession*> CUIShell::CollectOfferedProfessions(int n) {
    std::vector<const Def::Profession*> offered;
    if (!Def::HasDatabase()) return offered;
    for (const Def::Profession& row : Def::GetProfessions()) {
        if (int(offered.size()) >= n) break;
        // Rows with a base id of -1 are left out and do not use up any of the n places. The
        // pointers lead into the definition table, so nothing here is to be freed.
        if (row.BaseProfessionId != -1) offered.push_back(&row);
    }
    return offered;
}

// Looks in two steps: the first row at this position gives a DescriptionId, and then the row with
// that same DescriptionId and the wanted class is returned. The result may thus be a different row
// from the one at the position; null means the class has none.
const Def::Profession* CUIShell::IsClassAllowed(int characterClass, std::int32_t position) {
    if (!Def::HasDatabase()) return nullptr;
    const Def::Profession* base = nullptr;
    for (const Def::Profession& row : Def::GetProfessions())
        if (row.BaseProfessionId == position) {
            base = &row;
            break;
        }
    if (!base) return nullptr;
    for (const Def::Profession& row : Def::GetProfessions())
        if (row.DescriptionId == base->DescriptionId && std::int32_t(row.CharacterClass) == characterClass) return &row;
    return nullptr;
}

// --- characters

void CUIShell::ClearCharRecord(CharRecord& record) {
    // This drops pointers without releasing what they refer to, so a record that holds a preview
    // has to go through ReleasePreview first.
    std::memset(&record, 0, sizeof record);
    record.characterClass = 255;
    // Zero is a usable id, as the tests elsewhere are for 0 and above, so "none" has to be written
    // as -1 after the zeroing.
    for (auto& id : record.textureIds) id = -1;
    for (auto& id : record.modelIds) id = -1;
    for (int part = 0; part < 3; ++part) record.animationIndexes[part] = -1;
}

// Gives back what one of the five parts holds: the actor, its definition and, for parts 0 to 2,
// the animation. Pointers and ids are reset along the way, so a second call finds nothing to
// release.
void CUIShell::ReleasePart(CharRecord& record, int part) {
    if (part < 0 || part > 4) return;
    if (kvActor*& actor = record.actors[part]) {
        // The world manager has to let go of the actor before it is destroyed, or it would be left
        // with a dead pointer.
        if (context && context->worldManager) context->worldManager->RemoveEngineActor(actor);
        kvActor_Destroy(&actor);
        actor = nullptr;
    }
    ACTORRSCMGR* resources = context ? context->actorManager : nullptr;
    // The previews' models are those of the players' group.
    constexpr WORD group = 3;
    // An id alone does not prove that a reference is held, since ReadCharacterSlots writes the ids
    // before any preview is loaded. Only a stored definition does, and releasing without one would
    // upset the count.
    if (record.definitions[part] && resources && record.modelIds[part] >= 0)
        resources->ReleaseRef(static_cast<WORD>(record.modelIds[part]), group);
    record.definitions[part] = nullptr;
    record.modelIds[part] = -1;
    if (part < 3) {
        if (record.animationDefinitions[part] && resources && record.animationIndexes[part] >= 0)
            resources->ReleaseRef(static_cast<WORD>(record.animationIndexes[part]), group);
        record.animationDefinitions[part] = nullptr;
        record.animationIndexes[part] = -1;
    }
}

void CUIShell::ReleasePreview(CharRecord& record) {
    for (int part = 0; part < 5; ++part) ReleasePart(record, part);
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    for (int t = 0; t < 3; ++t) {
        // As with the models, the stored pointer and not the id tells whether there is a reference
        // to give back.
        if (record.textures[t] && textures && record.textureIds[t] >= 0)
            textures->ReleaseRef(static_cast<WORD>(record.textureIds[t]), 5);  // the item textures
        record.textures[t] = nullptr;
        record.textureIds[t] = -1;
    }
}

void CUIShell::ReleaseSlotPreviews() {
    for (CharRecord& slot : slots) ReleasePreview(slot);
}

void CUIShell::ReadCharacterSlots() {
    for (int i = 0; i < 4; ++i) {
        CharRecord& record = slots[std::size_t(i)];
        // The old preview is released first, because clearing the record would lose its pointers
        // and the references with them.
        ReleasePreview(record);
        ClearCharRecord(record);
        MenuCharacterSlot info;
        BYTE extra[5] = {};
        // The record stays cleared, and its empty name is what tells Frame to draw nothing there.
        if (!worker || !worker->GetCharacterInfo(i, info, extra)) continue;  // an empty slot
        std::snprintf(record.name, sizeof record.name, "%s", info.name.c_str());
        // Classes above 3 are brought down to 3, the highest that SetChoiceCounts works with.
        record.characterClass = std::min<std::uint8_t>(info.modelClass, 3);
        record.female = info.modelVariant ? 1 : 0;
        // The entry's remaining fields in the order the record lists them.
        record.profession = std::int32_t(info.value20);
        record.faction = info.value30;
        for (int p = 0; p < 5; ++p) record.modelIds[p] = info.appearance[std::size_t(p)];
        for (int t = 0; t < 3; ++t) record.textureIds[t] = info.values[std::size_t(t)];
        record.worldId = std::int32_t(info.value31);
        record.value = std::int32_t(info.value37);
        for (int k = 0; k < 5; ++k) record.values[k] = extra[k];
        FindChoices(record);
        RefreshPreview(record);
    }
}

// --- the login

void CUIShell::SetLoginMessage(const char* text) {
    // Copies into the fixed buffer, cutting a text that is too long; null clears the message. The
    // caller keeps its own text and may free it afterwards.
    std::snprintf(loginMessage, sizeof loginMessage, "%s", text ? text : "");
}

void CUIShell::WipeLogin() {
    if (password) {
        // The writes go through a volatile pointer because a compiler may drop ordinary writes to
        // memory that is about to be freed, which would leave the password readable there.
        volatile char* p = password;
        while (*p) *p++ = 0;
    }
    delete[] password;
    // Resetting the pointers makes a repeated call harmless, as Teardown runs this again at the
    // end of the shell's life.
    password = nullptr;
    delete[] userId;
    userId = nullptr;
}
