// The HUD root's draw step: colour reload, the windows' frame, the mode step, then what
// the mode shows.
#include <algorithm>
#include <cstdio>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifacedronehud.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacehealthinfo.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifacechatlist.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetutorialwindow.h"
#include "iface/sharedhudstate.h"

namespace {

// What the previous drawn frame saw, process-wide: a change reloads the colours.
bool baseiface_draw_SeenBefore = false;
bool baseiface_draw_LastSrgb = false;
std::uint32_t baseiface_draw_LastTheme = 0;

constexpr float baseiface_draw_ScreenshotGap = 2.0f;

bool baseiface_draw_Srgb() {
    ConfigManagerImpl* config = GetConfigManager();
    if (!config) return false;
    const bool* value = config->FindOrRegisterString("engine.srgb")->GetValueBool();
    return value && *value;
}

}  // namespace

bool BASEIFACE::Draw(float time, std::uint8_t shown) {
    ++draws;
    lastDrawTime = time;
    lastDrawFlag = shown;
    currentTime = time;
    // A HUD outside the host's input chain (no host) runs its keyboard step here.
    if (!keyStepDone) KeyboardStep();
    if (shown) {
        const bool srgb = baseiface_draw_Srgb();
        if (baseiface_draw_SeenBefore && (srgb != baseiface_draw_LastSrgb || hudTheme != baseiface_draw_LastTheme))
            LoadColors();
        baseiface_draw_SeenBefore = true;
        baseiface_draw_LastSrgb = srgb;
        baseiface_draw_LastTheme = hudTheme;
        if (requestedMode != HudMode::Dialogue) {
            const std::vector<IFACEWINDOW*> windows = windowList;
            for (IFACEWINDOW* window : windows) window->OnFrame();
        }
    } else {
        // The close countdown stays: a hidden HUD must still let the player leave.
        if (requestedMode != HudMode::Play && requestedMode != HudMode::Countdown) requestedMode = HudMode::LeaveCursor;
        CloseIfOpen(terminal);
    }

    if (!UpdateState(time)) return false;

    if (deathSkipFrames > 0) {
        --deathSkipFrames;
        return true;
    }

    if (shown) {
        sharedState->Refresh(time);
        switch (enteredMode) {
            case HudMode::Dialogue:
                dialog->Draw(time);
                break;
            case HudMode::Countdown:
                DrawCountdown();
                break;
            case HudMode::Replicator:
                if (!replicator->IsOpen() || !replicator->Draw(time)) requestedMode = HudMode::LeaveCursor;
                break;
            case HudMode::Drone:
                droneHud->Draw(time);
                smallCom->Draw(time);
                crosshair->Draw(time);
                aux->Draw(time);
                break;
            case HudMode::Restricted:
                aux->Draw(time);
                healthInfo->Draw(time);
                break;
            default:
                if (!DrawWindowList(time)) return false;
                contextMenu->Draw(time);
                playerContextMenu->Draw(time);
                break;
        }
        if (enteredMode == HudMode::Play || enteredMode == HudMode::Restricted) {
            tutorial->Draw(time);
            if (tutorial->GetPageCount() == 0) crosshair->Draw(time);
        } else if (enteredMode != HudMode::Drone) {
            mouseCursor->Draw(time);
            if (tooltipText && tooltipText[0]) DrawTooltip();
        }
    }

    sharedState->death = 0;
    sharedState->respawnThroughServer = 0;
    if (screenshotRequested && time - lastScreenshotTime > baseiface_draw_ScreenshotGap && context &&
        context->engineManager) {
        context->engineManager->TakeScreenshot(nullptr);
        screenshotRequested = 0;
        lastScreenshotTime = time;
    }
    return true;
}

bool BASEIFACE::DrawWindowList(float time) {
    if (windowList.empty()) {
        LogMessage("Error : IFACE WindowList is empty");
        return false;
    }
    IFACECOLORSET* colors = GetIFACEColorSet();
    // Last entry first, so the first is on top; a window that changes the first colour
    // leaves no trace on the ones drawn after it.
    for (std::size_t i = windowList.size(); i-- > 0;) {
        const bool keep = colors && i + 1 != windowList.size();
        const IFACECOLOR saved = keep ? colors->Default : IFACECOLOR{};
        windowList[i]->Draw(time);
        if (keep) colors->Default = saved;
    }
    return true;
}

void BASEIFACE::DrawTooltip() {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    IFACECOLORSET* colors = GetIFACEColorSet();
    if (!font || !colors || !context || !context->engineManager || !font->GetBitmap()) return;
    FONTBITMAP* text = font->GetBitmap();
    const std::int32_t w = text->GetTextWidth(tooltipText.get(), 1.0f);
    const std::int32_t h = font->GetLineHeight();
    std::int32_t left = tooltipX - w / 2;
    std::int32_t top = tooltipY + mouseCursor->GetCursorHeight();
    left = std::clamp(left, 0, std::max(0, ScreenWidth - w));
    top = std::clamp(top, 0, std::max(0, ScreenHeight - h));
    GFXUTIL gfx(context->engineManager);
    for (std::int32_t row = 0; row < h + 4; ++row)
        gfx.DrawLine(left - 1, top - 1 + row, 1.0f, left + w + 1, top - 1 + row, 0, 0, colors->HighlightText,
                     IFACE_DrawFlags);
    gfx.DrawFrame(left - 2, top - 1, 1.0f, w + 4, h + 4, colors->DefaultTextEffect, IFACE_DrawFlags);
    text->Begin(IFACE_DrawFlags, nullptr);
    text->DrawText(tooltipText.get(), static_cast<float>(left), static_cast<float>(top), 1.0f,
                   colors->DefaultTextEffect);
    text->End();
}

void BASEIFACE::DrawCountdown() {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Terminal);
    IFACECOLORSET* colors = GetIFACEColorSet();
    if (!font || !font->GetBitmap() || !colors) return;
    FONTBITMAP* text = font->GetBitmap();
    char line[96];
    std::snprintf(line, sizeof line, "Closing connection in %d seconds...", static_cast<std::int32_t>(countdown));
    const std::int32_t h = font->GetLineHeight();
    text->Begin(IFACE_DrawFlags, nullptr);
    const std::int32_t w = text->GetTextWidth(line, 1.0f);
    text->DrawText(line, static_cast<float>((ScreenWidth - w) / 2), static_cast<float>(ScreenHeight / 2 - h), 1.0f,
                   colors->Default);
    text->End();
}
