// The billboard over the current target: its brackets, name, clan and faction lines and
// health bar.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"
#include "definitions/factiontable.h"
#include "kelvara/baseclient.h"
#include "worldactor/charsys/factionlookups.h"

namespace {

constexpr std::uint16_t ifaceauxwindow_billboard_BracketTexture = 112;
constexpr std::uint32_t ifaceauxwindow_billboard_MsgLevel = 1003;
constexpr std::uint32_t ifaceauxwindow_billboard_MsgKind = 42;
constexpr std::uint32_t ifaceauxwindow_billboard_MsgAway = 8004;
constexpr std::uint32_t ifaceauxwindow_billboard_MsgTitle = 8025;
constexpr std::uint16_t ifaceauxwindow_billboard_TitleOwn = 28;
constexpr std::uint16_t ifaceauxwindow_billboard_TitleFaction = 19;
constexpr std::uint16_t ifaceauxwindow_billboard_TitleText = 320;
constexpr std::uint16_t ifaceauxwindow_billboard_TextGroup = 3;
constexpr WORD ifaceauxwindow_billboard_ClanName = 4;
constexpr WORD ifaceauxwindow_billboard_ClanRankName = 5;
constexpr std::size_t ifaceauxwindow_billboard_NameLine = 255;
// This limit also holds for faction names and titles, since every text that goes through the cut
// below gets it.
constexpr std::size_t ifaceauxwindow_billboard_ClanText = 255;
constexpr float ifaceauxwindow_billboard_Z = 10.0f;

// The three colour bytes a line starts with; none is 0, so the text stays one string.
void ifaceauxwindow_billboard_Colour(std::string& text, const IFACECOLOR& colour) {
    // Only red, green and blue bytes are stored, so a colour's fourth component never reaches the
    // text. A component of 0 is stored as 1 and one of 300 as 255.
    for (int i = 0; i < 3; ++i)
        text.push_back(static_cast<char>(std::clamp(static_cast<int>(colour.c[i]), 1, 255)));
}

// A text of the name cache up to its first line break, and no longer than a line.
std::string ifaceauxwindow_billboard_Cut(const char* text, std::size_t bound = 4096) {
    // The bounded length search lets a block without a terminating zero be read up to its bound,
    // and a null pointer gives an empty text.
    std::string cut = text ? std::string(text, strnlen(text, bound)) : std::string();
    const std::size_t brk = cut.find("\\n");
    if (brk != std::string::npos) cut.resize(brk);
    if (cut.size() > ifaceauxwindow_billboard_ClanText) cut.resize(ifaceauxwindow_billboard_ClanText);
    return cut;
}

// A name of the server's cache: no further than its block, cut at its first line break.
std::string ifaceauxwindow_billboard_Lookup(HOSTCONTEXT* context, WORD kind, std::int32_t key) {
    // Each failure here ends in an empty string, which the caller takes as a reason to leave that
    // part of the billboard out.
    if (!context || !context->host) return {};
    CLIENTCACHELOOKUP lookup{kind, static_cast<std::uint32_t>(key), nullptr, 0};
    if (!context->host->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup) || !lookup.data) return {};
    return ifaceauxwindow_billboard_Cut(static_cast<const char*>(lookup.data), lookup.length);
}

// The title the target holds: its own (kind 28), else its faction's rank (kind 19).
std::string ifaceauxwindow_billboard_Title(HOSTCONTEXT* context, BASEWORLDACTOR* actor, std::int32_t faction) {
    auto ask = [&](std::uint16_t kind) {
        // The eight-byte record carries the question and the answer: the kind goes into the first
        // two bytes and the value is read back from offset 4. A refused message counts as 0, which
        // means no title.
        std::uint8_t record[8] = {};
        std::memcpy(record, &kind, sizeof kind);
        std::int32_t value = 0;
        if (actor->ProcessMessage(ifaceauxwindow_billboard_MsgTitle, sizeof record, record))
            std::memcpy(&value, record + 4, sizeof value);
        return value;
    };
    std::int32_t id = -1;
    // An own title wins and uses text 320 itself. A faction title adds the faction number, so
    // faction 5 reads text 325.
    if (ask(ifaceauxwindow_billboard_TitleOwn) > 0)
        id = ifaceauxwindow_billboard_TitleText;
    else if (ask(ifaceauxwindow_billboard_TitleFaction) > 0)
        id = ifaceauxwindow_billboard_TitleText + faction;
    // The id is narrowed to 16 bits for the text call, so anything outside that range is turned
    // away first instead of wrapping round to another text. The starting value of -1 also ends
    // here when neither title is held.
    if (id < 0 || id > 0xFFFF || !context || !context->texts) return {};
    const char* text = context->texts->GetText(static_cast<WORD>(id), ifaceauxwindow_billboard_TextGroup);
    return text ? ifaceauxwindow_billboard_Cut(text) : std::string();
}

}  // namespace

// Builds the one string that DrawBillboard later reads byte by byte. A break is the two characters
// backslash and n, not a newline, and exactly three colour bytes must follow each one, because the
// drawing loop takes the next three bytes as a colour without looking at them.
std::string ComposeBillboardText(const std::string& nameLine, const IFACECOLOR& nameColour, const std::string& clan,
                                 const std::string& faction, const IFACECOLOR& lineColour) {
    // The name line is held to a line's length; every break inside it starts the name
    // colour again, so the text grows with the breaks instead of overflowing a buffer.
    const std::string line = nameLine.substr(0, ifaceauxwindow_billboard_NameLine);
    std::string text;
    text.reserve(line.size() + 64);
    ifaceauxwindow_billboard_Colour(text, nameColour);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
            text += "\\n";
            ifaceauxwindow_billboard_Colour(text, nameColour);
            ++i;
            continue;
        }
        text.push_back(line[i]);
    }
    // Clan and faction are appended unscanned, so they must hold no break of their own: the three
    // characters after it would be taken for a colour. The texts from DrawBillboard meet this
    // because they were cut at their first break. An empty text adds neither a line nor a break.
    if (!clan.empty()) {
        text += "\\n";
        ifaceauxwindow_billboard_Colour(text, lineColour);
        text += "[" + clan + "]";
    }
    if (!faction.empty()) {
        text += "\\n";
        ifaceauxwindow_billboard_Colour(text, lineColour);
        text += faction;
    }
    return text;
}

// Gives the side of a square bracket: an eighth of the shorter side plus one, at most 32. A box of
// 80 by 40 gives min(11, 6, 32) = 6, and an empty box still gives 1.
std::int32_t BracketSize(std::int32_t width, std::int32_t height) {
    return std::min({width / 8 + 1, height / 8 + 1, 32});
}

// Works in three stages: it asks the actor for its data through messages, composes the text, then
// projects the bounds and draws around the resulting box. The colour and subtitle in the target
// record are renewed before the box is tested, so they stay current while the target is off
// screen, whereas the typing effect advances only when the text is really drawn.
void IFACEAUXWINDOW::DrawBillboard(float time, BASEWORLDACTOR* actor) {
    HOSTCONTEXT* context = GetIFACEContext();
    GENMGR* engine = context ? context->engineManager : nullptr;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    if (!actor || !engine || !colors) return;
    float bounds[6] = {};
    if (!actor->ProcessMessage(MsgBounds, sizeof bounds, bounds)) return;

    // What the target tells about itself; a target that gives no record is no player.
    HUDCHARINFO info;
    info.requester = LocalActor();
    // The stored name is put in before the question, so it stays in use if the actor answers
    // without setting a name.
    info.name = target.name.c_str();
    const bool player = actor->ProcessMessage(MsgCharInfo, sizeof info, &info) != 0;
    std::string name;
    if (player) {
        name = info.name ? std::string(info.name, strnlen(info.name, 4096)) : target.name;
    } else {
        // Starts again from a default record, so that nothing a refused message may have written
        // is taken for player data.
        info = HUDCHARINFO{};
        const char* own = nullptr;
        name = actor->ProcessMessage(MsgName, sizeof own, &own) && own ? std::string(own, strnlen(own, 4096))
                                                                         : target.name;
        std::uint16_t level = 0;
        // The level is received in a 16-bit variable because the message size is taken from it,
        // and it is copied only if the actor answered.
        if (actor->ProcessMessage(ifaceauxwindow_billboard_MsgLevel, sizeof level, &level)) info.level = level;
    }
    // The first byte is the request and the second the answer, so the mark needs both a handled
    // message and a nonzero second byte.
    std::uint8_t away[2] = {8, 0};
    const bool isAway = actor->ProcessMessage(ifaceauxwindow_billboard_MsgAway, sizeof away, away) && away[1];

    // The result is not checked: zeros left in the array stand for no answer. Element 0 serves as
    // the type id and element 1 as the faction number in the extra lines further down.
    std::int32_t kindAndFaction[5] = {};
    actor->ProcessMessage(ifaceauxwindow_billboard_MsgKind, sizeof kindAndFaction, kindAndFaction);
    const std::int32_t typeId = kindAndFaction[0];
    if (info.level == 0 && typeId > 0) info.level = typeId;

    // Whether the target is in the local player's clan: the local actor's own record.
    bool clanMate = false;
    HUDCHARINFO own;
    BASEWORLDACTOR* local = LocalActor();
    own.requester = local;
    const bool ownKnown = local && local->ProcessMessage(MsgCharInfo, sizeof own, &own);
    // A refused record goes back to defaults because its faction is still used for the relation
    // below.
    if (!ownKnown) own = HUDCHARINFO{};
    // Only positive clan ids are compared. Otherwise two characters without a clan, both with id
    // 0, would count as clan mates.
    if (player && info.clanId > 0 && ownKnown) clanMate = own.clanId == info.clanId;
    const bool factions = GetFactionTable() != nullptr;
    const std::int32_t relation = factions ? GetFactionRelationClass(info.faction, own.faction) : 0;

    IFACECOLOR nameColour;
    if (clanMate) {
        nameColour = colors->BBClanMate;
        // The floor of 1 matches the lowest byte the text can hold, so the brackets and bar, which
        // use these floats directly, agree with the name.
        for (int i = 0; i < 3; ++i) nameColour.c[i] = std::max(nameColour.c[i], 1.0f);
    } else {
        GetSpiritlightColor(player ? info.spiritlight : 0, &nameColour);
    }
    IFACECOLOR lineColour = colors->BBClanMate;
    lineColour.c[3] = 255.0f;
    // Clan mates keep the clan colour whatever their faction, and so does everyone while there is
    // no faction table.
    if (!clanMate && factions) GetSympathyColor(relation, &lineColour);
    for (int i = 0; i < 3; ++i) lineColour.c[i] = std::max(lineColour.c[i], 1.0f);
    // The panel's colour, kept in the target record for the information panel.
    IFACECOLOR panel = colors->BBClanMate;
    panel.c[3] = 255.0f;
    // The conditional operator binds more loosely than the or, so either reason alone selects the
    // bad colour. A spiritlight of -64 is enough for a player, while -63 is not.
    if (!clanMate && factions) panel = relation == 3 || (player && info.spiritlight < -63) ? colors->BBBadFS : colors->BBGoodFS;
    std::copy(panel.c, panel.c + 4, target.colour);
    // Cleared for every target, so one that is no player cannot keep the previous subtitle. An
    // empty subtitle also turns off the rank display at the end.
    target.subtitle.clear();
    if (player) {
        // The longest case is two numbers of 11 characters with three between them, 25 plus the
        // terminating zero, which fits.
        char rank[32];
        if (typeId != 0)
            std::snprintf(rank, sizeof rank, "%d", info.secondRank);
        else
            std::snprintf(rank, sizeof rank, "%d / %d", info.combatRank, info.secondRank);
        target.subtitle = rank;
    }
    IFACECOLOR rankColour;
    GetCombatLevelColor(g_SharedHudState ? g_SharedHudState->ownInfo.combatRank : 0, info.combatRank, &rankColour);

    std::string clan;
    if (info.clanId > 0) {
        clan = ifaceauxwindow_billboard_Lookup(context, ifaceauxwindow_billboard_ClanName, info.clanId);
        // The key packs the clan id above the lowest four bits of the rank: clan 10 with rank 3
        // gives 10 * 16 + 3 = 163. The multiplication is unsigned because a large id would
        // overflow a signed one.
        const std::string rank = ifaceauxwindow_billboard_Lookup(
            context, ifaceauxwindow_billboard_ClanRankName,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(info.clanId) * 16u |
                                      static_cast<std::uint32_t>(info.clanRank & 15)));
        if (!clan.empty() && !rank.empty()) clan += ", " + rank;
    } else if (info.clanId < 0 && info.clanId != INT32_MIN) {
        clan = ifaceauxwindow_billboard_Cut(GetFactionName(-info.clanId));
    }
    std::string faction;
    if ((info.faction >= 1 && info.faction <= 16) || info.extraFaction > 0) {
        // A nonzero extra faction replaces the ordinary one and is looked up 100 higher, so 5
        // becomes 105. The sum is made in 64 bits so that the range test sees the true value. The
        // title below still goes by the ordinary faction.
        const std::int64_t shown = info.extraFaction != 0 ? static_cast<std::int64_t>(info.extraFaction) + 100 : info.faction;
        if (shown >= INT32_MIN && shown <= INT32_MAX)
            faction = ifaceauxwindow_billboard_Cut(GetFactionName(static_cast<std::int32_t>(shown)));
        if (!faction.empty()) {
            const std::string title = ifaceauxwindow_billboard_Title(context, actor, info.faction);
            if (!title.empty()) faction += ", " + title;
        }
    }
    const bool gmLines = QueryPlayer() != 0 && !gmInfoHidden;
    // The level prefix belongs to the extra information, so without those lines the plain name is
    // shown.
    std::string nameLine = gmLines && info.level >= 1 ? "[" + std::to_string(info.level) + "] " + name : name;
    if (isAway) nameLine += " [AFK]";
    const std::string text = ComposeBillboardText(nameLine, nameColour, clan, faction, lineColour);

    // The box on screen: the eight corners projected.
    float left = static_cast<float>(ScreenWidth + 1), top = static_cast<float>(ScreenHeight + 1);
    // The box starts inside out, so the first projected corner sets all four sides. If no corner
    // can be projected it stays that way and the size test below ends the drawing.
    float right = -1.0f, bottom = -1.0f;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the counter choose between the two bounds on each axis. Corner 5, with
        // bits 1 and 4 set, takes bounds 3, 1 and 5.
        kvVector3 world{bounds[(corner & 1) ? 3 : 0], bounds[(corner & 2) ? 4 : 1], bounds[(corner & 4) ? 5 : 2]};
        kvVector3 screen{0.0f, 0.0f, 0.0f};
        if (!engine->ProjectPoint(&world, &screen)) continue;
        left = std::min(left, screen.X);
        top = std::min(top, screen.Y);
        right = std::max(right, screen.X);
        bottom = std::max(bottom, screen.Y);
    }
    // Corners near the viewer can project very far out. Holding the box within 200 pixels of the
    // screen also keeps the values small enough for the integer conversion below.
    right = std::min(right, static_cast<float>(ScreenWidth + 200));
    bottom = std::min(bottom, static_cast<float>(ScreenHeight + 200));
    left = std::max(left, -200.0f);
    top = std::max(top, -200.0f);
    if (!(right - left > 0.0f) || !(bottom - top > 0.0f)) return;
    const float third = static_cast<float>(ScreenWidth) / 3.0f, thirdHeight = static_cast<float>(ScreenHeight) / 3.0f;
    // Limits the box to two thirds of the screen around its own centre. On a screen 1200 wide, a
    // box from 0 to 1000 has a half width of 500, above 400, and becomes 100 to 900.
    if ((right - left) / 2.0f > third) {
        const float centre = (left + right) / 2.0f;
        left = centre - third;
        right = centre + third;
    }
    if ((bottom - top) / 2.0f > thirdHeight) {
        const float centre = (top + bottom) / 2.0f;
        top = centre - thirdHeight;
        bottom = centre + thirdHeight;
    }
    const std::int32_t x0 = static_cast<std::int32_t>(left), y0 = static_cast<std::int32_t>(top);
    const std::int32_t x1 = static_cast<std::int32_t>(right), y1 = static_cast<std::int32_t>(bottom);

    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::NamePlate);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    const std::shared_ptr<IFACEFont>& small = GetHudFont(HudFont::Iface);
    if (glyphs && glyphs->Attached) {
        const std::int32_t h = font->GetLineHeight();
        std::int32_t breaks = 0;
        for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2)) ++breaks;
        // The height reserved above the box, with room for the bar when health is known. With a
        // line height of 12, one line and a bar, the block is 26: the text starts 26 above the box
        // and the bar 11 above it.
        const std::int32_t block = (healthKnown ? 2 * h + 2 : h + 1) + h * breaks;
        std::size_t shown = text.size();
        if (typingActive) {
            // The typing effect hides bytes from the end, and colour and break bytes count as
            // well. With 40 bytes and time left for 10, the first 30 are handled. The comparison
            // comes before the subtraction because an unsigned difference below zero would wrap to
            // a huge length.
            const auto hidden = static_cast<std::size_t>(std::max(0.0f, typingTimeLeft / TypingSecondsPerByte));
            shown = hidden >= shown ? 0 : shown - hidden;
        }
        float x = static_cast<float>(x0);
        float lineTop = static_cast<float>(y0 - block);
        IFACECOLOR colour = nameColour;
        std::size_t colourLeft = 0;
        glyphs->Begin(IFACE_DrawFlags, nullptr);
        for (std::size_t i = 0; i < shown; ++i) {
            // Each line starts with its three colour bytes.
            if (i == 0 || colourLeft > 0) {
                if (i == 0) colourLeft = 3;
                // The remaining count runs 3, 2, 1 and so fills components 0, 1 and 2. The
                // unsigned cast keeps a byte such as 200 from being read as a negative number.
                colour.c[3 - colourLeft] = static_cast<float>(static_cast<std::uint8_t>(text[i]));
                --colourLeft;
                continue;
            }
            // The look-ahead goes by the full text, not the revealed part, so a break of which
            // only the backslash is revealed is still taken as a break and never drawn as a
            // character.
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                ++i;
                x = static_cast<float>(x0);
                lineTop += static_cast<float>(h);
                colourLeft = 3;
                continue;
            }
            const char character[2] = {text[i], '\0'};
            // While typing, the newest revealed character is drawn in the effect colour. If the
            // newest byte belongs to a colour or a break, no character gets it.
            const bool last = typingActive && i + 1 == shown;
            glyphs->DrawText(character, x, lineTop, ifaceauxwindow_billboard_Z,
                             last ? static_cast<const float*>(colors->DefaultTextEffect) : colour);
            x += static_cast<float>(glyphs->GetCharWidth(text[i], 1.0f));
        }
        glyphs->End();
        if (typingActive) {
            // One draw takes at most a second off the effect, so a long pause between draws does
            // not finish it at once, and a clock that steps back does not lengthen it.
            typingTimeLeft -= std::clamp(time - lastDrawTime, 0.0f, 1.0f);
            if (!(typingTimeLeft > 0.0f)) typingActive = 0;
        }
        if (healthKnown) {
            GFXUTIL gfx(engine);
            IFACECOLOR bar = nameColour;
            for (int i = 0; i < 3; ++i) bar.c[i] *= 0.75f;
            const std::int32_t barTop = y0 - block / 2 + 2;
            // Scales health to 32 pixels, so 50 of 200 fills 8. The product is made in 64 bits to
            // avoid overflow, and a maximum of 0 is raised to 1 before the division.
            const std::int32_t fill = static_cast<std::int32_t>(static_cast<std::int64_t>(target.health) * 32 /
                                                                std::max(target.maxHealth, 1));
            for (std::int32_t row = 0; row < 9 && fill > 0; ++row)
                gfx.DrawLine(x0, barTop + row, ifaceauxwindow_billboard_Z, x0 + fill, barTop + row, 0, 0, bar,
                             IFACE_DrawFlags);
            gfx.DrawFrame(x0, barTop, ifaceauxwindow_billboard_Z, 33, 9, nameColour, IFACE_DrawFlags);
            if (small && small->GetBitmap() && small->GetBitmap()->Attached) {
                const std::string percent =
                    std::to_string(static_cast<std::int64_t>(target.health) * 100 / std::max(target.maxHealth, 1)) +
                    "%";
                const float white[4] = {255.0f, 255.0f, 255.0f, 150.0f};
                small->GetBitmap()->Begin(IFACE_DrawFlags, nullptr);
                small->GetBitmap()->DrawText(percent.c_str(), static_cast<float>(x0 + 6),
                                             static_cast<float>(y0 - block / 2 - 1), ifaceauxwindow_billboard_Z, white);
                small->GetBitmap()->End();
            }
        }
    }
    // This stands outside the name font's block, so these lines need only the small font and
    // appear even when the name cannot be drawn.
    if (gmLines && small && small->GetBitmap() && small->GetBitmap()->Attached) {
        FONTBITMAP* gm = small->GetBitmap();
        const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        // Each entry pairs an offset below the top of the box with its text. The id is shown for
        // every target, the rest only once health is known, and kind 0 gets no more than the
        // health line.
        std::vector<std::pair<std::int32_t, std::string>> lines{{5, "GID: " + std::to_string(target.actorId)}};
        if (healthKnown) {
            lines.push_back({20, "HP: " + std::to_string(target.health) + " / " + std::to_string(target.maxHealth)});
            if (target.kind == 31) {
                const char* faction = GetFactionName(kindAndFaction[1]);
                lines.push_back({35, std::string(faction ? faction : "") + " (" + std::to_string(kindAndFaction[1]) + ")"});
                lines.push_back({50, "Type ID: " + std::to_string(typeId)});
            } else if (target.kind != 0) {
                lines.push_back({35, "Buffs: " + FormatStatusLetters(target.statusFlags)});
                // Negative values are raised to 0 first, so they read N/A just as 0 does.
                const std::string drugs = std::to_string(std::max(target.drugValue, 0));
                lines.push_back({50, "Drugs: " + (drugs == "0" ? std::string("N/A") : drugs)});
            }
        }
        gm->Begin(IFACE_DrawFlags, nullptr);
        for (const auto& [offset, line] : lines)
            gm->DrawText(line.c_str(), static_cast<float>(x1), static_cast<float>(y0 + offset),
                         ifaceauxwindow_billboard_Z, white);
        gm->End();
    }
    // The rank goes at the right end, so it is left out on boxes of 75 pixels or less, where it
    // would crowd the name. The font can be used inside because glyphs is null whenever the font
    // is.
    if (!target.subtitle.empty() && x1 - x0 > 75 && glyphs && glyphs->Attached) {
        const std::int32_t h = font->GetLineHeight();
        DrawRankSymbols(x1, y0 - h - 10, info.combatRank, context, GetTexture(MarkerTexture), rankColour);
        // The width is measured first because the text is aligned to the right: its start is the
        // right edge minus this width.
        const std::int32_t w = glyphs->GetTextWidth(target.subtitle.c_str(), 1.0f);
        glyphs->Begin(IFACE_DrawFlags, nullptr);
        glyphs->DrawText(target.subtitle.c_str(), static_cast<float>(x1 - w), static_cast<float>(y0 - h - 6),
                         ifaceauxwindow_billboard_Z, rankColour);
        glyphs->End();
    }
    DrawCornerBrackets(x0, y0, x1, y1, nameColour);
}

// Draws four squares just inside the corners of the given box, all from one corner of the sheet.
// Without the managers or the texture nothing is drawn.
void IFACEAUXWINDOW::DrawCornerBrackets(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                        const float* colour) {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->engineManager || !context->textureManager) return;
    auto* sheet = static_cast<kvBitmap*>(
        context->textureManager->Peek(ifaceauxwindow_billboard_BracketTexture, TextureGroup));
    if (!sheet) return;
    const std::int32_t e = BracketSize(right - left, bottom - top);
    if (e <= 0) return;
    GFXUTIL gfx(context->engineManager);
    // The sheet's corner points to the top left; the others are mirrored outward.
    const RECT sources[4] = {{0, 0, e, e}, {e, 0, 0, e}, {0, e, e, 0}, {e, e, 0, 0}};
    const RECT places[4] = {{left, top, left + e, top + e},
                            {right - e, top, right, top + e},
                            {left, bottom - e, left + e, bottom},
                            {right - e, bottom - e, right, bottom}};
    for (int i = 0; i < 4; ++i)
        gfx.DrawBitmapRect(sheet, &sources[i], &places[i], ifaceauxwindow_billboard_Z, colour, IFACE_DrawFlags);
}
