// The mesh cache: building a body level into a hardware mesh, the level files that keep
// the result in ".\models.tmp", and the compaction that rewrites that file at first use.
#include "engine/Actor/meshcache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Engine/engine.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"
#include "platform/win32/file.h"
#include "platform/win32/kernel.h"

namespace {

// The starting sizes are not limits: MeshCacheGrow enlarges a buffer when a level needs more. 8192
// triangles give 24576 entries in the vertex buffer and in each index list.
constexpr std::int32_t MeshCacheStartTriangles = 8192;
constexpr std::size_t MeshCacheStartPalette = 4096;
constexpr std::size_t MeshCacheStartParts = 256;
// Seven 16-bit fields: the version, the bone limit and the five counts.
constexpr std::size_t MeshCacheHeaderBytes = 14;
// The size MeshCacheWriteVertex produces: ten floats, four single bytes and one 32-bit colour, 40
// + 4 + 4. It must change together with the vertex reader and writer.
constexpr std::size_t MeshCacheVertexBytes = 48;
constexpr std::size_t MeshCacheCopyChunk = 4096;
// Cannot be mistaken for a real first index: a list holds at most 65535 indices in threes, so its
// last triangle starts at 65532 or below.
constexpr std::uint16_t MeshCacheNoFace = 0xFFFF;
constexpr std::uint16_t MeshCacheNoSlot = 0xFFFF;
constexpr std::size_t MeshCacheMaxCount = 0xFFFF;  // every count of a level file is 16-bit
constexpr float MeshCacheWeldDistance = 1e-8f;     // squared
constexpr const char* MeshCacheNewFile = ".\\models.tmp2";
constexpr const char* MeshCacheOldFile = ".\\models.old";

// The largest level file the 16-bit counts allow; anything longer cannot read whole.
constexpr std::size_t MeshCacheMaxLevelBytes =
    MeshCacheHeaderBytes + MeshCacheMaxCount * (MeshCacheVertexBytes + 2 + 2 + 2) +
    MeshCacheMaxCount * (8 + 8 * kvMeshCache_MaxPasses) + MeshCacheMaxCount * 6;

// The build buffers, shared by every build and read. Each holds its capacity as its size.
struct MeshCacheBuffers {
    std::vector<kvMeshVertex> Vertices;  // main and alpha vertices
    std::vector<std::uint16_t> Indices;
    std::vector<std::uint16_t> AlphaIndices;
    // One run of BoneCount entries per material; a part uses the first PaletteSize entries of its
    // run and the rest stay 0.
    std::vector<std::uint16_t> Palette;
    // The inverse of Palette, laid out the same way: at material * bones + bone it holds the
    // bone's slot, or MeshCacheNoSlot. Used while building only; it is not written to a level
    // file.
    std::vector<std::uint16_t> SlotMap;
    std::vector<kvMeshPart> Parts;
    std::vector<kvMeshPart> AlphaParts;
};

// The state behind all public functions here. Root is opened only after Started is set, so an open
// container implies a recorded bone limit; kvMeshCache_Free resets both together.
struct MeshCacheModuleState {
    bool Started = false;            // buffers made and the bone limit recorded
    std::int32_t RecordedLimit = 0;  // the driver's bone limit at the first request
    MeshCacheBuffers Buffers;
    std::unique_ptr<Kv::VDirectory> Root;  // the open cache container, or null
};

MeshCacheModuleState& MeshCacheModule() {
    static MeshCacheModuleState state;
    return state;
}

// The counts of one level, as a level file's header gives them.
struct MeshCacheCounts {
    std::uint16_t Version = 0, BoneLimit = 0;
    std::size_t V = 0, I = 0, A = 0, P = 0, M = 0;
};

// What a level file must agree with; -1 where it is not known.
struct MeshCacheExpect {
    std::int64_t P = -1, M = -1, I = -1, A = -1;
    std::int64_t MaxLimit = -1;
};

// Frees and makes the buffer again when it is too small; the contents are not kept.
template <class T>
bool MeshCacheGrow(std::vector<T>& buffer, std::size_t need, const char* message) {
    // Buffers never shrink here, so a buffer's size says what it can hold and not how much of it
    // the current level uses; the counts carry that.
    if (need <= buffer.size()) return true;
    OutputDebugStringA(message);
    try {
        // The old memory goes before the new is asked for, so both are never held at once. After a
        // failure the buffer is empty and a later call simply grows it again.
        std::vector<T>().swap(buffer);
        buffer.resize(need);
    } catch (const std::bad_alloc&) {
        std::vector<T>().swap(buffer);
        return false;
    }
    return true;
}

bool MeshCacheGrowAll(MeshCacheBuffers& b, std::size_t indices, std::size_t alphaIndices, std::size_t vertices,
                      std::size_t palette, std::size_t parts) {
    // Both lists draw on one vertex buffer; the message says which list made it grow.
    const char* vertexMessage = indices > b.Vertices.size() ? "resize vertex cache\n" : "resize alpha vertex cache\n";
    // Growth stops at the first failure. Buffers already enlarged stay so, which does no harm
    // because each one's size still states its true capacity.
    return MeshCacheGrow(b.Vertices, vertices, vertexMessage) &&
           MeshCacheGrow(b.Indices, indices, "resize index cache\n") &&
           MeshCacheGrow(b.AlphaIndices, alphaIndices, "resize alpha index cache\n") &&
           MeshCacheGrow(b.Palette, palette, "resize palette cache\n") &&
           MeshCacheGrow(b.SlotMap, palette, "resize slot map cache\n") &&
           MeshCacheGrow(b.Parts, parts, "resize face cache\n") &&
           MeshCacheGrow(b.AlphaParts, parts, "resize alpha face cache\n");
}

// A driver that states no limit still gets passes of one bone each rather than none.
std::int32_t MeshCacheDriverLimit(const kvEngine* engine) {
    // The upper bound is what the 16-bit BoneLimit fields of parts and level files can hold.
    return std::clamp<std::int32_t>(engine->Driver->MaxBones, 1, 0xFFFF);
}

// Idempotent. A failed allocation drops all buffers and leaves Started false, so the next request
// tries again from the beginning.
bool MeshCacheStart(MeshCacheModuleState& s, kvEngine* engine) {
    if (s.Started) return true;
    MeshCacheBuffers& b = s.Buffers;
    try {
        b.Vertices.assign(3 * MeshCacheStartTriangles, kvMeshVertex{});
        b.Indices.assign(3 * MeshCacheStartTriangles, 0);
        b.AlphaIndices.assign(3 * MeshCacheStartTriangles, 0);
        b.Palette.assign(MeshCacheStartPalette, 0);
        b.SlotMap.assign(MeshCacheStartPalette, 0);
        b.Parts.assign(MeshCacheStartParts, kvMeshPart{});
        b.AlphaParts.assign(MeshCacheStartParts, kvMeshPart{});
    } catch (const std::bad_alloc&) {
        s.Buffers = MeshCacheBuffers{};
        return false;
    }
    // Kept because kvMeshCache_HasLevel is asked without an engine and still has to judge a file's
    // bone limit.
    s.RecordedLimit = MeshCacheDriverLimit(engine);
    s.Started = true;
    return true;
}

// ---- Level file bytes ----

// Bounds-checked little-endian reads; every read past the end fails and keeps failing.
class MeshCacheReader {
public:
    explicit MeshCacheReader(std::span<const std::byte> data) : data_(data) {}

    std::uint16_t U16() {
        // pos_ never passes the end, so the subtraction cannot wrap below zero.
        if (!ok_ || data_.size() - pos_ < 2) {
            ok_ = false;
            return 0;
        }
        const auto value = static_cast<std::uint16_t>(std::to_integer<unsigned>(data_[pos_]) |
                                                      std::to_integer<unsigned>(data_[pos_ + 1]) << 8);
        pos_ += 2;
        return value;
    }
    std::uint32_t U32() {
        // The halves are read in separate statements because their order matters: bytes 78 56 34
        // 12 give 0x5678 first, then 0x12345678.
        const std::uint32_t low = U16();
        return low | static_cast<std::uint32_t>(U16()) << 16;
    }
    float F32() {
        const std::uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    std::uint8_t U8() {
        if (!ok_ || pos_ >= data_.size()) {
            ok_ = false;
            return 0;
        }
        return std::to_integer<std::uint8_t>(data_[pos_++]);
    }
    bool Has(std::size_t bytes) const { return ok_ && data_.size() - pos_ >= bytes; }
    // False after any failed read as well, so one test at the end of a parse covers both leftover
    // bytes and a shortfall.
    bool AtEnd() const { return ok_ && pos_ == data_.size(); }
    bool ok() const { return ok_; }

private:
    std::span<const std::byte> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

class MeshCacheWriter {
public:
    void U16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::byte>(v & 0xFF));
        bytes_.push_back(static_cast<std::byte>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void F32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void U8(std::uint8_t v) { bytes_.push_back(static_cast<std::byte>(v)); }
    // Handed out as a mutable reference so that MeshCacheSerialise can reserve space and move the
    // finished bytes out.
    std::vector<std::byte>& Bytes() { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

// Fields are read one by one, in the order MeshCacheWriteVertex writes them, so the file layout
// does not depend on the padding or byte order of the struct in memory.
kvMeshVertex MeshCacheReadVertex(MeshCacheReader& r) {
    kvMeshVertex v{};
    v.X = r.F32();
    v.Y = r.F32();
    v.Z = r.F32();
    v.Bone = r.U8();
    v.Flag = r.U8();
    v.Reserved[0] = r.U8();
    v.Reserved[1] = r.U8();
    v.NX = r.F32();
    v.NY = r.F32();
    v.NZ = r.F32();
    v.Colour = r.U32();
    v.U = r.F32();
    v.V = r.F32();
    v.Zero[0] = r.F32();
    v.Zero[1] = r.F32();
    return v;
}

void MeshCacheWriteVertex(MeshCacheWriter& w, const kvMeshVertex& v) {
    w.F32(v.X);
    w.F32(v.Y);
    w.F32(v.Z);
    w.U8(v.Bone);
    w.U8(v.Flag);
    w.U8(v.Reserved[0]);
    w.U8(v.Reserved[1]);
    w.F32(v.NX);
    w.F32(v.NY);
    w.F32(v.NZ);
    w.U32(v.Colour);
    w.F32(v.U);
    w.F32(v.V);
    w.F32(v.Zero[0]);
    w.F32(v.Zero[1]);
}

// A range is whole triangles inside its list: with 9 indices, first 3 and count 6 fits, first 6
// and count 6 does not. The no-face marker is accepted only with a count of 0.
bool MeshCacheRangeFits(std::uint16_t first, std::uint16_t count, std::size_t total) {
    if (first == MeshCacheNoFace) return count == 0;
    return std::size_t(first) + count <= total && count % 3 == 0;
}

// Reads a whole level file: true only when every field reads, the counts agree with what
// is expected, every index names a vertex, every range lies inside its list and nothing is
// left over. With buffers given the level lands in them (grown as needed), the parts set
// up for a driver of the given bone limit.
bool MeshCacheParse(std::span<const std::byte> bytes, const MeshCacheExpect& expect, MeshCacheCounts* counts,
                    MeshCacheBuffers* into, std::int32_t driverLimit) {
    if (bytes.size() > MeshCacheMaxLevelBytes) return false;
    MeshCacheReader r(bytes);
    MeshCacheCounts c;
    c.Version = r.U16();
    c.BoneLimit = r.U16();
    c.V = r.U16();
    c.I = r.U16();
    c.A = r.U16();
    c.P = r.U16();
    c.M = r.U16();
    if (!r.ok() || c.Version != kvMeshCache_Version) return false;
    // Passes split for a larger limit could ask for more bones than this driver takes. A file made
    // for a smaller limit is accepted, since its passes fit here too.
    if (expect.MaxLimit >= 0 && c.BoneLimit > expect.MaxLimit) return false;
    if ((expect.P >= 0 && std::int64_t(c.P) != expect.P) || (expect.M >= 0 && std::int64_t(c.M) != expect.M) ||
        (expect.I >= 0 && std::int64_t(c.I) != expect.I) || (expect.A >= 0 && std::int64_t(c.A) != expect.A))
        return false;
    // Every part owns an equally long palette run, so P must divide evenly by M: 60 entries over 3
    // parts mean 20 bones. Testing M for 0 first keeps the remainder and the division below
    // defined.
    if (c.I % 3 != 0 || c.A % 3 != 0 || (c.M == 0 ? c.P != 0 : c.P % c.M != 0)) return false;
    const std::size_t bones = c.M == 0 ? 0 : c.P / c.M;
    // The fixed-size arrays must be there before anything is grown for them.
    const std::size_t fixed = c.V * MeshCacheVertexBytes + 2 * (c.I + c.A + c.P) + 8 * c.M + (c.A ? 6 * c.M : 0);
    // For 4 vertices, 6 main indices, 2 palette entries and 1 part this asks for 192 + 16 + 8 =
    // 216 bytes. Pass records are left out because their number is not known until each part is
    // read; their reads are checked one by one.
    if (!r.Has(fixed)) return false;
    // Filled before the contents are checked, so counts and buffers mean something only when the
    // whole parse answers true.
    if (counts) *counts = c;
    if (into && !MeshCacheGrowAll(*into, c.I, c.A, c.V, c.P, c.M)) return false;

    for (std::size_t i = 0; i < c.V; ++i) {
        const kvMeshVertex v = MeshCacheReadVertex(r);
        if (into) into->Vertices[i] = v;
    }
    for (std::size_t i = 0; i < c.I + c.A; ++i) {
        // A read past the end gives 0, which can pass the range test; the failure still sticks in
        // the reader and the final AtEnd refuses the file.
        const std::uint16_t index = r.U16();
        if (index >= c.V) return false;
        if (into) (i < c.I ? into->Indices[i] : into->AlphaIndices[i - c.I]) = index;
    }
    for (std::size_t i = 0; i < c.P; ++i) {
        const std::uint16_t bone = r.U16();
        // The unused tail of each run is tested as well. The builder fills it with 0, which is a
        // valid bone whenever the palette has entries.
        if (bone >= bones) return false;
        if (into) into->Palette[i] = bone;
    }
    for (std::size_t j = 0; j < c.M; ++j) {
        kvMeshPart part{};
        part.PaletteSize = r.U16();
        part.FirstIndex = r.U16();
        part.IndexCount = r.U16();
        part.PassCount = r.U16();
        // The part takes the present driver's limit, not the one in the file's header. Callers
        // that pass no buffers may give 0, as the part is then discarded.
        part.BoneLimit = static_cast<std::uint16_t>(driverLimit);
        part.Material = static_cast<std::uint16_t>(j);
        // PassCount must be checked before the loop below, which uses it to index the fixed Passes
        // array.
        if (!r.ok() || part.PaletteSize > bones || !MeshCacheRangeFits(part.FirstIndex, part.IndexCount, c.I) ||
            part.PassCount < 1 || part.PassCount > kvMeshCache_MaxPasses)
            return false;
        for (std::uint16_t k = 0; k < part.PassCount; ++k) {
            kvMeshPass& pass = part.Passes[k];
            pass.FirstSlot = r.U16();
            pass.SlotCount = r.U16();
            pass.FirstIndex = r.U16();
            pass.IndexCount = r.U16();
            // A pass is a window of slots inside its part's palette: slots 5 to 8 need a
            // PaletteSize of at least 9.
            if (!r.ok() || std::size_t(pass.FirstSlot) + pass.SlotCount > part.PaletteSize ||
                !MeshCacheRangeFits(pass.FirstIndex, pass.IndexCount, c.I))
                return false;
        }
        if (into) into->Parts[j] = part;
    }
    // Alpha records are in the file only when there are alpha indices, matching the test in
    // MeshCacheSerialise. Otherwise AlphaParts keeps whatever an earlier level left, and
    // MeshCacheUpload passes null in its place.
    if (c.A != 0) {
        for (std::size_t j = 0; j < c.M; ++j) {
            kvMeshPart part{};
            part.PaletteSize = r.U16();
            part.FirstIndex = r.U16();
            part.IndexCount = r.U16();
            part.BoneLimit = static_cast<std::uint16_t>(driverLimit);
            part.Material = static_cast<std::uint16_t>(j);
            part.PassCount = 1;
            // Alpha parts store no passes; the single pass covering the whole part is made here
            // just as the builder makes it.
            part.Passes[0] = {0, part.PaletteSize, part.FirstIndex, part.IndexCount};
            if (!r.ok() || part.PaletteSize > bones || !MeshCacheRangeFits(part.FirstIndex, part.IndexCount, c.A))
                return false;
            if (into) into->AlphaParts[j] = part;
        }
    }
    return r.AtEnd();
}

// The exact mirror of MeshCacheParse. A change in field order, width or condition has to be made
// in both, with a new kvMeshCache_Version so that files in the earlier layout are refused.
std::vector<std::byte> MeshCacheSerialise(const MeshCacheBuffers& b, const MeshCacheCounts& c) {
    MeshCacheWriter w;
    // An upper bound that assumes every part has the maximum number of passes, so the appends
    // below need no reallocation.
    w.Bytes().reserve(MeshCacheHeaderBytes + c.V * MeshCacheVertexBytes + 2 * (c.I + c.A + c.P) +
                      c.M * (8 + 8 * kvMeshCache_MaxPasses + 6));
    w.U16(c.Version);
    w.U16(c.BoneLimit);
    w.U16(static_cast<std::uint16_t>(c.V));
    w.U16(static_cast<std::uint16_t>(c.I));
    w.U16(static_cast<std::uint16_t>(c.A));
    w.U16(static_cast<std::uint16_t>(c.P));
    w.U16(static_cast<std::uint16_t>(c.M));
    for (std::size_t i = 0; i < c.V; ++i) MeshCacheWriteVertex(w, b.Vertices[i]);
    for (std::size_t i = 0; i < c.I; ++i) w.U16(b.Indices[i]);
    for (std::size_t i = 0; i < c.A; ++i) w.U16(b.AlphaIndices[i]);
    for (std::size_t i = 0; i < c.P; ++i) w.U16(b.Palette[i]);
    for (std::size_t j = 0; j < c.M; ++j) {
        const kvMeshPart& part = b.Parts[j];
        w.U16(part.PaletteSize);
        w.U16(part.FirstIndex);
        w.U16(part.IndexCount);
        w.U16(part.PassCount);
        // Only the passes in use are written, so part records differ in length.
        for (std::uint16_t k = 0; k < part.PassCount; ++k) {
            const kvMeshPass& pass = part.Passes[k];
            w.U16(pass.FirstSlot);
            w.U16(pass.SlotCount);
            w.U16(pass.FirstIndex);
            w.U16(pass.IndexCount);
        }
    }
    if (c.A != 0)
        for (std::size_t j = 0; j < c.M; ++j) {
            const kvMeshPart& part = b.AlphaParts[j];
            w.U16(part.PaletteSize);
            w.U16(part.FirstIndex);
            w.U16(part.IndexCount);
        }
    // Bytes() returns a reference, so without the move the whole vector would be copied.
    return std::move(w.Bytes());
}

// ---- The cache file ----

// The whole entry, or false when it is missing, too long to be a level file or does not read.
bool MeshCacheReadEntry(Kv::VDirectory& root, const std::string& name, std::vector<std::byte>& bytes) {
    std::unique_ptr<Kv::VFile> file = root.OpenFile(name, VFileAccess::Read);
    if (!file) return false;
    const std::uint64_t size = file->GetProperties().size;
    // Checked before the resize, so a wrong size in the container cannot ask for an enormous
    // buffer.
    if (size > MeshCacheMaxLevelBytes) return false;
    bytes.resize(static_cast<std::size_t>(size));
    // An empty entry counts as read; MeshCacheParse then refuses it for lacking a header.
    if (size == 0) return true;
    file->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return static_cast<bool>(*file) && static_cast<std::uint64_t>(file->gcount()) == size;
}

bool MeshCacheWriteEntry(Kv::VDirectory& root, const std::string& name, std::span<const std::byte> bytes) {
    std::unique_ptr<Kv::VFile> file = root.OpenFile(name, VFileAccess::Write);
    if (!file) return false;
    for (std::size_t at = 0; at < bytes.size(); at += MeshCacheCopyChunk) {
        const std::size_t count = std::min(MeshCacheCopyChunk, bytes.size() - at);
        file->write(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::streamsize>(count));
    }
    file->flush();
    // A stream error in any chunk sticks, so one test after the flush covers them all. The size
    // comparison also catches an entry that came out shorter or longer than the data.
    return static_cast<bool>(*file) && file->GetProperties().size == bytes.size();
}

// The container of ".\models.tmp" kept open for reading and writing: the existing one, or
// a new empty one when there is none (or it cannot be opened for update).
std::unique_ptr<Kv::VDirectory> MeshCacheOpen() {
    const unsigned update = VFileAccess::Read | VFileAccess::Write | VFileAccess::AtEnd;
    // Either step may fail, a file that does not open or one that is no readable container; both
    // fall through to making a new file.
    if (auto existing = OpenDiskFile(kvMeshCache_File, update))
        if (auto root = OpenVfsSystem(std::move(existing), VFileAccess::Write | VFileAccess::AtEnd)) return root;
    // Create it, then open it again for both directions: a level file is read back through
    // the same container it was written to.
    if (!OpenDiskFile(kvMeshCache_File, VFileAccess::Write)) return nullptr;
    auto created = OpenDiskFile(kvMeshCache_File, update);
    if (!created) return nullptr;
    return OpenVfsSystem(std::move(created), VFileAccess::Write | VFileAccess::AtEnd);
}

bool MeshCacheBodyKnown(const kvBody* body, std::int32_t level) {
    // Without a key there is no file name to look up, and the level check guards the index into
    // Body->Levels.
    return body && body->HasKey && level >= 0 && level < kvBody_MaxLevels;
}

// What the level file of a body level must agree with. Counts of 0 are taken as not yet
// read when the body is still being read; the reading before a draw names them all.
MeshCacheExpect MeshCacheExpectFor(const kvBody* body, std::int32_t level, bool allKnown, std::int64_t maxLimit) {
    const kvBodyLevel& l = body->Levels[level];
    MeshCacheExpect e;
    e.MaxLimit = maxLimit;
    if (allKnown || body->MaterialCount > 0) e.M = body->MaterialCount;
    // The palette size needs both counts, so it stays unknown until both are read: 20 bones and 3
    // materials then expect 60 entries.
    if (allKnown || (body->MaterialCount > 0 && body->BoneCount > 0))
        e.P = std::int64_t(body->BoneCount) * body->MaterialCount;
    if (allKnown || l.FaceCount > 0) e.I = 3 * std::int64_t(l.FaceCount);
    if (allKnown || l.AlphaFaceCount > 0) e.A = 3 * std::int64_t(l.AlphaFaceCount);
    return e;
}

bool MeshCacheUpload(DRV_Driver* d, void* mesh, const MeshCacheBuffers& b, const MeshCacheCounts& c) {
    // The entry points are optional in the driver table; without all three no hardware mesh can be
    // filled.
    if (!d->SkinnedMesh_Alloc || !d->SkinnedMesh_SetVertices || !d->SkinnedMesh_SetIndices) return false;
    const auto V = static_cast<std::int32_t>(c.V), I = static_cast<std::int32_t>(c.I),
               A = static_cast<std::int32_t>(c.A), P = static_cast<std::int32_t>(c.P),
               M = static_cast<std::int32_t>(c.M);
    // Space is set aside with the final counts first, then vertices, then indices. A failure part
    // way answers false and leaves the mesh to the caller, who passed it in.
    if (!d->SkinnedMesh_Alloc(mesh, V, I, A, P, M)) return false;
    if (!d->SkinnedMesh_SetVertices(mesh, V, b.Vertices.data())) return false;
    return d->SkinnedMesh_SetIndices(mesh, I, b.Indices.data(), A, A ? b.AlphaIndices.data() : nullptr, M,
                                     b.Parts.data(), A ? b.AlphaParts.data() : nullptr) != 0;
}

// ---- Building ----

std::uint32_t MeshCacheFaceColour(std::int16_t flags) {
    // Flags without the alpha bits give opaque white. Flags 2, 4 and 6 give alpha 191, 127 and 63,
    // so 2 becomes 0xBFFFFFFF.
    if ((flags & 0xE) == 0) return 0xFFFFFFFFu;
    const std::uint32_t alpha = 255u - 64u * ((static_cast<std::uint32_t>(flags) >> 1) & 3u);
    return alpha << 24 | 0x00FFFFFFu;
}

bool MeshCacheFloatNear(float a, float b) {
    const float d = a - b;
    return d * d < MeshCacheWeldDistance;
}

bool MeshCacheSameVertex(const kvMeshVertex& a, const kvMeshVertex& b) {
    // Bone, flag and colour must match exactly, since a near value would mean another bone or
    // another look. Positions, normals and texture coordinates only need to be close, each
    // component on its own.
    return a.Bone == b.Bone && a.Flag == b.Flag && a.Colour == b.Colour && MeshCacheFloatNear(a.X, b.X) &&
           MeshCacheFloatNear(a.Y, b.Y) && MeshCacheFloatNear(a.Z, b.Z) && MeshCacheFloatNear(a.NX, b.NX) &&
           MeshCacheFloatNear(a.NY, b.NY) && MeshCacheFloatNear(a.NZ, b.NZ) && MeshCacheFloatNear(a.U, b.U) &&
           MeshCacheFloatNear(a.V, b.V) && MeshCacheFloatNear(a.Zero[0], b.Zero[0]) &&
           MeshCacheFloatNear(a.Zero[1], b.Zero[1]);
}

// A face the body can draw: its corners name vertices, normals and a material it has.
bool MeshCacheFaceUsable(const kvBodyLevel& l, const kvBodyFace& f, std::int32_t materials) {
    // Run on every face before the build indexes any array with its numbers; the material test
    // also protects the group lookup in MeshCacheFaceOrder.
    if (f.Material < 0 || f.Material >= materials) return false;
    for (int k = 0; k < 3; ++k)
        if (f.Vertices[k] < 0 || f.Vertices[k] >= l.VertexCount || f.Normals[k] < 0 || f.Normals[k] >= l.NormalCount)
            return false;
    return true;
}

// The faces in the order they are built: grouped by material in the order the materials
// first appear, each group keeping the file's order (grouped input stays as it is).
std::vector<std::int32_t> MeshCacheFaceOrder(const kvBodyLevel& l, const kvBodyFace* faces, std::int32_t count,
                                             std::int32_t materials) {
    // A part records just one first index and a count, so all faces of a material must be
    // neighbours in the list. Faces with materials 2, 0, 2, 1 come out in the order 0, 2, 1, 3.
    // Unusable faces are dropped.
    std::vector<std::vector<std::int32_t>> groups(static_cast<std::size_t>(materials));
    std::vector<std::int32_t> firstSeen;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!MeshCacheFaceUsable(l, faces[i], materials)) continue;
        auto& group = groups[static_cast<std::size_t>(faces[i].Material)];
        if (group.empty()) firstSeen.push_back(faces[i].Material);
        group.push_back(i);
    }
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(count));
    for (std::int32_t m : firstSeen) {
        const auto& group = groups[static_cast<std::size_t>(m)];
        order.insert(order.end(), group.begin(), group.end());
    }
    return order;
}

std::int32_t MeshCacheVertexBone(const kvBodyVertex& v, std::int32_t bones) {
    // The root and bones the body does not have hang on its first bone.
    return v.Bone >= 0 && v.Bone < bones ? v.Bone : 0;
}

// Splits a part whose palette is larger than the limit into passes of slot windows that fit.
void MeshCacheSplitPasses(kvMeshPart& part, const MeshCacheBuffers& b, std::int32_t limit, bool& warnedPasses) {
    // One pass over the whole part is the default, kept when the palette fits the limit or the
    // part has no faces.
    part.PassCount = 1;
    part.Passes[0] = {0, part.PaletteSize, part.FirstIndex, part.IndexCount};
    if (part.PaletteSize <= limit || part.FirstIndex == MeshCacheNoFace) return;
    part.PassCount = 0;
    std::int32_t low = 0, high = 0;
    const std::int32_t end = part.FirstIndex + part.IndexCount;
    // Greedy, in list order: each triangle joins the latest pass if the widened slot window still
    // fits, else it opens a new one. With limit 4, triangles on slots 0-2, 1-3 and 5-6 give one
    // pass of slots 0-3 and a second of slots 5-6.
    for (std::int32_t t = part.FirstIndex; t + 3 <= end; t += 3) {
        std::int32_t triLow = 255, triHigh = 0;
        for (int k = 0; k < 3; ++k) {
            // Undoes the slot * 4 stored by the build: slot 5 is held as 20 and comes back as 5.
            const std::int32_t slot = b.Vertices[b.Indices[std::size_t(t + k)]].Bone / 4;
            triLow = std::min(triLow, slot);
            triHigh = std::max(triHigh, slot);
        }
        if (part.PassCount > 0) {
            const std::int32_t wideLow = std::min(low, triLow), wideHigh = std::max(high, triHigh);
            if (wideHigh - wideLow + 1 <= limit) {
                low = wideLow;
                high = wideHigh;
                kvMeshPass& pass = part.Passes[part.PassCount - 1];
                // The window may widen downwards too, so the first slot is rewritten along with
                // the count.
                pass.FirstSlot = static_cast<std::uint16_t>(low);
                pass.SlotCount = static_cast<std::uint16_t>(high - low + 1);
                pass.IndexCount = static_cast<std::uint16_t>(pass.IndexCount + 3);
                continue;
            }
        }
        if (part.PassCount == kvMeshCache_MaxPasses) {
            // A pass covers one run of indices, so what follows cannot be drawn either.
            if (!warnedPasses) OutputDebugStringA("The artists really made it!! Too much bones even for X passes\n");
            // Passed by reference from the build, so the message appears once per level and not
            // once per part.
            warnedPasses = true;
            break;
        }
        low = triLow;
        high = triHigh;
        part.Passes[part.PassCount++] = {static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high - low + 1),
                                         static_cast<std::uint16_t>(t), 3};
    }
    if (part.PassCount == 0) part.PassCount = 1;
}

}  // namespace

std::string kvMeshCache_LevelName(const kvBody* Body, std::int32_t Level) {
    if (!Body) return {};
    char name[64];
    // A key of 1, 2, 3, 4 at level 0 gives "00000001000000020000000300000004_lod0.dat".
    // Fixed-width digits keep different keys from running together into the same name.
    std::snprintf(name, sizeof name, "%08x%08x%08x%08x_lod%d.dat", Body->Key.TimeLow, Body->Key.TimeHigh,
                  Body->Key.SizeLow, Body->Key.Digest, static_cast<int>(Level));
    return name;
}

bool kvMeshCache_IsOpen() { return MeshCacheModule().Root != nullptr; }

bool kvMeshCache_HasLevel(const kvBody* Body, std::int32_t Level, bool AllCountsKnown) {
    MeshCacheModuleState& s = MeshCacheModule();
    // The container is opened by kvMeshCache_GetMesh alone, so before the first such call this
    // answers false even if the file on disk has the level.
    if (!s.Root || !MeshCacheBodyKnown(Body, Level)) return false;
    std::vector<std::byte> bytes;
    if (!MeshCacheReadEntry(*s.Root, kvMeshCache_LevelName(Body, Level), bytes)) return false;
    // The entry is parsed in full but not stored, so the shared buffers, and any palette pointer
    // into them, stay as they are.
    return MeshCacheParse(bytes, MeshCacheExpectFor(Body, Level, AllCountsKnown, s.RecordedLimit), nullptr, nullptr,
                          0);
}

bool kvMeshCache_ReadLevel(kvBody* Body, std::int32_t Level, kvEngine* Engine, void* Mesh,
                           std::int32_t* PaletteCount, const std::uint16_t** Palette) {
    MeshCacheModuleState& s = MeshCacheModule();
    if (!s.Root || !MeshCacheBodyKnown(Body, Level) || !Engine || !Engine->Driver) return false;
    if (!MeshCacheStart(s, Engine)) return false;
    std::vector<std::byte> bytes;
    if (!MeshCacheReadEntry(*s.Root, kvMeshCache_LevelName(Body, Level), bytes)) return false;
    const std::int32_t limit = MeshCacheDriverLimit(Engine);
    MeshCacheCounts c;
    // The parse writes straight into the shared buffers. If it fails they may be half overwritten,
    // which is harmless because the build resets what it uses.
    if (!MeshCacheParse(bytes, MeshCacheExpectFor(Body, Level, true, limit), &c, &s.Buffers, limit)) return false;
    if (!MeshCacheUpload(Engine->Driver, Mesh, s.Buffers, c)) return false;
    if (PaletteCount) *PaletteCount = static_cast<std::int32_t>(c.P);
    // The palette is lent, not given: it points into the shared buffer, which the next read or
    // build overwrites and kvMeshCache_Free releases. A caller that needs it longer must copy it.
    if (Palette) *Palette = s.Buffers.Palette.data();
    return true;
}

// Works in a fixed order: reset parts and maps, collect palettes, place vertices and indices,
// split passes, upload, then store the level file. Each stage reads what the one before left in
// the shared buffers.
bool kvMeshCache_BuildLevel(kvBody* Body, std::int32_t Level, kvEngine* Engine, void* Mesh,
                            std::int32_t* PaletteCount, const std::uint16_t** Palette) {
    MeshCacheModuleState& s = MeshCacheModule();
    if (!Body || Level < 0 || Level >= kvBody_MaxLevels || !Engine || !Engine->Driver) return false;
    if (!MeshCacheStart(s, Engine)) return false;
    OutputDebugStringA("Precaching mesh...\n");
    const kvBodyLevel& l = Body->Levels[Level];
    const std::int32_t bones = std::max<std::int32_t>(Body->BoneCount, 0);
    const std::int32_t materials = std::max<std::int32_t>(Body->MaterialCount, 0);
    const std::int32_t F = l.FaceCount, G = l.AlphaFaceCount;
    if (F < 0 || G < 0 || (F > 0 && !l.Faces) || (G > 0 && !l.AlphaFaces)) return false;
    // A body that let its vertices go because a level file was used cannot be built from here; the
    // call answers false.
    if ((F > 0 || G > 0) && (!l.Vertices || !l.Normals || bones == 0)) return false;
    const std::size_t P = std::size_t(bones) * std::size_t(materials);
    const std::size_t M = std::size_t(materials);
    // Every count of the mesh is 16-bit.
    if (P > MeshCacheMaxCount || 3 * std::size_t(F) > MeshCacheMaxCount || 3 * std::size_t(G) > MeshCacheMaxCount)
        return false;
    MeshCacheBuffers& b = s.Buffers;
    const std::size_t triangles = std::size_t(F) + std::size_t(G);
    // The vertex space allows for no welding at all, three per triangle: 100 main and 20 alpha
    // faces ask for 360 vertices.
    if (!MeshCacheGrowAll(b, 3 * std::size_t(F), 3 * std::size_t(G), 3 * triangles, P, M)) return false;
    const std::int32_t limit = MeshCacheDriverLimit(Engine);
    for (std::size_t j = 0; j < M; ++j) {
        // The buffers still hold the previous level, and the code below adds to IndexCount and
        // PaletteSize, so both must start from 0.
        for (kvMeshPart* part : {&b.Parts[j], &b.AlphaParts[j]}) {
            *part = kvMeshPart{};
            part->FirstIndex = MeshCacheNoFace;
            part->BoneLimit = static_cast<std::uint16_t>(limit);
            part->Material = static_cast<std::uint16_t>(j);
        }
    }
    // Only the first P entries belong to this level. Zeroing them also keeps an earlier level's
    // bones out of the unused tails that are written to the file.
    std::fill(b.Palette.begin(), b.Palette.begin() + static_cast<std::ptrdiff_t>(P), 0);
    std::fill(b.SlotMap.begin(), b.SlotMap.begin() + static_cast<std::ptrdiff_t>(P), MeshCacheNoSlot);

    const std::vector<std::int32_t> mainOrder = MeshCacheFaceOrder(l, l.Faces, F, materials);
    const std::vector<std::int32_t> alphaOrder = MeshCacheFaceOrder(l, l.AlphaFaces, G, materials);

    // Bone palettes, from the main faces alone.
    bool warnedPalette = false;
    for (std::int32_t f : mainOrder) {
        const kvBodyFace& face = l.Faces[f];
        kvMeshPart& part = b.Parts[std::size_t(face.Material)];
        for (int k = 0; k < 3; ++k) {
            const std::int32_t bone = MeshCacheVertexBone(l.Vertices[face.Vertices[k]], bones);
            // With 10 bones, bone 3 of material 2 is entry 23.
            const std::size_t at = std::size_t(face.Material) * std::size_t(bones) + std::size_t(bone);
            if (b.SlotMap[at] != MeshCacheNoSlot) continue;
            // Slots are handed out in order of first use, so a part whose faces touch bones 7, 2,
            // 7 gets the palette 7, 2. The slot is the size before the increment.
            b.SlotMap[at] = part.PaletteSize;
            b.Palette[std::size_t(face.Material) * std::size_t(bones) + part.PaletteSize] =
                static_cast<std::uint16_t>(bone);
            ++part.PaletteSize;
            if (part.PaletteSize > limit && !warnedPalette) {
                OutputDebugStringA("This is BAD!! Too much bones for hardware\n");
                warnedPalette = true;
            }
        }
    }

    // Vertices, welded, and the indices of both lists.
    std::size_t V = 0, I = 0, A = 0;
    // Turns one face into three indices, adding vertices only where no equal one exists. Both
    // lists share the vertex buffer, so an alpha face can reuse a vertex placed by a main face.
    auto place = [&](const kvBodyFace& face, bool alpha) {
        std::uint16_t corner[3];
        for (int k = 0; k < 3; ++k) {
            const kvBodyVertex& bv = l.Vertices[face.Vertices[k]];
            const kvBodyNormal& bn = l.Normals[face.Normals[k]];
            const std::int32_t bone = MeshCacheVertexBone(bv, bones);
            kvMeshVertex v{};
            v.X = bv.X;
            v.Y = bv.Y;
            v.Z = bv.Z;
            // A main vertex names its slot in the material's palette, times 4; an alpha vertex
            // names the bone itself, since alpha faces take no part in the palettes. The slot map
            // must therefore be complete before any main face is placed.
            v.Bone = alpha ? static_cast<std::uint8_t>(bone)
                           : static_cast<std::uint8_t>(
                                 b.SlotMap[std::size_t(face.Material) * std::size_t(bones) + std::size_t(bone)] * 4);
            v.Flag = static_cast<std::uint8_t>(face.Flags & 1);
            v.NX = bn.X;
            v.NY = bn.Y;
            v.NZ = bn.Z;
            v.Colour = MeshCacheFaceColour(face.Flags);
            v.U = bv.U;
            v.V = bv.V;
            // A linear search over all vertices so far, taking the first match. The cost grows
            // with the square of the vertex count, which is one reason the result is worth keeping
            // in a file.
            std::size_t found = 0;
            while (found < V && !MeshCacheSameVertex(b.Vertices[found], v)) ++found;
            if (found == V) b.Vertices[V++] = v;
            corner[k] = static_cast<std::uint16_t>(found);
        }
        std::vector<std::uint16_t>& list = alpha ? b.AlphaIndices : b.Indices;
        std::size_t& count = alpha ? A : I;
        kvMeshPart& part = (alpha ? b.AlphaParts : b.Parts)[std::size_t(face.Material)];
        // Recorded at the part's first face; the grouped face order makes the faces that follow
        // land directly behind it.
        if (part.FirstIndex == MeshCacheNoFace) part.FirstIndex = static_cast<std::uint16_t>(count);
        part.IndexCount = static_cast<std::uint16_t>(part.IndexCount + 3);
        // The winding is reversed.
        list[count++] = corner[0];
        // Corners 0, 1, 2 are stored as 0, 2, 1.
        list[count++] = corner[2];
        list[count++] = corner[1];
    };
    for (std::int32_t f : mainOrder) place(l.Faces[f], false);
    for (std::int32_t f : alphaOrder) place(l.AlphaFaces[f], true);
    // Corners were narrowed to 16 bits as they were placed, so with more vertices than that some
    // indices would have wrapped. The level is given up before anything is uploaded or written.
    if (V > MeshCacheMaxCount) return false;

    bool warnedPasses = false;
    for (std::size_t j = 0; j < M; ++j) {
        // Has to wait until all faces are placed, because it reads the slots back through the
        // finished indices and vertices.
        MeshCacheSplitPasses(b.Parts[j], b, limit, warnedPasses);
        kvMeshPart& alpha = b.AlphaParts[j];
        alpha.PassCount = 1;
        // The palette size of an alpha part is still 0 here, so its pass has no slots, only an
        // index range.
        alpha.Passes[0] = {0, alpha.PaletteSize, alpha.FirstIndex, alpha.IndexCount};
    }

    MeshCacheCounts c;
    c.Version = kvMeshCache_Version;
    c.BoneLimit = static_cast<std::uint16_t>(limit);
    c.V = V;
    c.I = I;
    c.A = A;
    c.P = P;
    c.M = M;
    const bool quad = Body->Quad.HasQuad && l.VertexCount == 4 && l.FaceCount == 2;
    // A level the body draws as a billboard skips the upload and still counts as built.
    if (!quad && !MeshCacheUpload(Engine->Driver, Mesh, b, c)) return false;
    // Storing is optional: without an open container or a key it is skipped, and a failed write
    // only logs, since the mesh is already complete.
    if (s.Root && Body->HasKey) {
        const std::vector<std::byte> bytes = MeshCacheSerialise(b, c);
        if (!MeshCacheWriteEntry(*s.Root, kvMeshCache_LevelName(Body, Level), bytes))
            OutputDebugStringA("Could not write the level to the mesh cache\n");
    }
    if (PaletteCount) *PaletteCount = static_cast<std::int32_t>(P);
    if (Palette) *Palette = b.Palette.data();
    return true;
}

bool kvMeshCache_GetMesh(kvBody* Body, std::int32_t Level, kvEngine* Engine, void* Mesh,
                         std::int32_t* PaletteCount, const std::uint16_t** Palette) {
    MeshCacheModuleState& s = MeshCacheModule();
    if (!Body || !Engine || !Engine->Driver) return false;
    if (!MeshCacheStart(s, Engine)) return false;
    if (!s.Root) {
        // Must come before the open, because compaction renames the cache file and needs it
        // closed. It runs again on later calls only while no container could be opened.
        kvMeshCache_Compact();
        s.Root = MeshCacheOpen();
    }
    if (s.Root && kvMeshCache_ReadLevel(Body, Level, Engine, Mesh, PaletteCount, Palette)) return true;
    // Reached when the cache has no open container, lacks the level, holds one that does not match
    // the body, or when its upload failed.
    return kvMeshCache_BuildLevel(Body, Level, Engine, Mesh, PaletteCount, Palette);
}

void kvMeshCache_Compact() {
    {
        std::unique_ptr<Kv::VDirectory> old = OpenVfsSystem(OpenDiskFile(kvMeshCache_File, VFileAccess::Read),
                                                            VFileAccess::Read);
        if (!old) return;
        std::unique_ptr<Kv::VDirectory> fresh =
            OpenVfsSystem(OpenDiskFile(MeshCacheNewFile, VFileAccess::Write), VFileAccess::Write);
        if (!fresh) return;
        const std::unique_ptr<VFileListing> listing = old->List();
        std::vector<std::byte> bytes;
        // Nothing is expected of the counts or the bone limit, because no body is at hand to
        // compare with; entries are judged on their own consistency and version.
        const MeshCacheExpect any;
        for (const VFileProperties& entry : listing->entries) {
            if (entry.attributes & VFileAttribute::Directory) continue;
            // Only level files that read whole under the current version are worth keeping.
            if (!MeshCacheReadEntry(*old, entry.name, bytes) || !MeshCacheParse(bytes, any, nullptr, nullptr, 0))
                continue;
            // A failed copy does not stop the compaction. The level is then missing or refused on
            // reading, and is built again when it is next wanted.
            MeshCacheWriteEntry(*fresh, entry.name, bytes);
        }
    }
    // Both containers are closed (the new one's tree written) before the files move.
    DeleteFileA(MeshCacheOldFile);  // left by a compaction that was cut short
    // MoveFileA does not replace an existing file, so the current cache steps aside under the old
    // name first. If that fails it stays in use and the new copy is discarded.
    if (!MoveFileA(kvMeshCache_File, MeshCacheOldFile)) {
        DeleteFileA(MeshCacheNewFile);
        return;
    }
    if (!MoveFileA(MeshCacheNewFile, kvMeshCache_File)) {
        // The new file could not take its place, so the previous one gets its name back and the
        // cache goes on uncompacted.
        MoveFileA(MeshCacheOldFile, kvMeshCache_File);
        return;
    }
    DeleteFileA(MeshCacheOldFile);
}

// Closes the container and releases the buffers, which ends the life of every palette pointer
// handed out. A later kvMeshCache_GetMesh starts over: new buffers, a newly recorded bone limit
// and another compaction.
void kvMeshCache_Free() {
    MeshCacheModuleState& s = MeshCacheModule();
    s.Root.reset();
    s.Buffers = MeshCacheBuffers{};
    s.Started = false;
    s.RecordedLimit = 0;
}
