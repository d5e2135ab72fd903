// The engine's built-in font sheet, the on-screen text queue drawn at every frame end
// and the statistics lines.
#include <cstdarg>
#include <cstring>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/fontsheet.h"
#include "engine/World/world.h"
#include "host/errorlog.h"
#include "host/vfile.h"

// A macro, so that __LINE__ names the line of the failing step; inside a function it would report
// the same line each time.
#define ENGINE_ERROR(message) kvBitmap_LogError("engine/Engine/engine", __LINE__, message)

namespace {

constexpr std::int32_t kCellWidth = 8;
constexpr std::int32_t kCellHeight = 14;
constexpr std::int32_t kSheetGlyphs = 128;

// Packs the glyph's corner in the sheet with x in the upper 16 bits and y, which is 0 on a one-row
// sheet, in the lower. Code 65 gives x = 520, stored as 520 << 16. Codes from 128 up have no glyph
// and share the cell of code 0.
void FillCellTable(kvEngine* engine) {
    for (std::int32_t code = 0; code < 256; ++code)
        engine->FontCells[code] = code < kSheetGlyphs ? (code * kCellWidth) << 16 : 0;
}

}  // namespace

// The sheet belongs to this function until the engine's bitmap list has taken it, so each failure
// up to then destroys it. After success Engine->FontSheet refers to it until
// kvEngine_ShutdownFonts.
bool InitFontsFromImage(kvEngine* Engine, const void* Image, std::uint64_t Size) {
    if (!Engine) return false;
    const VFileMemory memory{Image, Size};
    kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, "fontbmp", &memory, VFileOpen::ReadOnly);
    if (!file) {
        ENGINE_ERROR("InitFonts : kvVFile_OpenNewSystem Memory fontbmp failed.");
        return false;
    }
    // No mip skip: the bitmap-load detail must not shrink the glyph cells.
    kvBitmap* sheet = kvBitmap_CreateFromFile(file, 0);
    // Closed before the result is tested, so both outcomes release the file.
    kvVFile_Close(file);
    if (!sheet) {
        ENGINE_ERROR("InitFonts : kvBitmap_CreateFromFile failed.");
        return false;
    }
    // Index 0 is the sheet's background. Without the key each letter would cover its whole 8 x 14
    // cell.
    if (!kvBitmap_SetColorKey(sheet, 1, 0, 0)) {
        ENGINE_ERROR("InitFonts : kvBitmap_SetColorKey failed.");
        kvBitmap_Destroy(&sheet);
        return false;
    }
    if (!kvEngine_AddBitmap(Engine, sheet, 1)) {
        ENGINE_ERROR("InitFonts : kvEngine_AddBitmap failed.");
        kvBitmap_Destroy(&sheet);
        return false;
    }
    // Set last, so DrawFontBuffer finds either no sheet or one that is keyed and listed.
    Engine->FontSheet = sheet;
    FillCellTable(Engine);
    return true;
}

bool InitFonts(kvEngine* Engine) {
    const std::span<const std::uint8_t> image = Engine_FontSheetImage();
    return InitFontsFromImage(Engine, image.data(), image.size());
}

// Having no sheet counts as success, so a second call or a shutdown after a failed InitFonts does
// nothing.
bool kvEngine_ShutdownFonts(kvEngine* Engine) {
    if (!Engine || !Engine->FontSheet) return true;
    if (!Engine->Bitmaps) {
        ENGINE_ERROR("kvEngine_ShutdownFonts:  kvEngine_RemoveBitmap failed.");
        return false;
    }
    // Off the list before it is destroyed, or the list would keep a pointer to a dead bitmap.
    if (BitmapList_Remove(Engine->Bitmaps, Engine->FontSheet)) Engine->BitmapsChanged = 1;
    kvBitmap_Destroy(&Engine->FontSheet);
    Engine->FontSheet = nullptr;
    return true;
}

// Formats at once and stores the text itself, so the arguments need to live only for this call.
// The line is drawn by the next DrawFontBuffer; false means that nothing was queued.
bool kvEngine_QueueText(kvEngine* Engine, std::int32_t X, std::int32_t Y, const char* Format, ...) {
    if (!Engine || !Format) return false;
    char text[1024];
    std::va_list args;
    va_start(args, Format);
    FormatStringV(text, sizeof(text), Format, args);
    va_end(args);
    // Keeps the strcpy below inside the line's buffer. Text that is too long is refused, not
    // shortened.
    if (std::strlen(text) > static_cast<std::size_t>(kvEngine::MaxTextLength)) return false;
    if (Engine->TextLineCount < 0 || Engine->TextLineCount >= kvEngine::MaxTextLines) return false;
    kvEngine::TextLine& line = Engine->TextLines[static_cast<std::size_t>(Engine->TextLineCount++)];
    line.X = X;
    line.Y = Y;
    std::strcpy(line.Text, text);
    return true;
}

void DrawFontBuffer(kvEngine* Engine) {
    if (!Engine || Engine->TextLineCount <= 0) return;
    kvBitmap* sheet = Engine->FontSheet;
    // Without a sheet or a driver nothing can be drawn; the lines are dropped as drawn.
    if (!sheet || !Engine->Driver) {
        Engine->TextLineCount = 0;
        return;
    }
    bool reported = false;
    // The failure line queued below is drawn in the same pass, so the count is read anew.
    for (std::int32_t i = 0; i < Engine->TextLineCount && i < kvEngine::MaxTextLines; ++i) {
        const kvEngine::TextLine line = Engine->TextLines[static_cast<std::size_t>(i)];
        for (std::int32_t index = 0; line.Text[index] != '\0'; ++index) {
            // The cast keeps codes above 127 from turning into negative indexes where char is
            // signed.
            const std::int32_t cell = Engine->FontCells[static_cast<unsigned char>(line.Text[index])];
            // Undoes the packing of FillCellTable: 520 << 16 gives cx = 520 and cy = 0.
            const std::int32_t cx = cell >> 16, cy = cell & 0xFFFF;
            // The sheet may have dropped off the list since InitFonts, so it is put back before
            // its handle is used.
            if (!BitmapList_Has(Engine->Bitmaps, sheet)) kvEngine_AddBitmap(Engine, sheet, 2);
            const std::int32_t source[4] = {cx, cy, cx + kCellWidth - 1, cy + kCellHeight};
            const bool drawn = Engine->Driver->DrawDecal &&
                               Engine->Driver->DrawDecal(kvBitmap_GetTHandle(sheet), source,
                                                         line.X + kCellWidth * index, line.Y) != 0;
            if (drawn) continue;
            ENGINE_ERROR("kvEngine_DrawBitmap : DrawDecal failed");
            // Queued once per pass: a driver that refuses every decal would refuse it too.
            if (!reported) kvEngine_QueueText(Engine, 10, 50, "Could not draw font...\n");
            reported = true;
            ENGINE_ERROR("DrawFontBuffer : Could not draw font...\n");
            break;  // the rest of a line the driver refused would fail the same way
        }
    }
    // Emptied whether or not the drawing worked, so that a refused line is not tried again every
    // frame.
    Engine->TextLineCount = 0;
}

// The results of kvEngine_QueueText are ignored: when the queue is full, the remaining lines are
// left out for that frame.
void Engine_QueueStatisticsLines(kvEngine* Engine) {
    if (!Engine || !Engine->StatisticsEnabled) return;
    std::int32_t* s = Engine->Statistics;
    // Slot 2 is filled from the driver's own count just before it is printed.
    if (Engine->Driver) s[2] = Engine->Driver->NumRenderedPolys;
    kvEngine_QueueText(Engine, 2, 17, "Polys  : %4i/%4i/%4i", s[0], s[1], s[2]);
    kvEngine_QueueText(Engine, 2, 32, "Mirrors: %3i", s[4]);
    // Not every driver offers cache numbers; the line's place on the screen then stays empty.
    if (Engine->Driver && Engine->Driver->CacheInfo) {
        const std::int32_t* c = Engine->Driver->CacheInfo;
        kvEngine_QueueText(Engine, 2, 47, "Cache:  %4i/%4i/%4i/%4i/%4i", c[0], c[1], c[2], c[3], c[4]);
    }
    kvEngine_QueueText(Engine, 2, 62, "Actors : %3i, Models: %3i", s[5], s[3]);
    kvEngine_QueueText(Engine, 2, 77, "DLights: %3i", s[6]);
    kvEngine_QueueText(Engine, 2, 92, "Fog    : %3i", s[7]);
    kvEngine_QueueText(Engine, 2, 107, "LMap1  : %3i, LMap2  : %3i", s[8], s[9]);
    // The lines from here on describe only the first attached world and are left out when there is
    // none.
    if (Engine->AttachedWorldCount <= 0 || !Engine->AttachedWorlds[0]) return;
    kvWorld* world = Engine->AttachedWorlds[0];
    std::int32_t render[6];
    kvWorld_GetRenderStatistics(world, render);
    kvEngine_QueueText(Engine, 2, 122, "Nodes: %3i/%3i, Leafs: %3i/%3i, Userp: %3i/%3i", render[0], render[1],
                       render[2], render[3], render[4], render[5]);
    std::int32_t queries[3];
    kvWorld_GetQueryCounters(queries);
    kvEngine_QueueText(Engine, 2, 137, "Cast: %3i/%3i, GetC: %3i", queries[0], queries[1], queries[2]);
    // Reset only after they were printed, so the next reading starts from here. The query counters
    // take no world: they are shared by all worlds.
    kvWorld_ResetRenderStatistics(world);
    kvWorld_ResetQueryCounters();
}
