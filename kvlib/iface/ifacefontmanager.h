// The interface's fonts: one per (font section, pixel size), rasterised once into a glyph
// bitmap with alpha and shared by every window that asks for it. The sections live in the
// font table ".\ini\font.ini" (keys FILE, NAME, SIZE); a section's private font file is
// registered while any font of that section, or the resource cache, holds it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class FONTBITMAP;
class GFXUTIL;
struct kvFont;
struct HOSTCONTEXT;
struct IFACECOLORSET;

// A registered private font file; the last reference unregisters it.
class FontResourceWrapper {
public:
    // The file is already registered; this object owns that one registration.
    FontResourceWrapper(std::string section, std::string file, std::string face);
    ~FontResourceWrapper();
    FontResourceWrapper(const FontResourceWrapper&) = delete;
    FontResourceWrapper& operator=(const FontResourceWrapper&) = delete;

    const std::string& GetSection() const { return Section; }
    const std::string& GetFile() const { return File; }

private:
    std::string Section;
    std::string File;  // as registered, so the same file is removed whatever the table says later
    std::string Face;
};

// One font of the interface: an engine font and its glyph bitmap, attached to the engine.
// Held only through shared references; the last one unloads it.
class IFACEFont {
public:
    IFACEFont(std::string section, std::int32_t size, std::int32_t nominalSize, std::unique_ptr<GFXUTIL> gfx,
              kvFont* font, FONTBITMAP* bitmap, std::shared_ptr<FontResourceWrapper> resource);
    ~IFACEFont();
    IFACEFont(const IFACEFont&) = delete;
    IFACEFont& operator=(const IFACEFont&) = delete;

    const std::string& GetSection() const { return Section; }
    std::int32_t GetSize() const { return Size; }                // the effective pixel size
    std::int32_t GetNominalSize() const { return NominalSize; }  // the section's SIZE
    // Draw and measure through this (Begin, DrawText, End, GetTextWidth).
    FONTBITMAP* GetBitmap() const { return Bitmap; }
    kvFont* GetEngineFont() const { return Font; }
    // The glyph bitmap's pixel size, rounded up.
    std::int32_t GetLineHeight() const;
    const std::shared_ptr<FontResourceWrapper>& GetFontResource() const { return Resource; }

private:
    friend class IFACEFontManager;

    std::string Section;
    std::int32_t Size;
    std::int32_t NominalSize;
    std::unique_ptr<GFXUTIL> Gfx;  // the glyph bitmap's owner; lives as long as it
    kvFont* Font;                  // owned
    FONTBITMAP* Bitmap;            // owned
    std::shared_ptr<FontResourceWrapper> Resource;  // may be empty
};

using IFACEFontPtr = std::shared_ptr<IFACEFont>;

class IFACEFontManager {
public:
    static constexpr const char* DefaultFontTable = ".\\ini\\font.ini";
    // What a missing section or key reads as.
    static constexpr const char* DefaultFontFile = ".\\fonts\\Kvgoth__.ttf";
    static constexpr const char* DefaultFaceName = "kvgothicbold";
    static constexpr std::int32_t DefaultFontSize = 10;
    static constexpr std::size_t InitialBuckets = 8;

    IFACEFontManager();
    // Drops both caches (fonts first).
    ~IFACEFontManager();
    IFACEFontManager(const IFACEFontManager&) = delete;
    IFACEFontManager& operator=(const IFACEFontManager&) = delete;

    // The process's manager: made on the first call, kept until the process ends.
    static IFACEFontManager* Get();

    // The engine manager that makes the fonts is the context's; set by the HUD root.
    void SetContext(HOSTCONTEXT* context) { Context = context; }
    HOSTCONTEXT* GetContext() const { return Context; }
    void SetColorSet(IFACECOLORSET* set) { ColorSet = set; }
    IFACECOLORSET* GetColorSet() const { return ColorSet; }

    // The section's font at its nominal size when the table has a non-empty section of
    // that name, else the fallback section's.
    IFACEFontPtr GetFontOrDefault(const char* section, const char* fallback);
    // The section's SIZE times scale, truncated toward zero.
    IFACEFontPtr GetScaledFont(const char* section, float scale);

    // Makes a font (size below 1: the section's SIZE). Throws EXCEPTION "HUDSYSTEM:
    // CreateFont failed" when no engine font comes of it, not even of the fallback face,
    // and "HUDSYSTEM: MakeFontBitmapWithAlpha failed" when no glyph bitmap does.
    IFACEFontPtr InitializeIFACEFont(const std::string& section, std::int32_t size);
    // The section's registration, made and cached on first use; empty (and cached so)
    // when the file could not be registered.
    std::shared_ptr<FontResourceWrapper> GetFontResource(const std::string& section);
    std::shared_ptr<FontResourceWrapper> InitializeFontResource(const std::string& section);
    // Destroys the engine font and the glyph bitmap of a font; its last holder calls it.
    static void UnloadIFACEFont(IFACEFont& font);

    // The HUD root's clean-up: every size map emptied, then the resource map.
    void ClearFonts();
    void ClearFontResources();

    const std::string& GetFontTableFile() const { return FontTableFile; }
    // Fonts cached over all sections and sizes; sections with a cached registration entry.
    std::size_t FontCount() const;
    std::size_t FontResourceCount() const { return FontResources.size(); }

private:
    friend IFACEFontPtr GetIFACEFont(IFACEFontManager* manager, const char* section, std::int32_t size);

    std::string ReadString(const std::string& section, const char* key, const char* fallback,
                           std::size_t size) const;
    std::int32_t ReadSize(const std::string& section) const;

    // Keyed by the size as asked, so -1 and the nominal size are two entries.
    std::unordered_map<std::string, std::map<std::int32_t, IFACEFontPtr>> Fonts;
    std::unordered_map<std::string, std::shared_ptr<FontResourceWrapper>> FontResources;
    std::string FontTableFile;
    HOSTCONTEXT* Context = nullptr;
    IFACECOLORSET* ColorSet = nullptr;  // handed to the glyph rendering, which does not use it
};

// The one way to a font: the cached one of (section, size) or a new one (size below 1:
// the section's SIZE). Throws as InitializeIFACEFont; a null manager or section throws
// "HUDSYSTEM: CreateFont failed".
IFACEFontPtr GetIFACEFont(IFACEFontManager* manager, const char* section, std::int32_t size);
