/*
 * Builds interface fonts on demand and caches them by section and requested size. A request goes
 * through GetIFACEFont; on a miss, InitializeIFACEFont reads the font table, gets the section's
 * file registered, makes the engine font and renders its glyph bitmap. Shared pointers tie the
 * lifetimes together: a font holds its section's registration, so the file stays registered until
 * both the font and the cache entry are gone. The host context has to be set before the first font
 * is requested, because the engine manager is taken from it.
 */
#include "iface/ifacefontmanager.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Engine/genmgr.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"

namespace {

// Buffer sizes of the table's strings, terminator included.
constexpr std::size_t ifacefontmanager_FileSize = 256;
// Strings read into these buffers are cut to one character less than the size, so a face name
// keeps at most 49 characters.
constexpr std::size_t ifacefontmanager_NameSize = 50;
// A glyph cell holds at most 256 pixels; larger sizes come only of a damaged table or scale.
constexpr std::int32_t ifacefontmanager_MaxSize = 255;

void ifacefontmanager_Trace(const std::string& text) { OutputDebugStringA(text.c_str()); }

// Tells all top-level windows that the set of installed fonts changed. The message is posted
// rather than sent, so a window that does not respond cannot hold up the caller.
void ifacefontmanager_FontChanged() { PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

}  // namespace

FontResourceWrapper::FontResourceWrapper(std::string section, std::string file, std::string face)
    : Section(std::move(section)), File(std::move(file)), Face(std::move(face)) {}

// Undoes the single AddFontResourceA made by InitializeFontResource, using the same file string.
// An empty Section counts as already unloaded and removes nothing.
FontResourceWrapper::~FontResourceWrapper() {
    ifacefontmanager_Trace("Unloading FontResource: ");
    if (Section.empty()) {
        ifacefontmanager_Trace("Error, font resource already unloaded!\n");
        return;
    }
    ifacefontmanager_Trace(Section + "\n");
    ifacefontmanager_Trace("UnloadFontResource: Unloading file: " + File + "\n");
    ifacefontmanager_Trace("UnloadFontResource: Unloading name: " + Face + "\n");
    RemoveFontResourceA(File.c_str());
    ifacefontmanager_FontChanged();
}

IFACEFont::IFACEFont(std::string section, std::int32_t size, std::int32_t nominalSize, std::unique_ptr<GFXUTIL> gfx,
                     kvFont* font, FONTBITMAP* bitmap, std::shared_ptr<FontResourceWrapper> resource)
    : Section(std::move(section)),
      Size(size),
      NominalSize(nominalSize),
      Gfx(std::move(gfx)),
      Font(font),
      Bitmap(bitmap),
      Resource(std::move(resource)) {}

// Order matters: the engine font and glyph bitmap go first, then the file registration they were
// made from. Gfx is a member and is destroyed only after this body, so it outlives the bitmap.
IFACEFont::~IFACEFont() {
    ifacefontmanager_Trace("Unloading Font: ");
    if (!Bitmap) {
        ifacefontmanager_Trace("Error, font already unloaded!\n");
    } else {
        ifacefontmanager_Trace(Section + "\n");
        IFACEFontManager::UnloadIFACEFont(*this);
    }
    Resource.reset();  // may unregister the file
}

// Falls back to the effective pixel size once the bitmap has been unloaded.
std::int32_t IFACEFont::GetLineHeight() const {
    return Bitmap ? static_cast<std::int32_t>(std::ceil(static_cast<float>(Bitmap->FontSize))) : Size;
}

IFACEFontManager::IFACEFontManager()
    : Fonts(InitialBuckets), FontResources(InitialBuckets), FontTableFile(DefaultFontTable) {}

IFACEFontManager::~IFACEFontManager() {
    ClearFonts();
    ClearFontResources();
}

IFACEFontManager* IFACEFontManager::Get() {
    // Never destroyed: fonts left at exit would outlive the engine they are attached to.
    static IFACEFontManager* manager = new IFACEFontManager();
    return manager;
}

std::string IFACEFontManager::ReadString(const std::string& section, const char* key, const char* fallback,
                                         std::size_t size) const {
    // The buffer starts zeroed and is read up to its first terminator, so a value that fills it is
    // shortened, not overrun.
    std::vector<char> value(size, '\0');
    GetPrivateProfileStringA(section.c_str(), key, fallback, value.data(), static_cast<DWORD>(size),
                             FontTableFile.c_str());
    return std::string(value.data());
}

// Returns the raw table value, with 10 for a missing key. The range is checked later, in
// InitializeIFACEFont, so callers must expect zero, negative or huge numbers.
std::int32_t IFACEFontManager::ReadSize(const std::string& section) const {
    return static_cast<std::int32_t>(
        GetPrivateProfileIntA(section.c_str(), "SIZE", DefaultFontSize, FontTableFile.c_str()));
}

// The font is stored only after InitializeIFACEFont returns. If that throws, no font is cached and
// the next request for the same pair tries again.
IFACEFontPtr GetIFACEFont(IFACEFontManager* manager, const char* section, std::int32_t size) {
    if (!manager || !section) throw EXCEPTION("HUDSYSTEM: CreateFont failed");
    ifacefontmanager_Trace(std::string("GetIFACEFont: Getting Font: ") + section + "\n");
    auto& sizes = manager->Fonts[section];
    if (auto hit = sizes.find(size); hit != sizes.end() && hit->second) return hit->second;
    IFACEFontPtr font = manager->InitializeIFACEFont(section, size);
    manager->Fonts[section][size] = font;
    return font;
}

// Both paths ask for size -1, so they share the cache entry of any other caller that uses -1 for
// that section.
IFACEFontPtr IFACEFontManager::GetFontOrDefault(const char* section, const char* fallback) {
    if (section) {
        // A null key lists the section's keys: nothing listed, no section worth the name.
        char keys[1024] = {};
        if (GetPrivateProfileStringA(section, nullptr, "", keys, sizeof keys, FontTableFile.c_str()) > 0)
            return GetIFACEFont(this, section, -1);
    }
    return GetIFACEFont(this, fallback, -1);
}

// For example, SIZE 10 at scale 1.25 gives 12.5 and asks for 12. At scale 0.05 it gives 0, which
// InitializeIFACEFont turns back into the section's nominal size.
IFACEFontPtr IFACEFontManager::GetScaledFont(const char* section, float scale) {
    if (!section) throw EXCEPTION("HUDSYSTEM: CreateFont failed");
    const double wanted = static_cast<double>(ReadSize(section)) * static_cast<double>(scale);
    std::int32_t size = 0;  // NaN: the nominal size
    // Converting an out-of-range double to an integer is undefined, so both ends are clamped
    // before the cast. The upper extreme is later cut to 255 and the lower one reads as nominal.
    if (wanted >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        size = std::numeric_limits<std::int32_t>::max();
    else if (wanted <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        size = std::numeric_limits<std::int32_t>::min();
    else if (wanted == wanted)
        size = static_cast<std::int32_t>(wanted);
    return GetIFACEFont(this, section, size);
}

// Does the work of a cache miss and stores no font itself; GetIFACEFont does that. Raw pointers
// are held between the engine font's creation and the IFACEFont that takes them over, so each
// failure in between has to free them by hand.
IFACEFontPtr IFACEFontManager::InitializeIFACEFont(const std::string& section, std::int32_t size) {
    ifacefontmanager_Trace("InitializeIFACEFont: Loading Font: " + section + "\n");
    std::int32_t nominal = ReadSize(section);
    // Registration comes before font creation because the engine looks the font up by face name. A
    // failed registration is not fatal here: the pointer is just empty and creation is still
    // attempted.
    std::shared_ptr<FontResourceWrapper> resource = GetFontResource(section);
    const std::string file = ReadString(section, "FILE", DefaultFontFile, ifacefontmanager_FileSize);
    const std::string face = ReadString(section, "NAME", DefaultFaceName, ifacefontmanager_NameSize);

    // The corrected value is also what the font reports as its nominal size, so a SIZE of 0 or 300
    // shows up as 10.
    if (nominal < 1 || nominal > ifacefontmanager_MaxSize) {
        LogMessage("@WIFACEFontManager : SIZE %d of [%s] out of range, using %d", static_cast<int>(nominal),
                   section.c_str(), static_cast<int>(DefaultFontSize));
        nominal = DefaultFontSize;
    }
    // With SIZE 14, a request for -1 gives 14, one for 20 gives 20, and one for 300 is cut to 255.
    // The cache key remains the requested number, so 300 and 400 become two separate fonts of 255
    // pixels.
    std::int32_t effective = size >= 1 ? size : nominal;
    if (effective > ifacefontmanager_MaxSize) {
        LogMessage("@WIFACEFontManager : size %d of [%s] too large, using %d", static_cast<int>(effective),
                   section.c_str(), static_cast<int>(ifacefontmanager_MaxSize));
        effective = ifacefontmanager_MaxSize;
    }

    GENMGR* engineManager = Context ? Context->engineManager : nullptr;
    kvFont* font = nullptr;
    if (engineManager) {
        // An engine exception is logged and turned into a null font, so it ends in the same throw
        // as a missing engine manager.
        try {
            // The file is named only for the manager's messages; the registration above is ours.
            font = engineManager->CreateSystemFont(file.c_str(), face.c_str(), effective, 1);
        } catch (const EXCEPTION& e) {
            LogMessage("@WIFACEFontManager : %s", e.GetText());
            font = nullptr;
        }
    }
    if (!font) throw EXCEPTION("HUDSYSTEM: CreateFont failed");

    auto gfx = std::make_unique<GFXUTIL>(engineManager);
    FONTBITMAP* bitmap = nullptr;
    // The engine font has no owner yet, so it is destroyed here before the exception goes on; gfx
    // frees itself.
    try {
        bitmap = MakeFontBitmapWithAlpha(gfx.get(), font, effective, ColorSet);
    } catch (...) {
        kvFont_Destroy(&font);
        throw;
    }
    if (!bitmap) {
        kvFont_Destroy(&font);
        throw EXCEPTION("HUDSYSTEM: MakeFontBitmapWithAlpha failed");
    }
    // A bitmap that fails to attach is still returned and cached, so drawing code has to check its
    // Attached flag.
    if (!bitmap->AttachToEngine())
        LogMessage("@WIFACEFontManager : glyph bitmap of [%s] not attached to the engine", section.c_str());
    bitmap->Name = section;
    return std::make_shared<IFACEFont>(section, effective, nominal, std::move(gfx), font, bitmap,
                                       std::move(resource));
}

std::shared_ptr<FontResourceWrapper> IFACEFontManager::GetFontResource(const std::string& section) {
    ifacefontmanager_Trace("GetFontResource: " + section + "\n");
    // The test is for an entry, not for a non-empty pointer, so a file that failed to register is
    // not tried again until ClearFontResources empties the map.
    if (auto hit = FontResources.find(section); hit != FontResources.end()) return hit->second;
    std::shared_ptr<FontResourceWrapper> resource = InitializeFontResource(section);
    FontResources[section] = resource;
    return resource;
}

std::shared_ptr<FontResourceWrapper> IFACEFontManager::InitializeFontResource(const std::string& section) {
    const std::string file = ReadString(section, "FILE", DefaultFontFile, ifacefontmanager_FileSize);
    const std::string face = ReadString(section, "NAME", DefaultFaceName, ifacefontmanager_NameSize);
    ifacefontmanager_Trace("InitializeFontResource: Loading file: " + file + "\n");
    ifacefontmanager_Trace("InitializeFontResource: Loading name: " + face + "\n");
    // The call returns the number of fonts added, so zero means failure. A wrapper is made only on
    // success, because its destructor removes one registration.
    if (AddFontResourceA(file.c_str()) != 0) {
        ifacefontmanager_FontChanged();
        return std::make_shared<FontResourceWrapper>(section, file, face);
    }
    LogMessage("@IFACEFontManager : Font Load Failed (%s, %s), LastError=%d", file.c_str(), face.c_str(),
               static_cast<int>(GetLastError()));
    return {};
}

// Both pointers end up null, so a second call does nothing and the destructor sees a font that is
// already unloaded.
void IFACEFontManager::UnloadIFACEFont(IFACEFont& font) {
    ifacefontmanager_Trace("UnloadIFACEFont: Unloading Font: " + font.Section + "\n");
    if (font.Font) kvFont_Destroy(&font.Font);
    font.Font = nullptr;
    if (font.Bitmap) {
        font.Bitmap->Release();
        delete font.Bitmap;
        font.Bitmap = nullptr;
    }
}

// Drops only the cache's references; a font still held by a window lives on until that window lets
// go. The section keys stay, with empty size maps.
void IFACEFontManager::ClearFonts() {
    // Moved out first: a font's destructor must not find the map half cleared.
    for (auto& entry : Fonts) {
        std::map<std::int32_t, IFACEFontPtr> sizes;
        sizes.swap(entry.second);
    }
}

// The map is already empty when the wrappers are destroyed at the end of the scope. Files used by
// living fonts stay registered through those fonts.
void IFACEFontManager::ClearFontResources() {
    std::unordered_map<std::string, std::shared_ptr<FontResourceWrapper>> resources;
    resources.swap(FontResources);
}

// Adds up the size entries, so a section left with an empty map by a failed request counts as
// zero.
std::size_t IFACEFontManager::FontCount() const {
    std::size_t count = 0;
    for (const auto& entry : Fonts) count += entry.second.size();
    return count;
}
