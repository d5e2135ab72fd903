// The floating damage numbers: kept in a fixed array of slots, each living 3.2 s, moved
// along a path the mode word chooses, projected into the view and drawn with a shadow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"

namespace {

constexpr const char* ifaceauxwindow_damage_ModeVariable = "ctrl_renderdamagemode";
constexpr std::uint32_t ifaceauxwindow_damage_TextFlags = 522;
constexpr float ifaceauxwindow_damage_MaxDepth = 4999.0f;

enum : std::uint32_t {
    DamageYUp = 0x1,
    DamageYDown = 0x2,
    DamageYRandom = 0x4,
    DamageXUp = 0x8,
    DamageXDown = 0x10,
    DamageXRandom = 0x20,
    DamageZUp = 0x40,
    DamageZDown = 0x80,
    DamageZRandom = 0x100,
    DamageSumBelow = 0x200,
    DamageEmptyBelow = 0x400,
    DamageDriftYUp = 0x800,
    DamageDriftYDown = 0x1000,
    DamageDriftXUp = 0x2000,
    DamageDriftXDown = 0x4000,
    DamageDriftZUp = 0x8000,
    DamageDriftZDown = 0x10000,
    DamageShadowA = 0x20000,
    DamageShadowB = 0x40000,
    DamageSizeByLife = 0x80000,
    DamageShowZero = 0x100000,
};

bool ifaceauxwindow_damage_Finite(const kvVector3& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

}  // namespace

std::uint32_t IFACEAUXWINDOW::RefreshDamageMode() {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    damageAnimationFlags = colors ? static_cast<std::uint32_t>(colors->DamageAnimationFlags) : 0u;
    HOSTCONTEXT* context = GetIFACEContext();
    if (context && context->commandParser) {
        const std::int32_t forced = context->commandParser->GetVariableInt(ifaceauxwindow_damage_ModeVariable);
        if (forced != 0) damageAnimationFlags = static_cast<std::uint32_t>(forced);
    }
    return damageAnimationFlags;
}

void IFACEAUXWINDOW::AddDamageNumber(float, const AUXDAMAGEINFO& info) {
    const std::uint32_t mode = RefreshDamageMode();
    if (info.value == 0 && !(mode & DamageShowZero)) return;
    // A place that is no number cannot be projected; such an event is dropped.
    if (!ifaceauxwindow_damage_Finite(info.position)) return;
    std::size_t index = 0;
    while (index < damageSlots.size() && damageSlots[index].life >= 0.01f) ++index;
    if (index == damageSlots.size()) return;
    AUXDAMAGESLOT& slot = damageSlots[index];
    slot.life = DamageLife;
    slot.position = info.position;
    slot.value = info.value;
    slot.missed = info.missed;
    slot.second = info.second;
    slot.damageType = info.damageType;
    std::uniform_int_distribution<int> spread(-100, 100);
    auto random = [&] { return static_cast<float>(spread(damageRandom)); };
    kvVector3& p = slot.position;
    if (mode == 0) {
        p.Y += 10.0f;
        p.X += random();
        p.Z += random();
        return;
    }
    if (mode & DamageYUp) p.Y += 10.0f;
    if (mode & DamageYDown) p.Y -= 10.0f;
    if (mode & DamageYRandom) p.Y += random();
    if (mode & DamageXUp) p.X += 10.0f;
    if (mode & DamageXDown) p.X -= 10.0f;
    if (mode & DamageXRandom) p.X += random();
    if (mode & DamageZUp) p.Z += 10.0f;
    if (mode & DamageZDown) p.Z -= 10.0f;
    if (mode & DamageZRandom) p.Z += random();
    if (index >= 1) {
        AUXDAMAGESLOT& below = damageSlots[index - 1];
        if (mode & DamageSumBelow) {
            // Sums of many hits stay inside the 32-bit range.
            const std::int64_t sum = static_cast<std::int64_t>(slot.value) + below.value;
            slot.value = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        }
        if (mode & DamageEmptyBelow) {
            below.life = 0.0f;
            below.value = 0;
        }
    }
}

std::string FormatDamageValue(std::int32_t value) {
    // The magnitude in 64 bits: the smallest 32-bit value has no 32-bit one.
    const long long magnitude = std::llabs(static_cast<long long>(value));
    char text[24];
    std::snprintf(text, sizeof text, "%lld", magnitude);
    return text;
}

void IFACEAUXWINDOW::DrawDamageNumbers(float time) {
    const float dt = std::clamp(time - lastDrawTime, 0.001f, 1.0f);
    HOSTCONTEXT* context = GetIFACEContext();
    GENMGR* engine = context ? context->engineManager : nullptr;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Damage);
    FONTBITMAP* text = font ? font->GetBitmap() : nullptr;
    const std::uint32_t mode = damageAnimationFlags;
    for (AUXDAMAGESLOT& slot : damageSlots) {
        if (!(slot.life > 0.0f)) continue;
        const float t = 1.0f - slot.life / DamageLife;
        const float drift = 120.0f * t;
        const float a = slot.life / DamageLife;
        kvVector3 p = slot.position;
        if (mode == 0) {
            p.Y += 60.0f * t;
        } else {
            if (mode & DamageDriftYUp) p.Y += drift;
            if (mode & DamageDriftYDown) p.Y -= drift;
            if (mode & DamageDriftXUp) p.X += drift;
            if (mode & DamageDriftXDown) p.X -= drift;
            if (mode & DamageDriftZUp) p.Z += drift;
            if (mode & DamageDriftZDown) p.Z -= drift;
        }
        kvVector3 screen{0.0f, 0.0f, 0.0f};
        const bool shown = engine && text && colors && text->Attached && engine->ProjectPoint(&p, &screen) &&
                           screen.X >= 0.0f && screen.X < static_cast<float>(ScreenWidth) && screen.Y >= 0.0f &&
                           screen.Y < static_cast<float>(ScreenHeight) && screen.Z < ifaceauxwindow_damage_MaxDepth;
        if (shown) {
            const std::string label = slot.missed ? std::string("MISSED") : FormatDamageValue(slot.value);
            IFACECOLOR colour = slot.missed           ? colors->Missed
                                : slot.value > 0      ? colors->Heal
                                                      : colors->GetDamageTypeColor(slot.damageType, 0);
            // 256 at creation would wrap to 0 in a byte: a new number starts opaque.
            if (colour.c[3] != 0.0f) colour.c[3] = std::min(255.0f, 256.0f - 192.0f * t);
            const float scale = (mode & DamageSizeByLife) || mode == 0 ? a : 1.0f;
            float shadowAlpha;
            if ((mode & DamageShadowB) && !(mode & DamageShadowA))
                shadowAlpha = 255.0f;
            else if (mode != 0 && !(mode & DamageShadowB))
                shadowAlpha = 0.0f;
            else
                shadowAlpha = a > 0.9f ? 255.0f : a * 0.5f * 255.0f;
            DrawDamageText(text, label.c_str(), screen.X, screen.Y, font->GetLineHeight(), scale, colour,
                           shadowAlpha);
        }
        slot.life -= dt;
    }
}

void IFACEAUXWINDOW::DrawDamageText(FONTBITMAP* text, const char* label, float x, float y, std::int32_t lineHeight,
                                    float scale, const float* colour, float shadowAlpha) {
    const std::int32_t w = text->GetTextWidth(label, 1.0f);
    const std::int32_t left = static_cast<std::int32_t>(x - static_cast<float>(w) / 2.0f);
    const std::int32_t top = static_cast<std::int32_t>(y - static_cast<float>(lineHeight) / 2.0f);
    const float shadow[4] = {0.0f, 0.0f, 0.0f, shadowAlpha};
    text->Begin(ifaceauxwindow_damage_TextFlags, nullptr);
    text->DrawTextScaled(label, static_cast<float>(left + 2), static_cast<float>(top + 2), 2.0f, scale, scale,
                         shadow);
    text->End();
    text->Begin(ifaceauxwindow_damage_TextFlags, nullptr);
    text->DrawTextScaled(label, static_cast<float>(left), static_cast<float>(top), 2.0f, scale, scale, colour);
    text->End();
}
