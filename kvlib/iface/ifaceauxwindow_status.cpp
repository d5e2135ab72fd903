// The loose screen texts of the overlay: the world-change check and warning, the network
// status line with its ping log, the score table and the GM information panel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <span>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "iface/auxstatus.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecompass.h"
#include "iface/ifacefontmanager.h"
#include "kelvara/baseclient.h"
#include "net/scorelist.h"
#include "platform/win32/memory.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr float ifaceauxwindow_status_CheckInterval = 1.233f;
constexpr float ifaceauxwindow_status_NoZone = 999999.9f;
constexpr float ifaceauxwindow_status_WarnDistance = 550.0f;
constexpr float ifaceauxwindow_status_WarnHeight = 200.0f;
constexpr float ifaceauxwindow_status_PingSeconds = 5.0f;
constexpr std::uint32_t ifaceauxwindow_status_OwnPosition = 10;  // 12 bytes out
constexpr WORD ifaceauxwindow_status_WarningText = 9, ifaceauxwindow_status_TextGroup = 3;
constexpr std::uint32_t ifaceauxwindow_status_ScoreMessage = 6024;
constexpr std::int32_t ifaceauxwindow_status_ScoreQuery = 18;
constexpr std::int32_t ifaceauxwindow_status_ScoreCapacity = 32;
constexpr std::int32_t ifaceauxwindow_status_ScoreWidth = 140;
constexpr std::int32_t ifaceauxwindow_status_GmLeft = 200;

template <typename... Values>
std::string ifaceauxwindow_status_Text(const char* pattern, Values... values) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

const float ifaceauxwindow_status_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// The 24-byte record of local message 6024.
struct ifaceauxwindow_status_ScoreAsk {
    std::int32_t kind;
    std::uint32_t reserved;
    void* block;
    std::uint32_t size;
    std::uint32_t pad;
};
static_assert(sizeof(ifaceauxwindow_status_ScoreAsk) == 24);

const float* ifaceauxwindow_status_Colour(const IFACECOLOR IFACECOLORSET::*member) {
    const IFACECOLORSET* colours = GetIFACEColorSet();
    return colours ? static_cast<const float*>(colours->*member) : ifaceauxwindow_status_White;
}

FONTBITMAP* ifaceauxwindow_status_Font(HudFont which) {
    const IFACEFontPtr& font = GetHudFont(which);
    FONTBITMAP* bitmap = font ? font->GetBitmap() : nullptr;
    return bitmap && bitmap->Attached ? bitmap : nullptr;
}

std::int32_t ifaceauxwindow_status_LineHeight(HudFont which) {
    const IFACEFontPtr& font = GetHudFont(which);
    return font ? font->GetLineHeight() : 0;
}

void ifaceauxwindow_status_Write(FONTBITMAP* font, const std::string& text, std::int32_t x, std::int32_t y,
                                 const float* colour) {
    if (!font) return;
    font->Begin(IFACE_DrawFlags, nullptr);
    font->DrawText(text.c_str(), static_cast<float>(x), static_cast<float>(y), 1.0f, colour);
    font->End();
}

void ifaceauxwindow_status_WriteRight(FONTBITMAP* font, const std::string& text, std::int32_t right, std::int32_t y,
                                      const float* colour) {
    if (!font) return;
    ifaceauxwindow_status_Write(font, text, right - font->GetTextWidth(text.c_str(), 1.0f), y, colour);
}

bool ifaceauxwindow_status_Finite(const kvVector3& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool ifaceauxwindow_status_AskPosition(CTRLACTOR* controller, std::uint32_t message, kvVector3* out) {
    float at[3] = {};
    if (!controller || !controller->Receive(message, sizeof at, at)) return false;
    const kvVector3 read{at[0], at[1], at[2]};
    if (!ifaceauxwindow_status_Finite(read)) return false;
    *out = read;
    return true;
}

float ifaceauxwindow_status_Distance(const kvVector3& a, const kvVector3& b) {
    const float dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool ifaceauxwindow_status_ReadZone(kvEntity* entity, AUXWORLDCHANGEZONE* out) {
    const kvEntity_Type* type = kvEntity_GetType(entity);
    const auto* data = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
    if (!type || !data || type->DataLength <= 0) return false;
    return ReadWorldChangeZone(std::span<const std::byte>(data, static_cast<std::size_t>(type->DataLength)), out);
}

// The terrain's change points, each moved into the zone the way the walk places it.
std::int32_t ifaceauxwindow_status_Collect(kvEntity* entity, void* user, const kvVector3* offset,
                                           const kvTransform* transform) {
    AUXWORLDCHANGEZONE zone;
    if (!ifaceauxwindow_status_ReadZone(entity, &zone)) return 1;
    if (transform) {
        kvVector3 moved;
        kvTransform_InverseTransformPoint(transform, &zone.position, &moved);
        zone.position = moved;
    }
    if (offset) zone.position = {zone.position.X + offset->X, zone.position.Y + offset->Y, zone.position.Z + offset->Z};
    static_cast<std::vector<AUXWORLDCHANGEZONE>*>(user)->push_back(zone);
    return 1;
}

std::vector<AUXWORLDCHANGEZONE> ifaceauxwindow_status_Zones(WORLDMGR* manager) {
    std::vector<AUXWORLDCHANGEZONE> zones;
    if (!manager) return zones;
    if (kvTerrain* terrain = manager->GetTerrain()) {
        kvTerrain_ForEachEntity(terrain, "WorldChange", ifaceauxwindow_status_Collect, &zones);
        return zones;
    }
    kvEntitySet* set = manager->GetEngineWorld() ? kvWorld_GetEntitySet(manager->GetEngineWorld(), "WorldChange") : nullptr;
    if (!set) return zones;
    for (kvEntity* e = kvEntitySet_GetNextEntity(set, nullptr); e; e = kvEntitySet_GetNextEntity(set, e)) {
        AUXWORLDCHANGEZONE zone;
        if (ifaceauxwindow_status_ReadZone(e, &zone)) zones.push_back(zone);
    }
    return zones;
}

}  // namespace

// ---- world change

void IFACEAUXWINDOW::TestWorldChangeZone(const AUXWORLDCHANGEZONE& zone) {
    if (!WorldChangeZoneCounts(ownWorldId, zone) || !ifaceauxwindow_status_Finite(zone.position)) return;
    const float distance = ifaceauxwindow_status_Distance(zone.position, ownPosition);
    if (!(distance < nearestZoneDistance)) return;
    nearestZoneFound = 1;
    nearestZoneDistance = distance;
    nearestZoneHeight = std::fabs(zone.position.Y - ownPosition.Y);
    nearestZone = zone;
    destinationName.clear();
}

void IFACEAUXWINDOW::CheckWorldChange(float time) {
    CTRLACTOR* controller = GetIFACEController();
    if (worldChangeState == WorldChangeWarning) {
        ifaceauxwindow_status_AskPosition(controller, ifaceauxwindow_status_OwnPosition, &ownPosition);
        if (!(ifaceauxwindow_status_Distance(nearestZone.position, ownPosition) <= ifaceauxwindow_status_WarnDistance)) {
            worldChangeState = WorldChangeChecking;
            warningSuppressed = 0;
            warningSuppressionLeft = 0.0f;
        }
        return;
    }
    if (!(time - worldChangeCheckTime > ifaceauxwindow_status_CheckInterval)) return;
    nearestZoneFound = 0;
    nearestZoneDistance = ifaceauxwindow_status_NoZone;
    ifaceauxwindow_status_AskPosition(controller, ifaceauxwindow_status_OwnPosition, &ownPosition);
    HOSTCONTEXT* context = GetIFACEContext();
    std::int32_t world = -1;
    if (context && context->host && context->host->Receive(HostMessage::ClientWorldId, sizeof world, &world))
        ownWorldId = world;
    ++zoneWalks;
    for (const AUXWORLDCHANGEZONE& zone : ifaceauxwindow_status_Zones(context ? context->worldManager : nullptr))
        TestWorldChangeZone(zone);
    if (nearestZoneFound && nearestZoneDistance < ifaceauxwindow_status_WarnDistance &&
        nearestZoneHeight < ifaceauxwindow_status_WarnHeight) {
        worldChangeState = WorldChangeWarning;
        if (const Def::WorldInfo* info = FindWorldInfoDef(nearestZone.destination)) destinationName = info->Name;
        WriteConsoleLog(ifaceauxwindow_status_Text("WCHANGE warning: %d->%d/%d", nearestZone.source,
                                                    nearestZone.destination, nearestZone.entry)
                            .c_str());
    }
    worldChangeCheckTime = time;
}

void IFACEAUXWINDOW::DrawWorldChangeWarning(float time) {
    if (worldChangeState != WorldChangeWarning || warningSuppressed) return;
    FONTBITMAP* font = ifaceauxwindow_status_Font(HudFont::IfaceBig);
    if (!font) return;
    HOSTCONTEXT* context = GetIFACEContext();
    const char* base = context && context->texts
                           ? context->texts->GetText(ifaceauxwindow_status_WarningText, ifaceauxwindow_status_TextGroup)
                           : nullptr;
    std::string text = base ? base : "";
    if (!destinationName.empty()) text += ": " + destinationName;
    // Each channel steps from Default to DefaultText in ten tenths of a second, then jumps back.
    const double tenths = std::isfinite(time) ? std::fmod(std::floor(static_cast<double>(time) * 10.0), 20.0) : 0.0;
    std::int32_t k = static_cast<std::int32_t>(tenths < 0.0 ? tenths + 20.0 : tenths);
    const std::int32_t step = k < 10 ? k : k - 10;
    const float* from = ifaceauxwindow_status_Colour(&IFACECOLORSET::Default);
    const float* to = ifaceauxwindow_status_Colour(&IFACECOLORSET::DefaultText);
    float colour[4];
    for (int c = 0; c < 3; ++c) colour[c] = static_cast<float>(step) / 10.0f * (to[c] - from[c]) + from[c];
    colour[3] = 255.0f;
    const std::int32_t width = font->GetTextWidth(text.c_str(), 1.0f);
    ifaceauxwindow_status_Write(font, text, (ScreenWidth - width) / 2,
                                ifaceauxwindow_status_LineHeight(HudFont::IfaceBig) + ScreenHeight / 2, colour);
}

void IFACEAUXWINDOW::DrawStatusLine(float time) {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->showFps) return;
    std::byte answer[AUXNETSTATS::Size] = {};
    AUXNETSTATS stats;
    if (context->host && context->host->Receive(ClientMessage::Statistics, sizeof answer, answer))
        ReadAuxNetStats(answer, &stats);
    const platform::MEMORYFIGURES memory = platform::QueryMemoryFigures();
    const bool slim = *SlimHudSetting() != 0;
    FONTBITMAP* font = ifaceauxwindow_status_Font(HudFont::IfaceBig);
    ifaceauxwindow_status_Write(font,
                                FormatStatusFirstLine(stats.framesPerSecond, BytesToGiB(memory.workingSet),
                                                      BytesToGiB(memory.available)),
                                slim ? 175 : 291, ScreenHeight - (slim ? 18 : 16), nullptr);
    ifaceauxwindow_status_Write(font, FormatStatusSecondLine(stats), slim ? 175 : 346,
                                ScreenHeight - (slim ? 32 : 30), nullptr);
    if (!pingLog) return;
    const float frame = time - lastDrawTime;
    if (std::isfinite(frame)) pingLogTimeLeft -= frame;
    if (!(pingLogTimeLeft < 0.0f)) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) AppendPingLine(FormatPingLine(local, stats.latency));
    pingLogTimeLeft = ifaceauxwindow_status_PingSeconds;
}

void IFACEAUXWINDOW::DrawScoreTable(float) {
    HOSTCONTEXT* context = GetIFACEContext();
    std::array<SCOREENTRY, ifaceauxwindow_status_ScoreCapacity> entries{};
    SCORETABLE table;
    table.capacity = ifaceauxwindow_status_ScoreCapacity;
    table.entries = entries.data();
    ifaceauxwindow_status_ScoreAsk ask{ifaceauxwindow_status_ScoreQuery, 0, &table, 16, 0};
    std::int32_t count = 0;
    if (context && context->host && context->host->Receive(ifaceauxwindow_status_ScoreMessage, sizeof ask, &ask))
        count = std::clamp(table.count, 0, ifaceauxwindow_status_ScoreCapacity);
    const std::int32_t x = compass && compass->IsCollapsed() ? 16 : 166;
    const std::int32_t bigLine = ifaceauxwindow_status_LineHeight(HudFont::IfaceBig);
    const std::int32_t line = ifaceauxwindow_status_LineHeight(HudFont::Iface);
    const float* text = ifaceauxwindow_status_Colour(&IFACECOLORSET::DefaultText);
    const float shade[4] = {0.0f, 0.0f, 0.0f, 128.0f};
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    gfx.DrawBitmap(nullptr, x, 32, 1.0f, ifaceauxwindow_status_ScoreWidth, count * bigLine + 64, shade,
                   IFACE_DrawFlags);
    gfx.DrawLine(x + 8, 54, 1.0f, x + 132, 54, 0, 0, text, IFACE_DrawFlags);
    FONTBITMAP* big = ifaceauxwindow_status_Font(HudFont::IfaceBig);
    ifaceauxwindow_status_Write(big, "NAME", x + 8, 40, text);
    ifaceauxwindow_status_WriteRight(big, "SCORE", x + 132, 40, text);
    FONTBITMAP* font = ifaceauxwindow_status_Font(HudFont::Iface);
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        CLIENTCACHELOOKUP lookup{0, entries[i].id, nullptr, 0};
        if (!context->host->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup) || !lookup.data) continue;
        // The block is the server's: read no further than its length and its first zero.
        const auto* bytes = static_cast<const char*>(lookup.data);
        const std::string score = std::to_string(entries[i].score);
        const std::int32_t room = 124 - (font ? font->GetTextWidth(score.c_str(), 1.0f) : 0) - 4;
        const std::string name = TruncateToWidth(std::string(bytes, strnlen(bytes, lookup.length)), room, font, false);
        const std::int32_t y = 64 + n * line;
        ifaceauxwindow_status_Write(font, name, x + 8, y, text);
        ifaceauxwindow_status_WriteRight(font, score, x + 132, y, text);
        ++n;
    }
}

void IFACEAUXWINDOW::DrawGmPanel(float) {
    FONTBITMAP* font = ifaceauxwindow_status_Font(HudFont::IfaceBig);
    const std::int32_t x = ScreenWidth - ifaceauxwindow_status_GmLeft;
    std::int32_t y = 30;
    if (ownWorldId >= 0) {
        HOSTCONTEXT* context = GetIFACEContext();
        ifaceauxwindow_status_Write(font, ifaceauxwindow_status_Text("World ID: %d", ownWorldId), x, y, nullptr);
        for (const std::string& flag : FormatWorldFlags(context ? context->worldFlags : 0)) {
            y += 10;
            ifaceauxwindow_status_Write(font, "- " + flag, x, y, nullptr);
        }
        y += 20;
    }
    CTRLACTOR* controller = GetIFACEController();
    kvVector3 at{0.0f, 0.0f, 0.0f};
    ifaceauxwindow_status_AskPosition(controller, CtrlMessage::GetPosition, &at);
    ifaceauxwindow_status_Write(font, "Position:", x, y, nullptr);
    ifaceauxwindow_status_Write(font, ifaceauxwindow_status_Text("X: %.2f", static_cast<double>(at.X)), x, y + 10, nullptr);
    ifaceauxwindow_status_Write(font, ifaceauxwindow_status_Text("Y: %.2f", static_cast<double>(at.Y)), x, y + 20, nullptr);
    ifaceauxwindow_status_Write(font, ifaceauxwindow_status_Text("Z: %.2f", static_cast<double>(at.Z)), x, y + 30, nullptr);
    ifaceauxwindow_status_Write(font, ifaceauxwindow_status_Text("GM Level: %d", static_cast<int>(QueryPlayer())), x, y + 50, nullptr);
    const auto* player = dynamic_cast<BASECTRLPLAYER*>(controller);
    std::int32_t line = y + 60;
    for (const std::string& flag : FormatGmFlags(player ? player->GetGamemasterFlags() : 0)) {
        ifaceauxwindow_status_Write(font, "- " + flag, x, line, nullptr);
        line += 10;
    }
}
