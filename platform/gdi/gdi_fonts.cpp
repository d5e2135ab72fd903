// Font files and fonts: private registrations, face-name resolution (private files
// first, then fontconfig), the FreeType face cache and CreateFontA.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/gdi/gdi_local.h"
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include "platform/win32/codepage.h"
#include "platform/win32/kernel.h"

namespace fs = std::filesystem;

namespace platform::gdi {

namespace {

// One scalable face of a registered file. The names are kept in lower case because Resolve lowers
// the requested name and ResolvePrivate then compares for equality.
struct PrivateFace {
    std::string family;  // lower case
    std::string style;   // lower case
    int index = 0;
    bool bold = false;
    bool italic = false;
};

// One registered file, identified by the path that HostPath gives. It leaves the list when count
// falls to 0.
struct PrivateFile {
    std::string path;
    int count = 0;  // additions not yet removed
    std::vector<PrivateFace> faces;
};

// Where a resolved face lives: the file and the face's index in it, which together are also
// OpenFace's cache key.
struct FaceSource {
    std::string path;
    int index = 0;
};

std::vector<PrivateFile>& Registered() {
    static std::vector<PrivateFile> files;
    return files;
}

// Resolutions are cached (fontconfig matching is slow and the client makes a font
// per glyph); any registration change drops the cache.
std::map<std::string, FaceSource>& ResolveCache() {
    static std::map<std::string, FaceSource> cache;
    return cache;
}

// Started on first use. A failure is remembered as null and not tried again, so callers must check
// the result.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            LogGdi("FreeType could not be initialised");
            l = nullptr;
        }
        return l;
    }();
    return library;
}

// Faces stay open for the process: fonts share them and a removed file may still
// back fonts made before its removal.
FT_Face OpenFace(const FaceSource& source) {
    static std::map<std::pair<std::string, int>, FT_Face> faces;
    auto key = std::make_pair(source.path, source.index);
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    FT_Library library = Library();
    // Failures are not put in the cache, so a later call for the same face tries again.
    if (!library) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, source.path.c_str(), source.index, &face) != 0) {
        LogGdi("cannot open font file " + source.path);
        return nullptr;
    }
    faces.emplace(key, face);
    return face;
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values, which a plain char holding a UTF-8 byte can
    // have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Client paths are written with backslashes and in any case; each component is
// matched against what exists without regard to case. Empty when nothing matches.
std::string HostPath(const char* name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    // Drive paths have no host counterpart: "c:\fonts\a.ttf" gives an empty result.
    if (path.size() >= 2 && path[1] == ':') return {};
    std::error_code ec;
    // Made absolute and normal because AddFontFile compares paths as strings: "fonts/a.ttf" and
    // "fonts/./a.ttf" must count as one file.
    if (fs::is_regular_file(path, ec)) return fs::absolute(path, ec).lexically_normal().string();
    fs::path current = path[0] == '/' ? fs::path("/") : fs::current_path(ec);
    for (const auto& part : fs::path(path).relative_path()) {
        const std::string want = part.string();
        if (want.empty() || want == ".") continue;
        if (want == "..") {
            current = current.parent_path();
            continue;
        }
        // An exact spelling wins over the scan below, which matters where "Fonts" and "fonts" both
        // exist.
        if (fs::exists(current / want, ec)) {
            current /= want;
            continue;
        }
        bool found = false;
        // If current is not a readable directory, ec is set and the loop has no entries, so the
        // lookup ends as not found.
        for (const auto& entry : fs::directory_iterator(current, ec)) {
            if (Lower(entry.path().filename().string()) == Lower(want)) {
                current = entry.path();
                found = true;
                break;
            }
        }
        if (!found) return {};
    }
    return fs::is_regular_file(current, ec) ? current.lexically_normal().string() : std::string();
}

// Distance from the request, lower is better. CreateFontA keeps weights within 1 to 1000, so the
// weight part stays below 1000 and slant decides first. For 700 upright, a bold face scores 0, a
// regular one 300 and a bold italic one 1000.
int Score(const PrivateFace& face, int weight, bool italic) {
    return std::abs(weight - (face.bold ? 700 : 400)) + (face.italic != italic ? 1000 : 0);
}

bool ResolvePrivate(const std::string& name, int weight, bool italic, FaceSource& out) {
    const PrivateFile* bestFile = nullptr;
    const PrivateFace* best = nullptr;
    bool bestFull = false;
    for (const PrivateFile& file : Registered()) {
        for (const PrivateFace& face : file.faces) {
            const bool full = name == face.family + " " + face.style;
            if (!full && name != face.family) continue;
            // A full name ("family style") chooses its face outright.
            if (!best || (full && !bestFull) ||
                (full == bestFull && Score(face, weight, italic) < Score(*best, weight, italic))) {
                best = &face;
                bestFile = &file;
                bestFull = full;
            }
        }
    }
    if (!best) return false;
    out = {bestFile->path, best->index};
    return true;
}

bool ResolveSystem(std::string name, int weight, bool italic, FaceSource& out) {
    // GDI names like "arial bold" carry the style in the face name.
    for (bool again = true; again;) {
        // Each removed word asks for another pass, as the words come in any order: "arial bold
        // italic" loses " italic" in the first pass, " bold" in the second, and the third finds
        // nothing.
        again = false;
        for (const char* word : {" bold", " italic", " regular"}) {
            const std::string w(word);
            if (name.size() > w.size() && name.compare(name.size() - w.size(), w.size(), w) == 0) {
                name.erase(name.size() - w.size());
                // Only raises the weight: a request for 900 stays 900.
                if (w == " bold") weight = std::max(weight, FW_BOLD);
                if (w == " italic") italic = true;
                again = true;
            }
        }
    }
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    // The empty name, which StockFont uses, becomes a generic family here.
    const std::string family = name.empty() ? std::string("sans-serif") : name;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig has its own weight scale, on which 400 is 80 and 700 is 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Gives the nearest font, not an exact one, so an unknown family usually still resolves to
    // something.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    int index = 0;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // file points into match, so the path is copied out before match is destroyed.
        out = {reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return ok;
}

bool Resolve(const std::string& faceName, int weight, bool italic, FaceSource& out) {
    const std::string name = Lower(Trim(Cp1252ToUtf8(faceName)));
    // Weight and slant are part of the key because they can change the chosen face: "arial|700|r"
    // and "arial|400|r" are separate entries.
    const std::string key = name + "|" + std::to_string(weight) + "|" + (italic ? "i" : "r");
    auto& cache = ResolveCache();
    if (auto it = cache.find(key); it != cache.end()) {
        out = it->second;
        return true;
    }
    if (!ResolvePrivate(name, weight, italic, out) && !ResolveSystem(name, weight, italic, out)) return false;
    cache.emplace(key, out);
    return true;
}

// Pixel size from the GDI height: negative is the em height, positive the cell
// height (Windows ascent + descent), 0 a default cell.
bool SizeFont(Font& font, int height) {
    FT_Face face = font.face;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType gives the descender as a negative number below the baseline; desc is kept positive.
    long asc = face->ascender, desc = -face->descender;
    // FreeType marks a missing OS/2 table with version 0xFFFF; the face's own ascender and
    // descender then stand.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
    }
    if (height == 0) height = 16;
    // Em size in 26.6 pixels; a cell height may give a fractional em.
    const long cellUnits = std::max(1L, asc + desc);
    // Height -12 gives 768, which is 12 pixels. Height 16 with 1000 units per em and a cell of
    // 1250 units gives 819, an em of about 12.8 pixels.
    long em64 = height < 0 ? -static_cast<long>(height) * 64
                           : (static_cast<long>(height) * 64 * face->units_per_EM + cellUnits / 2) / cellUnits;
    em64 = std::clamp(em64, 64L, 2048L * 64);
    // Fonts share an FT_Face, so each has its own FT_Size. It must be activated before
    // FT_Set_Char_Size, which changes the active size. If a later step fails, ~Font releases it.
    if (FT_New_Size(face, &font.size) != 0) return false;
    FT_Activate_Size(font.size);
    // At 72 dpi a point is one pixel, so em64 is taken as pixels.
    if (FT_Set_Char_Size(face, 0, em64, 72, 72) != 0) return false;
    const FT_Fixed yScale = face->size->metrics.y_scale;
    font.ascent = static_cast<int>((FT_MulFix(asc, yScale) + 32) >> 6);
    // For a cell height the descent is what the ascent leaves, so that rounding cannot change the
    // total: height 16 with ascent 13 gives 3.
    font.descent = height > 0 ? height - font.ascent : static_cast<int>((FT_MulFix(desc, yScale) + 32) >> 6);
    return true;
}

Font* MakeFont(const std::string& faceName, int height, int weight, bool italic) {
    FaceSource source;
    if (!Resolve(faceName, weight, italic, source)) {
        LogGdi("no font found for face \"" + Cp1252ToUtf8(faceName) + "\"");
        return nullptr;
    }
    auto font = std::make_unique<Font>();
    font->face = OpenFace(source);
    font->path = source.path;
    // The order matters: the face must be known to be non-null before FT_IS_SCALABLE reads it.
    if (!font->face || !FT_IS_SCALABLE(font->face) || !SizeFont(*font, height)) {
        LogGdi("cannot size font " + source.path);
        return nullptr;
    }
    return static_cast<Font*>(AddObject(std::move(font)));
}

}  // namespace

Font::~Font() {
    // Only the size belongs to the font; the face stays open in OpenFace's cache for others.
    if (size) FT_Done_Size(size);
}

// Made once, on first use, as a 16-pixel cell of the default family. A failure is kept as null.
Font* StockFont() {
    static Font* stock = [] {
        Font* f = MakeFont("", 16, FW_NORMAL, false);
        if (f) f->stock = true;
        return f;
    }();
    return stock;
}

bool ActivateFont(Font& font) { return font.size && FT_Activate_Size(font.size) == 0; }

// Falls back to the stock font and activates the size, since another font on the same face may
// have been active. Null when there is no font or activation fails.
Font* CurrentFont(Dc& dc) {
    Font* font = dc.font ? dc.font : StockFont();
    return font && ActivateFont(*font) ? font : nullptr;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

int AddFontFile(LPCSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(GdiLock());
    const std::string path = HostPath(fileName);
    if (path.empty()) {
        LogGdi(std::string("font file not found: ") + platform::Cp1252ToUtf8(fileName));
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    for (PrivateFile& file : Registered()) {
        if (file.path == path) {
            // The set of faces is unchanged, so cached resolutions stay valid.
            ++file.count;
            return static_cast<int>(file.faces.size());
        }
    }
    PrivateFile file{path, 1, {}};
    FT_Library library = Library();
    // The number of faces is known only after the first is opened, so count starts at 1 and is
    // then corrected. Without a library the loop does not run and the file is refused below.
    for (long index = 0, count = 1; library && index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0) break;
        count = face->num_faces;
        if (FT_IS_SCALABLE(face) && face->family_name) {
            file.faces.push_back({Lower(face->family_name), Lower(face->style_name ? face->style_name : ""),
                                  static_cast<int>(index), (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                  (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
        }
        // Opened only to read names and style; OpenFace opens the face again when a font needs it.
        FT_Done_Face(face);
    }
    if (file.faces.empty()) {
        LogGdi("not a usable font file: " + path);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int faces = static_cast<int>(file.faces.size());
    Registered().push_back(std::move(file));
    // A name that resolved to a system font may now belong to this file.
    ResolveCache().clear();
    return faces;
}

BOOL RemoveFontFile(LPCSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(GdiLock());
    // Searches the disk again, so the file must still be there, and relative names depend on the
    // current directory.
    const std::string path = HostPath(fileName);
    auto& files = Registered();
    auto it = std::find_if(files.begin(), files.end(), [&](const PrivateFile& f) { return f.path == path; });
    if (path.empty() || it == files.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // With two additions the first removal only lowers the count; the faces can be found by name
    // until the second.
    if (--it->count == 0) {
        files.erase(it);
        ResolveCache().clear();
    }
    return TRUE;
}

}  // namespace

int AddFontResourceExA(LPCSTR fileName, DWORD, void*) { return AddFontFile(fileName); }
BOOL RemoveFontResourceExA(LPCSTR fileName, DWORD, void*) { return RemoveFontFile(fileName); }
int AddFontResourceA(LPCSTR fileName) { return AddFontFile(fileName); }
BOOL RemoveFontResourceA(LPCSTR fileName) { return RemoveFontFile(fileName); }

namespace {
std::atomic<int> g_createFontCalls{0};
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, LPCSTR faceName) {
    g_createFontCalls.fetch_add(1, std::memory_order_relaxed);
    // LF_FACESIZE includes the terminator, so at most 31 bytes of the name count.
    std::string face = faceName ? std::string(faceName).substr(0, LF_FACESIZE - 1) : std::string();
    // FW_DONTCARE is 0 and so becomes 400 here.
    if (weight <= 0) weight = FW_NORMAL;
    weight = std::min(weight, 1000);
    std::lock_guard lock(GdiLock());
    // Passes through Object*, so the handle holds the base's address; a failed MakeFont gives a
    // null handle.
    return reinterpret_cast<HFONT>(static_cast<Object*>(MakeFont(face, height, weight, italic != 0)));
}

namespace platform::gdi::testing {

int CreateFontCalls() { return g_createFontCalls.load(std::memory_order_relaxed); }

int RegisteredFontFileCount() {
    std::lock_guard lock(GdiLock());
    return static_cast<int>(Registered().size());
}

std::string FontFilePath(HFONT handle) {
    std::lock_guard lock(GdiLock());
    Font* font = Find<Font>(handle, Object::Kind::Font);
    return font ? font->path : std::string();
}

}  // namespace platform::gdi::testing
