#include "iface/ifacecontrol.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "definitions/textrscmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"

namespace {

IFACECONTROL* ifacecontrol_Focused = nullptr;
std::int32_t ifacecontrol_HudMode = 0;

constexpr std::uint16_t ifacecontrol_HudSoundGroup = 1;

}  // namespace

IFACECONTROL* GetFocusedControl() { return ifacecontrol_Focused; }
void SetFocusedControl(IFACECONTROL* control) { ifacecontrol_Focused = control; }
std::int32_t GetIFACEHudMode() { return ifacecontrol_HudMode; }
void SetIFACEHudMode(std::int32_t mode) { ifacecontrol_HudMode = mode; }

IFACECONTROL::IFACECONTROL(IFACEOBJECT* parent, const RECT* rect) : IFACEOBJECT(parent, rect) {}

IFACECONTROL::~IFACECONTROL() {
    // Windows made on demand delete their fields while one may hold the focus; the next
    // SetFocus would call through the stale pointer.
    if (ifacecontrol_Focused == this) ifacecontrol_Focused = nullptr;
}

bool IFACECONTROL::OnRelease(std::int32_t, std::int32_t) {
    SetFocus();
    return true;
}

bool IFACECONTROL::GetTooltip(std::int32_t, std::int32_t, std::int32_t size, char* buffer) {
    if (tooltipId == NoText || tooltipGroup == NoText) return false;
    if (!buffer || size <= 0) return false;
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = (context && context->texts) ? context->texts->GetText(tooltipId, tooltipGroup) : nullptr;
    if (!text) return false;
    const std::size_t n = strnlen(text, static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return true;
}

void IFACECONTROL::SetFocus() {
    // Even when the holder is this control, or this one cannot take the focus.
    if (ifacecontrol_Focused) ifacecontrol_Focused->KillFocus();
    if (canFocus) {
        ifacecontrol_Focused = this;
        focused = 1;
    }
}

void IFACECONTROL::KillFocus() {
    if (ifacecontrol_Focused == this) ifacecontrol_Focused = nullptr;
    focused = 0;
}

bool IFACECONTROL::HasTextFocus() { return focused && GetIFACEHudMode() == IFACE_CursorMode; }

void IFACECONTROL::SetValue(BYTE newValue) { value = newValue; }
BYTE IFACECONTROL::GetValue() { return value; }

void IFACECONTROL::SetTextId(std::uint16_t id, std::uint16_t group) {
    tooltipId = id;
    tooltipGroup = group;
}

// --- GUI sounds

std::int32_t GetHudSfxSetting() {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->commandParser) return 0;
    const double level = std::trunc(context->commandParser->GetVariable("ctrl_hudsfx") + 0.01);
    // A huge or broken value must not overflow the conversion.
    if (std::isnan(level)) return 0;
    if (level <= -2147483648.0) return INT32_MIN;
    if (level >= 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(level);
}

void PlayHudSound(std::uint16_t id, float volume, std::int32_t minLevel) {
    if (GetHudSfxSetting() < minLevel) return;
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context) return;
    WORLDGFX* sound = CreateSoundFx(context, id, ifacecontrol_HudSoundGroup, 0, nullptr, volume, 0, 1.0f, 1.0f);
    if (!sound) return;
    // The world keeps what it takes; a sound with no world to play in goes at once.
    if (!context->worldManager || !context->worldManager->AddWorldGfx(sound, false)) delete sound;
}
