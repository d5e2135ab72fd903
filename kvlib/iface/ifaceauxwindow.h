// The overlay of the HUD: one full-screen, mouse-transparent window that draws what the
// HUD shows in the world or as loose screen text (the target's billboard and panel,
// damage numbers, edge markers and chat bubbles, the effect column, the status line, the
// score table, the GM panel and the world-change warning). The HUD root feeds it the
// target records, damage events, speech, mail counts and the player context target; its
// drawing step runs the layers in a fixed order. Beside it, the records it takes and the
// text functions the information windows share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "iface/auxstatus.h"
#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class BASEIFACE;
class BASEWORLDACTOR;
class FONTBITMAP;
class IFACECOMPASS;
class IFACERECENTLIST;
class IFACETEXTBOX;
class IFACETEXTBUFFER;

// An effect as the character record lists it (16 bytes).
struct AUXEFFECTENTRY {
    static constexpr std::size_t Size = 16;
    std::uint32_t applier = 0;  // not read by the overlay
    std::uint16_t itemId = 0;   // the effect's source item; 0 none
    std::uint16_t kind = 0;     // key of the effect icon table
    std::uint8_t source = 0;    // 6 for the entries the overlay adds itself
    std::uint8_t unused = 0;
    std::uint16_t remaining = 0;
    std::uint16_t total = 0;
    std::uint16_t count = 0;
};
static_assert(sizeof(AUXEFFECTENTRY) == AUXEFFECTENTRY::Size);

// Reads one entry from its 16 little-endian bytes; false when fewer are given.
bool ReadAuxEffectEntry(std::span<const std::byte> bytes, AUXEFFECTENTRY* out);
// Every whole entry of a list of them; a short tail is left out.
std::vector<AUXEFFECTENTRY> ReadAuxEffectList(std::span<const std::byte> bytes);

// The target record of HUDREQ_AUXINFO, handed over by pointer inside the process.
struct AUXTARGETINFO {
    std::string name;  // may hold the escape backslash-n as a line break
    kvVector3 position{0.0f, 0.0f, 0.0f};
    float time = 0.0f;  // HUD time the record was made
    std::int32_t actorId = -1;  // -1 clears the target
    std::int32_t health = 0;
    std::int32_t maxHealth = 0;
    std::uint8_t flagA = 0;  // a member of the local player's team
    std::uint8_t flagB = 0;  // a member of the local player's clan
    std::string subtitle;    // not taken from a request: the window keeps the rank text here
    std::vector<AUXEFFECTENTRY> effects;
    std::array<std::uint8_t, 6> statusFlags{};
    std::int32_t drugValue = 0;
    std::int32_t kind = 0;  // 0 no GM lines, 31 a non-player target, else a player
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // not taken from a request: the billboard's
};

// The damage record of HUDREQ_AUXEVENT (19 bytes used).
struct AUXDAMAGEINFO {
    static constexpr std::size_t Size = 19;
    kvVector3 position{0.0f, 0.0f, 0.0f};
    std::int32_t value = 0;  // negative damage, positive healing
    std::uint8_t missed = 0;
    std::uint8_t second = 0;  // kept, not drawn
    std::uint8_t damageType = 0;
};

// Reads the record from its little-endian bytes; false when fewer than 19 are given.
bool ReadAuxDamageInfo(std::span<const std::byte> bytes, AUXDAMAGEINFO* out);

// One floating number; free while its life is below 0.01 s.
struct AUXDAMAGESLOT {
    float life = 0.0f;
    kvVector3 position{0.0f, 0.0f, 0.0f};
    std::int32_t value = 0;
    std::uint8_t missed = 0;
    std::uint8_t second = 0;
    std::uint8_t damageType = 0;
};

// The overlay's layers, in the order a drawing step may run them.
enum class AuxLayer : std::uint8_t {
    Billboard,
    PanelDecision,
    PanelCopy,
    Markers,
    WorldChangeWarning,
    EffectColumn,
    DamageNumbers,
    StatusLine,
    ChatBubbles,
    ScoreTable,
    GmPanel,
};

class IFACEAUXWINDOW : public IFACEWINDOW {
public:
    static constexpr std::uint16_t TextureGroup = 3;
    static constexpr std::uint16_t MarkerTexture = 652;
    static constexpr std::uint16_t HeldTexture = 685;
    static constexpr std::uint16_t EffectIconTexture = 690;
    static constexpr std::uint16_t PanelTexture = 691;
    static constexpr std::size_t DamageSlotCount = 255;
    static constexpr std::int32_t MaxMissionMarkers = 8;
    static constexpr std::int32_t NoContextTarget = 1023;
    static constexpr float TargetLifetime = 5.0f;
    static constexpr float MaxContextDistance = 500.0f;
    static constexpr float MailDisplaySeconds = 16.0f;
    static constexpr float WarningSuppressSeconds = 10.0f;
    static constexpr float RecentLifetime = 10.0f;
    static constexpr float TypingSecondsPerByte = 0.04f;
    static constexpr float DamageLife = 3.2f;
    static constexpr std::int32_t TextArenaSize = 1024;
    static constexpr std::uint32_t ContextEntries = 15;
    // What the overlay asks of the controller and of actors.
    static constexpr std::uint32_t MsgPlayerRequest = 223;  // 4 bytes: the target id
    static constexpr std::uint32_t MsgBounds = 26;          // 24 bytes out: minimum and maximum corner
    static constexpr std::uint32_t MsgCharInfo = 1013;      // a HUDCHARINFO
    static constexpr std::uint32_t MsgName = 1001;          // 8 bytes out: the name's pointer
    static constexpr std::int32_t WorldChangeChecking = 1;
    static constexpr std::int32_t WorldChangeWarning = 2;

    // Full screen, mouse-transparent, never reopened from a layout. A texture fetch that
    // throws gives back what was taken before the exception passes on.
    IFACEAUXWINDOW(BASEIFACE* hud, IFACECOMPASS* compass);
    ~IFACEAUXWINDOW() override;

    bool Update(float time) override;
    bool Draw(float time) override;
    // The world-enter event resets the world-change check, the markers and the bubbles.
    bool HandleEvent(std::uint32_t id, std::int32_t size, void* data) override;
    std::uint32_t GetContextMask(std::int32_t x, std::int32_t y) override;  // the first four entries
    // 1 asks the server about the target, 2, 4 and 8 put its name on a player list; false
    // for any other entry.
    bool OnContextCommand(std::int32_t x, std::int32_t y, std::uint32_t entry) override;
    bool GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) override;

    // What the HUD root hands over.
    void SetTargetInfo(const AUXTARGETINFO& record);
    void AddDamageNumber(float time, const AUXDAMAGEINFO& info);
    void AddSpeech(float time, std::int32_t actorId, const char* text);
    void SetMailCount(std::int32_t count);
    void SetContextTarget(std::int32_t actorId) { contextTarget = actorId; }
    void SetChatBubbles(bool on) { chatBubbles = on ? 1 : 0; }
    // The creation offsets of damage numbers draw from this generator; tests fix its seed.
    void SeedDamageRandom(std::uint32_t seed) { damageRandom.seed(seed); }
    std::uint32_t GetDamageAnimationFlags() const { return damageAnimationFlags; }

    IFACECOMPASS* GetCompass() const { return compass; }
    bool IsTargetActive() const { return targetActive != 0; }
    const AUXTARGETINFO& GetTarget() const { return target; }
    const AUXTARGETINFO& GetPanelCopy() const { return panelCopy; }
    const kvVector3& GetLastDrawnPosition() const { return lastDrawnPosition; }
    bool IsTyping() const { return typingActive != 0; }
    float GetTypingTimeLeft() const { return typingTimeLeft; }
    const std::array<AUXDAMAGESLOT, DamageSlotCount>& GetDamageSlots() const { return damageSlots; }
    IFACERECENTLIST* GetRecentList() const { return recentList.get(); }
    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer.get(); }
    IFACETEXTBOX* GetTextBox() const { return textBox.get(); }
    std::int32_t GetMailCount() const { return mailCount; }
    float GetMailTimeLeft() const { return mailTimeLeft; }
    std::int32_t GetContextTarget() const { return contextTarget; }
    bool GetChatBubbles() const { return chatBubbles != 0; }
    bool IsPingLogOn() const { return pingLog != 0; }
    std::int32_t GetMissionMarkerCount() const { return missionMarkerCount; }
    std::int32_t GetMissionMarker(std::int32_t i) const { return missionMarkers[static_cast<std::size_t>(i)]; }
    bool IsPanelShown() const { return panelShown != 0; }
    bool PanelShowsEffectRows() const { return panelRows != 0; }
    std::int32_t GetPanelRowsUsed() const { return panelRowsUsed; }
    float GetPanelTime() const { return panelDrawTime; }
    // The effect slots the panel drew in the last frame.
    std::int32_t GetPanelSlotsDrawn() const { return panelSlotsDrawn; }
    // The effects the panel's slots were made of in the last frame, drugs folded.
    std::span<const AUXEFFECTENTRY> GetPanelEffects() const { return panelEffects; }
    // What the edge markers drew in the last frame: the arrow's place and cell, the label
    // box and the health bar's fill width (-1 without a bar).
    struct MarkerDrawn {
        std::int32_t actorId = 0;
        std::int32_t x = 0, y = 0;
        std::int32_t cell = 0;  // index into the arrow cells: tl, tr, bl, br, top, right, bottom, left
        std::int32_t labelX = 0, labelY = 0, labelWidth = 0, boxHeight = 0;
        std::int32_t fill = -1;
    };
    std::span<const MarkerDrawn> MarkersDrawn() const { return {markersDrawn.data(), markersDrawnCount}; }
    // The bubbles of the last frame: the speaker and the box.
    struct BubbleDrawn {
        std::int32_t actorId = 0;
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        std::int32_t lines = 0;
    };
    std::span<const BubbleDrawn> BubblesDrawn() const { return {bubblesDrawn.data(), bubblesDrawnCount}; }
    std::int32_t GetWorldChangeState() const { return worldChangeState; }
    float GetWorldChangeCheckTime() const { return worldChangeCheckTime; }
    bool IsWarningSuppressed() const { return warningSuppressed != 0; }
    float GetWarningSuppressionLeft() const { return warningSuppressionLeft; }
    std::int32_t GetOwnWorldId() const { return ownWorldId; }
    bool HasNearestZone() const { return nearestZoneFound != 0; }
    const AUXWORLDCHANGEZONE& GetNearestZone() const { return nearestZone; }
    float GetNearestZoneDistance() const { return nearestZoneDistance; }
    const std::string& GetDestinationName() const { return destinationName; }
    std::int32_t GetZoneWalks() const { return zoneWalks; }  // checks that walked the points
    float GetLastUpdateTime() const { return lastUpdateTime; }
    float GetLastDrawTime() const { return lastDrawTime; }
    kvBitmap* GetTexture(std::uint16_t id) const;
    // The effect column's rows of the last drawn frame: {item id, name}, lowest first.
    const std::vector<std::pair<std::uint16_t, std::string>>& GetEffectTooltipRows() const { return effectTooltips; }
    // The rows the column asked for and drew in the last frame.
    std::int32_t GetEffectRowsAsked() const { return effectRowsAsked; }
    std::int32_t GetEffectRowsDrawn() const { return effectRowsDrawn; }
    // The layers the last drawing step ran, in order.
    std::span<const AuxLayer> LayersDrawn() const { return {layersDrawn.data(), layersDrawnCount}; }

private:
    // A texture of group 3 held from construction to destruction.
    struct AuxTexture {
        std::uint16_t id;
        IFACESKINREF ref;
    };

    void Ran(AuxLayer layer);
    BASEWORLDACTOR* LocalActor() const;
    BASEWORLDACTOR* FindActor(std::int32_t id) const;

    // The layers; each in the file of its own work.
    void DrawBillboard(float time, BASEWORLDACTOR* actor);            // ifaceauxwindow_billboard.cpp
    void DrawCornerBrackets(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                            const float* colour);                     // ifaceauxwindow_billboard.cpp
    void DecideTargetPanel(float time, BASEWORLDACTOR* actor);        // ifaceauxwindow_panel.cpp
    bool DrawTargetPanel(const AUXTARGETINFO& record);                // ifaceauxwindow_panel.cpp
    bool RefreshTargetPanel(float time);                              // ifaceauxwindow_panel.cpp
    void RefreshCamera();                                             // ifaceauxwindow_markers.cpp
    void DrawEdgeMarkers(float time);                                 // ifaceauxwindow_markers.cpp
    void DrawEdgeMarker(BASEWORLDACTOR* actor, std::int32_t percent, const float* colour);
    void RebuildMissionMarkers();                                     // ifaceauxwindow_markers.cpp
    void DrawChatBubbles(float time);                                 // ifaceauxwindow_markers.cpp
    void DrawEffectColumn(float time);                                // ifaceauxwindow_effects.cpp
    bool GetEffectTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer);
    void DrawDamageNumbers(float time);                               // ifaceauxwindow_damage.cpp
    std::uint32_t RefreshDamageMode();                                // ifaceauxwindow_damage.cpp
    void DrawDamageText(FONTBITMAP* text, const char* label, float x, float y, std::int32_t lineHeight, float scale,
                        const float* colour, float shadowAlpha);     // ifaceauxwindow_damage.cpp
    void CheckWorldChange(float time);                                // ifaceauxwindow_status.cpp
    void DrawWorldChangeWarning(float time);                          // ifaceauxwindow_status.cpp
    void DrawStatusLine(float time);                                  // ifaceauxwindow_status.cpp
    void DrawScoreTable(float time);                                  // ifaceauxwindow_status.cpp
    void DrawGmPanel(float time);                                     // ifaceauxwindow_status.cpp
    void TestWorldChangeZone(const AUXWORLDCHANGEZONE& zone);        // ifaceauxwindow_status.cpp

    BASEIFACE* hud;
    // target
    std::uint8_t targetActive = 0;
    AUXTARGETINFO target;
    kvVector3 lastDrawnPosition{0.0f, 0.0f, 0.0f};
    std::uint8_t typingActive = 0;
    float typingTimeLeft = 0.0f;
    // textures
    std::array<AuxTexture, 4> textures{{{MarkerTexture, {}}, {HeldTexture, {}}, {EffectIconTexture, {}},
                                         {PanelTexture, {}}}};
    // panel
    std::uint8_t panelShown = 0;
    std::uint8_t panelRows = 0;
    std::int32_t panelRowsUsed = 0;
    std::int32_t panelSlotsDrawn = 0;
    std::vector<AUXEFFECTENTRY> panelEffects;  // the working list, kept for its room
    // clocks
    float lastUpdateTime = 0.0f;
    float lastDrawTime = 0.0f;
    float panelDrawTime = 0.0f;
    AUXTARGETINFO panelCopy;
    // world change
    std::int32_t worldChangeState = WorldChangeChecking;
    float worldChangeCheckTime = 0.0f;
    kvVector3 ownPosition{0.0f, 0.0f, 0.0f};
    std::int32_t ownWorldId = -1;
    std::uint8_t warningSuppressed = 0;
    float warningSuppressionLeft = 0.0f;
    std::uint8_t nearestZoneFound = 0;
    AUXWORLDCHANGEZONE nearestZone;
    float nearestZoneDistance = 0.0f;
    float nearestZoneHeight = 0.0f;
    std::string destinationName;
    std::int32_t zoneWalks = 0;
    // mission markers
    std::int32_t missionMarkerCount = 0;
    std::array<std::int32_t, MaxMissionMarkers> missionMarkers{};
    // camera
    kvVector3 cameraForward{0.0f, 0.0f, 0.0f};
    kvVector3 cameraRight{0.0f, 0.0f, 0.0f};
    kvVector3 cameraPosition{0.0f, 0.0f, 0.0f};
    float cameraRightDot = 0.0f;
    // markers and bubbles drawn in the last frame
    std::array<MarkerDrawn, 64> markersDrawn{};
    std::size_t markersDrawnCount = 0;
    std::array<BubbleDrawn, 10> bubblesDrawn{};
    std::size_t bubblesDrawnCount = 0;
    // damage numbers
    std::array<AUXDAMAGESLOT, DamageSlotCount> damageSlots{};
    std::uint32_t damageAnimationFlags = 0;
    std::mt19937 damageRandom{std::random_device{}()};
    // chat bubbles
    std::uint8_t chatBubbles = 0;
    std::unique_ptr<IFACERECENTLIST> recentList;
    std::unique_ptr<IFACETEXTBUFFER> textBuffer;
    std::unique_ptr<IFACETEXTBOX> textBox;  // drawn by the bubbles, not listed as a child
    // mail
    std::int32_t mailCount = 0;
    float mailTimeLeft = 0.0f;
    std::int32_t contextTarget = NoContextTarget;
    // ping log
    std::uint8_t pingLog = 0;
    float pingLogTimeLeft = 0.0f;
    IFACECOMPASS* compass;  // not owned
    // per drawn frame
    bool gmInfoHidden = false;
    bool healthKnown = false;
    std::array<AuxLayer, 16> layersDrawn{};
    // effect column
    std::vector<std::pair<std::uint16_t, std::string>> effectTooltips;
    std::int32_t effectRowsAsked = 0;
    std::int32_t effectRowsDrawn = 0;
    std::size_t layersDrawnCount = 0;
};

// --- text functions (names and texts may come from the server)

// An effect's remaining seconds as its row writes them: empty at 0 and from 999, and
// values from 10 rounded up to the next ten.
std::string FormatEffectRemaining(std::int32_t remaining);

// Upper-cases every non-blank character that starts the text or follows white space.
std::string CapitalizeWords(const std::string& text);
// Removes white space at both ends; alphanumericOnly also removes every character that is
// no letter or digit from both ends.
std::string TrimText(const std::string& text, bool alphanumericOnly);
// The text cut so that it fits the width at scale 1 (the width minus 1 with the
// ellipsis): the first character that makes it wider is kept, then "..." when asked. A
// font that gives "..." no width keeps the whole text; no font keeps it too.
std::string TruncateToWidth(const std::string& text, std::int32_t width, FONTBITMAP* font, bool ellipsis);
// Every occurrence replaced, left to right, the scan going on behind each replacement. An
// empty pattern leaves the text as it is.
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);
std::string RemoveAll(const std::string& text, const std::string& pattern);
struct IFACECOLOR;
// The billboard's text: each line begins with three colour bytes (none of them 0) and
// ends with the escape backslash-n; the name line keeps at most 255 characters, each break
// inside it starting the name colour again. Empty clan or faction texts give no line.
std::string ComposeBillboardText(const std::string& nameLine, const IFACECOLOR& nameColour, const std::string& clan,
                                 const std::string& faction, const IFACECOLOR& lineColour);
// The edge of the corner brackets of a box on screen: an eighth of its side plus 1, at most 32.
std::int32_t BracketSize(std::int32_t width, std::int32_t height);
// The decimal magnitude of a damage value, without sign; the smallest 32-bit value too.
std::string FormatDamageValue(std::int32_t value);
// One line of an edge marker's label into out (64 bytes): at most 63 characters, a longer
// line cut to 60 and "..."; gives the length written.
std::size_t CutMarkerLabelLine(std::string_view line, char* out);
// The health fill of a marker bar bw wide: percent of bw - 1, held inside the bar.
std::int32_t MarkerFillWidth(std::int32_t percent, std::int32_t barWidth);
// The target panel's slots: mail and psi entries left out, every drug folded into the
// first, which keeps the soonest to end and counts them all. out is cleared first.
void FoldPanelEffects(std::span<const AUXEFFECTENTRY> effects, std::vector<AUXEFFECTENTRY>& out);
// A panel gauge's height of 30: empty for a total of 0, full for more left than the total.
std::int32_t PanelGaugeHeight(std::uint16_t remaining, std::uint16_t total);
// "P", "A", "D" for the first three flags set, a blank when any was written, "R", "C", "S"
// for the last three; "N/A" when nothing is set.
std::string FormatStatusLetters(const std::array<std::uint8_t, 6>& flags);
