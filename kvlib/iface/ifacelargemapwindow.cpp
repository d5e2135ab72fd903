/*
 * Shows the whole map of the current world in a popup window, with a blinking arrow at the
 * player's place and a list of markers below. Open takes the skin textures and builds the frame's
 * parts, Update loads the map while the window is open, and Draw paints from what those two left
 * behind. Close gives textures and map back, so another opening starts from nothing. Draw also
 * narrows the clip rectangle shared with other drawing code and puts it back before it returns.
 */
#include "iface/ifacelargemapwindow.h"

#include <cmath>
#include <memory>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecompass.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr std::uint32_t ifacelargemapwindow_PositionMessage = 10;  // 12 bytes: x, y, z
// Measured from the window's top: eight marker lines of 11 pixels starting at 332 end exactly
// here.
constexpr std::int32_t ifacelargemapwindow_ClipBottom = 420;
// The arrow's corner lies half the arrow up and left of the player's map pixel.
constexpr std::int32_t ifacelargemapwindow_ArrowLeft = 16, ifacelargemapwindow_ArrowTop = 48;
// Beyond this the arrow is far outside the clip; it keeps the casts below in range.
constexpr double ifacelargemapwindow_FarPixel = 1.0e6;

const float ifacelargemapwindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// Picks the text colour or the plain bitmap tint; white stands in while no colour set exists, so
// callers never get null.
const float* ifacelargemapwindow_Colour(bool text) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    if (!colors) return ifacelargemapwindow_White;
    return text ? static_cast<const float*>(colors->DefaultText) : static_cast<const float*>(colors->Default);
}

}  // namespace

// Takes no skin texture yet; that waits for Open. The size is set first because the caption
// buttons are placed from the width: at 320 they start at 292 and 306.
IFACELARGEMAPWINDOW::IFACELARGEMAPWINDOW(IFACECOMPASS* compass, IFACEOBJECT* parent)
    : IFACEPOPUPWINDOW(parent, nullptr, "bigmap"), compass(compass), map(new IFACEMAP(GetIFACEContext())) {
    SetSize(Width, Height);
    IFACEPOPUPWINDOW::SetPosition((ScreenWidth - Width) / 2, ScreenHeight / 4);
    const RECT header{0, 0, 219, 17};
    AddChild(new IFACEHEADERBAR(this, &header, this));
    help = MakeIFACECaptionButton(this, this, width - 28, 0, "?", IFACEPLAINWINDOW::HelpTooltip, true);
    AddChild(help);
    SetHelpButton(help);
    close = MakeIFACECaptionButton(this, this, width - 14, 0, "X", IFACEPLAINWINDOW::CloseTooltip, true);
    AddChild(close);
    SetCloseButton(close);
    SetHelpTopic(HelpTopic);
}

// The frame's parts were built from the frame bitmap, so they go before its reference does. The
// map is deleted last because ReleaseTextures still calls it.
IFACELARGEMAPWINDOW::~IFACELARGEMAPWINDOW() {
    ClearDrawParts();
    ReleaseTextures();
    delete map;
}

// Releasing the map also forgets its world, which is what makes the next Update in an open window
// load it again.
void IFACELARGEMAPWINDOW::ReleaseTextures() {
    frame.Release();
    map->Release();
    arrow.Release();
    icons.Release();
}

bool IFACELARGEMAPWINDOW::Open() {
    // A second open rebuilds from fresh references instead of adding to them.
    ClearDrawParts();
    ReleaseTextures();
    const bool opened = IFACEPOPUPWINDOW::Open();
    // Without the frame texture no parts are built, but the window still opens; the result is the
    // base window's alone.
    if (kvBitmap* bitmap = frame.Take(FrameTexture, SkinGroup)) BuildFrame(bitmap, width, height);
    arrow.Take(ArrowTexture, SkinGroup);
    icons.Take(IconTexture, SkinGroup);
    return opened;
}

bool IFACELARGEMAPWINDOW::Close() {
    const bool closed = IFACEPOPUPWINDOW::Close();
    ClearDrawParts();
    ReleaseTextures();
    return closed;
}

// Puts the frame together from fixed corners and repeated middle pieces. At 320 x 416 there are
// (320 - 192) / 64 = 2 middle columns and (416 - 192) / 32 = 7 middle rows. The divisions drop
// remainders, so the pieces meet without gaps only when the width is 192 plus a multiple of 64 and
// the height 192 plus a multiple of 32.
void IFACELARGEMAPWINDOW::BuildFrame(kvBitmap* bitmap, std::int32_t w, std::int32_t h) {
    const std::int32_t columns = (w - 192) / 64, rows = (h - 192) / 32;
    // One band: the left piece, the repeated middle and the right piece of a source row.
    const auto band = [&](std::int32_t y, std::int32_t sourceTop, std::int32_t sourceBottom) {
        const std::int32_t bandHeight = sourceBottom - sourceTop;
        AppendBitmapPart(bitmap, RECT{0, sourceTop, 64, sourceBottom}, 0, y, 64, bandHeight);
        for (std::int32_t i = 0; i < columns; ++i)
            AppendBitmapPart(bitmap, RECT{64, sourceTop, 128, sourceBottom}, 64 + 64 * i, y, 64, bandHeight);
        AppendBitmapPart(bitmap, RECT{128, sourceTop, FrameSide, sourceBottom}, w - 128, y, 128, bandHeight);
    };
    band(0, 0, 96);
    for (std::int32_t j = 0; j < rows; ++j) band(96 + 32 * j, 96, 128);
    // The bottom band is placed from the window's lower edge: at height 416 it starts at 320,
    // where the seventh middle row (96 + 32 * 6, 32 high) ends.
    band(h - 96, 160, FrameSide);
}

bool IFACELARGEMAPWINDOW::IconSource(std::int32_t id, RECT* source) {
    // Icons are 11 wide and 10 high, stacked 11 apart. Id 3 gives the rectangle 243, 34, 254, 44;
    // for a refused id the source is left untouched.
    if (id < 0 || id >= IconCount) return false;
    *source = RECT{243, 1 + 11 * id, 254, 11 + 11 * id};
    return true;
}

// The null checks keep a null button from matching a button member that is still null. Buttons
// other than these two go to the base window.
void IFACELARGEMAPWINDOW::OnButtonClick(IFACEOBJECT* button) {
    IFACEWINDOWROOT* root = GetIFACEWindowRoot();
    if (button && button == help) {
        std::uint16_t topic = GetHelpTopic();
        // The message carries the address of a local, so it is valid only during this call.
        if (root) root->HandleMessage(HUDREQ_HELP, sizeof topic, &topic);
        return;
    }
    if (button && button == close) {
        if (IsOpen()) {
            if (root) root->SendToBack(this);
            Close();
        } else {
            Open();
            if (root) root->BringToFront(this);
        }
        return;
    }
    IFACEPOPUPWINDOW::OnButtonClick(button);
}

bool IFACELARGEMAPWINDOW::Update(float dt) {
    const bool result = IFACEPOPUPWINDOW::Update(dt);
    // Load is cheap to call per frame: it returns at once while a world is held, and tries again
    // after a release or a failed attempt.
    if (open) map->Load();
    return result;
}

bool IFACELARGEMAPWINDOW::HandleEvent(std::uint32_t id, std::int32_t size, void* data) {
    if (id == HUDEVT_WORLDENTER) {
        // Markers go with the map: the next update reads the new world's row.
        map->Release();
        return true;
    }
    return IFACEPOPUPWINDOW::HandleEvent(id, size, data);
}

// Needs a loaded map and the clip rectangle set by Draw. It paints the map first so that the arrow
// lies on top of it.
void IFACELARGEMAPWINDOW::DrawMap(std::int32_t x, std::int32_t y, float time) {
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    // Map pixels run 0..256 whatever the bitmap's width; its own pixels are what is read,
    // so a 512-wide map is read whole instead of as its top-left quarter.
    const float texel = map->GetTexelScale();
    // A 512-wide bitmap has a texel scale of 0.5, giving a side of 512; a 256-wide one gives 256.
    // The same side is used for the height, so the bitmap is read as a square. A scale of 0 gives
    // an empty rectangle instead of a division by zero.
    const std::int32_t side = texel > 0.0f ? static_cast<std::int32_t>(static_cast<float>(MapSide) / texel) : 0;
    mapSourceDrawn = RECT{0, 0, side, side};
    const RECT destination{x + MapLeft, y + MapTop, x + MapLeft + MapSide, y + MapTop + MapSide};
    gfx.DrawBitmapRect(map->GetBitmap(), &mapSourceDrawn, &destination, 1.0f, ifacelargemapwindow_Colour(false),
                       DrawFlags);

    float position[3] = {0.0f, 0.0f, 0.0f};
    CTRLACTOR* controller = GetIFACEController();
    const bool placed = controller && controller->Receive(ifacelargemapwindow_PositionMessage, sizeof position, position);
    double h = 0.0, v = 0.0;
    // The map is flat: x and z place the arrow, and the middle value is not used.
    const bool finite = placed && map->WorldToMap(position[0], position[2], compass ? compass->GetNorthOffset() : 0, &h, &v);
    // Counts half seconds, and the arrow shows on even ones: 3.2 s gives 6 and draws, 3.6 s gives
    // 7 and does not.
    const double blink = std::trunc(static_cast<double>(time) * 2.0);
    kvBitmap* arrowBitmap = arrow.Get();
    if (finite && arrowBitmap && std::isfinite(blink) && std::fmod(blink, 2.0) == 0.0 &&
        std::fabs(h) < ifacelargemapwindow_FarPixel && std::fabs(v) < ifacelargemapwindow_FarPixel) {
        // The offsets are the map's corner less 16 each way. With h = 100 the arrow's left edge is
        // at x + 116, 16 pixels left of the player's map pixel at x + 132.
        arrowX = x + static_cast<std::int32_t>(h) + ifacelargemapwindow_ArrowLeft;
        arrowY = y + static_cast<std::int32_t>(v) + ifacelargemapwindow_ArrowTop;
        arrowDrawn = gfx.DrawBitmapFull(arrowBitmap, arrowX, arrowY, 1.0f, ifacelargemapwindow_Colour(false),
                                        IFACE_DrawFlags);
    }
}

bool IFACELARGEMAPWINDOW::Draw(float time) {
    // Reset before the early returns, so the getters report nothing drawn when a call stops short.
    mapSourceDrawn = RECT{};
    arrowDrawn = false;
    if (!visible || !open) return true;
    if (!IFACEPOPUPWINDOW::Draw(time)) return true;
    const std::shared_ptr<IFACEFont>& face = GetHudFont(HudFont::Iface);
    FONTBITMAP* font = face ? face->GetBitmap() : nullptr;
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    // Skips null text and a missing or unattached font, so callers may pass either without
    // checking.
    const auto write = [&](const char* text, std::int32_t at, std::int32_t top, bool plain) {
        if (!font || !font->Attached || !text) return;
        font->Begin(IFACE_DrawFlags, nullptr);
        font->DrawText(text, static_cast<float>(at), static_cast<float>(top), 1.0f, ifacelargemapwindow_Colour(plain));
        font->End();
    };

    if (compass && !compass->GetZoneName().empty()) {
        write(SectorText, x + 25, y + 15, false);
        write(compass->GetZoneName().c_str(), x + 25, y + 39, true);
    }
    // Without a map the notice replaces all that follows: markers and footer are left out too,
    // even if the world's row supplied markers.
    if (!map->HasMap()) {
        if (font && font->Attached)
            write(NoMapText, x + width / 2 - font->GetTextWidth(NoMapText, 1.0f) / 2,
                  y + height / 2 - face->GetLineHeight() / 2, true);
        return true;
    }

    // Copied by value, because the set below may change what the pointer refers to. A return added
    // between here and the restore would leave other drawing clipped to this window.
    const RECT saved = *GFXUTIL_GetClipRect();
    const RECT clip{x + MapLeft, y + MapTop, x + MapLeft + MapSide, y + ifacelargemapwindow_ClipBottom};
    GFXUTIL_SetClipRect(&clip);
    DrawMap(x, y, time);

    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    std::int32_t line = 0;
    for (const IFACEMAPMARKER& marker : map->GetMarkers()) {
        // The third marker has line = 2 and lands at y + 332 + 22 = y + 354.
        const std::int32_t top = y + MarkerTop + MarkerStep * line++;
        write(marker.name.c_str(), x + 60, top, true);
        RECT source{};
        // A marker whose id has no icon still keeps its line and its name.
        if (icons.Get() && IconSource(marker.id, &source))
            gfx.DrawBitmapPart(icons.Get(), &source, x + 40, top, 1.0f, ifacelargemapwindow_Colour(false),
                               IFACE_DrawFlags);
    }
    // Stays null without a text table, and write then draws nothing. The footer's top is at y +
    // 320, directly under the map and above the first marker.
    const char* footer = context && context->texts ? context->texts->GetText(FooterText, TextGroup) : nullptr;
    write(footer, x + MapLeft, y + MapTop + MapSide, true);
    GFXUTIL_SetClipRect(&saved);
    return true;
}
