/*
 * Fills the driver's function pointers with static functions that log each call and act it out on
 * handles kept in memory. A call finds its object through active_, passes through Record, which
 * logs it and decides whether it may succeed, and then looks up its handle with Find. Logging
 * comes before the argument checks, so failed calls are in the record too. Handles are keyed by
 * the address given to the caller, so an unknown or destroyed pointer is compared but not
 * followed.
 */
#include "tests/support/recordingdriver.h"

#include <algorithm>

#include "engine/Bitmap/pixelformat.h"

namespace testsupport {

// One created handle. Mips and Locked get the same length at creation and keep it, so a level
// accepted by HasLevel can index both. Palette and Alpha are stored but not owned.
struct RecordingDriver::Handle {
    int Id = 0;
    std::int32_t Width = 0, Height = 0;
    DRV_PixelFormat Format{};
    std::int32_t PixelBytes = 4;
    bool HasTexture = false;
    std::vector<std::vector<std::uint8_t>> Mips;
    std::vector<bool> Locked;
    std::vector<std::uint8_t> Loaded;
    DRV_THandle* Palette = nullptr;
    DRV_THandle* Alpha = nullptr;

    // Each level halves the one before but stays at least one pixel wide: a Width of 16 gives 16,
    // 8, 4, 2, 1 and, for mip 5, 1 again, where the shift alone would give 0.
    std::int32_t LevelWidth(int mip) const { return std::max(1, Width >> mip); }
    std::int32_t LevelHeight(int mip) const { return std::max(1, Height >> mip); }
    bool HasLevel(int mip) const { return HasTexture && mip >= 0 && mip <= 7 && mip < static_cast<int>(Mips.size()); }
};

RecordingDriver* RecordingDriver::active_ = nullptr;

namespace {

// The real driver's formats (13 and 17) are 4 bytes a pixel; others a test offers keep their own size.
std::int32_t BytesOf(kvPixelFormat format) {
    const std::int32_t bytes = kvPixelFormat_IsValid(format) ? kvPixelFormat_BytesPerPixel(format) : 0;
    return bytes > 0 ? bytes : 4;
}

DRV_THandle* AsHandle(RecordingDriver::Handle* handle) { return reinterpret_cast<DRV_THandle*>(handle); }

}  // namespace

RecordingDriver::RecordingDriver() : Formats(StandardFormats()) {
    Name = "Recording driver.";
    VersionMajor = 100;
    VersionMinor = 5;
    EnumPixelFormats = EnumPixelFormatsWord;
    THandle_Create = CreateWord;
    THandle_Destroy = DestroyWord;
    THandle_Lock = LockWord;
    THandle_UnLock = UnLockWord;
    THandle_GetInfo = GetInfoWord;
    THandle_LoadFromMemory = LoadFromMemoryWord;
    RenderScreenPoly = RenderScreenPolyWord;
    RenderScreenTexturePoly = RenderScreenTexturePolyWord;
    // Takes over from a driver made earlier: the static words now log here, even when called
    // through the older object's pointers.
    active_ = this;
}

RecordingDriver::~RecordingDriver() {
    // An older driver destroyed after a newer one was made leaves the newer in charge. When the
    // active one goes, no older driver takes its place.
    if (active_ == this) active_ = nullptr;
}

std::vector<DRV_PixelFormat> RecordingDriver::StandardFormats() {
    return {{13, 0x80002}, {17, 0x90002}, {13, 0x2}, {17, 0x40002}, {13, 0x20001}, {13, 0x4}};
}

void RecordingDriver::OfferPaletteAndAlphaWords() {
    THandle_SetPalette = SetPaletteWord;
    THandle_SetAlpha = SetAlphaWord;
    THandle_GetAlpha = GetAlphaWord;
}

// Counting starts afresh at each Refuse, however many calls came before. The word must be spelled
// as it is passed to Record, such as "THandle_Lock".
void RecordingDriver::Refuse(const std::string& word, int afterCalls) {
    refusedAfter_[word] = afterCalls;
    answered_[word] = 0;
}

void RecordingDriver::Allow(const std::string& word) { refusedAfter_.erase(word); }

std::vector<std::string> RecordingDriver::CallNames() const {
    std::vector<std::string> names;
    for (const RecordedCall& call : calls_) names.push_back(call.Word);
    return names;
}

int RecordingDriver::CountOf(const std::string& word) const {
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [&](const RecordedCall& call) { return call.Word == word; }));
}

int RecordingDriver::HandleId(const DRV_THandle* handle) const {
    const Handle* found = Find(handle);
    // -1 marks a pointer that is not a live handle, such as one already destroyed, and keeps it
    // apart from null, which gives 0.
    return found ? found->Id : (handle ? -1 : 0);
}

bool RecordingDriver::IsLive(const DRV_THandle* handle) const { return Find(handle) != nullptr; }

DRV_PixelFormat RecordingDriver::FormatOf(const DRV_THandle* handle) const {
    const Handle* found = Find(handle);
    return found ? found->Format : DRV_PixelFormat{0, 0};
}

int RecordingDriver::MipCount(const DRV_THandle* handle) const {
    const Handle* found = Find(handle);
    return found ? static_cast<int>(found->Mips.size()) : 0;
}

// This is the same memory that THandle_Lock hands out, reached without locking or recording. The
// pointer lasts until the handle is destroyed, because levels are not resized after creation.
std::uint8_t* RecordingDriver::Pixels(const DRV_THandle* handle, int mip) {
    Handle* found = Find(handle);
    return found && found->HasLevel(mip) ? found->Mips[mip].data() : nullptr;
}

std::uint32_t RecordingDriver::Pixel(const DRV_THandle* handle, int mip, int x, int y) {
    Handle* found = Find(handle);
    if (!found || !found->HasLevel(mip) || x < 0 || y < 0 || x >= found->LevelWidth(mip) ||
        y >= found->LevelHeight(mip))
        return 0;
    // Rows are packed without padding at the level's own width: with width 8 and 4 bytes a pixel,
    // x 3 and y 2 start at byte (2 * 8 + 3) * 4 = 76.
    const std::uint8_t* p =
        found->Mips[mip].data() + (static_cast<std::size_t>(y) * found->LevelWidth(mip) + x) * found->PixelBytes;
    std::uint32_t value = 0;
    // The lowest byte comes first: the hex bytes 11 22 33 44 read as 0x44332211.
    for (int i = 0; i < found->PixelBytes; ++i) value |= std::uint32_t{p[i]} << (8 * i);
    return value;
}

void RecordingDriver::SetPixel(const DRV_THandle* handle, int mip, int x, int y, std::uint32_t value) {
    Handle* found = Find(handle);
    if (!found || !found->HasLevel(mip) || x < 0 || y < 0 || x >= found->LevelWidth(mip) ||
        y >= found->LevelHeight(mip))
        return;
    std::uint8_t* p =
        found->Mips[mip].data() + (static_cast<std::size_t>(y) * found->LevelWidth(mip) + x) * found->PixelBytes;
    for (int i = 0; i < found->PixelBytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

const std::vector<std::uint8_t>& RecordingDriver::Loaded(const DRV_THandle* handle) const {
    // The result is a reference, so an unknown handle needs an empty vector that outlives the
    // call.
    static const std::vector<std::uint8_t> none;
    const Handle* found = Find(handle);
    return found ? found->Loaded : none;
}

bool RecordingDriver::AnyLocked() const {
    for (const auto& [key, handle] : handles_)
        for (bool locked : handle->Locked)
            if (locked) return true;
    return false;
}

DRV_THandle* RecordingDriver::PaletteOf(const DRV_THandle* handle) const {
    const Handle* found = Find(handle);
    return found ? found->Palette : nullptr;
}

DRV_THandle* RecordingDriver::AlphaOf(const DRV_THandle* handle) const {
    const Handle* found = Find(handle);
    return found ? found->Alpha : nullptr;
}

bool RecordingDriver::Record(const std::string& word, std::vector<std::int64_t> args) {
    calls_.push_back({word, std::move(args)});
    auto refused = refusedAfter_.find(word);
    if (refused == refusedAfter_.end()) return true;
    // Compares the count from before this call: with a limit of 1, the first call tests 0 < 1 and
    // passes, the next tests 1 < 1 and fails. The count moves only while the word has a refusal
    // set.
    return answered_[word]++ < refused->second;
}

RecordingDriver::Handle* RecordingDriver::Find(const DRV_THandle* handle) const {
    auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : found->second.get();
}

std::int32_t RecordingDriver::EnumPixelFormatsWord(DRV_EnumPixelFormatsCallback callback, void* user) {
    RecordingDriver* self = active_;
    if (!self) return 0;
    if (!self->Record("EnumPixelFormats", {})) return 0;
    // Each format is a copy, so the callback cannot change Formats through the pointer, which is
    // good only during the call. A callback that answers false ends the list, yet the word still
    // returns 1.
    for (DRV_PixelFormat format : self->Formats)
        if (!callback || !callback(&format, user)) break;
    return 1;
}

DRV_THandle* RecordingDriver::CreateWord(std::int32_t width, std::int32_t height, std::int32_t mips,
                                         DRV_PixelFormat* format) {
    RecordingDriver* self = active_;
    if (!self) return nullptr;
    const DRV_PixelFormat pf = format ? *format : DRV_PixelFormat{0, 0};
    // Record stands first in the condition, so the call is logged even when the arguments are bad.
    // Failing here leaves created_ alone, so ids number only the handles really made.
    if (!self->Record("THandle_Create", {width, height, mips, pf.PixelFormat, pf.Flags}) || !format || width <= 0 ||
        height <= 0)
        return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->Id = ++self->created_;
    handle->Width = width;
    handle->Height = height;
    handle->Format = pf;
    handle->PixelBytes = BytesOf(pf.PixelFormat);
    // As the real driver: textures keep up to 8 levels; lightmap cells and 2D surfaces one;
    // the palette and alpha-map uses that only a test offers are plain textures here.
    int levels = 0;
    // The first match wins, so a format with both a 3D and a 2D flag gets the mip count asked for,
    // where 0 becomes 1 and 12 becomes 8. Flags that match neither case leave 0 levels: the handle
    // is live, but locking, info and loading fail on it.
    if (pf.Flags & (DRV_PF_3D | DRV_PF_PALETTE | DRV_PF_ALPHAMAP))
        levels = std::clamp(mips, 1, 8);
    else if (pf.Flags & (DRV_PF_LIGHTMAP | DRV_PF_2D))
        levels = 1;
    handle->HasTexture = levels > 0;
    // A 16 by 4 texture with 4 bytes a pixel and 3 levels gets 256, 64 and 16 zeroed bytes, for
    // 16x4, 8x2 and 4x1.
    for (int i = 0; i < levels; ++i)
        handle->Mips.emplace_back(
            static_cast<std::size_t>(handle->LevelWidth(i)) * handle->LevelHeight(i) * handle->PixelBytes, std::uint8_t{0});
    handle->Locked.assign(static_cast<std::size_t>(levels), false);
    // Taken before the move, which empties handle; the object itself stays in place, so the key
    // remains its address.
    DRV_THandle* key = AsHandle(handle.get());
    self->handles_[key] = std::move(handle);
    return key;
}

std::int32_t RecordingDriver::DestroyWord(DRV_THandle* handle) {
    RecordingDriver* self = active_;
    if (!self) return 1;
    // The id has to be read before the erase, after which the lookup would give -1. Null and
    // unknown pointers erase nothing and still answer 1.
    self->Record("THandle_Destroy", {self->HandleId(handle)});
    self->handles_.erase(handle);
    return 1;
}

std::int32_t RecordingDriver::LockWord(DRV_THandle* handle, std::int32_t mip, void** bits) {
    RecordingDriver* self = active_;
    if (!self) return 0;
    const bool allowed = self->Record("THandle_Lock", {self->HandleId(handle), mip});
    Handle* found = self->Find(handle);
    // A level locked twice fails, as with the real textures.
    if (!allowed || !found || !found->HasLevel(mip) || found->Locked[mip] || !bits) return 0;
    // Reached only when every check has passed, so a failed lock leaves the level's state and
    // *bits untouched.
    found->Locked[mip] = true;
    *bits = found->Mips[mip].data();
    return 1;
}

std::int32_t RecordingDriver::UnLockWord(DRV_THandle* handle, std::int32_t mip) {
    RecordingDriver* self = active_;
    if (!self) return 0;
    const bool allowed = self->Record("THandle_UnLock", {self->HandleId(handle), mip});
    Handle* found = self->Find(handle);
    if (!found || !found->HasLevel(mip) || !found->Locked[mip]) return 0;
    // The lock is dropped even when the word is refused: the caller gets 0, but the level can be
    // locked again.
    found->Locked[mip] = false;
    return allowed ? 1 : 0;
}

std::int32_t RecordingDriver::SetPaletteWord(DRV_THandle* handle, DRV_THandle* palette) {
    RecordingDriver* self = active_;
    if (!self) return 0;
    const bool allowed = self->Record("THandle_SetPalette", {self->HandleId(handle), self->HandleId(palette)});
    Handle* found = self->Find(handle);
    if (!allowed || !found) return 0;
    // Only the target handle has to be live; the palette is stored as given, so null takes the old
    // one away.
    found->Palette = palette;
    return 1;
}

std::int32_t RecordingDriver::SetAlphaWord(DRV_THandle* handle, DRV_THandle* alpha) {
    RecordingDriver* self = active_;
    if (!self) return 0;
    const bool allowed = self->Record("THandle_SetAlpha", {self->HandleId(handle), self->HandleId(alpha)});
    Handle* found = self->Find(handle);
    if (!allowed || !found) return 0;
    found->Alpha = alpha;
    return 1;
}

DRV_THandle* RecordingDriver::GetAlphaWord(DRV_THandle* handle) {
    RecordingDriver* self = active_;
    if (!self) return nullptr;
    const bool allowed = self->Record("THandle_GetAlpha", {self->HandleId(handle)});
    Handle* found = self->Find(handle);
    return allowed && found ? found->Alpha : nullptr;
}

std::int32_t RecordingDriver::GetInfoWord(DRV_THandle* handle, std::int32_t mip, DRV_THandleInfo* info) {
    RecordingDriver* self = active_;
    if (!self) return 0;
    const bool allowed = self->Record("THandle_GetInfo", {self->HandleId(handle), mip});
    Handle* found = self->Find(handle);
    if (!allowed || !found || !found->HasLevel(mip) || !info) return 0;
    info->Width = found->LevelWidth(mip);
    info->Height = found->LevelHeight(mip);
    info->Stride = found->Width >> mip;
    const std::uint32_t keyed = (found->Format.Flags & DRV_PF_COLORKEY) ? 1u : 0u;
    info->Flags = keyed;
    info->ColorKey = keyed;
    info->PixelFormat = found->Format;
    return 1;
}

std::int32_t RecordingDriver::LoadFromMemoryWord(DRV_THandle* handle, const void* bytes, std::int32_t count) {
    RecordingDriver* self = active_;
    if (!self) return 0;
    const bool allowed = self->Record("THandle_LoadFromMemory", {self->HandleId(handle), count});
    Handle* found = self->Find(handle);
    if (!allowed || !found || !found->HasTexture || !bytes || count < 0) return 0;
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    // Replaces what an earlier load left and does not write to the mips, so Pixel does not see
    // these bytes. A count of 0 succeeds and leaves Loaded empty, provided bytes is not null.
    found->Loaded.assign(begin, begin + count);
    return 1;
}

bool RecordingDriver::RecordPolygon(const void* vertices, std::int32_t count, DRV_THandle* texture, bool textured,
                                    std::uint32_t flags) {
    const int id = HandleId(texture);
    const bool allowed = textured ? Record("RenderScreenTexturePoly", {count, id, flags})
                                  : Record("RenderScreenPoly", {count, flags});
    ScreenPolygon polygon{textured, id, flags, {}};
    if (vertices && count > 0) {
        const auto* v = static_cast<const kvDraw_Vertex*>(vertices);
        polygon.Vertices.assign(v, v + count);
    }
    // Kept even when the call is refused, so each recorded draw call has its polygon. Null
    // vertices or a count of 0 or less give an entry without vertices.
    polygons_.push_back(std::move(polygon));
    return allowed;
}

std::int32_t RecordingDriver::RenderScreenPolyWord(const void* vertices, const void* /*unused*/, std::int32_t count,
                                                   std::uint32_t flags) {
    RecordingDriver* self = active_;
    return self && self->RecordPolygon(vertices, count, nullptr, false, flags) ? 1 : 0;
}

std::int32_t RecordingDriver::RenderScreenTexturePolyWord(const void* vertices, const void* /*unused*/,
                                                          std::int32_t count, DRV_THandle* texture,
                                                          std::uint32_t flags) {
    RecordingDriver* self = active_;
    return self && self->RecordPolygon(vertices, count, texture, true, flags) ? 1 : 0;
}

}  // namespace testsupport
