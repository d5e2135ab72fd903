/*
 * Draws the world map popup: a tiled terrain picture, a blinking marker for the world the host
 * names, and overlays that three buttons switch. Open loads the picture, places the marker, copies
 * the colours and builds once the table of which outposts reach which square; Close gives the
 * pictures back. While an overlay is on, Draw asks the host for the outpost records, three bytes
 * apiece, and hands them to the ownership or sector drawing. The owner grid is kept between frames
 * and worked out again when gridDirty is set.
 */
#include "iface/ifaceworldmapwindow.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <algorithm>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "kelvara/baseclient.h"
#include "worldactor/charsys/factionlookups.h"

namespace {

// Reference rectangle of square (c, r) on an 800 x 600 screen.
constexpr std::int32_t ifaceworldmapwindow_Left = 28, ifaceworldmapwindow_Top = 33;
constexpr std::int32_t ifaceworldmapwindow_SquareWidth = 43, ifaceworldmapwindow_SquareHeight = 44;
constexpr std::int32_t ifaceworldmapwindow_Factions = 16;

const float ifaceworldmapwindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};
const float ifaceworldmapwindow_SwatchBack[4] = {100.0f, 100.0f, 100.0f, 255.0f};

// Answers a reference, so the result must outlive the call: without a colour set it refers to a
// static fallback and not to a temporary.
const IFACECOLOR& ifaceworldmapwindow_Colour(IFACECOLOR IFACECOLORSET::*which) {
    static const IFACECOLOR white{};
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? colors->*which : white;
}

// The window is both parent and listener, so clicks arrive in its OnButtonClick. The caller still
// has to add the button to the child list, which then owns it.
IFACETEXTBUTTON* ifaceworldmapwindow_Button(IFACEWORLDMAPWINDOW* window, std::int32_t left, std::int32_t right,
                                            std::int32_t top, const char* caption) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::IfaceBig);
    const std::int32_t height = font ? font->GetLineHeight() : 16;
    const RECT rect{left, top, right, top + height};
    auto* button = new IFACETEXTBUTTON(window, &rect, window, nullptr);
    button->SetText(caption, font);
    button->SetActive(1);
    button->SetColor(0.5f, -1.0f, 1.5f);
    return button;
}

// The base constructor wants a pointer, and no member of the window exists yet to hold the
// rectangle, so it lives in a static. The next call overwrites it.
const RECT& ifaceworldmapwindow_Place() {
    static RECT place;
    place = IFACEWORLDMAPWINDOW::PlaceFor(ScreenWidth, ScreenHeight);
    return place;
}

// Low byte first, put together by hand so that neither alignment nor the byte order of the machine
// matters: D0 07 gives 0x07D0, which is 2000.
std::uint16_t ifaceworldmapwindow_U16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

IFACEWORLDMAPWINDOW::IFACEWORLDMAPWINDOW(IFACEOBJECT* parent)
    : IFACEPOPUPWINDOW(parent, &ifaceworldmapwindow_Place(), nullptr) {
    // Keeps a stored open bit from opening the map through ApplyOpenState. The null name above
    // also means that no layout is saved or loaded for it.
    SetState(StateKeepClosed);
    const std::int32_t row = height - 20;
    factionsButton = ifaceworldmapwindow_Button(this, 30, 100, row, "FACTIONS");
    AddChild(factionsButton);
    citiesButton = ifaceworldmapwindow_Button(this, 110, 180, row, "CITIES");
    AddChild(citiesButton);
    sectorsButton = ifaceworldmapwindow_Button(this, 190, 240, row, "SEC");
    AddChild(sectorsButton);
}

// The window may be destroyed while still open, so this repeats what Close gives back. The buttons
// go with the child list in the base destructor.
IFACEWORLDMAPWINDOW::~IFACEWORLDMAPWINDOW() {
    ReleaseTerrain();
    marker.Release();
}

RECT IFACEWORLDMAPWINDOW::PlaceFor(std::int32_t w, std::int32_t h) {
    struct Size {
        std::int32_t width, height;
    };
    constexpr Size exact[] = {{800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}};
    for (const Size& s : exact)
        if (w == s.width && h == s.height) return RECT{0, 0, w, h};
    // Other screens get the largest listed size that fits both ways, centred. On 1920 x 1080 the
    // height rules out 1600 x 1200, so 1280 x 960 is placed at left 320, top 60. A screen below
    // 800 x 600 still gets that size, with negative offsets: 640 x 480 gives -80 and -60.
    Size chosen{800, 600};
    for (const Size& s : {Size{1600, 1200}, Size{1280, 960}, Size{1024, 768}})
        if (s.width <= w && s.height <= h) {
            chosen = s;
            break;
        }
    const std::int32_t left = (w - chosen.width) / 2, top = (h - chosen.height) / 2;
    return RECT{left, top, left + chosen.width, top + chosen.height};
}

// The thresholds must match those of PlaceFor, so that the picture is as large as the window and
// the overlays, scaled by the window size, fall on the right places.
IFACEWORLDMAPWINDOW::Terrain IFACEWORLDMAPWINDOW::TerrainFor(std::int32_t w, std::int32_t h) {
    if (w >= 1600 && h >= 1200) return {".\\gfx\\maps\\terrain_1600.bmp", 1600, 1200};
    if (w >= 1280 && h >= 960) return {".\\gfx\\maps\\terrain_1280.bmp", 1280, 960};
    if (w >= 1024 && h >= 768) return {".\\gfx\\maps\\terrain_1024.bmp", 1024, 768};
    return {".\\gfx\\maps\\terrain_800.bmp", 800, 600};
}

// The class serves as a grid value in city mode: 1 and 2 pick the colours and the two legend lines
// of that mode, 0 leaves the square undrawn. Owners past the table count as 0.
std::uint8_t IFACEWORLDMAPWINDOW::CityClass(std::uint8_t owner) {
    static constexpr std::uint8_t classes[16] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 0, 2, 2, 2, 2};
    return owner < 16 ? classes[owner] : 0;
}

bool IFACEWORLDMAPWINDOW::AddInfluence(Influence& squares, std::uint16_t outpost, std::int32_t column, std::int32_t row) {
    // Negative squares would index before the grid.
    if (column < 0 || column >= Columns || row < 0 || row >= Rows) return false;
    std::vector<std::uint16_t>& listed = squares[row][column];
    // An outpost counts once per square. A repeated row would otherwise give it two votes in
    // ComputeOwnership.
    if (std::find(listed.begin(), listed.end(), outpost) != listed.end()) return false;
    listed.push_back(outpost);
    return true;
}

IFACEWORLDMAPWINDOW::Influence IFACEWORLDMAPWINDOW::BuildInfluence() {
    Influence out{};
    if (!Def::HasDatabase()) return out;
    for (const Def::OutpostInfluence& group : Def::GetOutpostInfluences())
        for (const Def::Detail::OutpostInfluenceRow& row : group.Rows)
            AddInfluence(out, static_cast<std::uint16_t>(group.EntryId), row.MapSquareX, row.MapSquareY);
    return out;
}

// Each record is an outpost id in two bytes, then a byte with the owner in its low half; the high
// half is left to DrawSectors. D0 07 23 means outpost 2000 with owner 3. The outposts that reach a
// square vote, and the owner or class with the most votes takes it.
IFACEWORLDMAPWINDOW::Grid IFACEWORLDMAPWINDOW::ComputeOwnership(std::span<const std::uint8_t> records,
                                                                const Influence& influence, bool cities) {
    Grid out{};
    // A later record of the same outpost replaces an earlier one.
    std::vector<std::int16_t> owner(65536, -1);
    for (std::size_t at = 0; at + 3 <= records.size(); at += 3)
        owner[ifaceworldmapwindow_U16(&records[at])] = static_cast<std::int16_t>(records[at + 2] & 0x0F);
    for (std::int32_t r = 0; r < Rows; ++r)
        for (std::int32_t c = 0; c < Columns; ++c) {
            std::array<std::int32_t, 16> counts{};
            for (std::uint16_t id : influence[r][c]) {
                // Minus one marks an outpost without a record; it has no vote. The table spans all
                // 16-bit ids, so the index needs no range test.
                if (owner[id] < 0) continue;
                const auto value = static_cast<std::uint8_t>(owner[id]);
                ++counts[cities ? CityClass(value) : value];
            }
            // A tie counts only at the highest number, so a later, larger count clears it: one
            // vote each for 1 and 2 and two for 3 gives 3. In city mode classes are added up
            // first: owners 1, 2 and 8 tie as factions and give 0, but as classes give 1 by two
            // votes to one. Value 0 votes as well and can win, which leaves the square empty.
            std::int32_t best = 0, bestCount = 0;
            bool tie = false;
            for (std::int32_t v = 0; v < 16; ++v) {
                if (counts[v] > bestCount) {
                    best = v;
                    bestCount = counts[v];
                    tie = false;
                } else if (counts[v] == bestCount && bestCount > 0) {
                    tie = true;
                }
            }
            out[r][c] = tie ? 0 : static_cast<std::uint8_t>(best);
        }
    return out;
}

// One bit for each neighbour with the same value: 1 above, 2 right, 4 below, 8 left. Squares
// beyond the grid count as different, so the map's border gets an edge. DrawOwnership turns the
// bits into a tile position, so their order must match the overlay picture.
std::uint8_t IFACEWORLDMAPWINDOW::EdgeBits(const Grid& grid, std::int32_t c, std::int32_t r) {
    if (c < 0 || c >= Columns || r < 0 || r >= Rows) return 0;
    const std::uint8_t g = grid[r][c];
    const auto same = [&](std::int32_t cc, std::int32_t rr) {
        return cc >= 0 && cc < Columns && rr >= 0 && rr < Rows && grid[rr][cc] == g;
    };
    std::uint8_t bits = 0;
    if (same(c, r - 1)) bits |= 1;
    if (same(c + 1, r)) bits |= 2;
    if (same(c, r + 1)) bits |= 4;
    if (same(c - 1, r)) bits |= 8;
    return bits;
}

// The tiles leave the engine before they are released and deleted. Clearing the pointer lets Open,
// Close and the destructor call this in any order, and makes Draw skip the picture.
void IFACEWORLDMAPWINDOW::ReleaseTerrain() {
    if (!terrain) return;
    terrain->DetachFromEngine();
    terrain->Release();
    delete terrain;
    terrain = nullptr;
}

// Expects terrain to be null already: terrainOwner is replaced here, and tiles still held would
// lose their maker. On each failure terrain stays null and the map works without its picture.
void IFACEWORLDMAPWINDOW::LoadTerrain() {
    const Terrain choice = TerrainFor(ScreenWidth, ScreenHeight);
    terrainFile = choice.file;
    mapWidth = choice.width;
    mapHeight = choice.height;
    HOSTCONTEXT* context = GetIFACEContext();
    GENMGR* manager = context ? context->engineManager : nullptr;
    if (!manager) return;
    // The map is shown without its picture when the file is missing or cannot be read.
    kvBitmap* bitmap = nullptr;
    try {
        bitmap = manager->LoadBitmap(choice.file);
    } catch (const EXCEPTION&) {
        bitmap = nullptr;
        LogMessage("@WIFACEWORLDMAPWINDOW: the terrain picture %s cannot be read; no map image", choice.file);
        return;
    }
    if (!bitmap) {
        LogMessage("@WIFACEWORLDMAPWINDOW: the terrain picture %s is missing; no map image", choice.file);
        return;
    }
    // The tiles keep their maker: it lives as long as they do.
    terrainOwner = GFXUTIL(manager);
    kvBitmap_Info info{};
    kvBitmap_GetInfo(bitmap, &info, nullptr);
    TILEDBITMAP* tiles = nullptr;
    try {
        tiles = terrainOwner.CreateTiledBitmap(bitmap, TileSide, TileSide, info.Format);
    } catch (const EXCEPTION&) {
        tiles = nullptr;
    }
    // A bitmap the engine still lists is left to it rather than destroyed under it.
    bool removed = true;
    try {
        manager->RemoveBitmap(bitmap);
    } catch (const EXCEPTION&) {
        removed = false;
    }
    // The loaded bitmap was needed only for cutting, so it goes whether or not the tiles were
    // made.
    if (removed) manager->DestroyBitmap(bitmap);
    if (!tiles) {
        LogMessage("@WIFACEWORLDMAPWINDOW: the terrain picture %s cannot be cut into tiles; no map image", choice.file);
        return;
    }
    if (!tiles->AttachToEngine()) {
        LogMessage("@WIFACEWORLDMAPWINDOW: the tiles of %s are not attached; no map image", choice.file);
        // Until they are stored in terrain the tiles belong to this method, so it has to free them
        // itself on this path.
        tiles->Release();
        delete tiles;
        return;
    }
    terrain = tiles;
}

void IFACEWORLDMAPWINDOW::CopyColours() {
    const IFACECOLORSET* set = GetIFACEColorSet();
    IFACECOLOR grey{};
    if (set) grey = set->Grey;
    // Filling first gives the slots not named below, such as 7, 12 and 13, a defined colour. The
    // index is the owner value from the records; slots 1 and 2 also colour the two classes of city
    // mode.
    colours.fill(grey);
    if (!set) return;
    colours[1] = set->CityAdmin;
    colours[2] = set->OpalEstates;
    colours[3] = set->Next;
    colours[4] = set->VertexTechnologies;
    colours[5] = set->BioTech;
    colours[6] = set->NovaPharma;
    colours[8] = set->RiptideSyndicate;
    colours[9] = set->JadeSerpent;
    colours[10] = set->VessanSect;
    colours[11] = set->HiredBlades;
    colours[14] = set->AshenWings;
    colours[15] = set->DuskGuardian;
    colours[16] = set->Kelvara;
    colours[17] = set->DoV;
}

bool IFACEWORLDMAPWINDOW::Open() {
    const bool opened = IFACEPOPUPWINDOW::Open();
    // Open may be called on a window that is already open, and LoadTerrain would then drop the old
    // tiles without freeing them.
    ReleaseTerrain();
    LoadTerrain();
    marker.Take(MarkerTexture, SkinGroup);
    // Negative means no marker. It stays so when the host does not answer, the database is absent
    // or the world has no row.
    markerX = markerY = -1;
    gridDirty = 1;
    HOSTCONTEXT* context = GetIFACEContext();
    std::int32_t world = 0;
    if (context && context->host && context->host->Receive(HostMessage::ClientWorldId, sizeof world, &world)) {
        if (const Def::Map* row = Def::HasDatabase() ? FindMapDef(world) : nullptr) {
            markerX = static_cast<std::int32_t>(row->WorldMapRefX);
            markerY = static_cast<std::int32_t>(row->WorldMapRefY);
        }
    }
    CopyColours();
    // The table depends on the definitions alone, so one build lasts for the window's life.
    // Without a database the flag stays off and the next Open tries again.
    if (!influenceBuilt && Def::HasDatabase()) {
        influence = BuildInfluence();
        influenceBuilt = true;
    }
    return opened;
}

bool IFACEWORLDMAPWINDOW::Close() {
    const bool closed = IFACEPOPUPWINDOW::Close();
    ReleaseTerrain();
    marker.Release();
    return closed;
}

// Factions and cities share one grid and exclude each other: a click clears the other mode, flips
// its own and marks the grid for a new count. A second click on the same button turns the overlay
// off. The map's own buttons must not reach the base method, which would close the window.
void IFACEWORLDMAPWINDOW::OnButtonClick(IFACEOBJECT* button) {
    if (button == factionsButton) {
        citiesOn = 0;
        gridDirty = 1;
        factionsOn = !factionsOn;
    } else if (button == citiesButton) {
        factionsOn = 0;
        gridDirty = 1;
        citiesOn = !citiesOn;
    } else if (button == sectorsButton) {
        // Sector names are read straight from the records and not from the grid, so nothing is
        // marked here.
        sectorsOn = !sectorsOn;
    } else {
        IFACEPOPUPWINDOW::OnButtonClick(button);
    }
}

// The span points into the memory the host answered with and is not a copy, so Draw asks again
// each frame instead of keeping it. An empty list is still a success.
bool IFACEWORLDMAPWINDOW::AskOutposts(std::span<const std::uint8_t>* records) {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->host) return false;
    CLIENTCACHELOOKUP lookup{OutpostListKind, 0, nullptr, 0};
    if (!context->host->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup) || !lookup.data) return false;
    // The length is in bytes; a broken last record is not read.
    *records = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(lookup.data), lookup.length - lookup.length % 3);
    return true;
}

void IFACEWORLDMAPWINDOW::DrawOwnership(kvBitmap* overlay, std::span<const std::uint8_t> records, std::int32_t x,
                                        std::int32_t y, std::int32_t w, std::int32_t h) {
    if (gridDirty) {
        grid = ComputeOwnership(records, influence, citiesOn != 0);
        gridDirty = 0;
    }
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    if (overlay) {
        for (std::int32_t r = 0; r < Rows; ++r)
            for (std::int32_t c = 0; c < Columns; ++c) {
                const std::uint8_t g = grid[r][c];
                if (!g) continue;
                // Squares are laid out in 800 x 600 units and then scaled. Multiplying before
                // dividing, by the same formula for both sides, makes the right edge of one square
                // the left edge of the next, without gaps. Column 1 starts at 71, which is 142 on
                // a map 1600 wide.
                const std::int32_t left = ifaceworldmapwindow_Left + ifaceworldmapwindow_SquareWidth * c;
                const std::int32_t top = ifaceworldmapwindow_Top + ifaceworldmapwindow_SquareHeight * r;
                const RECT dest{left * w / 800 + x, top * h / 600 + y,
                                (left + ifaceworldmapwindow_SquareWidth) * w / 800 + x,
                                (top + ifaceworldmapwindow_SquareHeight) * h / 600 + y};
                const std::uint8_t bits = EdgeBits(grid, c, r);
                // The overlay picture holds 4 x 4 tiles of 64 pixels: the bits for above and right
                // choose the column, below and left the row. Bits 6, right and below alike, give
                // column 2 and row 1, so the tile at 128, 64.
                const std::int32_t sx = (bits & 3) * 64, sy = (bits / 4) * 64;
                const RECT source{sx, sy, sx + 63, sy + 63};
                gfx.DrawBitmapRect(overlay, &source, &dest, 1.0f, colours[g < ColourCount ? g : 0], OverlayFlags);
            }
    }
    if (context && context->host && context->host->GetManager(FactionManager)) DrawLegend(x, y, h);
}

void IFACEWORLDMAPWINDOW::DrawLegend(std::int32_t x, std::int32_t y, std::int32_t h) {
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    std::vector<std::int32_t> listed;
    // Called with one of the two modes on, so without factions it is city mode, with its two fixed
    // lines. A faction is listed only when its attributes can be read and mark it as affected.
    if (factionsOn) {
        for (std::int32_t f = 0; f < ifaceworldmapwindow_Factions; ++f) {
            BYTE affected = 0;
            if (GetFactionAttributes(f, &affected, nullptr) && affected) listed.push_back(f);
        }
    }
    const auto n = factionsOn ? static_cast<std::int32_t>(listed.size()) : 2;
    const IFACECOLORSET* set = GetIFACEColorSet();
    const float* black = set ? static_cast<const float*>(set->Black) : nullptr;
    const float* text = ifaceworldmapwindow_Colour(&IFACECOLORSET::DefaultText);
    // The box grows upwards from 48 pixels above the window's bottom, which leaves room for the
    // buttons. With h 600 and two lines it runs from 520 to 552.
    const std::int32_t boxTop = y + h - 16 * n - 48;
    gfx.DrawBitmap(nullptr, x + 30, boxTop, 1.0f, 150, 16 * n, black, IFACE_DrawFlags);
    gfx.DrawFrame(x + 30, boxTop, 1.0f, 150, 16 * n, text, IFACE_DrawFlags);
    const std::shared_ptr<IFACEFont>& face = GetHudFont(HudFont::Iface);
    FONTBITMAP* font = face ? face->GetBitmap() : nullptr;
    // Without an attached font the captions are left out, but the box and the colour swatches are
    // still drawn.
    const bool write = font && font->Attached;
    const auto label = [&](const char* caption, std::int32_t at, std::int32_t top) {
        if (!write || !caption) return;
        font->Begin(IFACE_DrawFlags, nullptr);
        font->DrawText(caption, static_cast<float>(at), static_cast<float>(top), 1.0f, text);
        font->End();
    };
    if (factionsOn) {
        for (std::int32_t line = 0; line < n; ++line) {
            const std::int32_t k = listed[line];
            const std::int32_t t = y + h - 16 * n - 46 + 16 * line;
            label(GetFactionName(k), x + 60, t - 2);
            // The grey plate goes first, so a colour that is partly transparent mixes with grey
            // and not with the black box.
            gfx.DrawBitmap(nullptr, x + 40, t, 1.0f, 16, 10, ifaceworldmapwindow_SwatchBack, IFACE_DrawFlags);
            gfx.DrawBitmap(nullptr, x + 40, t, 1.0f, 16, 10, colours[k], IFACE_DrawFlags);
        }
    } else {
        const char* captions[2] = {"Pro CityAdmin", "Anti CityAdmin"};
        for (std::int32_t line = 0; line < 2; ++line) {
            const std::int32_t v = y + h - 16 * n - 48 + 16 * line;
            label(captions[line], x + 60, v);
            gfx.DrawBitmap(nullptr, x + 40, v + 2, 1.0f, 16, 10, colours[1 + line], IFACE_DrawFlags);
        }
    }
}

void IFACEWORLDMAPWINDOW::DrawSectors(std::span<const std::uint8_t> records, std::int32_t x, std::int32_t y,
                                      std::int32_t w, std::int32_t h) {
    HOSTCONTEXT* context = GetIFACEContext();
    const std::shared_ptr<IFACEFont>& face = GetHudFont(HudFont::Iface);
    FONTBITMAP* font = face ? face->GetBitmap() : nullptr;
    // Leaves before Begin, and the loop below skips with continue, so each Begin is matched by its
    // End.
    if (!context || !context->texts || !font || !font->Attached) return;
    const std::int32_t line = face->GetLineHeight();
    const float* colour = ifaceworldmapwindow_Colour(&IFACECOLORSET::DefaultText);
    font->Begin(IFACE_DrawFlags, nullptr);
    for (std::size_t at = 0; at + 3 <= records.size(); at += 3) {
        const std::int32_t f = ifaceworldmapwindow_U16(&records[at]);
        const std::uint8_t s = records[at + 2];
        // The high half of the third byte picks the text: 0x23 reads entry SectorTexts + 2. A
        // record whose text is missing is skipped.
        const char* name = context->texts->GetText(static_cast<WORD>(SectorTexts + (s >> 4)), SectorSection);
        if (!name) continue;
        // Ids run from 2000 in rows of 20, counted from the bottom of the map. Outpost 2045 gives
        // n 45, so column 5 and row 12 - 2 = 10. Taking off half a square puts column 1 and row 1
        // in the middle of the first square; on 800 x 600 this one lands at 224, 455 from the
        // window's corner.
        const std::int32_t n = f - 2000;
        const auto px = static_cast<std::int32_t>(std::trunc(((n % 20) * 43.764706 + 28 - 21.882353) * w / 800 + x));
        const auto py = static_cast<std::int32_t>(std::trunc(((12 - n / 20) * 44.5 + 33 - 22.25) * h / 600 + y));
        // Half the text width and half the line height are taken off, so the name is centred on
        // the point.
        font->DrawText(name, static_cast<float>(px - font->GetTextWidth(name, 1.0f) / 2),
                       static_cast<float>(py - line / 2), 1.0f, colour);
    }
    font->End();
}

bool IFACEWORLDMAPWINDOW::Draw(float time) {
    if (!open || !visible) return true;
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    const std::int32_t w = width, h = height;

    if (terrain)
        gfx.DrawTiledBitmap(terrain, (ScreenWidth - mapWidth) / 2, (ScreenHeight - mapHeight) / 2, TerrainDepth,
                            mapWidth, mapHeight, nullptr, IFACE_DrawFlags);

    if (factionsOn || citiesOn || sectorsOn) {
        auto* overlay = context && context->textureManager
                            ? static_cast<kvBitmap*>(context->textureManager->Peek(OverlayTexture, SkinGroup))
                            : nullptr;
        std::span<const std::uint8_t> records;
        if (!AskOutposts(&records)) {
            // The records are gone for now, so the grid is counted afresh when the host answers
            // again.
            gridDirty = 1;
        } else {
            if (factionsOn || citiesOn) DrawOwnership(overlay, records, x, y, w, h);
            if (sectorsOn) DrawSectors(records, x, y, w, h);
        }
    }

    // The marker blinks with the whole part of time: shown at 4.2, hidden at 3.7. The finite test
    // comes first because infinity or NaN cannot be converted to an integer.
    if (markerX >= 0 && markerY >= 0 && marker.Get() && std::isfinite(time) &&
        static_cast<std::int64_t>(std::trunc(std::fabs(time))) % 2 == 0) {
        // A copy, so that the changed alpha does not reach the shared colour set.
        IFACECOLOR colour = ifaceworldmapwindow_Colour(&IFACECOLORSET::Default);
        colour.c[3] = 200.0f;
        const RECT source{224, 224, 256, 256};
        // Marker positions are in 640 x 480 units, unlike the 800 x 600 of the squares. Taking off
        // 16 centres the 32 pixel picture: 320 on a map 1024 wide gives 512, so it starts at 496.
        gfx.DrawBitmapPart(marker.Get(), &source, x + markerX * w / 640 - 16, y + markerY * h / 480 - 16, 1.0f,
                           colour, IFACE_DrawFlags);
    }

    // The base draws the children, so it runs after the terrain and the overlays to bring the
    // buttons in later than the map.
    IFACEPOPUPWINDOW::Draw(time);
    const float* frame = ifaceworldmapwindow_Colour(&IFACECOLORSET::Default);
    for (IFACETEXTBUTTON* button : {factionsButton, citiesButton, sectorsButton}) {
        std::int32_t bx = 0, by = 0;
        button->AddScreenOffset(&bx, &by);
        // The frame starts one pixel above the button and is two pixels taller, so its top and
        // bottom lines stay clear of the caption.
        gfx.DrawFrame(bx, by - 1, 1.0f, button->GetWidth(), button->GetHeight() + 2, frame, IFACE_DrawFlags);
    }
    return true;
}
