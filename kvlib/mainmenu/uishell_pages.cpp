// The page builder and the hint box.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettingdefs.h"
#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "host/inifile.h"
#include "host/logrecord.h"
#include "host/vfile.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "mainmenu/uishell_builder.h"
#include "net/addresses.h"
#include "platform/win32/kernel.h"
#include "terminal/menuconnectmgr.h"

namespace {

const float uishell_pages_Grey100[4] = {100, 100, 100, 255};
const float uishell_pages_Red[4] = {255, 0, 0, 255};
const float uishell_pages_DarkRed[4] = {200, 0, 0, 255};
const float uishell_pages_Details[4] = {150, 150, 150, 255};
const float uishell_pages_HintFill[4] = {0, 0, 0, 224};
const float uishell_pages_HintFrame[4] = {128, 128, 128, 224};

constexpr float uishell_pages_HintDepth = 1000.0f;
constexpr std::uint32_t uishell_pages_FontMode = 2;
// The waits in PageConnecting and PageRequestCharacters run inside BuildPage, so this is also how
// long the menu can stand still there.
constexpr std::uint32_t uishell_pages_WaitMs = 7000;  // as long as the page's own timeout
constexpr std::uint32_t uishell_pages_PollMs = 10;
constexpr const char* uishell_pages_TooLong = "ErrorMsg has more than 255 chars";
constexpr std::int32_t uishell_pages_SlotSetting = 5;

// The static keeps the pointer, so the level is registered once, on the first page change, and
// later calls return the same pointer.
const std::int32_t* uishell_pages_LogLevel() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.mainmenu");
    return level;
}

// Control names are kept as pointers, so the per-slot ones are literals.
const char* const uishell_pages_CharNames[4] = {"char0", "char1", "char2", "char3"};
// Indexed by slot, so the index must stay in 0 to 3. PageCharacters clamps slotCount to 4 before
// it walks these arrays.
const char* const uishell_pages_DelCharNames[4] = {"delchar0", "delchar1", "delchar2", "delchar3"};
const char* const uishell_pages_DetailsNames[4] = {"details0", "details1", "details2", "details3"};

// The engine font under every shell's hint sheet, made once per process. A later engine
// manager in the same process gets one of its own; the old font is left alone, as its
// engine may be gone (its glyphs are all rendered at creation, so it never calls on it).
struct uishell_pages_HintEngineFont {
    // Set only after CreateFont has returned. A failed attempt leaves it null, so the comparison
    // in DrawHint fails again and the next new hint retries the font.
    GENMGR* manager = nullptr;
    kvFont* font = nullptr;
};
uishell_pages_HintEngineFont uishell_pages_hintEngineFont;

// Takes over a text allocated with new[] and frees it after copying. A null text becomes an empty
// string, so callers can concatenate without a check.
std::string uishell_pages_Owned(char* text) {
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

bool uishell_pages_FileOpens(GENMGR* manager, const char* file) {
    kvVFile* opened = kvVFile_Open(manager ? manager->GetFileSystem() : nullptr, file, VFileOpen::ReadOnly);
    // Both the handle and its file member must be non-null for the file to count as found.
    const bool isFile = opened && opened->file;
    kvVFile_Close(opened);
    return isFile;
}

// The hint count of text 0 of group 9; 0 when it is no positive number.
long uishell_pages_HintCount(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    // strtol sets errno only on failure, so a stale ERANGE from an earlier call would otherwise
    // reject a good count.
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    // Text after the digits is ignored: "12 hints" gives 12. "abc" converts nothing, so end still
    // equals text and the result is 0; "-3" gives 0 as well.
    if (end == text || errno == ERANGE || count <= 0) return 0;
    return count;
}

// The words of text broken into lines no wider than width; a word wider than that stays
// whole on a line of its own.
template <class Measure>
std::vector<std::string> uishell_pages_Wrap(const std::string& text, std::int32_t width, Measure measure) {
    // With a measure that counts characters and a width of 4, "a bb ccc" becomes "a bb" and "ccc":
    // the first pair measures exactly 4 and still fits, while adding "ccc" would make 8.
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t stop = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, stop - at);
        // Steps over the space that ended the word. The last word has none, so at lands on
        // text.size() and the loop ends.
        at = stop + (space == std::string::npos ? 0 : 1);
        // Two spaces in a row give an empty word. Skipping it collapses runs of spaces and keeps
        // leading ones out of the lines.
        if (word.empty()) continue;
        // The first word of a line is taken without measuring. That keeps an overlong word whole
        // and means an empty line is never pushed.
        if (line.empty()) {
            line = word;
        } else if (measure(line + ' ' + word) <= width) {
            line += ' ';
            line += word;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    // The loop pushes a line only when the next word does not fit, so the last line is still
    // pending here. Empty or all-space text gives no lines.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// Its own drawing record, so the sheet can go after the catalogue has.
struct CUIShell::HintFont {
    explicit HintFont(GENMGR* manager) : gfx(manager) {}
    // Must stay declared before sheet: members are destroyed in reverse order, and the sheet is
    // made with a pointer to this record.
    GFXUTIL gfx;
    std::unique_ptr<FONTBITMAP> sheet;
};

// Has to come after the definition of HintFont, since deleting an incomplete type would not run
// the destructor that releases the sheet.
void CUIShell::HintFontDeleter::operator()(HintFont* font) const { delete font; }


// Pads the name to 15 characters so the counts line up; a longer name is not cut and pushes the
// count right. "Alpha" with 7 players gets 10 spaces of padding, 5 more, then "7". With 12 players
// it gets 4 more, so both numbers end in the same column. Three digits run one column further.
std::string CUIShell::ServerLine(const std::string& name, std::int32_t players) {
    std::string line = name;
    if (line.size() < 15) line.append(15 - line.size(), ' ');
    // Only -1 means offline. Other negative counts are shown as 0 by the clamp below.
    if (players == -1) return line + "OFFLINE";
    const std::int32_t count = std::max(players, 0);
    line += count > 9 ? "    " : "     ";
    return line + std::to_string(count);
}

// Builds the eight values of the details panel. Some come from the record and some are derived
// from the name alone, so a character shows the same invented values on each build. A record
// without a name gives eight empty strings, and row 3 has no case and stays empty.
std::array<std::string, 8> CUIShell::DetailValues(const CharRecord& record) {
    std::array<std::string, 8> values;
    if (record.name[0] == '\0') return values;
    // The seed is multiplied by each character's code plus one, wrapping as unsigned arithmetic
    // does. The name "A" gives 1123 * 66 = 74118, and "AB" gives 74118 * 67 = 4965906; "BA" gives
    // the same, as order does not matter. The signed char cast makes bytes above 127 count alike
    // whether plain char is signed or not.
    std::uint32_t seed = 1123;
    for (std::size_t i = 0; i < sizeof record.name && record.name[i] != '\0'; ++i)
        seed *= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(record.name[i])) + 1);
    char buffer[96];
    for (std::size_t row = 0; row < values.size(); ++row) {
        // Seeded anew for every row: the text look-ups between draw from the same generator.
        std::srand(seed);
        // With the same seed, each row starts from the same r. It is held in a local, so look-ups
        // inside a row cannot change it.
        const int r = std::rand();
        switch (row) {
            case 0:
                // For r = 12345 this row reads "dep45.v12345": 12345 % 100 is 45, 12345 % 26 is
                // 21, which is 'v', and 12345 is below 50000. The next row joins 5, 501 and 690
                // into "5501690".
                std::snprintf(buffer, sizeof buffer, "dep%d.%c%d", r % 100, 'a' + r % 26, r % 50000);
                values[row] = buffer;
                break;
            case 1:
                std::snprintf(buffer, sizeof buffer, "%d%d%d", r % 1234, r % 987, r % 777);
                values[row] = buffer;
                break;
            case 2:
                values[row] = GetWorldName(record.worldId);
                break;
            case 4:
                values[row] = uishell_pages_Owned(GetText(record.female ? 705 : 706));
                break;
            case 5: {
                const std::string first = uishell_pages_Owned(GetText(606 + r % 4));
                values[row] = first + " " + uishell_pages_Owned(GetText(610 + r % 2));
                break;
            }
            case 6:
                // Classes above 3 share the last text, so the id stays within 620 to 623.
                values[row] = uishell_pages_Owned(GetText(620 + std::min<int>(record.characterClass, 3)));
                break;
            case 7:
                // A profession without a definition leaves the row empty.
                if (const Def::Profession* profession = FindProfessionDef(record.profession))
                    values[row] = profession->Name;
                break;
            default:
                break;
        }
    }
    return values;
}

// Replaces all controls with those of the given page and records it as current. Some pages also
// start a worker request while being built. Where a page redirects by calling BuildPage again, it
// must return at once: the nested call has already replaced the controls, currentPage and
// focusKey.
void CUIShell::BuildPage(int page) {
    UIPageBuilder b(*this);
    const std::int32_t W = ScreenWidth, H = ScreenHeight;

    ClearControls();
    b.ScreenOrigin();
    b.Image(1, 0, 0)->SetName("Background");
    // Loaded before the switch because the pages read the stored user name, last server and last
    // character from it.
    if (settings) {
        settings->Load();
        saveLogin = settings->saveLogin;
    }
    // Has to be worked out before currentPage is overwritten below, or each page would look like a
    // rebuild.
    samePage = page == currentPage ? 1 : 0;
    // Where the menu is, for whoever reads the game log (a rebuilt page is no change).
    if (!samePage) LogRecord(0, uishell_pages_LogLevel()) << "MAINMENU : page " << page;
    currentPage = page;
    // Cleared so that a page which sets no focus gets the fallback at the end, not the previous
    // page's key.
    focusKey.clear();
    delete[] caption;
    // Nulled because some pages, such as PageYesNo and PageEmpty, set no caption and would
    // otherwise leave a pointer to freed text.
    caption = nullptr;

    switch (page) {
        case PageLogin: {
            b.Caption(640);
            AddNavButtons(false, true, true);
            b.CentredOrigin();
            AddDarkBox(270, 300, 670, 430);
            if (worker) {
                const std::string error = worker->GetLastError();
                // Copied only when there is an error, so a message already in loginMessage stays
                // when the worker has nothing to report.
                if (!error.empty()) {
                    const char* text = error.size() >= 255 ? uishell_pages_TooLong : error.c_str();
                    // The text goes through "%s" because a percent sign in the worker's message
                    // would otherwise be read as a format.
                    std::snprintf(loginMessage, sizeof loginMessage, "%s", text);
                }
            }
            if (loginMessage[0] != '\0' && !inGame)
                AddControl(new CUIStaticTextBoxControl(b.catalogue, 275, 305, 665, 425, loginMessage, uipalette::Clear,
                                                       uipalette::Clear, uishell_pages_Red, 0));
            b.CentredLabel(641, 365, 344, uishell_pages_Grey100);
            b.CentredLabel(642, 365, 364, uishell_pages_Grey100);
            AddControl(new CUIInputControl(b.catalogue, settings ? settings->userName : nullptr, 32, 20, 420, 342, false))
                ->SetName("userid");
            AddControl(new CUIInputControl(b.catalogue, settings ? settings->password : nullptr, 32, 20, 420, 362, true))
                ->SetName("password");
            // One row per button. x0 is both the drawing position and the left edge of the hit
            // rectangle, which ends at x1; hint is a text id.
            struct LoginButton {
                const char* name;
                std::int32_t images[4];
                std::int32_t x0, x1;
                int hint;
            };
            static const LoginButton kButtons[] = {
                {"quickenter", {154, -1, 153, 155}, 283, 366, 762},
                {"enter", {16, -1, 15, 17}, 386, 449, 761},
                {"options", {19, -1, 18, 20}, 469, 556, 764},
                {"credits", {132, -1, 131, 133}, 576, 657, 763},
            };
            for (const LoginButton& entry : kButtons) {
                CUIControl* button =
                    b.Button(entry.images[0], entry.images[1], entry.images[2], entry.images[3], entry.x0, 404);
                button->SetName(entry.name);
                button->SetHitRect(entry.x0, 404, entry.x1, 415);
                button->SetFocusUnderline(1);
                b.Hint(button, entry.hint);
            }
            char* text = b.Text(643);
            auto* check = new CUIQuadStateTextControl(b.catalogue, &text, 420, 380, 600, 391, nullptr, nullptr, nullptr,
                                                      nullptr, 0);
            delete[] text;
            AddControl(check);
            check->SetName("savelogin");
            // Shows the value loaded from the settings at the top of BuildPage.
            check->latched = saveLogin ? 1 : 0;
            check->SetFocusable(false);
            check->SetImageFlag(1);
            b.Hint(check, 644);
            b.ScreenOrigin();
            focusKey = "userid";
            break;
        }

        case PageServers: {
            b.Caption(655);
            const int count = worker ? worker->GetServerCount() : 0;
            const std::int32_t saved = settings ? settings->lastServer : 0;
            if (quickEnter) {
                // The saved index is not checked against the server count here, since
                // GetServerInfo reports whether the entry exists. When it fails, the host gets
                // size 0 and a null pointer; otherwise the size includes the terminator, so a name
                // of 5 characters is sent as 6.
                selectedServer = std::max(saved, 0);
                std::string name;
                std::int32_t players = 0, slotsOffered = 0;
                const bool found = worker && worker->GetServerInfo(selectedServer, name, players, slotsOffered);
                // The host reads the name itself, up to the size given.
                if (context && context->host)
                    context->host->Receive(1021, found ? static_cast<std::uint32_t>(name.size() + 1) : 0,
                                           found ? const_cast<char*>(name.c_str()) : nullptr);
                BuildPage(PageConnecting);
                return;
            }
            selectedServer = std::max(saved, 0);
            // A saved index past the end picks the last server: 7 with 3 servers gives 2. An empty
            // list gives 0.
            if (selectedServer >= count) selectedServer = std::max(count - 1, 0);

            b.CentredOrigin();
            AddDarkBox(300, 160, 630, 420);
            b.Label(0, 656, 320, 324, uishell_pages_Grey100, true);
            CUIControl* enter = b.Button(16, -1, 15, 17, 385, 372);
            enter->SetName("enter");
            enter->SetHitRect(384, 370, 453, 384);
            enter->SetFocusUnderline(1);
            b.ScreenOrigin();
            AddNavButtons(true, true, true);
            b.CentredOrigin();
            auto* list = new CUIListControl(b.catalogue, 385, 154, 22, 15, 12);
            AddControl(list);
            list->SetName("serverlist");
            // A row is added even when the entry cannot be read, because selectedServer counts
            // rows and worker entries alike and a skipped row would shift those after it. The
            // worker needs no check here: without one, count is 0.
            for (int i = 0; i < count; ++i) {
                std::string name;
                std::int32_t players = 0, slotsOffered = 0;
                if (!worker->GetServerInfo(i, name, players, slotsOffered)) {
                    name.clear();
                    players = 0;
                }
                char* line = UICopyText(ServerLine(name, players).c_str());
                list->AddItem(&line);
                delete[] line;
            }
            // The order matters: the long step back comes first, so that the second step is
            // counted from the top of the list.
            list->Step(-255, false, true);
            list->Step(selectedServer, false, true);
            CUIQuadStateImageControl* up = b.Button(22, -1, 23, 24, 591, 318);
            up->SetName("scrollup");
            up->SetHitRect(587, 313, 605, 330);
            up->SetFocusable(false)->SetAutoRepeat(true);
            CUIQuadStateImageControl* down = b.Button(25, -1, 26, 27, 591, 334);
            down->SetName("scrolldn");
            down->SetHitRect(587, 331, 605, 350);
            down->SetFocusable(false)->SetAutoRepeat(true);
            b.ScreenOrigin();
            focusKey = "serverlist";
            break;
        }

        case PageYesNo: {
            // Centres an 800 by 600 layout. On a 1024 by 768 screen the origin is 112, 84.
            b.Origin(W / 2 - 400, H / 2 - 300);
            AddDarkBox(300, 292, 477, 375);
            b.CentredLabel(657, 385, 308, uishell_pages_Grey100);
            b.CentredLabel(658, 385, 320, uishell_pages_Grey100);
            b.CentredLabel(659, 385, 332, uishell_pages_Grey100);
            CUIControl* yes = b.Button(28, -1, 29, 30, 334, 350);
            yes->SetName("yes");
            yes->SetHitRect(335, 345, 380, 360);
            yes->SetFocusUnderline(1);
            CUIControl* no = b.Button(31, -1, 32, 33, 411, 350);
            no->SetName("no");
            no->SetHitRect(410, 345, 445, 360);
            no->SetFocusUnderline(1);
            b.ScreenOrigin();
            focusKey = "yes";
            break;
        }

        case PageSound:
        case PageVideo:
        case PageControls:
            BuildOptionsPage(page);
            break;

        case PageCredits: {
            b.Caption(763);
            creditsSpeed = 1.0f;
            static const std::int32_t kSmall[4] = {448, 48, 768, 528};
            static const std::int32_t kMiddle[4] = {574, 62, 984, 676};
            static const std::int32_t kLarge[4] = {896, 82, 1536, 900};
            // Picked by width alone: below 1024 small, 1024 to 1599 middle, from 1600 large. A
            // width of 1280 gives the middle one. The coordinates are absolute, so the origin must
            // still be the screen's.
            const std::int32_t* rect = W < 1024 ? kSmall : (W < 1600 ? kMiddle : kLarge);
            std::copy(rect, rect + 4, creditsRect);
            AddDarkBox(creditsRect[0], creditsRect[1], creditsRect[2], creditsRect[3]);
            AddNavButtons(true, true, true);
            focusKey = "credits";
            break;
        }

        case PageLoggingIn: {
            b.Caption(645);
            const std::string base = GetIniValue("NETBASEIP");
            // Without a configured address no login is requested and the empty page is shown
            // instead.
            if (base.empty()) {
                BuildPage(PageEmpty);
                return;
            }
            const std::uint64_t address = ResolveHostAddress(base.c_str());
            requestTimer = 0.0f;
            // Null credentials are sent as empty strings. The address is a local, so the pointer
            // is good only for the duration of the call.
            if (worker) worker->RequestLogin(&address, userId ? userId : "", password ? password : "", 0, 0);
            b.MessageBox(646, false);
            break;
        }

        case PageRequestServers:
            b.Caption(648);
            if (worker) worker->RequestServerList();
            b.MessageBox(649, false);
            break;

        case PageConnecting: {
            b.Caption(650);
            const std::uint64_t address = worker ? worker->GetServerAddress(selectedServer) : 0;
            requestTimer = 0.0f;
            if (worker) {
                // The old link has to go before the login to the chosen server. Both waits below
                // count from one start time, so they share a single 7000 ms: a link that closes
                // after 2000 ms leaves about 5000 ms for the login. RequestLogin comes first in
                // its condition, so it is tried at least once even when the time is used up.
                worker->RequestDisconnect();
                // The worker closes the link on its own thread; a link that never reports
                // closed is left to the page's timeout instead of holding the menu here.
                const std::uint32_t start = GetTimeMs();
                while (worker->IsConnected() && GetTimeMs() - start < uishell_pages_WaitMs) Sleep(uishell_pages_PollMs);
                // A link the server had closed already leaves the disconnect to the worker's
                // next turn, and the worker refuses the login until it has taken it.
                while (!worker->RequestLogin(&address, userId ? userId : "", password ? password : "", 0, 0) &&
                       GetTimeMs() - start < uishell_pages_WaitMs)
                    Sleep(uishell_pages_PollMs);
            }
            b.MessageBox(651, false);
            break;
        }

        case PageWaitServer:
            b.Caption(652);
            requestTimer = 0.0f;
            b.MessageBox(652, false);
            break;

        case PageRequestCharacters: {
            b.Caption(653);
            if (worker) {
                // A worker without a link never takes the request: the page's timeout
                // then goes back to the server list.
                const std::uint32_t start = GetTimeMs();
                // The request is tried before the clock is looked at, so it is made at least once.
                // A refusal is repeated every 10 ms or so until the limit.
                while (!worker->RequestCharacterList() && GetTimeMs() - start < uishell_pages_WaitMs)
                    Sleep(uishell_pages_PollMs);
            }
            // Zeroed after the wait, so time spent in the loop does not count against the page's
            // own timeout.
            requestTimer = 0.0f;
            b.MessageBox(654, true);
            break;
        }

        case PageEmpty:
            break;

        case PageDeleteConfirm:
        case PageDeleting: {
            // The box is placed around a centred 640 by 480 area. At 1024 by 768, ox, oy is 192,
            // 144 and the centre is 512, 384, so it runs from 222, 274 to 622, 494.
            const std::int32_t ox = (W - 640) / 2, oy = (H - 480) / 2;
            const std::int32_t cx = W / 2, cy = H / 2;
            const bool deleting = page == PageDeleting;
            if (deleting) {
                b.Caption(663);
                // Overrides the comparison made above, so PageDeleting counts as a rebuild even
                // when it follows another page.
                samePage = 1;
            }
            b.ScreenOrigin();
            AddDarkBox(ox + 30, oy + 130, cx + 110, cy + 110);
            if (deleting) {
                for (int i = 0; i < 4; ++i) b.CentredLabel(664 + i, cx, cy + 20 * i, uipalette::Grey90);
            } else {
                b.CentredLabel(660, cx, cy - 20, uipalette::Grey90);
                b.CentredLabel(661, cx, cy - 6, uipalette::Grey90);
                for (int i = 0; i < 5; ++i) b.CentredLabel(756 + i, cx, cy + 10 + 10 * i, uishell_pages_DarkRed);
                CUIControl* yes = b.Button(28, -1, 29, 30, cx - 60, cy + 80);
                yes->SetName("yes");
                yes->SetHitRect(cx - 58, cy + 80, cx - 17, cy + 90);
                yes->SetFocusUnderline(1)->SetImageFlag(1);
                CUIControl* no = b.Button(31, -1, 32, 33, cx + 40, cy + 80);
                no->SetName("no");
                no->SetHitRect(cx + 38, cy + 80, cx + 72, cy + 90);
                no->SetFocusUnderline(1)->SetImageFlag(1);
                b.Box(cx - 100, cy - 30, cx + 100, cy + 100, uipalette::Grey90);
            }
            b.CentredOrigin();
            b.Label(0, deleting ? 668 : 662, 45, 145, uipalette::Grey90, true);
            // Shares its name with the fallback focus key. PageDeleting sets no key of its own, so
            // its focusKey ends up naming this thumbnail.
            b.Thumbnail(45, 158, slotToDelete == selectedSlot, slotToDelete)->SetName("invalid");
            b.ScreenOrigin();
            // The confirmation starts on "no", unlike PageYesNo, which starts on "yes".
            if (!deleting) focusKey = "no";
            break;
        }

        case PageCharacters: {
            if (quickEnter) {
                const std::int32_t saved = settings ? settings->lastCharacter : -1;
                selectedSlot = saved;
                // Quick entry goes on only when the saved slot is 0 to 3 and holds a named
                // character. Otherwise both flags are cleared and the page is built for a manual
                // choice.
                if (saved >= 0 && saved < 4 && slots[static_cast<std::size_t>(saved)].name[0] != '\0') {
                    autoEnter = 1;
                } else {
                    quickEnter = 0;
                    autoEnter = 0;
                }
            }
            // Zero stands for a count not yet known. Without the setting row it becomes 4; a
            // setting outside 1 to 4 leaves it at 0, so no slots are built and the setting is read
            // again next time.
            if (slotCount == 0) {
                const Def::GameplaySetting* row = FindGameplaySettingDef(uishell_pages_SlotSetting);
                if (!row) {
                    slotCount = 4;
                } else {
                    const float value = Def::GetGameplaySettingValue(*row);
                    // The range is tested before the cast because converting a float that does not
                    // fit an int is undefined. NaN fails both comparisons and gives 0, while 3.9
                    // is cut to 3.
                    const int whole = value >= 0.0f && value < 5.0f ? static_cast<int>(value) : 0;
                    if (whole >= 1 && whole <= 4) slotCount = whole;
                }
            }
            slotCount = std::clamp(slotCount, 0, 4);
            b.Caption(689);
            selectedSlot = settings ? settings->lastCharacter : 0;
            if (selectedSlot < 0 || selectedSlot >= slotCount) selectedSlot = 0;
            // On automatic entry the page ends with just its background and caption; slots and
            // navigation buttons are left out.
            if (autoEnter && quickEnter) break;

            b.CentredOrigin();
            AddDarkBox(35, 125, 614, 455);
            b.Label(0, 690, 45, 135, uipalette::Grey90, true);
            // Stands only when there are no slots, since the selected slot replaces it in the
            // loop.
            focusKey = "back";
            for (std::int32_t i = 0; i < slotCount; ++i) {
                // Each slot sits 108 further right and its lower part 14 higher than the one
                // before: slot 2 gets x = 216 and y = 267.
                const std::int32_t x = 108 * i, y = 295 - 14 * i;
                CharRecord& record = slots[static_cast<std::size_t>(i)];
                const bool used = record.name[0] != '\0';
                const bool selected = i == selectedSlot;
                b.Box(x + 45, 241, x + 56, y + 11, uipalette::Grey51);
                CUICharacterThumbnailControl* thumbnail = b.Thumbnail(x + 45, 158, selected, i);
                thumbnail->SetName(uishell_pages_CharNames[i]);
                b.Hint(thumbnail, used ? 691 : 692);
                // The selected slot gets the delete button and the open details panel. The others
                // get a closed strip whose two halves share one name and hint, so they stand for
                // the same slot.
                if (selected) {
                    thumbnail->SetFocus(true);
                    focusKey = uishell_pages_CharNames[i];
                    CUIQuadStateImageControl* del = b.Button(76, -1, 77, 78, x + 45, y);
                    del->SetName(uishell_pages_DelCharNames[i]);
                    del->SetFocusable(false);
                    del->SetHitRect(x + 45, y - 1, x + 63, y + 10);
                    del->SetImageFlag(0);
                    if (used) b.Hint(del, 693);
                    b.Box(x + 63, y, x + 278, y + 150, uipalette::Grey51);
                    b.Image(80, x + 63, y)->SetImageFlag(0);
                    b.Image(83, x + 246, y + 139)->SetImageFlag(0);
                    // record is a reference, so this caps the stored slot itself and not a copy.
                    if (record.characterClass > 3) record.characterClass = 3;
                    const std::array<std::string, 8> values = DetailValues(record);
                    for (int j = 0; j < 8; ++j) {
                        // Labels start 5 inside the left edge of the panel and values end 5 inside
                        // its right edge, at x + 273 of x + 278. Rows are 10 apart, from y + 20 to
                        // y + 90.
                        b.Label(0, 694 + j, x + 68, y + 20 + 10 * j, uishell_pages_Details, false);
                        b.StaticText(0, UICopyText(values[static_cast<std::size_t>(j)].c_str()), x + 273,
                                     y + 20 + 10 * j, uishell_pages_Details, false)
                            ->AnchorRight();
                    }
                } else {
                    b.Image(79, x + 45, y)->SetImageFlag(0);
                    CUIQuadStateImageControl* left = b.Button(80, -1, 81, 82, x + 63, y);
                    left->SetHitRect(x + 63, y, x + 123, y + 12);
                    CUIQuadStateImageControl* right = b.Button(83, -1, 84, 85, x + 111, y);
                    right->SetHitRect(x + 111, y, x + 153, y + 12);
                    for (CUIQuadStateImageControl* button : {left, right}) {
                        button->SetFocusable(false);
                        button->SetImageFlag(0);
                        b.Hint(button, 707);
                        button->SetName(uishell_pages_DetailsNames[i]);
                    }
                }
            }
            b.ScreenOrigin();
            AddNavButtons(true, true, true);
            const bool selectedUsed = slots[static_cast<std::size_t>(selectedSlot)].name[0] != '\0';
            // The look-ups go by name, so the navigation buttons must have been added first.
            b.Hint(FindControl("next"), selectedUsed ? 708 : 709);
            b.Hint(FindControl("back"), 710);
            b.Hint(FindControl("exit"), 711);
            break;
        }

        default:
            if (page >= PageProfession && page <= PageNameCheck) BuildCreationPage(page);
            break;
    }

    b.ScreenOrigin();
    if (focusKey.empty()) focusKey = "invalid";
}

// Works in two stages: a new hint is picked once, when newHint is set, and the stored hintIndex is
// then wrapped and drawn on each call.
void CUIShell::DrawHint() {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    GENMGR* manager = context ? context->engineManager : nullptr;
    // newHint stays set until the texts are there and entry 0 exists, so the choice is put off and
    // not lost.
    if (newHint && texts && texts->HasEntry(0, HintGroup)) {
        // The sheet belongs to this shell and is kept for later hints; only the engine font
        // beneath it is shared.
        if (!hintFont && catalogue && manager) {
            uishell_pages_HintEngineFont& shared = uishell_pages_hintEngineFont;
            if (shared.manager != manager) {
                // Another engine's font cannot be released here: that engine is gone.
                shared = {};
                if (uishell_pages_FileOpens(manager, hintFontFile.c_str())) {
                    try {
                        shared.font = manager->CreateFont(hintFontFile.c_str(), "hintfont", hintSize + 2, 0);
                        shared.manager = manager;
                    } catch (const EXCEPTION& e) {
                        LogMessage("@WCUIShell : hint font %s: %s", hintFontFile.c_str(), e.GetText());
                    }
                } else {
                    LogMessage("@WCUIShell : hint font %s not found", hintFontFile.c_str());
                }
            }
            if (shared.font) {
                // Created before the sheet, which takes the address of its gfx member and needs it
                // for as long as the sheet lives.
                hintFont.reset(new HintFont(manager));
                try {
                    hintFont->sheet.reset(MakeFontBitmapWithAlpha(&hintFont->gfx, shared.font, hintSize + 2, nullptr));
                } catch (const EXCEPTION& e) {
                    LogMessage("@WCUIShell : hint font: %s", e.GetText());
                }
                if (hintFont->sheet && !hintFont->sheet->AttachToEngine()) {
                    LogMessage("@WCUIShell : the hint font is not attached");
                    hintFont->sheet.reset();
                }
                // Keeps the rule that a non-null hintFont has a sheet. The drawing check further
                // down reads hintFont->sheet->Attached and relies on it.
                if (!hintFont->sheet) hintFont.reset();
            }
        }
        const long count = uishell_pages_HintCount(texts->GetText(0, HintGroup));
        hintIndex = 0;
        if (count > 0) {
            // Entry 0 holds the count, so the pick runs from 1 to count: with 40 hints, a random
            // 123 gives 123 % 40 + 1 = 4. A missing entry, or a number too large for the 16-bit
            // index, leaves hintIndex at 0, which means no hint.
            const long pick = std::rand() % count + 1;
            if (pick <= 0xFFFF && texts->HasEntry(static_cast<WORD>(pick), HintGroup))
                hintIndex = static_cast<std::uint16_t>(pick);
        } else {
            LogMessage("@WCUIShell : no hint count in hint text 0");
        }
        // Cleared on failure too, so a missing font or count is logged once per new hint and not
        // on each draw.
        newHint = 0;
    }

    if (hintIndex == 0 || !hintFont || !hintFont->sheet->Attached || !texts || !catalogue) return;
    if (currentPage == PageCredits || hintColour[3] == 0.0f) return;
    const char* hint = texts->GetText(hintIndex, HintGroup);
    if (!hint || !*hint) return;

    FONTBITMAP* font = hintFont->sheet.get();
    const std::int32_t lineHeight = hintSize * 3 / 2;
    // The 20 leaves a margin of 10 on either side of the text.
    const auto lines = uishell_pages_Wrap(hint, hintRight - hintLeft - 20,
                                          [font](const std::string& text) { return font->GetTextWidth(text.c_str(), 1.0f); });
    std::vector<std::string> shown;
    std::int32_t widest = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t y = hintTop + 10 + static_cast<std::int32_t>(i) * lineHeight;
        // Drops lines that would start within 10 of the bottom. With hintTop 400, hintBottom 480
        // and hintSize 12, lines are 18 apart at 410, 428, 446 and 464; a fifth at 482 is left
        // out.
        if (y >= hintBottom - 10) break;
        shown.push_back(lines[i]);
        widest = std::max(widest, font->GetTextWidth(lines[i].c_str(), 1.0f));
    }
    const auto n = static_cast<std::int32_t>(shown.size());
    // A fixed box fills the hint area, while a free one shrinks to the shown text around the same
    // middle. With an area from 100 to 700 and a widest line of 280, the width is 300, the middle
    // 400 and the left edge 250.
    const std::int32_t width = hintFixedBox ? hintRight - hintLeft : widest + 20;
    const std::int32_t height = hintFixedBox ? hintBottom - hintTop + 10 : n * lineHeight + 30;
    const std::int32_t middle = hintLeft + (hintRight - hintLeft) / 2;
    const std::int32_t left = middle - width / 2;

    GFXUTIL* gfx = catalogue->GetGfx();
    gfx->DrawBitmap(nullptr, left, hintTop, uishell_pages_HintDepth, width, height, uishell_pages_HintFill, 0);
    gfx->DrawFrame(left + 1, hintTop - 1, uishell_pages_HintDepth, width - 2, height - 1, uishell_pages_HintFrame, 0);
    const std::int32_t boxMiddle = left + width / 2;
    font->Begin(uishell_pages_FontMode, nullptr);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string& line = shown[static_cast<std::size_t>(i)];
        // Each line is centred by its own width, so short lines sit in the middle of the box.
        const std::int32_t x = boxMiddle - font->GetTextWidth(line.c_str(), 1.0f) / 2;
        font->DrawText(line.c_str(), static_cast<float>(x), static_cast<float>(hintTop + 10 + i * lineHeight),
                       uishell_pages_HintDepth, hintColour);
    }
    font->End();
}
