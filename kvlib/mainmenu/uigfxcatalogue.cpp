/*
 * Loads the start menu's images and fonts through the host's engine manager, keeps them by number
 * and draws an image by its number. The image list gets its length at construction and its entries
 * stay empty until a load, cut or animation call fills them; fonts are appended and numbered in
 * that order. Drawing first follows an animation to the entry due at this moment, then draws that
 * entry as a fill, a cut, tiles or a whole bitmap. The reference resolution, the scales and the
 * current context are shared between catalogues and set by the one built last.
 */
#include "mainmenu/uigfxcatalogue.h"

#include <cstdio>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "host/vfile.h"

namespace {

// Passed with every draw here, so depth gives no order between images.
constexpr float kCatalogueDepth = 1000.0f;
constexpr std::uint32_t kCatalogueImageFlags = 10;
// Shares no bit with kCatalogueImageFlags (10), so adding it and or-ing it give the same result:
// 10 + 32 = 42.
constexpr std::uint32_t kCatalogueImageFlagBit = 32;
constexpr std::uint32_t kCatalogueBackdropFlags = 0x1A;
constexpr std::uint32_t kCatalogueBackdropUnscaled = 0x20000;
constexpr std::uint32_t kCatalogueBitmapUse = 2;

// Has static lifetime, so the pointer from GetFillColour outlives any catalogue.
const float kCatalogueFillColour[4] = {10.0f, 10.0f, 10.0f, 200.0f};

// Written by each constructor. The destructor clears only the context; the reference size and
// scales keep their last values.
HOSTCONTEXT* g_catalogueContext = nullptr;
std::int32_t g_catalogueReferenceWidth = 800;
std::int32_t g_catalogueReferenceHeight = 600;
float g_catalogueScaleX = 1.0f;
float g_catalogueScaleY = 1.0f;

// Milliseconds per frame; anything below one (or not a number) is one.
std::uint32_t CatalogueFrameMs(float frameTime) {
    // For example 0.1 s gives 100 ms, and 0.0005 s gives 0.5, which becomes 1. The result is a
    // divisor in DrawImage and must never be 0.
    const float ms = frameTime * 1000.0f;
    if (!(ms >= 1.0f)) return 1;
    // The limit rounds to 2^31 as a float; from there on the cast to a signed 32-bit integer would
    // overflow.
    if (ms >= 2147483647.0f) return 2147483647u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(ms));
}

// Whether the game's files hold the font file. The engine manager's font creation cannot
// tell: it logs a file it cannot load and makes another face instead.
bool CatalogueFontFileOpens(GENMGR* manager, const char* fontFile) {
    kvVFile* opened = kvVFile_Open(manager ? manager->GetFileSystem() : nullptr, fontFile, VFileOpen::ReadOnly);
    // A handle alone is not enough: it must also carry an open file.
    const bool isFile = opened && opened->file;
    kvVFile_Close(opened);
    return isFile;
}

}  // namespace

// A negative count gives an empty list. The list never grows later, so Entry pointers handed out
// stay valid until the catalogue is destroyed.
CUIGfxCatalogue::CUIGfxCatalogue(HOSTCONTEXT* context, std::int32_t imageCount)
    : images(static_cast<std::size_t>(imageCount > 0 ? imageCount : 0)),
      context(context),
      gfx(context ? context->engineManager : nullptr) {
    g_catalogueContext = context;
    ChooseReference(ScreenWidth, ScreenHeight, &g_catalogueReferenceWidth, &g_catalogueReferenceHeight);
    // At 1920x1080 the reference is 1600x1200, so the scales are 1.2 and 0.9.
    g_catalogueScaleX = static_cast<float>(ScreenWidth) / static_cast<float>(g_catalogueReferenceWidth);
    g_catalogueScaleY = static_cast<float>(ScreenHeight) / static_cast<float>(g_catalogueReferenceHeight);
}

CUIGfxCatalogue::~CUIGfxCatalogue() {
    // Through our own manager, not the program-wide one: another catalogue may sit on
    // another engine. Nothing is loaded without a manager.
    GENMGR* manager = Manager();
    // The entries are emptied here, while gfx still exists: images is declared before gfx and
    // would otherwise be destroyed after it.
    for (Entry& entry : images) {
        entry.tiled.reset();  // takes the tiles off the engine
        if (entry.bitmap && manager) {
            try {
                manager->RemoveBitmap(entry.bitmap);
            } catch (const EXCEPTION& e) {
                // An exception leaving a destructor would end the program, so it is logged and the
                // bitmap is still destroyed below.
                LogMessage("CUIGfxCatalogue : %s", e.GetText());
            }
            manager->DestroyBitmap(entry.bitmap);
        }
        entry.bitmap = nullptr;
        entry.frames.reset();
    }
    images.clear();
    for (Font& font : fonts) {
        // The sheet was made from the font, so it goes before the font does.
        font.bitmap.reset();
        if (manager) manager->DestroyFont(font.file.c_str(), &font.font);
    }
    fonts.clear();
    // A catalogue built later on another context has replaced the pointer, which must then stay.
    if (g_catalogueContext == context) g_catalogueContext = nullptr;
}

GENMGR* CUIGfxCatalogue::Manager() const { return context ? context->engineManager : nullptr; }

void CUIGfxCatalogue::ChooseReference(std::int32_t width, std::int32_t height, std::int32_t* refWidth,
                                      std::int32_t* refHeight) {
    // Chosen by width alone; height matters only from 1280 to 1599, where exactly 960 keeps a
    // 1280x960 screen at scale 1.
    if (width < 1024) {
        *refWidth = 800, *refHeight = 600;
    } else if (width < 1280) {
        *refWidth = 1024, *refHeight = 768;
    } else if (width < 1600) {
        *refWidth = 1280, *refHeight = height == 960 ? 960 : 1024;
    } else {
        *refWidth = 1600, *refHeight = 1200;
    }
}

HOSTCONTEXT* CUIGfxCatalogue::CurrentContext() { return g_catalogueContext; }
std::int32_t CUIGfxCatalogue::ReferenceWidth() { return g_catalogueReferenceWidth; }
std::int32_t CUIGfxCatalogue::ReferenceHeight() { return g_catalogueReferenceHeight; }
float CUIGfxCatalogue::ScaleX() { return g_catalogueScaleX; }
float CUIGfxCatalogue::ScaleY() { return g_catalogueScaleY; }
const float* CUIGfxCatalogue::GetFillColour() { return kCatalogueFillColour; }

CUIGfxCatalogue::Entry* CUIGfxCatalogue::GetEntry(std::int32_t n) {
    if (n < 0 || n >= GetImageCount()) return nullptr;
    return &images[static_cast<std::size_t>(n)];
}

// Never returns null: each failure throws, after closing the file or destroying the bitmap made so
// far. The caller owns the result and must take it off the engine before destroying it.
kvBitmap* CUIGfxCatalogue::LoadBitmapFile(const char* file) {
    const char* name = file ? file : "";
    GENMGR* manager = Manager();
    kvVFile* files = manager ? manager->GetFileSystem() : nullptr;

    char localised[256];
    std::snprintf(localised, sizeof(localised), "%s", name);
    // The host rewrites the path in place within the buffer; without a host the plain name is
    // opened.
    if (context && context->host)
        static_cast<LOCALRECEIVER*>(context->host)->Receive(HostMessage::LocalisePath, sizeof(localised), localised);
    localised[sizeof(localised) - 1] = '\0';

    kvVFile* opened = kvVFile_Open(files, localised, VFileOpen::ReadOnly);
    // The fallback uses the caller's name, not the buffer, which holds at most 255 characters of
    // it.
    if (!opened) opened = kvVFile_Open(files, name, VFileOpen::ReadOnly);
    if (!opened) throw EXCEPTION("Bitmap File Open failed: %s", name);

    kvBitmap* bitmap = kvBitmap_CreateFromFile(opened, 0);
    kvVFile_Close(opened);
    if (!bitmap) throw EXCEPTION("GENMGR : Load Bitmap Failed:%s", name);
    if (!kvEngine_AddBitmap(manager->GetEngine(), bitmap, kCatalogueBitmapUse)) {
        kvBitmap_Destroy(&bitmap);
        throw EXCEPTION("GENMGR : Add Bitmap Failed: %s", name);
    }
    return bitmap;
}

CUIGfxCatalogue::Entry* CUIGfxCatalogue::LoadImage(std::int32_t n, const char* file) {
    Entry* entry = GetEntry(n);
    if (!entry) {
        LogMessage("@WCUIGfxCatalogue : no image %d for %s", static_cast<int>(n), file ? file : "");
        return nullptr;
    }
    // A second load would overwrite the only pointer to a bitmap the engine still holds.
    if (entry->bitmap) return nullptr;
    // If this throws, the entry is left as it was, so the same number can be loaded again.
    entry->bitmap = LoadBitmapFile(file);
    entry->width = kvBitmap_Width(entry->bitmap);
    entry->height = kvBitmap_Height(entry->bitmap);
    return entry;
}

CUIGfxCatalogue::Entry* CUIGfxCatalogue::LoadImageWithAlpha(std::int32_t n, const char* file, const char* alphaFile) {
    Entry* entry = LoadImage(n, file);
    // Also taken when the entry already had a bitmap; the alpha file is then not read.
    if (!entry) return nullptr;
    kvBitmap* alpha = LoadBitmapFile(alphaFile);
    // A refusal is only logged: the picture stays loaded and is returned.
    if (!kvBitmap_SetAlpha(entry->bitmap, alpha))
        LogMessage("@WCUIGfxCatalogue : %s cannot take the alpha of %s", file, alphaFile);
    // The colour bitmap holds the alpha from here on.
    GENMGR* manager = Manager();
    manager->RemoveBitmap(alpha);
    manager->DestroyBitmap(alpha);
    return entry;
}

// The whole bitmap is needed only while the tiles are cut, so it is released on each way out:
// after an exception, after a null result and after success.
void CUIGfxCatalogue::LoadTiledImage(std::int32_t n, const char* file, std::int32_t tileSize) {
    Entry* entry = GetEntry(n);
    const char* name = file ? file : "";
    if (!entry) {
        LogMessage("@WCUIGfxCatalogue : no image %d for %s", static_cast<int>(n), name);
        return;
    }
    if (entry->tiled) return;
    GENMGR* manager = Manager();
    kvBitmap* source = manager ? manager->LoadBitmap(name) : nullptr;
    // The manager's loader answers null for a file it cannot open.
    if (!source) throw EXCEPTION("Bitmap File Open failed: %s", name);
    entry->width = kvBitmap_Width(source);
    entry->height = kvBitmap_Height(source);
    entry->tileSize = tileSize;
    // The tiles are made in the source's own pixel format.
    kvBitmap_Info info{};
    kvBitmap_GetInfo(source, &info, nullptr);
    TILEDBITMAP* tiled = nullptr;
    try {
        tiled = gfx.CreateTiledBitmap(source, tileSize, tileSize, info.Format);
    } catch (...) {
        manager->RemoveBitmap(source);
        manager->DestroyBitmap(source);
        throw;
    }
    manager->RemoveBitmap(source);
    manager->DestroyBitmap(source);
    // The entry keeps its size but has no tiles, so a later call may try again.
    if (!tiled) {
        LogMessage("CUIGfxCatalogue : %s cannot be cut into tiles of %d", name, static_cast<int>(tileSize));
        return;
    }
    entry->tiled.reset(tiled);
    if (!entry->tiled->AttachToEngine()) LogMessage("CUIGfxCatalogue : the tiles of %s are not attached", name);
}

// The number returned is an index into fonts, which only grows until destruction, so numbers stay
// valid. A null fontFile skips the file check and leaves the choice to faceName.
std::int32_t CUIGfxCatalogue::AddFont(const char* fontFile, const char* faceName, std::int32_t height,
                                      const float* colour) {
    Font record;
    record.file = fontFile ? fontFile : "";
    GENMGR* manager = Manager();
    // The menu is drawn in its own fonts: a stand-in face would go unnoticed.
    if (fontFile && !CatalogueFontFileOpens(manager, fontFile))
        throw EXCEPTION("ICVS : CreateFont failed: %s", fontFile);
    record.font = manager ? manager->CreateFont(fontFile, faceName, height, 0) : nullptr;
    if (!record.font) {
        if (fontFile) throw EXCEPTION("ICVS : CreateFont failed: %s", fontFile);
        throw EXCEPTION("ICVS : CreateFont failed");
    }
    FONTBITMAP* bitmap = nullptr;
    try {
        bitmap = MakeFontBitmapWithAlpha(&gfx, record.font, height, colour);
    } catch (...) {
        // The record is not in fonts yet, so the destructor would never give this font back.
        manager->DestroyFont(fontFile, &record.font);
        throw;
    }
    if (!bitmap) {
        manager->DestroyFont(fontFile, &record.font);
        throw EXCEPTION("ICVS : MakeFontBitmapWithAlpha failed");
    }
    record.bitmap.reset(bitmap);
    if (!record.bitmap->AttachToEngine()) LogMessage("CUIGfxCatalogue : font %s is not attached", record.file.c_str());
    fonts.push_back(std::move(record));
    return GetFontCount() - 1;
}

FONTBITMAP* CUIGfxCatalogue::GetFont(std::int32_t n) {
    if (n < 0 || n >= GetFontCount()) return nullptr;
    // A sheet the engine does not hold cannot be drawn: its text is skipped like a missing font's.
    FONTBITMAP* bitmap = fonts[static_cast<std::size_t>(n)].bitmap.get();
    return bitmap && bitmap->Attached ? bitmap : nullptr;
}

// Source 0 means the entry's own bitmap or tiles, so entry 0 can't serve as a sheet to cut from.
// With -1 only width and height count.
void CUIGfxCatalogue::SetSubImage(std::int32_t n, std::int32_t source, std::int32_t sourceX, std::int32_t sourceY,
                                  std::int32_t width, std::int32_t height) {
    Entry* entry = GetEntry(n);
    if (!entry) {
        LogMessage("@WCUIGfxCatalogue : no image %d for a part of %d", static_cast<int>(n), static_cast<int>(source));
        return;
    }
    entry->source = source;
    entry->sourceX = sourceX;
    entry->sourceY = sourceY;
    entry->width = width;
    entry->height = height;
}

CUIGfxCatalogue::Entry* CUIGfxCatalogue::MakeAnimation(std::int32_t n, float frameTime) {
    Entry* entry = GetEntry(n);
    if (!entry) {
        LogMessage("@WCUIGfxCatalogue : no image %d for an animation", static_cast<int>(n));
        return nullptr;
    }
    entry->frameTime = frameTime;
    // Calling this again for the same number drops the frames added before. While a list is set,
    // it takes precedence over whatever else the entry holds.
    entry->frames = std::make_unique<std::vector<std::int32_t>>();
    return entry;
}

void CUIGfxCatalogue::AddAnimationFrame(std::int32_t n, std::int32_t image) {
    Entry* entry = GetEntry(n);
    if (!entry || !entry->frames) {
        LogMessage("@WCUIGfxCatalogue : image %d is no animation for frame %d", static_cast<int>(n),
                   static_cast<int>(image));
        return;
    }
    // The number is not checked here; one outside the list, such as -1, shows as a blank frame
    // when drawn.
    entry->frames->push_back(image);
}

// The position is used as given: the catalogue's origin is not added here, so callers apply it
// first with ApplyOrigin.
void CUIGfxCatalogue::DrawImage(std::int32_t n, std::int32_t x, std::int32_t y) {
    Entry* entry = GetEntry(n);
    // An animation of animations is followed as far as there are entries; a longer
    // chain can only be a loop.
    for (std::int32_t steps = 0; entry && entry->frames; ++steps) {
        if (entry->frames->empty() || steps >= GetImageCount()) return;
        // Unsigned: the clock passes 2^31 after 24 days and must not turn the frame negative.
        const std::uint32_t count = static_cast<std::uint32_t>(entry->frames->size());
        // Worked from left to right: at 1050 ms with 100 ms per frame and 4 frames, 1050 / 100 =
        // 10 and 10 % 4 = 2. The clock is shared, so animations with equal timing and length run
        // in step and none starts at its first frame on demand.
        const std::uint32_t k = GetTimeMs() / CatalogueFrameMs(entry->frameTime) % count;
        entry = GetEntry((*entry->frames)[k]);
    }
    if (!entry) return;

    const std::uint32_t flag = imageFlag ? kCatalogueImageFlagBit : 0;
    if (entry->source == -1) {
        // A fill has no bitmap; the rectangle serves only for its size.
        const RECT rect{0, 0, entry->width, entry->height};
        gfx.DrawBitmapPart(nullptr, &rect, x, y, kCatalogueDepth, kCatalogueFillColour, kCatalogueImageFlags);
    } else if (entry->source != 0) {
        const Entry* sheet = GetEntry(entry->source);
        // The sheet must have a bitmap of its own: a sheet that is itself tiled, cut or animated
        // draws nothing.
        if (!sheet || !sheet->bitmap) return;
        // Right and bottom are edges, not sizes: a cut at 64 that is 32 wide runs from 64 to 96.
        const RECT rect{entry->sourceX, entry->sourceY, entry->sourceX + entry->width, entry->sourceY + entry->height};
        gfx.DrawBitmapPart(sheet->bitmap, &rect, x, y, kCatalogueDepth, nullptr, kCatalogueImageFlags + flag);
    } else if (entry->tiled) {
        // The backdrop stretches from its reference resolution to the screen.
        auto scaled = [](std::int32_t value, float scale) {
            // Rounds toward zero: 101 at scale 0.9 becomes 90. Only tiled images are scaled,
            // position included; the other kinds are drawn at their own size.
            return static_cast<std::int32_t>(static_cast<float>(value) * scale);
        };
        std::uint32_t flags = kCatalogueBackdropFlags | flag;
        if (g_catalogueScaleX == 1.0f) flags |= kCatalogueBackdropUnscaled;
        gfx.DrawTiledBitmap(entry->tiled.get(), scaled(x, g_catalogueScaleX), scaled(y, g_catalogueScaleY),
                            kCatalogueDepth, scaled(entry->width, g_catalogueScaleX),
                            scaled(entry->height, g_catalogueScaleY), nullptr, flags, GFXUTIL_AllTiles);
    } else if (entry->bitmap) {
        gfx.DrawBitmapFull(entry->bitmap, x, y, kCatalogueDepth, nullptr, kCatalogueImageFlags + flag);
    }
}
