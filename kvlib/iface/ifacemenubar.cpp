/*
 * Lays out, draws and serves the strip of text buttons shown in cursor mode. The constructor
 * places each window button right after the one before it, by the measured width of its caption,
 * and gives it its window as listener, so clicks on those go to the windows and only the help and
 * exit buttons report back to OnButtonClick. Draw reads the HUD mode each frame, shows or hides
 * all buttons by it and adds the key names on top. Positions are computed once in the constructor,
 * while Draw reads ScreenWidth again for the length of the strip.
 */
#include "iface/ifacemenubar.h"

#include <cstring>
#include <memory>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"

namespace {

constexpr std::uint16_t ifacemenubar_TextGroup = 3;
constexpr std::uint16_t ifacemenubar_HelpTooltip = 501, ifacemenubar_ExitTooltip = 500;
constexpr std::int32_t ifacemenubar_ButtonTop = 5, ifacemenubar_ButtonHeight = 15;
constexpr float ifacemenubar_SoundVolume = 100.0f;
constexpr std::int32_t ifacemenubar_SoundLevel = 1;
constexpr RECT ifacemenubar_LeftCap{241, 276, 249, 290};
constexpr RECT ifacemenubar_Strip{0, 0, 512, 14};
constexpr RECT ifacemenubar_EndCap{273, 276, 317, 295};
constexpr RECT ifacemenubar_Highlight{317, 275, 359, 283};

const float ifacemenubar_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// Takes a pointer to member, so the set is looked up at each call and a missing set yields white
// instead of a null colour.
const float* ifacemenubar_Colour(IFACECOLOR IFACECOLORSET::*which) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->*which) : ifacemenubar_White;
}

// A missing font, glyph bitmap or text counts as width 0, which leaves a window button only as
// wide as the gap.
std::int32_t ifacemenubar_Width(HudFont font, const char* text) {
    const std::shared_ptr<IFACEFont>& face = GetHudFont(font);
    FONTBITMAP* glyphs = face ? face->GetBitmap() : nullptr;
    return glyphs && text ? glyphs->GetTextWidth(text, 1.0f) : 0;
}

// Gives an empty string instead of null, so the result can go straight to the measuring and to
// SetText.
const char* ifacemenubar_Text(std::uint16_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = context && context->texts ? context->texts->GetText(id, ifacemenubar_TextGroup) : nullptr;
    return text ? text : "";
}

// The new button is not yet a child of the bar: the caller has to pass it to AddChild.
IFACETEXTBUTTON* ifacemenubar_Button(IFACEMENUBAR* bar, IFACEBUTTONLISTENER* listener, std::int32_t left,
                                     std::int32_t top, std::int32_t width, std::int32_t height, const char* caption,
                                     HudFont font) {
    const RECT rect{left, top, left + width, top + height};
    auto* button = new IFACETEXTBUTTON(bar, &rect, listener, nullptr);
    button->SetText(caption, GetHudFont(font));
    button->SetColor(0.0f, 0.5f, 1.5f);
    button->SetActive(1);
    return button;
}

}  // namespace

IFACEMENUBAR::IFACEMENUBAR(const std::array<IFACEBUTTONLISTENER*, Listeners>& windows)
    : IFACEWINDOW(nullptr, nullptr, "menubar"), listeners(windows) {
    state = StateKeepClosed;
    // Two thresholds are at work: 800 decides gap and button positions here, 1024 decides the
    // captions below. A screen 900 wide gets gap 20 and exit at 1006, but the captions from 420
    // on.
    const bool narrow = ScreenWidth <= 800;
    const RECT place{0, 0, narrow ? 800 : 1024, 40};
    SetRect(&place);
    gap = narrow ? 10 : 20;
    helpX = narrow ? 730 : 984;
    exitX = narrow ? 740 : 1006;
    helpTopic = IFACEPOPUPWINDOW::NoHelpTopic;
    skin.Take(SkinTexture, SkinGroup);

    const std::uint16_t first = ScreenWidth < 1024 ? NarrowCaptions : WideCaptions;
    std::int32_t left = FirstLeft;
    for (int i = 0; i < Listeners; ++i) {
        const char* caption = ifacemenubar_Text(static_cast<std::uint16_t>(first + i));
        // The gap is part of the button's own width, so neighbours touch and there is no dead
        // space between them. With gap 20 and a caption 50 wide, the first button covers 132 to
        // 202 and the second starts at 202.
        const std::int32_t width = gap + ifacemenubar_Width(HudFont::IfaceBig, caption);
        buttons[static_cast<std::size_t>(i)] =
            ifacemenubar_Button(this, listeners[static_cast<std::size_t>(i)], left, ifacemenubar_ButtonTop, width,
                                ifacemenubar_ButtonHeight, caption, HudFont::IfaceBig);
        AddChild(buttons[static_cast<std::size_t>(i)]);
        left += width;
    }
    const std::shared_ptr<IFACEFont>& big = GetHudFont(HudFont::IfaceBig);
    const std::shared_ptr<IFACEFont>& small = GetHudFont(HudFont::Iface);
    help = ifacemenubar_Button(this, this, helpX, 8, ifacemenubar_Width(HudFont::IfaceBig, "?"),
                               big ? big->GetLineHeight() : ifacemenubar_ButtonHeight, "?", HudFont::IfaceBig);
    help->SetTextId(ifacemenubar_HelpTooltip, ifacemenubar_TextGroup);
    AddChild(help);
    exit = ifacemenubar_Button(this, this, exitX, 7, ifacemenubar_Width(HudFont::Iface, "X"),
                               small ? small->GetLineHeight() : ifacemenubar_ButtonHeight, "X", HudFont::Iface);
    exit->SetTextId(ifacemenubar_ExitTooltip, ifacemenubar_TextGroup);
    AddChild(exit);
}

IFACEMENUBAR::~IFACEMENUBAR() { skin.Release(); }

IFACEBUTTONLISTENER* IFACEMENUBAR::GetListener(int index) const {
    return index >= 0 && index < Listeners ? listeners[static_cast<std::size_t>(index)] : nullptr;
}

IFACETEXTBUTTON* IFACEMENUBAR::GetWindowButton(int index) const {
    return index >= 0 && index < Listeners ? buttons[static_cast<std::size_t>(index)] : nullptr;
}

// Reaches the window buttons only; help and exit stay active as the constructor left them.
void IFACEMENUBAR::SetButtonsActive(std::int32_t on) {
    buttonsActive = on;
    for (IFACETEXTBUTTON* button : buttons) button->SetActive(on ? 1 : 0);
}

void IFACEMENUBAR::ClickWindowButton(int index) {
    IFACETEXTBUTTON* button = GetWindowButton(index);
    // An index outside 0 to 10 ends here, before the release and before the sound.
    if (!button) return;
    button->OnRelease(0, 0);
    PlayHudSound(ClickSound, ifacemenubar_SoundVolume, ifacemenubar_SoundLevel);
}

void IFACEMENUBAR::OnButtonClick(IFACEOBJECT* button) {
    if (button == help) {
        HOSTCONTEXT* context = GetIFACEContext();
        std::int32_t page = HelpPage;
        // The page number goes to the host first; if there is no host or it refuses, no frame is
        // opened.
        if (!context || !context->host || !context->host->Receive(HostTerminalPage, sizeof page, &page)) return;
        // The help page opens in a 640 x 480 frame.
        std::int32_t frame[3] = {0, 640, 480};
        const std::int32_t* argument = frame;
        // Message layout: the sub-command at 0, a zero at 4, the address of the frame array at 8
        // and its size at 16, where 12 is three 4-byte integers. The offsets leave eight bytes for
        // the pointer. It points to a local array, so it is valid only until HandleMessage
        // returns.
        std::uint8_t block[24] = {};
        const std::int32_t sub = HUDTRIGGER_TERMINALFRAME, value = 0, tail = 12;
        std::memcpy(block, &sub, sizeof sub);
        std::memcpy(block + 4, &value, sizeof value);
        std::memcpy(block + 8, &argument, sizeof argument);
        std::memcpy(block + 16, &tail, sizeof tail);
        if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HUDREQ_TRIGGER, sizeof block, block);
        return;
    }
    if (button == exit) {
        if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HUDREQ_LEAVECURSOR, 0, nullptr);
    }
}

bool IFACEMENUBAR::Draw(float time) {
    if (!visible) return true;
    BASEIFACE* root = GetBASEIFACE();
    const bool cursor = root && root->GetHudMode() == HudMode::Cursor;
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    // Tries again on each visible frame while the skin is not held, so a texture that was not
    // there at construction can still appear later.
    if (!skin.Get()) skin.Take(SkinTexture, SkinGroup);
    kvBitmap* bitmap = skin.Get();
    const float* tint = ifacemenubar_Colour(&IFACECOLORSET::Default);
    if (cursor && bitmap) {
        gfx.DrawBitmapPart(bitmap, &ifacemenubar_LeftCap, 127, 7, 1.0f, tint, IFACE_DrawFlags);
        const RECT strip{135, 7, 647, 21};
        gfx.DrawBitmapRect(bitmap, &ifacemenubar_Strip, &strip, 1.0f, tint, IFACE_DrawFlags);
        // Length of the strip's second piece, which follows the 512 pixels ending at 647. On a
        // wide screen the end cap starts at 647 + 333 = 980 and ends at 1024; on a narrow one it
        // runs from 721 to 765.
        const std::int32_t rest = ScreenWidth < 1024 ? 74 : 333;
        const RECT cut{0, 0, rest, 14};
        gfx.DrawBitmapPart(bitmap, &cut, 647, 7, 1.0f, tint, IFACE_DrawFlags);
        const RECT end{647 + rest, 7, 647 + rest + 44, 7 + 19};
        gfx.DrawBitmapRect(bitmap, &ifacemenubar_EndCap, &end, 1.0f, tint, IFACE_DrawFlags);
    }
    // Set before IFACEWINDOW::Draw runs, so that call already sees the visibility that fits this
    // frame's mode.
    help->SetVisible(cursor ? 1 : 0);
    exit->SetVisible(cursor ? 1 : 0);
    for (IFACETEXTBUTTON* button : buttons) button->SetVisible(cursor ? 1 : 0);
    if (!IFACEWINDOW::Draw(time)) return false;
    if (!cursor) return true;

    const std::shared_ptr<IFACEFont>& small = GetHudFont(HudFont::Iface);
    FONTBITMAP* font = small ? small->GetBitmap() : nullptr;
    const float* text = ifacemenubar_Colour(&IFACECOLORSET::DefaultText);
    for (int i = 0; i < Listeners; ++i) {
        IFACETEXTBUTTON* button = buttons[static_cast<std::size_t>(i)];
        const std::int32_t left = button->GetX();
        // A hovered button gets the highlight in place of its key name; without the skin bitmap it
        // gets neither.
        if (button->IsHover()) {
            if (!bitmap) continue;
            const RECT place{left + 5, 20, left + 47, 28};
            gfx.DrawBitmapRect(bitmap, &ifacemenubar_Highlight, &place, 1.0f, tint, IFACE_DrawFlags);
            continue;
        }
        // Button order and action order must match: button 3 shows the key of action 96 + 3 = 99.
        // Reordering the buttons without the actions would put wrong keys under them.
        const char* key = GetActionKeyName(FirstAction + i);
        if (!font || !font->Attached || !key || !key[0]) continue;
        font->Begin(IFACE_DrawFlags, nullptr);
        font->DrawText(key, static_cast<float>(left + 10), 19.0f, 1.0f, text);
        font->End();
    }
    return true;
}
