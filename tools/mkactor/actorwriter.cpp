/*
 * Turns an actor, its body and its motions into the bytes of an actor file, all in memory. The Put
 * helpers lay out the fixed records, the engine's own writers supply name blocks, bitmaps and
 * motions, and the results become a list of named entries that ContainerBytes packs into a virtual
 * file system. A body is packed the same way first and then sits as one entry, "Body", inside the
 * actor's container. Values set in Faults take the place of the derived tags, versions, counts and
 * names, so a file can be made to disagree with itself on purpose. Failures surface as WriteError.
 */
#include "tools/mkactor/actorwriter.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/Actor/motion.h"
#include "engine/Actor/strblock.h"
#include "engine/Bitmap/bitmap_file.h"
#include "host/kvstream.h"
#include "host/vfile.h"
#include "host/vfile_vfs.h"

namespace actorwriter {

namespace {

// A writable file over a buffer that outlives it, so the bytes can be taken afterwards.
class BufferFile : public Kv::VFile {
public:
    explicit BufferFile(Kv::VectorStreamBuf* buffer) : Kv::VFile(buffer) {}
    std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties_; }
    std::string GetPath() const override { return ""; }

private:
    VFileProperties properties_;
};

// What write puts into a file in memory; throws when it answers false.
std::string Written(const std::function<bool(kvVFile*)>& write, const char* what) {
    Kv::VectorStreamBuf buffer;
    kvVFile* file = kvVFile_FromStream(new BufferFile(&buffer));
    // The flush is part of the result: bytes still held back by the stream could fail only there.
    // It is skipped when write has already answered false.
    const bool ok = write(file) && file->file->flush().good();
    // Closed before the result is looked at, so a false answer does not leave the file open.
    kvVFile_Close(file);
    if (!ok) throw WriteError(std::string("cannot write ") + what);
    return std::string(buffer.begin(), buffer.end());
}

// Lowest byte first whatever the host's own order: 0x00000102 goes out as 02 01 00 00.
void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}
void PutI32(std::string& out, std::int32_t value) { PutU32(out, static_cast<std::uint32_t>(value)); }
void PutI16(std::string& out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<char>(bits));
    out.push_back(static_cast<char>(bits >> 8));
}
void PutF32(std::string& out, float value) {
    // The float's bit pattern is copied, not its value converted: 1.0 is 0x3F800000 and goes out
    // as 00 00 80 3F.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}
void PutVector(std::string& out, const kvVector3& v) {
    PutF32(out, v.X);
    PutF32(out, v.Y);
    PutF32(out, v.Z);
}
void PutCount16(std::string& out, std::size_t count, const char* what) {
    // Tested before the narrowing cast: 32767 is the most a signed 16-bit count holds, and 32768
    // would read back as -32768.
    if (count > 0x7FFF) throw WriteError(std::string("too many ") + what);
    PutI16(out, static_cast<std::int16_t>(count));
}

// Field by field, so struct padding cannot get into the file: five floats and two 16-bit numbers
// make 24 bytes a vertex.
void PutVertices(std::string& out, const Level& level) {
    PutCount16(out, level.Vertices.size(), "vertices");
    for (const kvBodyVertex& v : level.Vertices) {
        for (float f : {v.X, v.Y, v.Z, v.U, v.V}) PutF32(out, f);
        PutI16(out, v.Reserved);
        PutI16(out, v.Bone);
    }
}

void PutNormals(std::string& out, const Level& level) {
    PutCount16(out, level.Normals.size(), "normals");
    for (const kvBodyNormal& n : level.Normals) {
        PutF32(out, n.X);
        PutF32(out, n.Y);
        PutF32(out, n.Z);
        PutU32(out, n.Reserved);
    }
}

void PutFaces(std::string& out, const std::vector<kvBodyFace>& faces) {
    // Unlike the vertex and normal counts this one has 32 bits and no limit here; Check is what
    // holds a list to 32767 faces. An empty list still writes its four zero bytes, which
    // Geometry2Bytes counts on.
    PutU32(out, static_cast<std::uint32_t>(faces.size()));
    for (const kvBodyFace& f : faces) {
        for (std::int16_t v : f.Vertices) PutI16(out, v);
        for (std::int16_t n : f.Normals) PutI16(out, n);
        PutI16(out, f.Material);
        PutI16(out, f.Flags);
    }
}

// Names are appended in list order, as their position is what ties them to the bone or material
// records. The block has to be destroyed on each way out: a refused name, a throwing write, and
// success.
std::string NameBlock(const std::vector<std::string>& names, const char* what) {
    kvStrBlock* block = kvStrBlock_Create();
    if (!block) throw WriteError("no memory for a name block");
    for (const std::string& name : names) {
        if (!kvStrBlock_Append(&block, name.c_str())) {
            kvStrBlock_Destroy(&block);
            throw WriteError(std::string("name too long among the ") + what + ": " + name);
        }
    }
    std::string bytes;
    try {
        bytes = Written([block](kvVFile* file) { return kvStrBlock_WriteToBinaryFile(block, file); }, what);
    } catch (...) {
        kvStrBlock_Destroy(&block);
        throw;
    }
    kvStrBlock_Destroy(&block);
    return bytes;
}

bool WantsGeometry2(const Body& body, const Faults& faults) {
    // The override wins over the body: true writes the entry even without alpha faces, false
    // leaves it out even when there are some.
    if (faults.Geometry2) return *faults.Geometry2;
    for (const Level& level : body.Levels)
        if (!level.AlphaFaces.empty()) return true;
    return false;
}

}  // namespace

kvBodyVertex Vertex(float X, float Y, float Z, float U, float V, std::int16_t Bone) {
    return kvBodyVertex{X, Y, Z, U, V, 0, Bone};
}

kvBodyNormal Normal(float X, float Y, float Z) { return kvBodyNormal{X, Y, Z, 0}; }

kvBodyFace Face(std::int16_t A, std::int16_t B, std::int16_t C, std::int16_t NA, std::int16_t NB, std::int16_t NC,
                std::int16_t Material, std::int16_t Flags) {
    return kvBodyFace{{A, B, C}, {NA, NB, NC}, Material, Flags};
}

// Gathers problems as lines of text instead of stopping at the first; an empty string means none
// found. Motions are not looked at. The byte builders below do not call it, so a caller who wants
// a consistent file runs it first.
std::string Check(const Actor& Actor) {
    std::ostringstream out;
    if (!Actor.HasBody) return "";
    const Body& body = Actor.Body;
    // Signed on purpose: against an unsigned size, a bone index of -1 (the root) would turn into a
    // huge number and be reported as out of range.
    const auto bones = static_cast<std::int64_t>(body.Bones.size());
    const auto materials = static_cast<std::int64_t>(body.Materials.size());
    if (body.Levels.empty() || body.Levels.size() > static_cast<std::size_t>(kvBody_MaxLevels))
        out << "level count " << body.Levels.size() << " is not 1 to 4\n";
    if (bones > 0x7FFF) out << "too many bones\n";
    if (materials > 0x7FFF) out << "too many materials\n";
    for (std::size_t i = 0; i < body.Bones.size(); ++i) {
        const Bone& bone = body.Bones[i];
        if (bone.Parent < -1 || bone.Parent >= bones) out << "bone " << bone.Name << ": parent out of range\n";
        if (bone.Name.size() > kvStrBlock_MaxLength) out << "bone " << i << ": name too long\n";
        // Compares with the earlier bones only, so a pair is reported once; a name used three
        // times gives three lines.
        for (std::size_t j = 0; j < i; ++j)
            if (body.Bones[j].Name == bone.Name) out << "bone " << bone.Name << ": name used twice\n";
    }
    for (std::size_t l = 0; l < body.Levels.size(); ++l) {
        const Level& level = body.Levels[l];
        const auto vertices = static_cast<std::int64_t>(level.Vertices.size());
        const auto normals = static_cast<std::int64_t>(level.Normals.size());
        if (vertices > 0x7FFF || normals > 0x7FFF || level.Faces.size() > 0x7FFF || level.AlphaFaces.size() > 0x7FFF)
            out << "level " << l << ": too many vertices, normals or faces\n";
        for (const kvBodyVertex& v : level.Vertices)
            if (v.Bone < -1 || v.Bone >= bones) {
                out << "level " << l << ": vertex bone out of range\n";
                break;
            }
        for (const auto* list : {&level.Faces, &level.AlphaFaces})
            for (const kvBodyFace& f : *list) {
                // Materials have no -1 for "none" as bones do, so in a body without materials
                // every face is bad.
                bool bad = f.Material < 0 || f.Material >= materials;
                for (int k = 0; k < 3; ++k)
                    bad = bad || f.Vertices[k] < 0 || f.Vertices[k] >= vertices || f.Normals[k] < 0 ||
                          f.Normals[k] >= normals;
                if (bad) {
                    out << "level " << l << ": face index out of range\n";
                    // Leaves the inner loop only: a level can report this twice, once for its
                    // opaque and once for its alpha faces.
                    break;
                }
            }
    }
    return out.str();
}

// The order of the fields is the format, as no offsets are stored: level 0's vertices and normals
// come before the bones, its faces after the materials, and the later levels follow whole.
std::string GeometryBytes(const Body& Body, const Faults& Faults) {
    std::string out;
    PutU32(out, Faults.GeometryTag);
    PutU32(out, Faults.GeometryVersion);
    PutVector(out, Body.BoxMin);
    PutVector(out, Body.BoxMax);
    const Level empty;
    // A body without levels still writes two zero counts here, so the bone count stays where a
    // reader looks for it.
    const Level& first = Body.Levels.empty() ? empty : Body.Levels[0];
    PutVertices(out, first);
    PutNormals(out, first);
    PutCount16(out, Body.Bones.size(), "bones");
    std::vector<std::string> boneNames;
    for (const Bone& bone : Body.Bones) {
        PutVector(out, bone.BoxMin);
        PutVector(out, bone.BoxMax);
        const kvTransform& t = bone.Attachment;
        for (float f : {t.AX, t.AY, t.AZ, t.BX, t.BY, t.BZ, t.CX, t.CY, t.CZ}) PutF32(out, f);
        PutVector(out, t.Translation);
        PutI16(out, bone.Parent);
        // Brings the bone record to 76 bytes: 24 for the box, 48 for the attachment, 2 for the
        // parent and these 2.
        PutI16(out, 0);
        boneNames.push_back(bone.Name);
    }
    // An override replaces the names only; the bone count written above still comes from the body.
    out += NameBlock(Faults.BoneNames ? *Faults.BoneNames : boneNames, "bone names");
    PutCount16(out, Body.Materials.size(), "materials");
    std::vector<std::string> materialNames;
    for (const Material& m : Body.Materials) {
        // Uses the same test as BodyEntries, so the flag is 1 exactly for the materials that get a
        // bitmap entry there.
        PutU32(out, m.HasBitmap() ? 1 : 0);
        PutF32(out, m.Red);
        PutF32(out, m.Green);
        PutF32(out, m.Blue);
        materialNames.push_back(m.Name);
    }
    out += NameBlock(Faults.MaterialNames ? *Faults.MaterialNames : materialNames, "material names");
    // An override changes the stored number alone; the loop below still writes the levels the body
    // has.
    PutU32(out, Faults.LevelCount ? *Faults.LevelCount : static_cast<std::uint32_t>(Body.Levels.size()));
    for (std::size_t l = 0; l < Body.Levels.size(); ++l) {
        if (l > 0) {
            PutVertices(out, Body.Levels[l]);
            PutNormals(out, Body.Levels[l]);
        }
        PutFaces(out, Body.Levels[l].Faces);
    }
    return out;
}

std::string Geometry2Bytes(const Body& Body, const Faults& Faults) {
    std::string out;
    PutU32(out, Faults.Geometry2Tag);
    PutU32(out, Faults.Geometry2Version);
    // No level count is stored here, so each level needs its list, even an empty one. With three
    // levels and one alpha face in the last, the counts are 0, 0, 1.
    for (const Level& level : Body.Levels) PutFaces(out, level.AlphaFaces);
    return out;
}

std::string HeaderBytes(const Actor& Actor, const Faults& Faults) {
    std::string out;
    PutU32(out, Faults.ActorTag);
    PutU32(out, Faults.ActorVersion);
    PutI32(out, Faults.HasBody ? *Faults.HasBody : (Actor.HasBody ? 1 : 0));
    PutI32(out, Faults.MotionCount ? *Faults.MotionCount : static_cast<std::int32_t>(Actor.Motions.size()));
    return out;
}

Entries BodyEntries(const Body& Body, const Faults& Faults) {
    Entries entries;
    entries.push_back({"Geometry", GeometryBytes(Body, Faults), false});
    if (WantsGeometry2(Body, Faults)) entries.push_back({"Geometry2", Geometry2Bytes(Body, Faults), false});
    // The folder goes in ahead of its files because ContainerBytes creates entries in list order;
    // it is there even when no material has a bitmap.
    entries.push_back({"Bitmaps", "", true});
    for (std::size_t i = 0; i < Body.Materials.size(); ++i) {
        const Material& m = Body.Materials[i];
        if (!m.HasBitmap()) continue;
        std::string bytes = m.BitmapFile;
        // A bitmap object takes precedence over ready-made file bytes, which are otherwise stored
        // unchanged.
        if (m.Bitmap) {
            kvBitmap* bitmap = m.Bitmap;
            bytes = Written([bitmap](kvVFile* file) { return kvBitmap_WriteToFile(bitmap, file); }, "a bitmap");
        }
        // Named by material number, gaps included: if only materials 0 and 2 have bitmaps, the
        // entries are "Bitmaps\0" and "Bitmaps\2".
        entries.push_back({"Bitmaps\\" + std::to_string(i), std::move(bytes), false});
    }
    return entries;
}

Entries ActorEntries(const Actor& Actor, const Faults& Faults) {
    Entries entries;
    entries.push_back({"Header", HeaderBytes(Actor, Faults), false});
    if (Actor.HasBody) entries.push_back({"Body", BodyFileBytes(Actor.Body, Faults), false});
    entries.push_back({"Motions", "", true});
    for (std::size_t i = 0; i < Actor.Motions.size(); ++i) {
        const kvMotion* motion = Actor.Motions[i];
        // A null motion cannot be skipped: the entries are numbered by position and the header
        // counts the whole list.
        if (!motion) throw WriteError("motion " + std::to_string(i) + " is missing");
        entries.push_back({"Motions\\" + std::to_string(i),
                           Written([motion](kvVFile* file) { return kvMotion_WriteToBinaryFile(motion, file); },
                                   "a motion"),
                           false});
    }
    return entries;
}

std::string ContainerBytes(const Entries& Entries) {
    // Declared outside the inner block because the root writes its tree and header into it when
    // destroyed; bytes taken before that would lack both.
    Kv::VectorStreamBuf buffer;
    {
        std::unique_ptr<VDirectoryVfs> root =
            OpenVfsSystem(std::make_unique<BufferFile>(&buffer), VFileAccess::Write);
        if (!root) throw WriteError("cannot start a container");
        for (const Entry& entry : Entries) {
            if (entry.Folder) {
                if (!root->OpenDirectory(entry.Name, VFileAccess::Write))
                    throw WriteError("cannot make the folder " + entry.Name);
                continue;
            }
            std::unique_ptr<Kv::VFile> file = root->OpenFile(entry.Name, VFileAccess::Write);
            if (!file) throw WriteError("cannot make the entry " + entry.Name);
            file->write(entry.Bytes.data(), static_cast<std::streamsize>(entry.Bytes.size()));
            // Flushed so that the test on the next line also sees errors from buffered bytes.
            file->flush();
            if (!file->good()) throw WriteError("cannot write the entry " + entry.Name);
        }
    }  // the tree and the header are written as the root goes
    std::string bytes(buffer.begin(), buffer.end());
    // The root's destruction returns no result, so opening the finished bytes again is how a
    // failure there shows.
    if (!OpenVfsSystem(OpenMemoryFile(bytes.data(), bytes.size()), VFileAccess::Read))
        throw WriteError("the container does not read back");
    return bytes;
}

// The pointer leads into the list itself, so changes through it reach the container built later.
// Adding or removing entries may invalidate it.
Entry* Find(Entries& Entries, const std::string& Name) {
    for (Entry& entry : Entries)
        if (entry.Name == Name) return &entry;
    return nullptr;
}

bool Remove(Entries& Entries, const std::string& Name) {
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
        if (it->Name == Name) {
            // Only the first match goes, and removing a folder entry leaves the entries below it
            // in the list. The erase invalidates the iterator, hence the immediate return.
            Entries.erase(it);
            return true;
        }
    return false;
}

std::string BodyFileBytes(const Body& Body, const Faults& Faults) { return ContainerBytes(BodyEntries(Body, Faults)); }

std::string ActorFileBytes(const Actor& Actor, const Faults& Faults) {
    return ContainerBytes(ActorEntries(Actor, Faults));
}

void WriteActorFile(const Actor& Actor, const std::filesystem::path& Target, const Faults& Faults) {
    // Built in full before the target is opened, since opening truncates it: an error while
    // building leaves an existing file as it was.
    const std::string bytes = ActorFileBytes(Actor, Faults);
    std::ofstream out(Target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after the close, which writes out the last buffered bytes; a failed open or write
    // earlier also still shows in the stream's state.
    if (!out) throw WriteError("cannot write " + Target.string());
}

}  // namespace actorwriter
