// Writes world files chunk by chunk from the client's own records, little-endian.
// Header-only so that the world compiler, the tests and the fuzz seeds write with the
// very same code. Nothing is checked here: tests build broken worlds with it on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/World/kbsp.h"

namespace kbspwriter {

inline void PutI32(std::string& out, std::int32_t value) {
    // Shifting the unsigned copy gives the same four bytes for negative numbers on every host: -2
    // becomes FE FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}
inline void PutF32(std::string& out, float value) {
    // Copies the bit pattern instead of converting the number, so 1.0 is written as 00 00 80 3F,
    // and NaN or infinity can be written too.
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutI32(out, bits);
}
inline void PutVec(std::string& out, const kvVector3& v) {
    PutF32(out, v.X);
    PutF32(out, v.Y);
    PutF32(out, v.Z);
}
inline void PutZeros(std::string& out, std::size_t count) { out.append(count, '\0'); }
// Takes the bytes as they lie in memory, so it suits byte fields only; numbers go through PutI32
// or PutF32 to get a fixed byte order.
inline void PutBytes(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}
// A text in a fixed field, cut to the field and padded with zero bytes.
inline void PutText(std::string& out, std::string_view text, std::size_t field) {
    // The field always takes exactly its full size, which keeps later fields at their offsets.
    // "KBSP" in a field of 5 gets one zero byte; a text that fills the field gets none, so a
    // reader must not count on a terminator.
    const std::size_t used = text.size() < field ? text.size() : field;
    out.append(text.substr(0, used));
    PutZeros(out, field - used);
}

// The length of a text in a fixed field: up to its zero byte or the whole field.
inline std::size_t FieldLength(const char* field, std::size_t size) {
    // Bounded by size because a full field has no zero byte, where strlen would run on into the
    // next member.
    std::size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return n;
}

// ---- one element of each kind, as the file holds it -----------------------------------

inline std::string Encode(const GFX_Model& m) {
    // Fields are written one by one, so padding in the struct never reaches the file. The PutZeros
    // runs hold places in the layout whose content is not taken from the record; with them the
    // element is 80 bytes, the figure ElementSize gives for this kind.
    std::string out;
    PutI32(out, m.RootNode);
    PutZeros(out, 4);
    PutVec(out, m.Mins);
    PutVec(out, m.Maxs);
    PutVec(out, m.Origin);
    PutZeros(out, 8);
    PutI32(out, m.FirstLeaf);
    PutI32(out, m.NumLeafs);
    PutZeros(out, 4);
    PutI32(out, m.NumClusters);
    PutI32(out, m.Areas[0]);
    PutI32(out, m.Areas[1]);
    PutZeros(out, 4);
    return out;
}
inline std::string Encode(const GFX_Node& n) {
    std::string out;
    // The order here is the order in the file. Five integers and two vectors make 20 + 24 = 44
    // bytes.
    PutI32(out, n.Children[0]);
    PutI32(out, n.Children[1]);
    PutI32(out, n.NumFaces);
    PutI32(out, n.FirstFace);
    PutI32(out, n.PlaneNum);
    PutVec(out, n.Mins);
    PutVec(out, n.Maxs);
    return out;
}
// The record is already held as raw file bytes, so it is copied through unchanged.
inline std::string Encode(const GFX_BNode& b) { return std::string(reinterpret_cast<const char*>(b.Bytes), 12); }
inline std::string Encode(const GFX_Portal& p) { return std::string(reinterpret_cast<const char*>(p.Bytes), 16); }
inline std::string Encode(const GFX_Leaf& l) {
    std::string out;
    PutI32(out, l.Contents);
    PutVec(out, l.Mins);
    PutVec(out, l.Maxs);
    PutI32(out, l.FirstFace);
    PutI32(out, l.NumFaces);
    // Unlike the zero runs in the model, these two come from the record, so their values survive
    // being written again.
    PutI32(out, l.Unused[0]);
    PutI32(out, l.Unused[1]);
    PutI32(out, l.Cluster);
    PutI32(out, l.Area);
    PutI32(out, l.FirstSide);
    PutI32(out, l.NumSides);
    return out;
}
inline std::string Encode(const GFX_Cluster& c) {
    std::string out;
    PutI32(out, c.VisOfs);
    return out;
}
inline std::string Encode(const GFX_Area& a) {
    std::string out;
    PutI32(out, a.NumAreaPortals);
    PutI32(out, a.FirstAreaPortal);
    return out;
}
inline std::string Encode(const GFX_AreaPortal& a) {
    std::string out;
    PutI32(out, a.ModelNum);
    PutI32(out, a.Area);
    return out;
}
inline std::string Encode(const GFX_LeafSide& s) {
    std::string out;
    PutI32(out, s.PlaneNum);
    PutI32(out, s.PlaneSide);
    return out;
}
inline std::string Encode(const GFX_Plane& p) {
    std::string out;
    PutVec(out, p.Normal);
    PutF32(out, p.Dist);
    PutI32(out, p.Type);
    return out;
}
inline std::string Encode(const GFX_Face& f) {
    std::string out;
    PutI32(out, f.FirstVert);
    PutI32(out, f.NumVerts);
    PutI32(out, f.PlaneNum);
    PutI32(out, f.PlaneSide);
    PutI32(out, f.TexInfo);
    PutI32(out, f.LightOfs);
    PutI32(out, f.LWidth);
    PutI32(out, f.LHeight);
    // Four separate bytes rather than an integer, so no byte order applies; they bring the face to
    // 32 + 4 = 36 bytes.
    PutBytes(out, f.LTypes, 4);
    return out;
}
// Lets AddArray treat plain index lists like the record types; LeafFaces and VertIndex use it.
inline std::string Encode(std::int32_t value) {
    std::string out;
    PutI32(out, value);
    return out;
}
inline std::string Encode(const kvVector3& v) {
    std::string out;
    PutVec(out, v);
    return out;
}
inline std::string Encode(const GFX_TexInfo& t) {
    std::string out;
    PutVec(out, t.Vecs[0]);
    PutVec(out, t.Vecs[1]);
    PutF32(out, t.Shift[0]);
    PutF32(out, t.Shift[1]);
    PutF32(out, t.DrawScale[0]);
    PutF32(out, t.DrawScale[1]);
    PutI32(out, t.Flags);
    // The unused bytes are carried over from the record, not zeroed. They count towards the 64
    // bytes of the element.
    PutBytes(out, t.Unused1, 8);
    PutF32(out, t.Alpha);
    PutBytes(out, t.Unused2, 4);
    PutI32(out, t.Texture);
    return out;
}
inline std::string Encode(const GFX_Metadata& m) {
    std::string out;
    // The text is measured first and then padded anew, so leftovers behind the zero byte in the
    // record do not reach the file.
    PutText(out, std::string_view(m.Name, FieldLength(m.Name, sizeof m.Name)), 32);
    PutText(out, std::string_view(m.FileName, FieldLength(m.FileName, sizeof m.FileName)), 128);
    out += static_cast<char>(m.Flags);
    // Fills the single flag byte up to four, so that Width starts at a multiple of 4: 32 + 128 + 1
    // + 3 = 164.
    PutZeros(out, 3);
    PutI32(out, m.Width);
    PutI32(out, m.Height);
    return out;
}
inline std::string Encode(const GFX_SkyData& s) {
    std::string out;
    PutVec(out, s.Axis);
    PutF32(out, s.Dpm);
    // The texture list stands between Dpm and DrawScale. The 44 bytes of the element leave room
    // for six of them: 12 + 4 + 24 + 4.
    for (std::int32_t texture : s.Textures) PutI32(out, texture);
    PutF32(out, s.DrawScale);
    return out;
}
inline std::string Encode(const GFX_Patch& p) {
    std::string out;
    // All corners come first, then all controls, then all colours; the three lists are not
    // interleaved.
    for (const kvVector3& v : p.Corners) PutVec(out, v);
    for (const kvVector3& v : p.Controls) PutVec(out, v);
    for (const kvVector3& v : p.Colors) PutVec(out, v);
    PutVec(out, p.Vecs[0]);
    PutVec(out, p.Vecs[1]);
    PutF32(out, p.Shift[0]);
    PutF32(out, p.Shift[1]);
    PutF32(out, p.Scale[0]);
    PutF32(out, p.Scale[1]);
    PutI32(out, p.Flags);
    PutZeros(out, 16);
    PutI32(out, p.Texture);
    PutZeros(out, 12);
    return out;
}

// A metadata record from plain texts.
inline GFX_Metadata Metadata(std::string_view name, std::string_view fileName, std::int32_t width,
                             std::int32_t height, std::uint8_t flags = 0) {
    // The record starts zeroed and at most size - 1 characters are copied, so both texts always
    // end in a zero byte. Longer texts are cut without notice.
    GFX_Metadata m{};
    std::memcpy(m.Name, name.data(), name.size() < sizeof m.Name - 1 ? name.size() : sizeof m.Name - 1);
    std::memcpy(m.FileName, fileName.data(),
                fileName.size() < sizeof m.FileName - 1 ? fileName.size() : sizeof m.FileName - 1);
    m.Flags = flags;
    m.Width = width;
    m.Height = height;
    return m;
}

// The motions block: the two heading lines, then each motion (text or binary form, as
// its bytes) after its "ModelNum" line.
inline std::string MotionsText(const std::vector<std::pair<std::int32_t, std::string>>& motions) {
    // Nothing is added after a motion's bytes, so a motion in text form must bring its own final
    // line break, or the next "ModelNum" would continue its last line. An empty list gives just
    // the two heading lines with "NumMotions 0".
    std::string out = "Kv_Motion_File 1.0\nNumMotions " + std::to_string(motions.size()) + "\n";
    for (const auto& [model, bytes] : motions) out += "ModelNum " + std::to_string(model) + "\n" + bytes;
    return out;
}

// ---- the file ---------------------------------------------------------------------

class World {
public:
    // Any chunk header and payload as given: sizes, counts and bytes need not agree.
    World& AddChunk(std::int32_t kind, std::int32_t elementSize, std::int32_t count, std::string_view payload) {
        // Each chunk is a 12-byte header of three integers followed directly by the payload.
        // Chunks land in the file in the order of the calls, and returning the object lets calls
        // be chained, as in Header().Planes(v).End().
        PutI32(bytes_, kind);
        PutI32(bytes_, elementSize);
        PutI32(bytes_, count);
        bytes_.append(payload);
        return *this;
    }
    // Encode is picked by the element type. An overload for a new element type belongs above this
    // class: for std::int32_t, for one, only overloads declared before this template are found.
    template <class T>
    World& AddArray(std::int32_t kind, const std::vector<T>& elements) {
        std::string payload;
        for (const T& e : elements) payload += Encode(e);
        // The size is measured from the encoded bytes: three planes give 60 / 3 = 20. The division
        // is exact because each Encode has a fixed length. With no elements there is nothing to
        // measure and the division would be by zero, so the table supplies the size.
        const std::int32_t size = elements.empty() ? ElementSize(kind) : static_cast<std::int32_t>(payload.size() / elements.size());
        return AddChunk(kind, size, static_cast<std::int32_t>(elements.size()), payload);
    }
    World& AddBlock(std::int32_t kind, std::string_view bytes) {
        // The element is one byte and the count is the length, so 300 bytes of data give a size of
        // 1 and a count of 300.
        return AddChunk(kind, 1, static_cast<std::int32_t>(bytes.size()), bytes);
    }

    World& Header(std::string_view tag = "KBSP", std::int32_t version = KBSP_VERSION) {
        std::string payload;
        // The payload is 5 + 3 + 4 + 16 = 28 bytes whatever the tag, since PutText cuts or pads
        // it. KBSP_HEADER_SIZE is stated separately in the chunk header, so a change to this
        // layout has to keep the two in step.
        PutText(payload, tag, 5);
        PutZeros(payload, 3);
        PutI32(payload, version);
        PutZeros(payload, 16);
        return AddChunk(KBSP_CHUNK_HEADER, KBSP_HEADER_SIZE, 1, payload);
    }
    // This method and those like it only pair a chunk kind with an element type. They can be
    // called in any order, left out or repeated, and each call appends a chunk of its own.
    World& Models(const std::vector<GFX_Model>& v) { return AddArray(KBSP_CHUNK_MODELS, v); }
    World& Nodes(const std::vector<GFX_Node>& v) { return AddArray(KBSP_CHUNK_NODES, v); }
    World& BNodes(const std::vector<GFX_BNode>& v) { return AddArray(KBSP_CHUNK_BNODES, v); }
    World& Leafs(const std::vector<GFX_Leaf>& v) { return AddArray(KBSP_CHUNK_LEAFS, v); }
    World& Clusters(const std::vector<GFX_Cluster>& v) { return AddArray(KBSP_CHUNK_CLUSTERS, v); }
    World& Areas(const std::vector<GFX_Area>& v) { return AddArray(KBSP_CHUNK_AREAS, v); }
    World& AreaPortals(const std::vector<GFX_AreaPortal>& v) { return AddArray(KBSP_CHUNK_AREA_PORTALS, v); }
    World& LeafSides(const std::vector<GFX_LeafSide>& v) { return AddArray(KBSP_CHUNK_LEAF_SIDES, v); }
    World& Portals(const std::vector<GFX_Portal>& v) { return AddArray(KBSP_CHUNK_PORTALS, v); }
    World& Planes(const std::vector<GFX_Plane>& v) { return AddArray(KBSP_CHUNK_PLANES, v); }
    World& Faces(const std::vector<GFX_Face>& v) { return AddArray(KBSP_CHUNK_FACES, v); }
    World& LeafFaces(const std::vector<std::int32_t>& v) { return AddArray(KBSP_CHUNK_LEAF_FACES, v); }
    World& VertIndex(const std::vector<std::int32_t>& v) { return AddArray(KBSP_CHUNK_VERT_INDEX, v); }
    World& Verts(const std::vector<kvVector3>& v) { return AddArray(KBSP_CHUNK_VERTS, v); }
    // Encoded just like Verts; only the chunk kind tells the two apart.
    World& RGBVerts(const std::vector<kvVector3>& v) { return AddArray(KBSP_CHUNK_RGB_VERTS, v); }
    // The count is the exact length of the text; no zero byte is added at its end.
    World& EntData(std::string_view text) { return AddBlock(KBSP_CHUNK_ENTDATA, text); }
    World& TexInfo(const std::vector<GFX_TexInfo>& v) { return AddArray(KBSP_CHUNK_TEXINFO, v); }
    World& Metadata(const std::vector<GFX_Metadata>& v) { return AddArray(KBSP_CHUNK_METADATA, v); }
    World& LightData(std::string_view bytes) { return AddBlock(KBSP_CHUNK_LIGHTDATA, bytes); }
    World& VisData(std::string_view bytes) { return AddBlock(KBSP_CHUNK_VISDATA, bytes); }
    // Wrapped in a vector of one, so the chunk states a count of 1 and the measured element size.
    World& SkyData(const GFX_SkyData& sky) { return AddArray(KBSP_CHUNK_SKYDATA, std::vector<GFX_SkyData>{sky}); }
    World& Patches(const std::vector<GFX_Patch>& v) {
        // Patches go out as a byte block: the chunk header gives the size as 1 and the count as
        // the number of bytes, not of patches. A reader has to divide by the length of one encoded
        // patch.
        std::string payload;
        for (const GFX_Patch& p : v) payload += Encode(p);
        return AddBlock(KBSP_CHUNK_PATCHES, payload);
    }
    // The block follows its chunk header at once; the header's size and count are unused.
    World& Motions(std::string_view block) { return AddChunk(KBSP_CHUNK_MOTIONS, 0, 0, block); }
    // A header with no payload. It is not added automatically, and a chunk added afterwards would
    // lie behind the end mark.
    World& End() {
        PutI32(bytes_, KBSP_CHUNK_END);
        PutI32(bytes_, 0);
        PutI32(bytes_, 0);
        return *this;
    }

    // Refers to the buffer inside this object: it grows with later calls and is gone with the
    // object, so copy it to keep it longer than the World.
    const std::string& Bytes() const { return bytes_; }

    // AddArray needs this only for empty arrays, where no element can be measured. The figures
    // repeat the lengths produced by the Encode overloads, so a changed overload needs its entry
    // changed too, or empty and filled chunks of one kind would state different sizes.
    static std::int32_t ElementSize(std::int32_t kind) {
        switch (kind) {
            case KBSP_CHUNK_HEADER: return KBSP_HEADER_SIZE;
            case KBSP_CHUNK_MODELS: return 80;
            case KBSP_CHUNK_NODES: return 44;
            case KBSP_CHUNK_BNODES: return 12;
            case KBSP_CHUNK_LEAFS: return 60;
            case KBSP_CHUNK_CLUSTERS: return 4;
            case KBSP_CHUNK_AREAS: return 8;
            case KBSP_CHUNK_AREA_PORTALS: return 8;
            case KBSP_CHUNK_LEAF_SIDES: return 8;
            case KBSP_CHUNK_PORTALS: return 16;
            case KBSP_CHUNK_PLANES: return 20;
            case KBSP_CHUNK_FACES: return 36;
            case KBSP_CHUNK_LEAF_FACES: return 4;
            case KBSP_CHUNK_VERT_INDEX: return 4;
            case KBSP_CHUNK_VERTS: return 12;
            case KBSP_CHUNK_RGB_VERTS: return 12;
            case KBSP_CHUNK_TEXINFO: return 64;
            case KBSP_CHUNK_METADATA: return 172;
            case KBSP_CHUNK_SKYDATA: return 44;
            // Covers the kinds written as byte blocks, patches among them, and any unknown kind.
            default: return 1;
        }
    }

private:
    std::string bytes_;
};

}  // namespace kbspwriter
