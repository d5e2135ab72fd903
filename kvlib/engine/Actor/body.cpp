/*
 * Loads a body from its nested container, hands out its bones, materials and boxes, and frees it.
 * Reading takes two passes over the geometry: BodyRead first walks the counts and notes in
 * BodyReadState where each level's arrays lie, then BodyLoadLevel reads the arrays of those levels
 * the mesh cache cannot supply. The order matters, because indices can be checked only when the
 * bone and material counts are known. A failure at any point travels up as one BodyFailure, which
 * kvBody_CreateFromFile records before kvBody_Destroy frees whatever was built so far.
 */
#include "engine/Actor/body.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/Actor/animio.h"
#include "engine/Actor/meshcache.h"
#include "engine/Actor/strblock.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"

namespace {

constexpr const char* BodySource = "engine/Actor/Body";
constexpr std::uint32_t BodyFileTag = 0x5E444F42;  // "BOD^"
constexpr std::uint32_t BodyFileVersion = 0xF1;
// Record sizes as stored in the file, independent of the structs in memory. The level arrays are
// skipped by count times these sizes, so each must equal what its reader consumes: a vertex is
// five floats and two int16, 20 + 4 = 24, and a bone is 18 floats and two int16, 72 + 4 = 76.
constexpr std::size_t BodyVertexBytes = 24;
constexpr std::size_t BodyNormalBytes = 16;
constexpr std::size_t BodyBoneBytes = 76;
constexpr std::size_t BodyMaterialBytes = 16;
constexpr std::size_t BodyFaceBytes = 16;
constexpr std::uint32_t BodyMaxFaces = 0x7FFF;  // face counts are held as int16

// The error number goes into the text: the ring does not keep it.
void BodyFail(int number, int line, const char* message) {
    char text[112];
    std::snprintf(text, sizeof text, "kvBody (%d): %s", number, message);
    kvErrorLog_Record(number, BodySource, "RELEASE", line, text, nullptr);
}

// Little-endian fields of a block in memory; every read past the end fails and keeps failing.
class BodyBytes {
public:
    // Only views the bytes; the vector behind the span must outlive the reader and keep its
    // storage.
    explicit BodyBytes(std::span<const std::uint8_t> data) : data_(data) {}

    // pos_ never passes the end, so the subtraction cannot wrap, and a huge count cannot overflow
    // as it could in pos_ + count.
    bool Has(std::size_t count) const { return ok_ && data_.size() - pos_ >= count; }
    bool Skip(std::size_t count) {
        if (!Has(count)) return ok_ = false;
        pos_ += count;
        return true;
    }
    // The output is zeroed before the check, so a field has a defined value even if its result is
    // ignored, as the record readers below do.
    bool U32(std::uint32_t* out) {
        *out = 0;
        if (!Has(4)) return ok_ = false;
        *out = kvAnimIO::GetU32(data_.data() + pos_);
        pos_ += 4;
        return true;
    }
    // The two bytes are joined unsigned and then reinterpreted, so FF FF becomes -1.
    bool I16(std::int16_t* out) {
        *out = 0;
        if (!Has(2)) return ok_ = false;
        *out = static_cast<std::int16_t>(static_cast<std::uint16_t>(data_[pos_] | data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool F32(float* out) {
        *out = 0;
        if (!Has(4)) return ok_ = false;
        *out = kvAnimIO::GetF32(data_.data() + pos_);
        pos_ += 4;
        return true;
    }
    bool Vector(kvVector3* out) { return F32(&out->X) && F32(&out->Y) && F32(&out->Z); }
    std::size_t Position() const { return pos_; }
    // A position past the end stops at the end, and a reader that has already failed stays failed
    // after a seek.
    void Seek(std::size_t position) { pos_ = position <= data_.size() ? position : data_.size(); }
    std::span<const std::uint8_t> Rest() const { return data_.subspan(pos_); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The counts passed in are held as int16, so the size in bytes fits the 32-bit argument with room
// to spare. Records start out cleared, which matters when a load stops halfway and kvBody_Destroy
// looks at them.
template <class T>
T* BodyAllocArray(std::size_t count) {
    // One extra element so that an empty array is still a block.
    return static_cast<T*>(Ram_AllocClear(static_cast<std::uint32_t>((count + 1) * sizeof(T))));
}

// The single results are not checked: the space was verified when the array was passed over, and a
// failed read would leave zeros.
void BodyReadVertex(BodyBytes& in, kvBodyVertex* v) {
    in.F32(&v->X);
    in.F32(&v->Y);
    in.F32(&v->Z);
    in.F32(&v->U);
    in.F32(&v->V);
    in.I16(&v->Reserved);
    in.I16(&v->Bone);
}

void BodyReadNormal(BodyBytes& in, kvBodyNormal* n) {
    in.F32(&n->X);
    in.F32(&n->Y);
    in.F32(&n->Z);
    in.U32(&n->Reserved);
}

void BodyReadFace(BodyBytes& in, kvBodyFace* f) {
    for (std::int16_t& v : f->Vertices) in.I16(&v);
    for (std::int16_t& n : f->Normals) in.I16(&n);
    in.I16(&f->Material);
    in.I16(&f->Flags);
}

// Two boxes corners of three floats, nine floats of rotation part, three of translation and two
// int16 give 24 + 36 + 12 + 4 = 76 bytes. The order of the list is the order in the file.
void BodyReadBone(BodyBytes& in, kvBodyBone* b) {
    in.Vector(&b->BoxMin);
    in.Vector(&b->BoxMax);
    kvTransform& t = b->Attachment;
    for (float* value : {&t.AX, &t.AY, &t.AZ, &t.BX, &t.BY, &t.BZ, &t.CX, &t.CY, &t.CZ}) in.F32(value);
    in.Vector(&t.Translation);
    in.I16(&b->Parent);
    in.I16(&b->Reserved);
}

// Where one level's arrays lie in the entries, for reading them once it is known which
// the mesh cache does not hold.
struct BodyLevelPlace {
    // Byte offsets, not pointers. The first three count from the start of Geometry, AlphaFaces
    // from the start of Geometry2.
    std::size_t Vertices = 0, Normals = 0, Faces = 0, AlphaFaces = 0;
    bool Cached = false;  // the cache held its level file when the arrays came by
};

// Keeps both entries in memory for the whole read, as the offsets in Places refer to them.
struct BodyReadState {
    std::vector<std::uint8_t> Geometry;
    std::vector<std::uint8_t> Geometry2;
    bool HasGeometry2 = false;
    BodyLevelPlace Places[kvBody_MaxLevels];
};

// A string block lying inside a block in memory; the reader moves past it.
kvStrBlock* BodyReadNames(BodyBytes& in) {
    const std::span<const std::uint8_t> rest = in.Rest();
    // An empty span may have a null address, so a real one is passed along with the size of 0.
    static const std::uint8_t none = 0;
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(rest.empty() ? &none : rest.data(), rest.size()).release());
    if (!file) return nullptr;
    kvStrBlock* names = kvStrBlock_CreateFromFile(file);
    if (names) {
        file->file->clear();  // a text block may end at the end of the bytes
        const std::streamoff used = file->file->tellg();
        // The names have no size in front, so the stream position tells how much they took. If
        // tellg gives -1, the rest is passed over and further fields fail as missing.
        in.Skip(used < 0 ? rest.size() : static_cast<std::size_t>(used));
    }
    kvVFile_Close(file);
    return names;
}

// False covers both a missing entry and one that cannot be read to its stated size. BodyRead takes
// that as an error for Geometry and as no alpha faces for Geometry2.
bool BodyReadEntry(kvVFile* container, const char* name, std::vector<std::uint8_t>& out) {
    kvVFile* file = kvVFile_Open(container, name, VFileOpen::ReadOnly);
    if (!file) return false;
    const bool read = kvAnimIO::ReadBytes(file, file->file->GetProperties().size, out);
    kvVFile_Close(file);
    return read;
}

// A body loaded without materials never asks the cache, so its vertices and normals are always
// read into memory.
bool BodyCacheHas(const kvBody* body, std::int32_t level) {
    return body->LoadMaterials && kvMeshCache_IsOpen() && kvMeshCache_HasLevel(body, level);
}

// The sizes in front of a level's arrays, read and the arrays passed over; the mesh cache
// is asked first, as its level file lets the arrays stay unread.
bool BodyPassVertices(kvBody* body, std::int32_t level, BodyBytes& in, BodyReadState& state, int* line) {
    kvBodyLevel& l = body->Levels[level];
    BodyLevelPlace& place = state.Places[level];
    // A negative count is refused before it is widened, as it would become an enormous size_t. The
    // comma expression stores the line of the failure and returns false.
    if (!in.I16(&l.VertexCount) || l.VertexCount < 0) return *line = __LINE__, false;
    place.Cached = BodyCacheHas(body, level);
    // Level 0 shows the arithmetic: tag, version and the box take 32 bytes and the count 2, so its
    // vertices start at 34. With 100 of them the skip is 2400 bytes, and the count of normals is
    // read at 2434.
    place.Vertices = in.Position();
    if (!in.Skip(static_cast<std::size_t>(l.VertexCount) * BodyVertexBytes)) return *line = __LINE__, false;
    return true;
}

bool BodyPassNormals(kvBody* body, std::int32_t level, BodyBytes& in, BodyReadState& state, int* line) {
    kvBodyLevel& l = body->Levels[level];
    if (!in.I16(&l.NormalCount) || l.NormalCount < 0) return *line = __LINE__, false;
    state.Places[level].Normals = in.Position();
    if (!in.Skip(static_cast<std::size_t>(l.NormalCount) * BodyNormalBytes)) return *line = __LINE__, false;
    return true;
}

bool BodyPassFaces(BodyBytes& in, std::int16_t* count, std::size_t* place) {
    std::uint32_t faces = 0;
    // The limit is tested on the unsigned value before it is narrowed; 0x8000 would otherwise turn
    // into a negative count.
    if (!in.U32(&faces) || faces > BodyMaxFaces) return false;
    *count = static_cast<std::int16_t>(faces);
    *place = in.Position();
    return in.Skip(faces * BodyFaceBytes);
}

// Vertex and normal indices are checked against their own level, the material against the body.
// With no materials every face fails.
bool BodyFaceInRange(const kvBody* body, const kvBodyLevel& level, const kvBodyFace& face) {
    for (int k = 0; k < 3; ++k) {
        if (face.Vertices[k] < 0 || face.Vertices[k] >= level.VertexCount) return false;
        if (face.Normals[k] < 0 || face.Normals[k] >= level.NormalCount) return false;
    }
    return face.Material >= 0 && face.Material < body->MaterialCount;
}

// Reads the level's arrays from where they lie and checks every index in them against
// the body's counts. Faces only with materials; without them only the vertices and normals.
const char* BodyLoadLevel(kvBody* body, std::int32_t level, BodyReadState& state) {
    kvBodyLevel& l = body->Levels[level];
    const BodyLevelPlace& place = state.Places[level];
    // A new reader is made for each level, so it starts without any failure left from the first
    // pass.
    BodyBytes in{std::span<const std::uint8_t>(state.Geometry)};

    l.Vertices = BodyAllocArray<kvBodyVertex>(static_cast<std::size_t>(l.VertexCount));
    l.Normals = BodyAllocArray<kvBodyNormal>(static_cast<std::size_t>(l.NormalCount));
    // The result has three forms: null for success, an empty text for lack of memory and a message
    // for bad data. BodyRead picks error 96 or 98 by the first character.
    if (!l.Vertices || !l.Normals) return "";
    in.Seek(place.Vertices);
    for (std::int32_t i = 0; i < l.VertexCount; ++i) {
        BodyReadVertex(in, &l.Vertices[i]);
        // -1 is accepted as a vertex with no bone of the body.
        if (l.Vertices[i].Bone < -1 || l.Vertices[i].Bone >= body->BoneCount) return "vertex bone out of range";
    }
    in.Seek(place.Normals);
    for (std::int32_t i = 0; i < l.NormalCount; ++i) BodyReadNormal(in, &l.Normals[i]);
    // Stopping here is required without materials: BodyRead has not yet reached the faces, so
    // their count and place are unset, and MaterialCount is still 0.
    if (!body->LoadMaterials) return nullptr;

    l.Faces = BodyAllocArray<kvBodyFace>(static_cast<std::size_t>(l.FaceCount));
    if (!l.Faces) return "";
    in.Seek(place.Faces);
    for (std::int32_t i = 0; i < l.FaceCount; ++i) {
        BodyReadFace(in, &l.Faces[i]);
        if (!BodyFaceInRange(body, l, l.Faces[i])) return "face index out of range";
    }
    // AlphaFaces stays null for a level without any, unlike the other arrays, which get a block
    // even when empty.
    if (l.AlphaFaceCount > 0) {
        l.AlphaFaces = BodyAllocArray<kvBodyFace>(static_cast<std::size_t>(l.AlphaFaceCount));
        if (!l.AlphaFaces) return "";
        BodyBytes alpha{std::span<const std::uint8_t>(state.Geometry2)};
        alpha.Seek(place.AlphaFaces);
        for (std::int32_t i = 0; i < l.AlphaFaceCount; ++i) {
            BodyReadFace(alpha, &l.AlphaFaces[i]);
            if (!BodyFaceInRange(body, l, l.AlphaFaces[i])) return "alpha face index out of range";
        }
    }
    return nullptr;
}

// Toward zero, as a cast does, but defined for every float a file can hold.
std::int32_t BodyTruncate(float value) {
    // Only a NaN differs from itself; casting one to an integer is undefined.
    if (value != value) return 0;
    // 2147483648 is 2 to the power 31, one above INT32_MAX, which a float cannot hold exactly. The
    // lower bound is itself a valid int32, so there the test is strict.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Four vertices and two faces: a billboard. The corners are sorted by their coordinates
// cut to integers, each keeping the last vertex at least as far out on both axes.
void BodyDescribeQuad(kvBody* body, kvBodyLevel& level) {
    // Needs four vertices and at least one face already loaded, which the quad test in BodyRead
    // ensures. The vertices are reordered in place, and the result goes to body->Quad, so a later
    // quad level replaces an earlier one.
    kvBodyVertex* v = level.Vertices;
    std::int32_t x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = BodyTruncate(v[i].X);
        y[i] = BodyTruncate(v[i].Y);
    }
    // The order is low x low y, high x low y, high x high y, low x high y. The vertices (10,10),
    // (-10,10), (-10,-10), (10,-10) give corners 2, 3, 0, 1. The comparisons include equality, so
    // of two vertices on the same spot the later one is taken.
    int corner[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        if (x[i] <= x[corner[0]] && y[i] <= y[corner[0]]) corner[0] = i;
        if (x[i] >= x[corner[1]] && y[i] <= y[corner[1]]) corner[1] = i;
        if (x[i] >= x[corner[2]] && y[i] >= y[corner[2]]) corner[2] = i;
        if (x[i] <= x[corner[3]] && y[i] >= y[corner[3]]) corner[3] = i;
    }
    // Copied out first, since writing straight into v would overwrite vertices still to be moved.
    const kvBodyVertex sorted[4] = {v[corner[0]], v[corner[1]], v[corner[2]], v[corner[3]]};
    for (int i = 0; i < 4; ++i) v[i] = sorted[i];

    kvBodyQuad& q = body->Quad;
    // Corners 0 and 1 are the low y pair after sorting, so their midpoint is the middle of the
    // bottom edge. This line depends on the reordering above.
    q.BottomCentre = {(v[0].X + v[1].X) * 0.5f, (v[0].Y + v[1].Y) * 0.5f, (v[0].Z + v[1].Z) * 0.5f};
    float minX = v[0].X, maxX = v[0].X, minY = v[0].Y, maxY = v[0].Y;
    float minU = v[0].U, maxU = v[0].U, minV = v[0].V, maxV = v[0].V;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, v[i].X), maxX = std::max(maxX, v[i].X);
        minY = std::min(minY, v[i].Y), maxY = std::max(maxY, v[i].Y);
        minU = std::min(minU, v[i].U), maxU = std::max(maxU, v[i].U);
        minV = std::min(minV, v[i].V), maxV = std::max(maxV, v[i].V);
    }
    // Sizes come from the untruncated coordinates; the integers serve only to sort. Corners at -10
    // and 10 give a width of 20.
    q.Width = maxX - minX;
    q.Height = maxY - minY;
    q.MinU = minU;
    q.MinV = minV;
    q.RangeU = maxU - minU;
    q.RangeV = maxV - minV;
    // The first face speaks for both.
    q.Material = level.Faces[0].Material;
    q.Flags = level.Faces[0].Flags;
    q.HasQuad = 1;
}

// Parents name bones of the body or the root, and no bone is its own ancestor: the pose
// walks up the chain.
bool BodyBonesSound(const kvBody* body) {
    // Each bone is followed up to the root, and every parent is checked before it serves as an
    // index.
    for (std::int32_t i = 0; i < body->BoneCount; ++i) {
        std::int32_t at = i;
        for (std::int32_t steps = 0; at != -1; ++steps) {
            const std::int32_t parent = body->Bones[at].Parent;
            // A sound chain visits at most BoneCount bones, so needing one more step proves a
            // loop. With two bones that are each other's parent, steps reaches 2 on the third
            // visit and the check fails. With parents -1 and 0, bone 1 reaches the root after two
            // steps.
            if (parent < -1 || parent >= body->BoneCount || steps >= body->BoneCount) return false;
            at = parent;
        }
    }
    return true;
}

struct BodyFailure {
    int Number;
    int Line;
    const char* Message;
};

// Everything between opening the nested container and closing it; a failure names its
// number, line and text.
bool BodyRead(kvBody* body, kvVFile* container, BodyReadState& state, BodyFailure* fail) {
    // Always returns false, so a failure is filled in and returned in one statement. The numbers
    // used are 96 for memory, 97 for a wrong tag and 98 for the rest.
    auto failed = [fail](int number, int line, const char* message) {
        *fail = {number, line, message};
        return false;
    };
    if (!BodyReadEntry(container, "Geometry", state.Geometry)) return failed(98, __LINE__, "no Geometry");
    BodyBytes in{std::span<const std::uint8_t>(state.Geometry)};
    std::uint32_t tag = 0, version = 0;
    if (!in.U32(&tag)) return failed(98, __LINE__, "short Geometry");
    if (tag != BodyFileTag) return failed(97, __LINE__, "wrong Geometry tag");
    if (!in.U32(&version)) return failed(98, __LINE__, "short Geometry");
    if (version != BodyFileVersion) return failed(98, __LINE__, "wrong Geometry version");
    if (!in.Vector(&body->BoxMin) || !in.Vector(&body->BoxMax)) return failed(98, __LINE__, "short Geometry");

    int line = 0;
    // Level 0's vertices and normals stand before the bones, ahead of the level count, while the
    // other levels come after the materials. Its arrays cannot be loaded yet, as the bone check
    // needs BoneCount.
    if (!BodyPassVertices(body, 0, in, state, &line) || !BodyPassNormals(body, 0, in, state, &line))
        return failed(98, line, "short Geometry");

    if (!in.I16(&body->BoneCount) || body->BoneCount < 0) return failed(98, __LINE__, "short Geometry");
    // Checking the space first keeps a false count from causing an allocation and lets the loop
    // below ignore the result of each read.
    if (!in.Has(static_cast<std::size_t>(body->BoneCount) * BodyBoneBytes))
        return failed(98, __LINE__, "short Geometry");
    body->Bones = BodyAllocArray<kvBodyBone>(static_cast<std::size_t>(body->BoneCount));
    if (!body->Bones) return failed(96, __LINE__, "no memory for bones");
    for (std::int32_t i = 0; i < body->BoneCount; ++i) BodyReadBone(in, &body->Bones[i]);
    // Must pass before the body is handed out, as a loop among the parents would keep a walk up
    // the chain from ending.
    if (!BodyBonesSound(body)) return failed(98, __LINE__, "bone parent out of range");
    body->BoneNames = BodyReadNames(in);
    if (!body->BoneNames) return failed(98, __LINE__, "bone names unreadable");
    // Bones and names are matched by index alone, so the counts must agree. The same holds for the
    // materials further down.
    if (body->BoneNames->Count != body->BoneCount) return failed(98, __LINE__, "bone name count differs");

    // MaterialCount stays 0 and LevelCount stays at the 1 set by kvBody_Create, even if the file
    // holds more levels.
    if (!body->LoadMaterials) {
        // The skeleton and the first level's vertices and normals only.
        if (const char* why = BodyLoadLevel(body, 0, state))
            return *why ? failed(98, __LINE__, why) : failed(96, __LINE__, "no memory for level");
        return true;
    }

    if (!in.I16(&body->MaterialCount) || body->MaterialCount < 0) return failed(98, __LINE__, "short Geometry");
    if (!in.Has(static_cast<std::size_t>(body->MaterialCount) * BodyMaterialBytes))
        return failed(98, __LINE__, "short Geometry");
    body->Materials = BodyAllocArray<kvBodyMaterial>(static_cast<std::size_t>(body->MaterialCount));
    if (!body->Materials) return failed(96, __LINE__, "no memory for materials");
    // The flags are read here but used only at the end, when the bitmaps are opened from their own
    // folder.
    std::vector<bool> hasBitmap(static_cast<std::size_t>(body->MaterialCount));
    for (std::int32_t i = 0; i < body->MaterialCount; ++i) {
        std::uint32_t has = 0;
        kvBodyMaterial& m = body->Materials[i];
        in.U32(&has);
        in.F32(&m.Red);
        in.F32(&m.Green);
        in.F32(&m.Blue);
        hasBitmap[static_cast<std::size_t>(i)] = has != 0;
    }
    body->MaterialNames = BodyReadNames(in);
    if (!body->MaterialNames) return failed(98, __LINE__, "material names unreadable");
    if (body->MaterialNames->Count != body->MaterialCount)
        return failed(98, __LINE__, "material name count differs");

    std::uint32_t levels = 0;
    if (!in.U32(&levels)) return failed(98, __LINE__, "short Geometry");
    // Levels and Places both have kvBody_MaxLevels slots, so the count is checked before it bounds
    // any loop.
    if (levels < 1 || levels > static_cast<std::uint32_t>(kvBody_MaxLevels))
        return failed(98, __LINE__, "level count out of range");
    body->LevelCount = static_cast<std::int32_t>(levels);
    for (std::int32_t l = 0; l < body->LevelCount; ++l) {
        // Level 0 had its vertices and normals passed before the bones; only its faces are left
        // here.
        if (l > 0 && (!BodyPassVertices(body, l, in, state, &line) || !BodyPassNormals(body, l, in, state, &line)))
            return failed(98, line, "short Geometry");
        if (!BodyPassFaces(in, &body->Levels[l].FaceCount, &state.Places[l].Faces))
            return failed(98, __LINE__, "short Geometry");
    }

    // Optional: without this entry AlphaFaceCount keeps the 0 it was created with.
    if (BodyReadEntry(container, "Geometry2", state.Geometry2)) {
        BodyBytes alpha{std::span<const std::uint8_t>(state.Geometry2)};
        if (!alpha.U32(&tag)) return failed(98, __LINE__, "short Geometry2");
        if (tag != BodyFileTag) return failed(97, __LINE__, "wrong Geometry2 tag");
        if (!alpha.U32(&version)) return failed(98, __LINE__, "short Geometry2");
        if (version != BodyFileVersion) return failed(98, __LINE__, "wrong Geometry2 version");
        for (std::int32_t l = 0; l < body->LevelCount; ++l)
            if (!BodyPassFaces(alpha, &body->Levels[l].AlphaFaceCount, &state.Places[l].AlphaFaces))
                return failed(98, __LINE__, "short Geometry2");
    }

    // All counts are known now: a level file that does not agree with every one of them,
    // a count of 0 included, is not used. A billboard needs its corners, so a quad level is
    // always read.
    for (std::int32_t l = 0; l < body->LevelCount; ++l) {
        kvBodyLevel& level = body->Levels[l];
        const bool quad = level.VertexCount == 4 && level.FaceCount == 2;
        // The first answer, taken while counts were still missing, is only a hint, so the cache is
        // asked again. A level skipped here keeps null vertex, normal and face arrays although its
        // counts are set, so code that uses the arrays must allow for that.
        if (!quad && state.Places[l].Cached && kvMeshCache_HasLevel(body, l, true)) continue;
        if (const char* why = BodyLoadLevel(body, l, state))
            return *why ? failed(98, __LINE__, why) : failed(96, __LINE__, "no memory for level");
        if (quad) BodyDescribeQuad(body, level);
    }

    // The folder must open even if no material has a bitmap.
    kvVFile* bitmaps = kvVFile_Open(container, "Bitmaps", VFileOpen::ReadOnly | VFileOpen::Directory);
    if (!bitmaps) return failed(98, __LINE__, "no Bitmaps");
    for (std::int32_t i = 0; i < body->MaterialCount; ++i) {
        if (!hasBitmap[static_cast<std::size_t>(i)]) continue;
        // Named by material index, gaps included: if materials 0 and 2 have bitmaps, "0" and "2"
        // are opened.
        const std::string name = std::to_string(i);
        kvVFile* file = kvVFile_Open(bitmaps, name.c_str(), VFileOpen::ReadOnly);
        if (!file) {
            // The folder is closed by hand on each early return. Bitmaps already loaded belong to
            // the body, and kvBody_Destroy releases them.
            kvVFile_Close(bitmaps);
            return failed(98, __LINE__, "no bitmap entry");
        }
        body->Materials[i].Bitmap = kvBitmap_CreateFromFile(file, -1);
        kvVFile_Close(file);
        if (!body->Materials[i].Bitmap) {
            kvVFile_Close(bitmaps);
            return failed(98, __LINE__, "bitmap unreadable");
        }
    }
    kvVFile_Close(bitmaps);
    return true;
}

void BodyFreeLevelArrays(kvBodyLevel& level) {
    Ram_FreeAndNull(&level.Vertices);
    Ram_FreeAndNull(&level.Normals);
    Ram_FreeAndNull(&level.Faces);
    Ram_FreeAndNull(&level.AlphaFaces);
}

}  // namespace

// Sets only the fields whose default is not zero; the rest rely on the cleared block.
kvBody* kvBody_Create() {
    auto* body = static_cast<kvBody*>(Ram_AllocClear(sizeof(kvBody)));
    if (!body) {
        BodyFail(kvBody_ErrorMemory, __LINE__, "no memory for the body");
        return nullptr;
    }
    body->LoadMaterials = 1;
    body->LevelCount = 1;
    return body;
}

// Key may be null, which leaves HasKey at 0. BodyFile stays the caller's to close; only the
// container opened over it is closed here.
kvBody* kvBody_CreateFromFile(kvVFile* BodyFile, std::int32_t LoadMaterials, const kvMeshCacheKey* Key) {
    kvVFile* container = kvVFile_OpenNewSystem(BodyFile, VFileKind::Container, nullptr, nullptr,
                                               VFileOpen::ReadOnly | VFileOpen::Directory);
    if (!container) {
        BodyFail(kvBody_ErrorRead, __LINE__, "Body is no container");
        return nullptr;
    }
    kvBody* body = kvBody_Create();
    if (!body) {
        kvVFile_Close(container);
        return nullptr;
    }
    // LoadMaterials and the key are set before BodyRead, which branches on the first and passes
    // the body to the mesh cache while reading.
    body->LoadMaterials = LoadMaterials;
    if (Key) {
        body->HasKey = 1;
        body->Key = *Key;
    }
    BodyReadState state;
    BodyFailure failure{};
    const bool read = BodyRead(body, container, state, &failure);
    kvVFile_Close(container);
    if (!read) {
        BodyFail(failure.Number, failure.Line, failure.Message);
        kvBody_Destroy(body);
        return nullptr;
    }
    return body;
}

// Accepts a body at any stage of loading. The meshes go first, as releasing them needs the engine
// and levels stored in the body, and the body's own block goes last.
void kvBody_Destroy(kvBody* Body) {
    if (!Body) return;
    kvBody_ReleaseMeshes(Body);
    // Materials is tested because a failed load can have set MaterialCount without allocating the
    // array.
    for (std::int32_t i = 0; Body->Materials && i < Body->MaterialCount; ++i)
        if (Body->Materials[i].Bitmap) kvBitmap_Destroy(&Body->Materials[i].Bitmap);
    Ram_FreeAndNull(&Body->Materials);
    Ram_FreeAndNull(&Body->Bones);
    kvStrBlock_Destroy(&Body->BoneNames);
    kvStrBlock_Destroy(&Body->MaterialNames);
    for (kvBodyLevel& level : Body->Levels) BodyFreeLevelArrays(level);
    Ram_Free(Body);
}

// Frees what was made for drawing and keeps the loaded arrays. Pointers and counts are reset, so a
// second call finds nothing to free. Without an engine or driver the mesh handles are only
// dropped.
void kvBody_ReleaseMeshes(kvBody* Body) {
    if (!Body) return;
    DRV_Driver* driver = Body->MeshEngine ? Body->MeshEngine->Driver : nullptr;
    for (kvBodyLevel& level : Body->Levels) {
        if (level.Mesh && driver && driver->SkinnedMesh_Destroy) driver->SkinnedMesh_Destroy(level.Mesh);
        level.Mesh = nullptr;
        Ram_FreeAndNull(&level.Palette);
        level.PaletteCount = 0;
    }
}

std::int32_t kvBody_GetBoneCount(const kvBody* Body) { return Body ? Body->BoneCount : 0; }

// Body must not be null and Index must be a valid bone, as neither is checked here;
// kvBody_GetBoneByName checks both before it calls. Each output may be null if it is not wanted.
void kvBody_GetBone(const kvBody* Body, std::int32_t Index, const char** Name, kvTransform* Attachment,
                    std::int32_t* Parent) {
    const kvBodyBone& bone = Body->Bones[Index];
    if (Name) *Name = kvStrBlock_GetString(Body->BoneNames, Index);
    if (Attachment) *Attachment = bone.Attachment;
    if (Parent) *Parent = bone.Parent;
}

// Nothing is written unless the bone is found. The index from the names is checked against
// BoneCount before it reaches kvBody_GetBone.
bool kvBody_GetBoneByName(const kvBody* Body, const char* Name, std::int32_t* Index, kvTransform* Attachment,
                          std::int32_t* Parent) {
    std::int32_t found = -1;
    if (!Body || !Name || !Body->BoneNames || !kvStrBlock_FindString(Body->BoneNames, Name, &found)) return false;
    if (found < 0 || found >= Body->BoneCount) return false;
    if (Index) *Index = found;
    kvBody_GetBone(Body, found, nullptr, Attachment, Parent);
    return true;
}

// A Bone of -1 asks for the box of the whole body.
bool kvBody_GetBoundingBox(const kvBody* Body, std::int32_t Bone, kvVector3* Min, kvVector3* Max) {
    if (!Body) return false;
    kvVector3 min = Body->BoxMin, max = Body->BoxMax;
    if (Bone != -1) {
        if (Bone < 0 || Bone >= Body->BoneCount) return false;
        min = Body->Bones[Bone].BoxMin;
        max = Body->Bones[Bone].BoxMax;
        // A minimum above the maximum marks a bone with an empty box; it gives false and leaves
        // the outputs alone.
        if (min.X > max.X) return false;
    }
    if (Min) *Min = min;
    if (Max) *Max = max;
    return true;
}

std::int32_t kvBody_GetMaterialCount(const kvBody* Body) { return Body ? Body->MaterialCount : 0; }

// Bitmap hands out the body's own pointer, null for a material without one, and it ends with the
// body.
bool kvBody_GetMaterial(const kvBody* Body, std::int32_t Index, const char** Name, kvBitmap** Bitmap, float* Red,
                        float* Green, float* Blue) {
    if (!Body || Index < 0 || Index >= Body->MaterialCount) return false;
    const kvBodyMaterial& m = Body->Materials[Index];
    if (Name) *Name = kvStrBlock_GetString(Body->MaterialNames, Index);
    if (Bitmap) *Bitmap = m.Bitmap;
    if (Red) *Red = m.Red;
    if (Green) *Green = m.Green;
    if (Blue) *Blue = m.Blue;
    return true;
}

std::int32_t kvBody_GetLodCount(const kvBody* Body) { return Body ? Body->LevelCount : 0; }
