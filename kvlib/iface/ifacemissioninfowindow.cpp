/*
 * Shows the mission text in a scrolled box and mirrors it to a log file, so that lines added
 * during a mission can be read back later. CheckMissions is the centre: Update calls it at
 * intervals and AppendLog before each new line, and it compares the id of mission 0 with missionId
 * to decide whether to keep, reload or drop the log. The value -1 in missionId means that no
 * mission's text is loaded and makes the next check with a mission rebuild it. Questions about
 * missions go to the controller as small byte blocks, which also carry the answers back.
 */
#include "iface/ifacemissioninfowindow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/diskpath.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/ifacescrollbar.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr std::uint32_t ifacemissioninfowindow_CharQuery = 108;
constexpr std::uint16_t ifacemissioninfowindow_Count = 139;
constexpr std::uint16_t ifacemissioninfowindow_Mission = 140;
constexpr std::uint16_t ifacemissioninfowindow_GuiAction = 175;
constexpr std::int32_t ifacemissioninfowindow_ArenaSize = 32768;
constexpr std::int32_t ifacemissioninfowindow_TextSize = 1024;
// Both limits leave room for the terminator: fgets gets one more than the count, and the line
// buffer is two larger than the bigger piece.
constexpr int ifacemissioninfowindow_ReadPiece = 1022;
constexpr int ifacemissioninfowindow_IdChars = 30;
const RECT ifacemissioninfowindow_Rect{32, 160, 32 + 454, 160 + 447};

std::optional<std::filesystem::path> ifacemissioninfowindow_Path() {
    return ResolveDiskPath(".", IFACEMISSIONINFOWINDOW::LogFile);
}

std::FILE* ifacemissioninfowindow_Open(const char* mode) {
    const std::optional<std::filesystem::path> path = ifacemissioninfowindow_Path();
    if (!path) return nullptr;
    // Writing and appending create the directory first, reading does not. A failure there is not
    // thrown; it shows as a null file from fopen, which callers have to check.
    if (mode[0] != 'r') {
        std::error_code error;
        std::filesystem::create_directories(path->parent_path(), error);
    }
    return std::fopen(path->c_str(), mode);
}

// Removing a file that does not exist is no error, so this may be called again and again.
void ifacemissioninfowindow_Delete() {
    if (const std::optional<std::filesystem::path> path = ifacemissioninfowindow_Path()) {
        std::error_code error;
        std::filesystem::remove(*path, error);
    }
}

void ifacemissioninfowindow_Put16(std::uint8_t* block, std::size_t at, std::uint16_t value) {
    std::memcpy(block + at, &value, sizeof value);
}

bool ifacemissioninfowindow_Ask(std::uint8_t* block, std::int32_t size) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(ifacemissioninfowindow_CharQuery, size, block);
}

// The request number goes in at byte 0 and the count comes back at byte 2. An unanswered question
// gives 0, so callers treat it like having no mission.
std::int32_t ifacemissioninfowindow_CountMissions() {
    std::uint8_t block[4] = {};
    ifacemissioninfowindow_Put16(block, 0, ifacemissioninfowindow_Count);
    if (!ifacemissioninfowindow_Ask(block, sizeof block)) return 0;
    std::uint16_t count = 0;
    std::memcpy(&count, block + 2, sizeof count);
    return count;
}

// The index goes in at byte 2 and the mission's address comes back in the eight bytes from 8. Null
// means that there was no controller or no answer.
CS_MISSION* ifacemissioninfowindow_GetMission(std::int32_t index) {
    std::uint8_t block[16] = {};
    ifacemissioninfowindow_Put16(block, 0, ifacemissioninfowindow_Mission);
    ifacemissioninfowindow_Put16(block, 2, static_cast<std::uint16_t>(index));
    if (!ifacemissioninfowindow_Ask(block, sizeof block)) return nullptr;
    CS_MISSION* mission = nullptr;
    std::memcpy(&mission, block + 8, sizeof mission);
    return mission;
}

}  // namespace

IFACEMISSIONINFOWINDOW::IFACEMISSIONINFOWINDOW(IFACEOBJECT* parent)
    : IFACEPOPUPWINDOW(parent, &ifacemissioninfowindow_Rect, "mission") {
    const RECT header{0, 0, 413, 32};
    AddChild(new IFACEHEADERBAR(this, &header, this));
    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), nullptr, ifacemissioninfowindow_ArenaSize);
    const RECT box{41, 48, 415, 418};
    textBox = new IFACETEXTBOX(this, &box, textBuffer, nullptr, 1);
    if (const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface)) textBox->SetFont(font);
    AddChild(textBox);
    scrollBar = new IFACESCROLLBAR(this, IFACESCROLLBAR::Vertical, 418, 49, 370, textBox);
    AddChild(scrollBar);
    const RECT button{292, 431, 430, 442};
    giveUp = new IFACEGFXBUTTON2(this, &button, this, nullptr);
    giveUp->SetTexture(SkinTexture, SkinGroup);
    giveUp->SetStateRect(0, 292, 431, 430, 442);
    giveUp->SetStateRect(1, 292, 449, 430, 460);
    giveUp->SetStateRect(2, 292, 462, 430, 473);
    giveUp->SetActive(1);
    giveUp->SetVisible(0);
    AddChild(giveUp);
    help = MakeIFACECaptionButton(this, this, 413, 5, "?", 501, false);
    AddChild(help);
    close = MakeIFACECaptionButton(this, this, 435, 5, "X", 500, false);
    AddChild(close);
    SetHelpButton(help);
    SetCloseButton(close);
    SetHelpTopic(HelpTopic);
    // Needs both the buffer and the box, as it wraps to the box's width, so it comes after both
    // are made.
    Rewrap();
}

IFACEMISSIONINFOWINDOW::~IFACEMISSIONINFOWINDOW() {
    ClearDrawParts();
    skin.Release();
    IFACEPOPUPWINDOW::Close();
    // The box is a child and goes with the window; only the buffer is this window's.
    delete textBuffer;
    textBuffer = nullptr;
}

void IFACEMISSIONINFOWINDOW::Rewrap() {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    textBuffer->WrapLines(font ? font->GetBitmap() : nullptr, textBox->GetWidth());
}

// Drops the shown lines and the file together but leaves missionId alone; callers set it or start
// a rebuild.
void IFACEMISSIONINFOWINDOW::ClearLog() {
    textBuffer->Clear();
    ifacemissioninfowindow_Delete();
}

std::string IFACEMISSIONINFOWINDOW::GetText() const {
    std::string out;
    for (const IFACETEXTLINEREC* line = textBuffer->GetFirstLine(); line; line = line->GetNext()) {
        // Empty lines are left out of the result: the lines "a", "" and "b" give "a" and "b" with
        // one line feed between them.
        if (!line->GetText()[0]) continue;
        if (!out.empty()) out += '\n';
        out += line->GetText();
    }
    return out;
}

void IFACEMISSIONINFOWINDOW::AppendLog(const char* text) {
    if (!text) return;
    // A line said right after a mission was taken belongs to that mission's log: the
    // check that would otherwise come later would start the log anew without it.
    CheckMissions();
    // The break goes before the text, not after it, because the log does not end in a line feed.
    // Buffer and file get the same two pieces; if the file cannot be opened, the line is still
    // shown.
    textBuffer->AddText("\n", 0);
    std::FILE* file = ifacemissioninfowindow_Open("a");
    if (file) std::fputs("\n", file);
    textBuffer->AddText(text, 0);
    if (file) {
        std::fputs(text, file);
        std::fclose(file);
    }
    scrollBar->UpdateThumb(1.0f);
}

bool IFACEMISSIONINFOWINDOW::Update(float now) {
    // The absolute difference also catches a clock that jumps back: from 100 to 0 is a gap of 100,
    // so the check runs at once instead of waiting for the clock to catch up.
    if (std::abs(now - lastCheck) > CheckGap) {
        CheckMissions();
        lastCheck = now;
    }
    return IFACEPOPUPWINDOW::Update(now);
}

void IFACEMISSIONINFOWINDOW::CheckMissions() {
    const std::int32_t n = ifacemissioninfowindow_CountMissions();
    bool rebuild = false;
    if (n > 0) {
        giveUp->SetVisible(1);
        CS_MISSION* first = ifacemissioninfowindow_GetMission(0);
        // With -1 nothing is loaded yet, so the file is kept and may be read back. Only a known,
        // different id deletes the file first. The same id changes nothing, which keeps the lines
        // added since.
        if (!first || missionId == -1) {
            rebuild = true;
        } else if (static_cast<std::int32_t>(first->GetId()) != missionId) {
            ClearLog();
            rebuild = true;
        }
    } else {
        // Runs at each check while there is no mission; clearing first keeps the notice from
        // piling up.
        ClearLog();
        Rewrap();
        HOSTCONTEXT* context = GetIFACEContext();
        const char* none = context && context->texts ? context->texts->GetText(NoMissionText, NoMissionGroup) : nullptr;
        if (none) textBuffer->AddText(none, 0);
        giveUp->SetVisible(0);
        missionId = -1;
    }
    missionCount = n;

    if (rebuild) {
        missionId = -1;
        // The shown text is the first mission's, offline as on a client: a rebuild
        // replaces it rather than appending another copy.
        textBuffer->Clear();
        giveUp->SetVisible(1);
        for (std::int32_t i = 0; i < n; ++i) {
            CS_MISSION* mission = ifacemissioninfowindow_GetMission(i);
            if (!mission) continue;
            if (i == 0) missionId = static_cast<std::int32_t>(mission->GetId());
            const std::int32_t d = missionId;
            bool loaded = false;
            if (d > 0) {
                if (std::FILE* file = ifacemissioninfowindow_Open("r")) {
                    char line[ifacemissioninfowindow_ReadPiece + 2];
                    // The first line of the file holds the mission id. With mission 57, a first
                    // line "57" is accepted, while "58" leaves loaded false and the file is
                    // written anew below.
                    if (std::fgets(line, ifacemissioninfowindow_IdChars + 1, file) &&
                        std::strtol(line, nullptr, 10) == d) {
                        // The rest of a too long first line is no text.
                        while (!std::strchr(line, '\n') && std::fgets(line, ifacemissioninfowindow_IdChars + 1, file)) {
                        }
                        // A line longer than 1022 characters arrives in pieces, each added as a
                        // line of its own. The strcspn trim also works on a piece without a line
                        // feed, where it just rewrites the terminator.
                        while (std::fgets(line, ifacemissioninfowindow_ReadPiece + 1, file)) {
                            line[std::strcspn(line, "\n")] = '\0';
                            textBuffer->AddText(line, 0);
                        }
                        loaded = true;
                    }
                    std::fclose(file);
                }
            }
            // A loaded file is not written again, since it may hold appended lines that the
            // mission's own texts lack.
            if (loaded) continue;
            std::FILE* file = ifacemissioninfowindow_Open("w");
            // The id line has to come first: it is what a later read compares before it takes the
            // text.
            if (file) std::fprintf(file, "%d\n", d);
            for (std::int32_t kind = 1; kind <= 2; ++kind) {
                char text[ifacemissioninfowindow_TextSize] = {};
                // The buffer's length is bounded by strnlen, so a text that fills all 1024 bytes
                // without a terminator is not read past its end. A failed call shows the error
                // text instead.
                std::string shown = mission->GetText(kind, text, sizeof text) ? std::string(text, strnlen(text, sizeof text))
                                                                               : std::string(TextFailed);
                // The separator holds a backslash and an n, not a line feed, so it stays within
                // one line of the file and reaches the buffer unchanged when read back.
                shown += Separator;
                textBuffer->AddText(shown.c_str(), 0);
                if (file) std::fprintf(file, "%s", shown.c_str());
            }
            if (file) std::fclose(file);
        }
        Rewrap();
    }
}

bool IFACEMISSIONINFOWINDOW::Open() {
    // Closing first drops the old background part and skin, so opening an open window does not
    // stack a second part.
    Close();
    const bool opened = IFACEPOPUPWINDOW::Open();
    if (kvBitmap* bitmap = skin.Take(SkinTexture, SkinGroup)) {
        auto* part = new IFACEDRAWPART();
        const RECT source{0, 0, 454, 447};
        InitIFACEDrawPart(part, 0, 0, 454, 447, bitmap, &source);
        AppendDrawPart(part);
    }
    return opened;
}

bool IFACEMISSIONINFOWINDOW::Close() {
    // The part was set up with the skin's bitmap, so it goes before the skin is released.
    ClearDrawParts();
    skin.Release();
    return IFACEPOPUPWINDOW::Close();
}

void IFACEMISSIONINFOWINDOW::OnButtonClick(IFACEOBJECT* button) {
    if (button == giveUp) {
        if (missionCount == 0 || missionId == -1) return;
        CS_MISSION* first = ifacemissioninfowindow_GetMission(0);
        // The list may have changed since the last check, so the first mission is asked for again
        // and the request is sent only if it is still the one shown. The log is cleared in either
        // case.
        if (first && static_cast<std::int32_t>(first->GetId()) == missionId) {
            std::uint16_t action = GiveUpAction;
            std::uint8_t block[24] = {};
            ifacemissioninfowindow_Put16(block, 0, ifacemissioninfowindow_GuiAction);
            const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(&action);
            // The block carries the address of the local action number at 8 and its size, 2, at
            // 16; the address is good only during the call below.
            std::memcpy(block + 8, &data, sizeof data);
            ifacemissioninfowindow_Put16(block, 16, sizeof action);
            ifacemissioninfowindow_Ask(block, sizeof block);
        }
        ClearLog();
        // Makes the next check rebuild from whatever mission is then first, or show the notice if
        // none is left.
        missionId = -1;
        return;
    }
    if (button == help) {
        std::uint16_t topic = GetHelpTopic();
        if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HUDREQ_HELP, sizeof topic, &topic);
        return;
    }
    IFACEPOPUPWINDOW::OnButtonClick(button);
}
