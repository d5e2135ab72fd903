// The screen-edge markers of friends, clan mates and mission targets, and the chat
// bubbles over speakers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The longest actor name the bubble key counts.
constexpr std::size_t ifaceauxwindow_markers_MaxName = 1024;
// The position is asked of an actor, the character message of the controller; the mission sub
// number goes into the first two bytes of the latter's block.
constexpr std::uint32_t ifaceauxwindow_markers_MsgPosition = 10;
constexpr std::uint32_t ifaceauxwindow_markers_MsgCharacter = 108;
constexpr std::uint16_t ifaceauxwindow_markers_SubMissions = 178;
// 16 bytes of header and five targets of 16 bytes each: 16 + 5 * 16 = 96. RebuildMissionMarkers
// derives its limit from these three sizes, so they have to change together.
constexpr std::size_t ifaceauxwindow_markers_MissionAnswer = 96;
constexpr std::size_t ifaceauxwindow_markers_TargetsAt = 16;
constexpr std::size_t ifaceauxwindow_markers_TargetSize = 16;
constexpr std::int32_t ifaceauxwindow_markers_MaxMissions = 65536;  // the index travels in 16 bits
// The cut length plus the three dots must equal the line length (60 + 3 = 63), because label
// buffers are sized as the line length plus a terminator.
constexpr std::size_t ifaceauxwindow_markers_LabelLine = 63;
constexpr std::size_t ifaceauxwindow_markers_LabelCut = 60;
constexpr std::int32_t ifaceauxwindow_markers_MaxSpeakers = 10;
constexpr std::int32_t ifaceauxwindow_markers_BubbleWidth = 200;
constexpr std::uint32_t ifaceauxwindow_markers_BrightFlags = 0x20062;

// Arrow cells of texture 652: top left, top right, bottom left, bottom right, top,
// right, bottom, left.
constexpr RECT ifaceauxwindow_markers_Cells[8] = {
    {50, 170, 62, 182}, {62, 170, 74, 182}, {50, 182, 62, 194}, {62, 182, 74, 194},
    {50, 194, 62, 208}, {62, 194, 74, 208}, {50, 208, 62, 222}, {62, 208, 74, 222},
};
// The cell of a region by row and column (-1: none).
constexpr std::int32_t ifaceauxwindow_markers_Region[3][3] = {{0, 4, 1}, {7, -1, 5}, {2, 6, 3}};

// Checked before positions are turned into pixels, since converting a NaN or an infinite float to
// an integer is undefined.
bool ifaceauxwindow_markers_Finite(const kvVector3& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// Returns the pointer the actor filled in without copying the text, or null when the actor doesn't
// answer.
const char* ifaceauxwindow_markers_Name(BASEWORLDACTOR* actor) {
    const char* name = nullptr;
    if (!actor->ProcessMessage(IFACEAUXWINDOW::MsgName, sizeof name, &name)) return nullptr;
    return name;
}

// Packs the name's length above the sum of its signed bytes: "Bob" gives 3 * 65536 + 66 + 111 + 98
// = 196883. The length limit keeps the result within 32 bits. Different names can share a key if
// length and sum agree, as "Bob" and "obB" do. AddSpeech stores this key and DrawChatBubbles
// compares it, so both must use the same formula.
std::int32_t ifaceauxwindow_markers_NameKey(BASEWORLDACTOR* actor) {
    const char* name = ifaceauxwindow_markers_Name(actor);
    if (!name) return 0;
    const std::size_t length = strnlen(name, ifaceauxwindow_markers_MaxName);
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += static_cast<std::int8_t>(name[i]);
    return static_cast<std::int32_t>(length) * 65536 + sum;
}

// Reads through memcpy because the offset need not be aligned; the caller must make sure that four
// bytes exist there.
std::int32_t ifaceauxwindow_markers_I32(const std::uint8_t* bytes, std::size_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// A corner ornament: a 4 x 4 block without its far pixel, and two lines running inward
// that fade towards their ends.
void ifaceauxwindow_markers_Corner(GFXUTIL& gfx, std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy,
                                   std::int32_t width, std::int32_t height) {
    // sx and sy are 1 or -1 and point from the corner into the frame, so one routine serves all
    // four corners. Width and height set only the length of the two lines, a third and a half of
    // them.
    const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    for (std::int32_t j = 0; j < 4; ++j)
        for (std::int32_t i = 0; i < 4; ++i) {
            if (i == 3 && j == 3) continue;
            gfx.DrawBitmap(nullptr, x + sx * i, y + sy * j, 1.0f, 1, 1, white,
                           ifaceauxwindow_markers_BrightFlags);
        }
    auto line = [&](std::int32_t x0, std::int32_t y0, std::int32_t dx, std::int32_t dy, std::int32_t length,
                    std::int32_t solid) {
        float colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        for (std::int32_t k = 0; k < length; ++k) {
            // The colour changes only every few pixels and holds in between. With length 30 and
            // solid 4, pixels 0 to 3 are full, 4 to 7 have 1 - 4/30 = 0.87 and 8 to 11 have 0.73.
            // Colour and alpha fall together.
            if (k >= solid && (k - solid) % solid == 0) {
                const float f = 1.0f - static_cast<float>(k) / static_cast<float>(std::max(length, 1));
                colour[0] = colour[1] = colour[2] = 255.0f * f;
                colour[3] = 255.0f * f;
            }
            gfx.DrawBitmap(nullptr, x0 + dx * k, y0 + dy * k, 1.0f, 1, 1, colour, ifaceauxwindow_markers_BrightFlags);
        }
    };
    line(x + sx * 4, y, sx, 0, width / 3, 4);
    line(x, y + sy * 4, 0, sy, height / 2, 3);
}

}  // namespace

// out must hold 64 bytes. A line of 63 bytes is copied whole, while one of 64 keeps its first 60
// and gets three dots. The result is the length without the terminator.
std::size_t CutMarkerLabelLine(std::string_view line, char* out) {
    if (line.size() > ifaceauxwindow_markers_LabelLine) {
        std::memcpy(out, line.data(), ifaceauxwindow_markers_LabelCut);
        std::memcpy(out + ifaceauxwindow_markers_LabelCut, "...", 3);
        out[ifaceauxwindow_markers_LabelCut + 3] = '\0';
        return ifaceauxwindow_markers_LabelCut + 3;
    }
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = '\0';
    return line.size();
}

// The widest fill is one pixel less than the bar: 50 % of a bar of 101 gives 50, and 150 % is held
// at 100. Negative values give 0, and the product is taken in 64 bits so that a large percentage
// can't overflow.
std::int32_t MarkerFillWidth(std::int32_t percent, std::int32_t barWidth) {
    if (barWidth < 1) return 0;
    // Status values that disagree can give more than 100 %: the fill stays in the bar.
    const std::int64_t width = static_cast<std::int64_t>(percent) * (barWidth - 1) / 100;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(width, 0, barWidth - 1));
}

// Speech of an actor that can't be found is dropped, since the key needs the name. The key is
// taken at the moment of speaking, which lets DrawChatBubbles notice later that the id has passed
// to somebody else.
void IFACEAUXWINDOW::AddSpeech(float time, std::int32_t actorId, const char* text) {
    BASEWORLDACTOR* actor = FindActor(actorId);
    if (!actor || !recentList) return;
    // The bubbles of one speaker are grouped by a key made of the speaker's name.
    recentList->AddGrouped(time, actorId, text, ifaceauxwindow_markers_NameKey(actor));
}

// Stores the camera values that DrawEdgeMarker works from, so it has to run before the markers of
// a frame. Without a context or engine the previous values stay.
void IFACEAUXWINDOW::RefreshCamera() {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->engineManager) return;
    kvTransform camera{};
    context->engineManager->GetCameraTransform(&camera);
    cameraPosition = camera.Translation;
    kvTransform_GetForward(&camera, &cameraForward);
    // The height is removed and the vector brought back to length 1, so looking up or down doesn't
    // move the markers and the dot products below remain cosines.
    cameraForward.Y = 0.0f;
    kvVector3_Normalize(&cameraForward);
    const kvVector3 up{0.0f, 1.0f, 0.0f};
    kvVector3_CrossProduct(&up, &cameraForward, &cameraRight);
    // The camera's share of the sideways distance is worked out once here; each marker then needs
    // just one dot product and a subtraction.
    cameraRightDot = kvVector3_DotProduct(&cameraRight, &cameraPosition);
}

// Draws the contacts from the shared hud state first and the mission targets collected by
// RebuildMissionMarkers after them, each through DrawEdgeMarker. The drawn count is reset at once,
// so the record describes this call alone. Missing colours or a missing state skip the contacts
// only.
void IFACEAUXWINDOW::DrawEdgeMarkers(float) {
    markersDrawnCount = 0;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    SharedHudState* state = hud ? hud->GetSharedState() : nullptr;
    if (state && colors) {
        // The console variable the controller mirrors.
        HOSTCONTEXT* context = GetIFACEContext();
        const bool clanArrows = context && context->commandParser &&
                                context->commandParser->GetVariable("ctrl_showclanarrows") != 0.0;
        const std::int32_t ownClan = state->ownInfo.clanId;
        for (HUDCONTACT& contact : state->contacts) {
            const bool team = (contact.flags & 1) != 0;
            // Cheap test before the actor is looked up: a contact outside the team matters only to
            // a player who is in a clan.
            if (!(ownClan > 0 || team)) continue;
            BASEWORLDACTOR* actor = FindActor(contact.actorId);
            if (!actor) {
                // The loop holds the contact by reference, so this clears the id in the shared
                // state itself, not in a copy.
                contact.actorId = 0;
                continue;
            }
            const float* colour = nullptr;
            if (!team) {
                // Outside the team a contact needs the console variable on and the player's own
                // clan id. Team members keep a null colour, which makes DrawEdgeMarker choose by
                // actor class.
                if (!(clanArrows && contact.clanId > 0 && contact.clanId == ownClan)) continue;
                colour = colors->BBClanMate;
            }
            const std::int32_t health = contact.statusValue1, maximum = contact.statusValue2;
            // Guards the division below. A status of 45 out of 60 gives 4500 / 60 = 75 %; with
            // health below 1 the marker gets an empty bar and no clan colour.
            if (maximum < 1) continue;
            if (health >= 1)
                DrawEdgeMarker(actor, static_cast<std::int32_t>(static_cast<std::int64_t>(health) * 100 / maximum),
                               colour);
            else
                DrawEdgeMarker(actor, 0, nullptr);
        }
    }
    // The percentage -1 means no status bar. A target whose actor can't be found is passed over
    // but stays in the list, so it shows again once the actor can be found.
    for (std::int32_t i = 0; i < missionMarkerCount; ++i)
        if (BASEWORLDACTOR* actor = FindActor(missionMarkers[static_cast<std::size_t>(i)]))
            DrawEdgeMarker(actor, -1, nullptr);
}

// Turns the actor's direction from the camera into a point on the screen's edge, then draws an
// arrow, a framed name and, for a percentage of 0 or more, a status bar. An actor without a usable
// position or name gets nothing.
void IFACEAUXWINDOW::DrawEdgeMarker(BASEWORLDACTOR* actor, std::int32_t percent, const float* colour) {
    HOSTCONTEXT* context = GetIFACEContext();
    const IFACECOLORSET* colors = GetIFACEColorSet();
    if (!actor || !context || !colors) return;
    kvVector3 position{0.0f, 0.0f, 0.0f};
    if (!actor->ProcessMessage(ifaceauxwindow_markers_MsgPosition, sizeof position, &position)) return;
    if (!ifaceauxwindow_markers_Finite(position) || !ifaceauxwindow_markers_Finite(cameraPosition)) return;
    // Stays null for an actor that isn't among the contacts; its name then comes from the actor
    // and its class counts as 0. If several contacts carry the id, the last one is used.
    const HUDCONTACT* contact = nullptr;
    if (SharedHudState* state = hud ? hud->GetSharedState() : nullptr)
        for (const HUDCONTACT& c : state->contacts)
            if (c.actorId == static_cast<std::int32_t>(actor->GetId())) contact = &c;
    const char* name = contact && contact->name[0] ? contact->name : ifaceauxwindow_markers_Name(actor);
    if (!name || !name[0]) return;
    // All three summary values must be set. This raises the arrow by 2 pixels and, where a bar is
    // drawn, adds the bright frame.
    const bool status = contact && contact->summary[0] && contact->summary[1] && contact->summary[2];

    kvVector3 d{position.X - cameraPosition.X, 0.0f, position.Z - cameraPosition.Z};
    kvVector3_Normalize(&d);
    // a is the cosine between the view and the actor's direction: 1 straight ahead, -1 straight
    // behind. s is the sideways distance along cameraRight; for s of 0 or more e0 is -1, which
    // puts the marker in the left half of the screen.
    const float a = kvVector3_DotProduct(&cameraForward, &d);
    const float s = kvVector3_DotProduct(&cameraRight, &position) - cameraRightDot;
    const float e0 = s < 0.0f ? 1.0f : -1.0f;
    const float c = std::cos(static_cast<float>(M_PI) / 4.0f);
    float ex = 0.0f, ey = 0.0f;
    enum { Below, Above, Left, Right } side;
    if (a > c) {
        // Within 45 degrees of the view the marker runs along the top edge: a = 1 gives ex = 0,
        // the middle, and a = c gives the corner. For a = 0.9 the share is 0.1929 / 0.2929 = 0.66,
        // so ex is 0.34 towards the e0 side.
        ex = (1.0f - (a - c) / (1.0f - c)) * e0;
        ey = -1.0f;
        side = Below;
    } else if (a < -c) {
        // The same along the bottom edge for actors behind: a = -1 lies in the middle and a = -c
        // reaches the corner, where the side edge takes over without a jump.
        ex = (a + 1.0f) / (1.0f - c) * e0;
        ey = 1.0f;
        side = Above;
    } else {
        ex = e0;
        // On the side edges the height follows a: from -1 at the upper corner through 0 for an
        // actor exactly abeam to 1 at the lower corner. The side value tells where the label goes,
        // so a marker on the right edge has its label on the left.
        ey = -a / c;
        side = e0 > 0.0f ? Left : Right;
    }
    if (!std::isfinite(ex) || !std::isfinite(ey)) return;
    const std::int32_t W = ScreenWidth, H = ScreenHeight;
    // Maps -1 to 1 onto the screen. With W = 1024, mx is 505 and ex = 1 gives x = 1012; the limits
    // below then bring it back to 920.
    const std::int32_t mx = (W - 14) / 2, my = (H - 14) / 2;
    std::int32_t x = static_cast<std::int32_t>(static_cast<float>(mx) * ex + static_cast<float>(mx) + 2.0f);
    std::int32_t y = static_cast<std::int32_t>(static_cast<float>(my) * ey + static_cast<float>(my) + 2.0f);
    // The arrow is chosen by the third of the screen the point falls into, before the limits and
    // the panel offset move it, so it keeps showing the true direction.
    const std::int32_t column = x < W / 3 ? 0 : (x > 2 * W / 3 ? 2 : 1);
    const std::int32_t row = y < H / 3 ? 0 : (y > 2 * H / 3 ? 2 : 1);
    const std::int32_t cell = ifaceauxwindow_markers_Region[row][column];
    if (cell < 0) return;
    if (x < 0) x = 0;
    // Keeps the 12-pixel arrow inside the free area, which ends 92 pixels before the right edge
    // and 84 above the bottom, and starts 48 below the top.
    if (x + 12 > W - 92) x = W - 104;
    if (y < 48) y = 48;
    if (y + 12 > H - 84) y = H - 96;
    // Comes after the limits, which would otherwise decide the final height. With the panel shown
    // and two rows in use, a marker held at 48 moves to 48 + 20 + 90 = 158.
    if (x >= W / 2 - 260 && x <= W / 2 + 260) {
        if (panelShown) y += 20;
        if (panelRows) y += 45 * panelRowsUsed;
    }
    GFXUTIL gfx(context->engineManager);
    if (kvBitmap* sheet = GetTexture(MarkerTexture))
        gfx.DrawBitmapPart(sheet, &ifaceauxwindow_markers_Cells[cell], x, y - (status ? 2 : 0), 1.0f, colors->Default,
                           IFACE_DrawFlags);

    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::IfaceBig);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    // Without an attached font the arrow alone is drawn, and the marker isn't entered in the
    // record.
    if (!glyphs || !glyphs->Attached) return;
    const std::int32_t A = font->GetLineHeight();
    // The label: at most two lines, split at the first escaped line break.
    char lines[2][ifaceauxwindow_markers_LabelLine + 1] = {};
    const std::string_view label(name, strnlen(name, ifaceauxwindow_markers_MaxName));
    // Looks for the two characters backslash and n, not a real line feed, hence the step of 2
    // below. A second break stays in the text of line two. With no break, substr takes the whole
    // name.
    const std::size_t brk = label.find("\\n");
    CutMarkerLabelLine(label.substr(0, brk), lines[0]);
    const bool two = brk != std::string_view::npos;
    if (two) CutMarkerLabelLine(label.substr(brk + 2), lines[1]);
    const std::int32_t w = std::max(glyphs->GetTextWidth(lines[0], 1.0f), two ? glyphs->GetTextWidth(lines[1], 1.0f) : 0);
    std::int32_t lx = 0, ly = 0;
    switch (side) {
        case Below: lx = x + 6 - w / 2; ly = y + 12; break;
        case Above: lx = x + 6 - w / 2; ly = y - 2 * A; break;
        case Left: lx = x - w; ly = y + 2 - A; break;
        case Right: lx = x + 12; ly = y + 2 - A; break;
    }
    // The label gets its own limits because its width can push it out although the arrow fits; it
    // may then no longer sit exactly beside its arrow.
    if (lx < 0) lx = 0;
    if (lx + w > W - 92) lx = W - w - 92;
    if (ly < 48) ly = 48;
    if (ly + A > H - 84) ly = H - A - 84;
    // Gives the box an inner width of at least 32: a name 20 pixels wide gets 12 extra and a frame
    // of 40. With a line height of 16, one line makes a box 16 high and two lines make 32 + 8 =
    // 40.
    const std::int32_t extra = w < 32 ? 32 - w : 0;
    const std::int32_t E = two ? 2 * A : A;
    const std::int32_t boxHeight = E + (E - A) / 2;
    gfx.DrawFrame(lx - 4, ly, 1.0f, w + extra + 8, boxHeight, colors->Default, IFACE_DrawFlags);
    const std::uint16_t actorClass = contact ? contact->actorClass : 0;
    // A colour passed in wins. Otherwise bit 0x100 of the actor class picks between the two player
    // colours.
    const float* text = colour ? colour
                               : static_cast<const float*>((actorClass & 0x100) ? colors->PlayerNoPK : colors->Player);
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    glyphs->DrawText(lines[0], static_cast<float>(lx), static_cast<float>(ly - 3), 1.0f, text);
    if (two) glyphs->DrawText(lines[1], static_cast<float>(lx), static_cast<float>(ly + A), 1.0f, text);
    glyphs->End();

    MarkerDrawn drawn;
    drawn.actorId = static_cast<std::int32_t>(actor->GetId());
    drawn.x = x;
    drawn.y = y;
    drawn.cell = cell;
    drawn.labelX = lx;
    drawn.labelY = ly;
    drawn.labelWidth = w;
    drawn.boxHeight = boxHeight;
    if (percent >= 0) {
        const std::int32_t top = ly + E - 1, left = lx - 4, bw = w + extra + 8;
        const std::int32_t p = MarkerFillWidth(percent, bw);
        // Above 70 counts as good, 46 to 70 as medium and 45 or less as bad.
        const float* fill = percent > 70 ? colors->GoodHealth : (percent > 45 ? colors->MediumHealth : colors->BadHealth);
        // Ten strips start at the same top, their heights falling from 10 to 1, so the top pixel
        // row is covered ten times and the lowest only once. With no fill nothing is drawn, as the
        // loop tests p as well.
        for (std::int32_t k = 0; k < 10 && p > 0; ++k)
            gfx.DrawBitmap(nullptr, left, top, 10.0f + static_cast<float>(k), p, 10 - k, fill, IFACE_DrawFlags);
        const float shade[4] = {0.0f, 0.0f, 0.0f, 175.0f};
        if (p > 0) gfx.DrawBitmap(nullptr, left, top, 10.0f, p, 10, shade, IFACE_DrawFlags);
        gfx.DrawFrame(left, top, 10.0f, bw, 10, colors->Default, IFACE_DrawFlags);
        drawn.fill = p;
        if (status) {
            const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
            const std::int32_t inner = w + extra;
            const std::int32_t bottom = ly + boxHeight;
            for (int pass = 0; pass < 3; ++pass) {
                gfx.DrawBitmap(nullptr, lx - 7, ly - 2, 1.0f, 2, boxHeight + 13, white, ifaceauxwindow_markers_BrightFlags);
                gfx.DrawBitmap(nullptr, lx + inner + 5, ly - 2, 1.0f, 2, boxHeight + 13, white,
                               ifaceauxwindow_markers_BrightFlags);
                gfx.DrawBitmap(nullptr, lx - 6, ly - 3, 1.0f, inner + 12, 2, white, ifaceauxwindow_markers_BrightFlags);
                gfx.DrawBitmap(nullptr, lx - 6, bottom + 10, 1.0f, inner + 12, 2, white,
                               ifaceauxwindow_markers_BrightFlags);
                // These set only the length of the corner lines. The sign pairs that follow turn
                // each ornament towards the inside of the frame.
                const std::int32_t cw = inner + 10, ch = boxHeight + 15;
                ifaceauxwindow_markers_Corner(gfx, lx - 10, ly - 6, 1, 1, cw, ch);
                ifaceauxwindow_markers_Corner(gfx, lx + inner + 9, ly - 6, -1, 1, cw, ch);
                ifaceauxwindow_markers_Corner(gfx, lx - 10, bottom + 14, 1, -1, cw, ch);
                ifaceauxwindow_markers_Corner(gfx, lx + inner + 9, bottom + 14, -1, -1, cw, ch);
            }
        }
    }
    // When the record is full the marker has still been drawn; it just isn't noted.
    if (markersDrawnCount < markersDrawn.size()) markersDrawn[markersDrawnCount++] = drawn;
}

// Collects the actor ids of the mission targets in the current world, for DrawEdgeMarkers to use
// on later frames. The count is cleared first, so a failed question leaves no markers instead of
// old ones.
void IFACEAUXWINDOW::RebuildMissionMarkers() {
    missionMarkerCount = 0;
    HOSTCONTEXT* context = GetIFACEContext();
    CTRLACTOR* controller = GetIFACEController();
    if (!context || !context->host || !controller) return;
    std::int32_t world = 0;
    if (!context->host->Receive(HostMessage::ClientWorldId, sizeof world, &world)) return;
    std::uint8_t ask[8] = {};
    const std::uint16_t sub = ifaceauxwindow_markers_SubMissions;
    std::memcpy(ask, &sub, 2);
    // Byte 2 chooses the question: 1 asks for the number of missions, which comes back at offset 4
    // of the same block, and 2 asks for one mission by the index written at offset 4.
    ask[2] = 1;
    if (!controller->Receive(ifaceauxwindow_markers_MsgCharacter, sizeof ask, ask)) return;
    const std::int32_t missions = std::clamp(ifaceauxwindow_markers_I32(ask, 4), 0, ifaceauxwindow_markers_MaxMissions);
    for (std::int32_t i = 0; i < missions && missionMarkerCount < MaxMissionMarkers; ++i) {
        std::uint8_t answer[ifaceauxwindow_markers_MissionAnswer] = {};
        std::memcpy(answer, &sub, 2);
        answer[2] = 2;
        std::memcpy(answer + 4, &i, 4);
        // A mission that gives no answer is passed over and the later ones are still asked.
        if (!controller->Receive(ifaceauxwindow_markers_MsgCharacter, sizeof answer, answer)) continue;
        // The answer holds room for five targets {u16, world, marker, value}; a larger
        // count is not read past it.
        constexpr std::int32_t room = static_cast<std::int32_t>(
            (ifaceauxwindow_markers_MissionAnswer - ifaceauxwindow_markers_TargetsAt) / ifaceauxwindow_markers_TargetSize);
        const std::int32_t targets = std::clamp(ifaceauxwindow_markers_I32(answer, 12), 0, room);
        for (std::int32_t t = 0; t < targets && missionMarkerCount < MaxMissionMarkers; ++t) {
            const std::size_t at = ifaceauxwindow_markers_TargetsAt + static_cast<std::size_t>(t) * ifaceauxwindow_markers_TargetSize;
            // Targets in other worlds are left out. For the third target, t = 2, the entry starts
            // at 16 + 32 = 48, its world is read at 52 and the id to mark at 56.
            if (ifaceauxwindow_markers_I32(answer, at + 4) != world) continue;
            missionMarkers[static_cast<std::size_t>(missionMarkerCount++)] = ifaceauxwindow_markers_I32(answer, at + 8);
        }
    }
}

// Walks the recent speech, gathers the lines of each speaker into one text and draws it above that
// speaker's head. One text buffer and one text box serve all bubbles, so each must be filled and
// drawn before the next begins.
void IFACEAUXWINDOW::DrawChatBubbles(float time) {
    bubblesDrawnCount = 0;
    HOSTCONTEXT* context = GetIFACEContext();
    const IFACECOLORSET* colors = GetIFACEColorSet();
    if (!recentList || !textBuffer || !textBox || !context || !context->engineManager || !colors) return;
    // Has to come before the walk: the loop holds pointers to entries, and nothing may be removed
    // from under them.
    recentList->RemoveExpired(time);
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Terminal);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (!glyphs || !glyphs->Attached) return;
    if (textBox->GetFont() != font) textBox->SetFont(font);
    const std::int32_t lineHeight = font->GetLineHeight();
    GFXUTIL gfx(context->engineManager);
    const std::int32_t W = ScreenWidth, H = ScreenHeight;
    std::int32_t speakers = 0;
    IFACERECENTLISTENTRY* entry = recentList->Next(nullptr);
    while (entry && speakers < ifaceauxwindow_markers_MaxSpeakers) {
        // Counted before the tests below, so a speaker who turns out to be off the screen uses up
        // one of the ten places too.
        ++speakers;
        const std::int32_t actorId = entry->key;
        BASEWORLDACTOR* actor = FindActor(actorId);
        // An id another name now holds gets no bubble for the old lines.
        if (!actor || ifaceauxwindow_markers_NameKey(actor) != entry->id) {
            entry = recentList->Next(entry);
            continue;
        }
        // Relies on the list keeping one speaker's entries next to each other. entry moves to the
        // next speaker before anything can skip this one, so every continue below still makes
        // progress and the loop ends.
        IFACERECENTLISTENTRY* group = entry;
        IFACERECENTLISTENTRY* after = recentList->Next(entry);
        while (after && after->key == actorId) after = recentList->Next(after);
        entry = after;

        kvVector3 anchor = actor->GetPosition();
        float bounds[6] = {};
        // Lifts the anchor by the actor's height, the difference of two bounds values, plus 21. An
        // actor that gives no bounds gets a flat 80.
        anchor.Y += actor->ProcessMessage(MsgBounds, sizeof bounds, bounds) ? bounds[4] - bounds[1] + 21.0f : 80.0f;
        kvVector3 screen{0.0f, 0.0f, 0.0f};
        if (!ifaceauxwindow_markers_Finite(anchor) || !context->engineManager->ProjectPoint(&anchor, &screen) ||
            !ifaceauxwindow_markers_Finite(screen))
            continue;
        HUDCHARINFO info;
        // The requester has to be filled in before the message is sent. If the actor doesn't
        // answer, the colour is that of value 0.
        info.requester = LocalActor();
        const std::int32_t spiritlight = actor->ProcessMessage(MsgCharInfo, sizeof info, &info) ? info.spiritlight : 0;
        IFACECOLOR colour;
        GetSpiritlightColor(spiritlight, &colour);
        const std::uint32_t packed = PackIFACEColor(colour.c);
        const char* name = ifaceauxwindow_markers_Name(actor);
        // Removes the previous speaker's lines from the shared buffer.
        textBuffer->Clear();
        // Only the first line carries the name. The precision limits how much of it is read, and a
        // null name or text becomes an empty string, as formatting null would be undefined.
        textBuffer->AddLineF(packed, "%.*s : %s", static_cast<int>(name ? strnlen(name, ifaceauxwindow_markers_MaxName) : 0),
                             name ? name : "", group->Name() ? group->Name() : "");
        // Counts pieces of speech, not wrapped lines, and goes only into the record; the height is
        // taken from the buffer.
        std::int32_t lines = 1;
        // Ends at the first entry of the next speaker, or at the end of the list when there is
        // none.
        for (IFACERECENTLISTENTRY* next = recentList->Next(group); next && next != entry; next = recentList->Next(next)) {
            textBuffer->AddLine(packed, next->Name() ? next->Name() : "", 0);
            ++lines;
        }
        textBuffer->WrapLines(glyphs, ifaceauxwindow_markers_BubbleWidth);
        const std::int32_t width = ifaceauxwindow_markers_BubbleWidth;
        // Valid only after wrapping. Three wrapped lines of 14 pixels make a height of 43.
        const std::int32_t height = textBuffer->GetWrappedLineCount() * lineHeight + 1;
        std::int32_t x = static_cast<std::int32_t>(screen.X) - width / 2;
        std::int32_t y = static_cast<std::int32_t>(screen.Y) - height;
        // A bubble wholly outside the screen is dropped, while one that is partly visible is
        // pushed inside: with the speaker at 50, x would be 50 - 100 = -50 and becomes 0.
        if (!(x + width >= 0 && x < W && y + height >= 0 && y < H)) continue;
        // The max with 0 matters on a screen smaller than the bubble, because clamp is undefined
        // when its upper limit lies below the lower one.
        x = std::clamp(x, 0, std::max(W - width, 0));
        y = std::clamp(y, 0, std::max(H - height, 0));
        const float shade[4] = {0.0f, 0.0f, 0.0f, 128.0f};
        gfx.DrawBitmap(nullptr, x, y, 1.0f, width, height + 3, shade, IFACE_DrawFlags);
        // The box keeps a row below its text free; a row more of room shows the last line.
        textBox->SetPosition(x, y);
        textBox->SetSize(width, height + lineHeight);
        textBox->Draw(time);
        if (bubblesDrawnCount < bubblesDrawn.size())
            bubblesDrawn[bubblesDrawnCount++] = BubbleDrawn{actorId, x, y, width, height, lines};
    }
}
