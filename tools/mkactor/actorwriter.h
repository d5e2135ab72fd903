// Actor files (".act") written from a description in memory, through the client's own
// container, string block, bitmap and motion writers, so that the client reads exactly
// what it would have written itself. mkactor writes the sample's models with it, and the
// tests and the fuzz seeds make their fixtures with it, broken ones included: the entry
// lists can be edited before they are packed, and Faults writes wrong header fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Engine/vecmath.h"

struct kvBitmap;
struct kvMotion;

namespace actorwriter {

// A description that cannot be written; the message says why.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::uint32_t ActorTag = 0x52544341;  // "ACTR"
constexpr std::uint32_t BodyTag = 0x5E444F42;   // "BOD^"
constexpr std::uint32_t FileVersion = 0xF1;

inline constexpr kvTransform Identity{1, 0, 0, 0, 1, 0, 0, 0, 1, {0, 0, 0}};

struct Bone {
    std::string Name;
    kvVector3 BoxMin{1, 0, 0}, BoxMax{0, 0, 0};  // as given: no box
    kvTransform Attachment = Identity;
    std::int16_t Parent = -1;
};

struct Material {
    std::string Name;
    float Red = 255, Green = 255, Blue = 255;
    kvBitmap* Bitmap = nullptr;  // written with the bitmap writer; not owned
    std::string BitmapFile;      // or the bytes of a bitmap file, as they stand
    bool HasBitmap() const { return Bitmap != nullptr || !BitmapFile.empty(); }
};

struct Level {
    std::vector<kvBodyVertex> Vertices;
    std::vector<kvBodyNormal> Normals;
    std::vector<kvBodyFace> Faces;
    std::vector<kvBodyFace> AlphaFaces;  // in "Geometry2"
};

struct Body {
    kvVector3 BoxMin{0, 0, 0}, BoxMax{0, 0, 0};
    std::vector<Bone> Bones;
    std::vector<Material> Materials;
    std::vector<Level> Levels;  // 1 to 4
};

struct Actor {
    bool HasBody = true;
    actorwriter::Body Body;
    std::vector<const kvMotion*> Motions;  // not owned; entry i becomes "Motions\i"
};

// Fields written instead of the true ones, for files the reader must refuse. What is not
// set is written as the description says.
struct Faults {
    std::uint32_t ActorTag = actorwriter::ActorTag;
    std::uint32_t ActorVersion = FileVersion;
    std::optional<std::int32_t> HasBody;      // the header field; the body is written when the actor has one
    std::optional<std::int32_t> MotionCount;  // the header field
    std::uint32_t GeometryTag = BodyTag;
    std::uint32_t GeometryVersion = FileVersion;
    std::uint32_t Geometry2Tag = BodyTag;
    std::uint32_t Geometry2Version = FileVersion;
    std::optional<std::uint32_t> LevelCount;  // the field; the levels written stay those described
    std::optional<std::vector<std::string>> BoneNames, MaterialNames;
    // "Geometry2" is written when some level has alpha faces, unless this says otherwise.
    std::optional<bool> Geometry2;
};

// One entry of a container: a file with its bytes, or a folder. "a\b" names lie in folders.
struct Entry {
    std::string Name;
    std::string Bytes;
    bool Folder = false;
};
using Entries = std::vector<Entry>;

// The problems of a description the client would refuse or misdraw, one per line; empty
// when there are none.
std::string Check(const Actor& Actor);

std::string GeometryBytes(const Body& Body, const Faults& Faults = {});
std::string Geometry2Bytes(const Body& Body, const Faults& Faults = {});
std::string HeaderBytes(const Actor& Actor, const Faults& Faults = {});
// "Geometry", "Geometry2" (see Faults), "Bitmaps" and "Bitmaps\i" for each material with a bitmap.
Entries BodyEntries(const Body& Body, const Faults& Faults = {});
// "Header", "Body" (its entries packed) when the actor has a body, "Motions" and "Motions\i".
Entries ActorEntries(const Actor& Actor, const Faults& Faults = {});
// The entries packed in order by the client's container writer.
std::string ContainerBytes(const Entries& Entries);
// The first entry of that name, or null; Remove answers whether there was one.
Entry* Find(Entries& Entries, const std::string& Name);
bool Remove(Entries& Entries, const std::string& Name);

// The contents of the "Body" entry.
std::string BodyFileBytes(const Body& Body, const Faults& Faults = {});
// A whole actor file.
std::string ActorFileBytes(const Actor& Actor, const Faults& Faults = {});
void WriteActorFile(const Actor& Actor, const std::filesystem::path& Target, const Faults& Faults = {});

// Small builders for descriptions.
kvBodyVertex Vertex(float X, float Y, float Z, float U, float V, std::int16_t Bone);
kvBodyNormal Normal(float X, float Y, float Z);
kvBodyFace Face(std::int16_t A, std::int16_t B, std::int16_t C, std::int16_t NA, std::int16_t NB, std::int16_t NC,
                std::int16_t Material, std::int16_t Flags = 0);

}  // namespace actorwriter
