/*
 * Draws the compass panel: a skinned frame that folds down to its button, and when unfolded a
 * sliding heading tape with direction labels, the zone name and a blinking clock. Entering a world
 * sets the north offset and whether the heading shows at all. Draw runs each frame and polls the
 * controller for angles, the host for the world id and the calendar for the time. The last valid
 * heading step and the last zone name are kept between frames, so a missing answer doesn't blank
 * them. The collapse button flips the flag that Draw reads.
 */
#include "iface/ifacecompass.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/gamecalendar.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The skin's pieces (texture 900) and the compass sheet's (texture 652).
constexpr RECT ifacecompass_Frame{378, 129, 510, 286};
constexpr RECT ifacecompass_Face{76, 142, 236, 316};
constexpr std::int32_t ifacecompass_FaceTop = 13;
constexpr RECT ifacecompass_ExpandedNormal{473, 478, 481, 511};
constexpr RECT ifacecompass_ExpandedLit{493, 478, 501, 511};
constexpr RECT ifacecompass_CollapsedNormal{483, 478, 491, 511};
constexpr RECT ifacecompass_CollapsedLit{503, 478, 511, 511};
// The tape: its place, the clip it is seen through, and where the labels sit.
constexpr RECT ifacecompass_Tape{35, 124, 141, 139};
// Starts three pixels below the tape's top, so the tape's upper edge stays hidden. Labels, at 128
// and seven high, fit inside vertically and are cut at the left and right ends.
constexpr RECT ifacecompass_TapeClip{35, 127, 146, 139};
constexpr std::int32_t ifacecompass_LabelTop = 128;
// The range of label offsets that get drawn. The upper bound is also where LabelOffset wraps, so
// 224..359 become -136..-1.
constexpr std::int32_t ifacecompass_LabelLow = -45, ifacecompass_LabelHigh = 223;
// The clock.
constexpr std::int32_t ifacecompass_HourCentre = 112, ifacecompass_MinuteCentre = 135, ifacecompass_ColonLeft = 123;
constexpr std::int32_t ifacecompass_ClockTop = 91;

constexpr std::uint32_t ifacecompass_HeadingMessage = CtrlMessage::GetAngles;  // heading at byte 4
constexpr WORD ifacecompass_TextGroup = 3;
// Text ids for worlds without a definition; the second is used from InstancedWorlds upwards.
constexpr WORD ifacecompass_UnknownZone = 3, ifacecompass_InstancedZone = 60;

// Fallback while there is no colour set; components run to 255, not to 1.
const float ifacecompass_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

const float* ifacecompass_Default() {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->Default) : ifacecompass_White;
}

// Whole degrees of a float, brought into 0..359 without leaving the integers.
std::int32_t ifacecompass_WholeDegrees(double degrees) {
    // fmod keeps the sign, so -370.5 gives -10 and the result lies in -359..359; HeadingStep folds
    // negatives later. Reducing before the cast keeps large values within the integer's range.
    // Callers must rule out infinities and NaN first, as both do here.
    return static_cast<std::int32_t>(std::fmod(std::trunc(degrees), 360.0));
}

const char* ifacecompass_Text(HOSTCONTEXT* context, WORD id) {
    return context && context->texts ? context->texts->GetText(id, ifacecompass_TextGroup) : "";
}

void ifacecompass_Write(const IFACEFontPtr& font, const char* text, std::int32_t left, std::int32_t top) {
    FONTBITMAP* bitmap = font ? font->GetBitmap() : nullptr;
    if (!bitmap || !bitmap->Attached) return;
    bitmap->Begin(IFACE_DrawFlags, nullptr);
    bitmap->DrawText(text, static_cast<float>(left), static_cast<float>(top), 1.0f, ifacecompass_Default());
    bitmap->End();
}

void ifacecompass_WriteCentred(const IFACEFontPtr& font, const char* text, std::int32_t centre, std::int32_t top) {
    FONTBITMAP* bitmap = font ? font->GetBitmap() : nullptr;
    // The width is measured before ifacecompass_Write makes its own check, so the bitmap has to be
    // tested here too. A text 14 wide centred on 112 starts at 105.
    if (!bitmap || !bitmap->Attached) return;
    ifacecompass_Write(font, text, centre - bitmap->GetTextWidth(text, 1.0f) / 2, top);
}

}  // namespace

IFACECOMPASS::IFACECOMPASS(IFACEOBJECT* parent)
    : IFACEWINDOW(parent, nullptr, nullptr),
      background(GetIFACEContext(), SkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(), SkinGroup) {
    const RECT place{0, 0, 159, 174};
    SetRect(&place);
    canActivate = 1;
    state = StateKeepClosed;
    HOSTCONTEXT* context = GetIFACEContext();
    if (context && context->textureManager)
        compassBitmap = static_cast<kvBitmap*>(context->textureManager->GetRef(CompassTexture, SkinGroup));

    // The buffer has to exist before the box, which is handed its raw pointer.
    text = std::make_unique<IFACETEXTBUFFER>(context, GetBASEIFACE(), TextSize);
    const RECT box{40, 28, 140, 83};
    zoneBox = new IFACETEXTBOX(this, &box, text.get(), nullptr, 1);
    zoneBox->SetFont(GetHudFont(HudFont::IfaceBig));
    AddChild(zoneBox);

    const RECT button{0, 43, 8, 76};
    collapseButton = new IFACEGFXBUTTON2(this, &button, this, this);
    collapseButton->SetTexture(SkinTexture, SkinGroup);
    // Needs collapseButton to be set already, since the pictures are assigned through it without a
    // test.
    SetButtonPictures();
    collapseButton->SetActive(1);
    AddChild(collapseButton);
}

IFACECOMPASS::~IFACECOMPASS() {
    HOSTCONTEXT* context = GetIFACEContext();
    // Gives back the reference the constructor took, under the same texture and group; nothing is
    // released if none was obtained.
    if (compassBitmap && context && context->textureManager)
        context->textureManager->ReleaseRef(CompassTexture, SkinGroup);
}

void IFACECOMPASS::SetButtonPictures() {
    const RECT& normal = collapsed ? ifacecompass_CollapsedNormal : ifacecompass_ExpandedNormal;
    const RECT& lit = collapsed ? ifacecompass_CollapsedLit : ifacecompass_ExpandedLit;
    collapseButton->SetStateRect(0, normal.left, normal.top, normal.right, normal.bottom);
    // States 1 and 2 share the lit picture.
    for (int state = 1; state <= 2; ++state) collapseButton->SetStateRect(state, lit.left, lit.top, lit.right, lit.bottom);
}

void IFACECOMPASS::SetButtonActive(BYTE on) {
    if (collapseButton) collapseButton->SetActive(on);
}

void IFACECOMPASS::OnButtonClick(IFACEOBJECT* button) {
    // The second test matters when both pointers are null, as they would then compare equal.
    if (button != collapseButton || !collapseButton) return;
    collapsed = collapsed ? 0 : 1;
    SetButtonPictures();
}

bool IFACECOMPASS::HandleEvent(std::uint32_t id, std::int32_t size, void* data) {
    if (id != HUDEVT_WORLDENTER) return IFACEWINDOW::HandleEvent(id, size, data);
    HOSTCONTEXT* context = GetIFACEContext();
    if (context && context->worldManager) {
        float north = 0.0f;
        // Without a north for the world the tape and its labels are left out, while the zone name
        // and clock still draw.
        showHeading = context->worldManager->GetCompassNorth(&north) ? 1 : 0;
        northOffset = std::isfinite(north) ? ifacecompass_WholeDegrees(north) : 0;
    }
    return true;
}

std::int32_t IFACECOMPASS::HeadingStep(float heading, std::int32_t north) {
    // The bound is the largest float below 2^31. -1 means no usable heading, which can't be
    // confused with a step, as steps are 0..359.
    if (!std::isfinite(heading) || std::fabs(heading) >= 2147483520.0f) return -1;
    // A heading equal to north gives 90. Heading -100 with north 30 gives -40, folded to 320.
    std::int32_t c = ifacecompass_WholeDegrees(heading) - north % 360 + 90;
    c %= 360;
    return c < 0 ? c + 360 : c;
}

bool IFACECOMPASS::LabelOffset(std::int32_t c, std::int32_t k, std::int32_t* p) {
    // Labels stand 45 apart. With c = 90, k = 2 lands at 43; k = 3 gives -2, becomes 358 and wraps
    // back to -2, so a label partly off the left end is still drawn. k = 4 ends at -47 and is
    // skipped.
    std::int32_t offset = (43 + c - 45 * k) % 360;
    if (offset < 0) offset += 360;
    if (offset > ifacecompass_LabelHigh) offset -= 360;
    if (p) *p = offset;
    return offset >= ifacecompass_LabelLow && offset <= ifacecompass_LabelHigh;
}

void IFACECOMPASS::DrawHeading(std::int32_t x, std::int32_t y) {
    CTRLACTOR* controller = GetIFACEController();
    if (!showHeading || !controller) return;
    float angles[3] = {0.0f, 0.0f, 0.0f};
    // No answer from the controller means no tape this frame; lastStep is left alone.
    if (!controller->Receive(ifacecompass_HeadingMessage, sizeof angles, angles)) return;
    // A heading that is no number keeps the tape where it was.
    const std::int32_t step = HeadingStep(angles[1], northOffset);
    if (step >= 0) lastStep = step;
    // lastStep is negative until a first valid heading has come in. All early returns stand before
    // the clip is changed, so the restore at the end can't be missed.
    if (lastStep < 0 || !compassBitmap) return;
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    // Copied by value, so the old rectangle survives the SetClipRect call below.
    const RECT saved = *GFXUTIL_GetClipRect();
    const RECT clip{x + ifacecompass_TapeClip.left, y + ifacecompass_TapeClip.top, x + ifacecompass_TapeClip.right,
                    y + ifacecompass_TapeClip.bottom};
    GFXUTIL_SetClipRect(&clip);
    const std::int32_t t = TapeShift(lastStep);
    // The source window keeps its width of 111 and slides left as t grows, which moves the picture
    // right on screen.
    const RECT source{109 - t, 0, 220 - t, 7};
    const RECT tape{x + ifacecompass_Tape.left, y + ifacecompass_Tape.top, x + ifacecompass_Tape.right,
                    y + ifacecompass_Tape.bottom};
    gfx.DrawBitmapRect(compassBitmap, &source, &tape, 1.0f, ifacecompass_Default(), IFACE_DrawFlags);
    for (std::int32_t k = 0; k < 8; ++k) {
        std::int32_t p = 0;
        if (!LabelOffset(lastStep, k, &p)) continue;
        // Label pictures are stacked in the compass sheet, 32 by 7 with a pitch of 8: k = 3 takes
        // rows 194 to 201.
        const RECT label{0, 170 + 8 * k, 32, 177 + 8 * k};
        gfx.DrawBitmapPart(compassBitmap, &label, x + ifacecompass_Tape.left + p, y + ifacecompass_LabelTop, 1.0f,
                           ifacecompass_Default(), IFACE_DrawFlags);
    }
    GFXUTIL_SetClipRect(&saved);
}

void IFACECOMPASS::UpdateZoneName() {
    HOSTCONTEXT* context = GetIFACEContext();
    std::int32_t world = 0;
    if (context && context->host &&
        context->host->Receive(HostMessage::ClientWorldId, sizeof world, &world)) {
        bool lookUp = false;
        if (world != lastWorldId) {
            // The first id is looked up once more on the next frame: the world's rows may
            // arrive with it.
            lookUpAgain = lastWorldId == NoWorld;
            // Later world changes are looked up once only; a failed host query skips the lookup
            // and leaves zoneName as it was.
            lastWorldId = world;
            lookUp = true;
        } else if (lookUpAgain) {
            lookUpAgain = false;
            lookUp = true;
        }
        if (lookUp) {
            if (const Def::WorldInfo* info = FindWorldInfoDef(world)) {
                zoneName = info->Name;
            } else if (world < InstancedWorlds) {
                zoneName = ifacecompass_Text(context, ifacecompass_UnknownZone);
            } else {
                // The instanced text is optional in the table; without it the general unknown-zone
                // text is used.
                const bool known = context->texts && context->texts->HasEntry(ifacecompass_InstancedZone,
                                                                               ifacecompass_TextGroup);
                zoneName = ifacecompass_Text(context, known ? ifacecompass_InstancedZone : ifacecompass_UnknownZone);
            }
        }
    }
    // Refilled on every unfolded frame, so the old line must go first or the names would pile up.
    text->Clear();
    const IFACECOLORSET* colors = GetIFACEColorSet();
    text->AddLine(colors ? colors->Default.Packed() : 0xFFFFFFFFu, zoneName.c_str(), 0);
    // Undoes the hiding done by Draw while collapsed.
    zoneBox->SetVisible(1);
}

void IFACECOMPASS::DrawClock(std::int32_t x, std::int32_t y, float time) {
    HOSTCONTEXT* context = GetIFACEContext();
    GAMECALENDAR* calendar = context ? context->calendar : nullptr;
    if (!calendar) return;
    const IFACEFontPtr& font = GetHudFont(HudFont::IfaceBig);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(calendar->GetHour()));
    ifacecompass_WriteCentred(font, digits, x + ifacecompass_HourCentre, y + ifacecompass_ClockTop);
    std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(calendar->GetMinute()));
    ifacecompass_WriteCentred(font, digits, x + ifacecompass_MinuteCentre, y + ifacecompass_ClockTop);
    // The colon shows in the second half of each unit of time: 3.7 gives 7, odd, drawn; 4.2 gives
    // 8, not drawn. fabs lets negative odd values match 1.0 too.
    const double halves = std::floor(2.0 * static_cast<double>(time));
    if (std::isfinite(halves) && std::fmod(std::fabs(halves), 2.0) == 1.0)
        ifacecompass_Write(font, ":", x + ifacecompass_ColonLeft, y + ifacecompass_ClockTop);
}

bool IFACECOMPASS::Draw(float time) {
    if (!visible || !open) return true;
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    kvBitmap* skin = background.Get();
    if (skin) gfx.DrawBitmapPart(skin, &ifacecompass_Frame, x, y, 1.0f, ifacecompass_Default(), IFACE_DrawFlags);
    if (collapsed) {
        // UpdateZoneName doesn't run while collapsed, so a world change in that time is picked up
        // on the first unfolded frame.
        zoneBox->SetVisible(0);
    } else {
        if (skin)
            gfx.DrawBitmapPart(skin, &ifacecompass_Face, x, y + ifacecompass_FaceTop, 1.0f, ifacecompass_Default(),
                               IFACE_DrawFlags);
        // Comes after the face so that the tape, labels and clock lie on top of it.
        DrawHeading(x, y);
        UpdateZoneName();
        DrawClock(x, y, time);
    }
    // The base Draw goes last, once the zone box, a child of this window, has its text and
    // visibility for the frame.
    return IFACEWINDOW::Draw(time);
}
