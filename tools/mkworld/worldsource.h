// The text source of a sample world, as mkworld reads it.
//
// One statement per line; '#' starts a comment; a line ending in '\' continues on
// the next. Numbers are decimal; coordinates are x y z. Statements:
//
//   texture NAME FILE WIDTH HEIGHT [plain]
//       A texture: its name, the bitmap file the client opens, the bitmap's
//       size, "plain" for a texture uploaded without alpha. Numbered in order.
//   brush MODEL CONTENTS X0 Y0 Z0 X1 Y1 Z1 F-x F+x F-y F+y F-z F+z
//       An axis-aligned box of model MODEL (0 the static world). CONTENTS is
//       solid, window or sky, which stop movement, or a volume one moves
//       through: water, ladder, climbup or climbdown. Each face style is TEX or
//       TEX:FLAGS or TEX:FLAGS:ALPHA (texture name, texture-info flags, alpha 0..255).
//   area N X0 Y0 Z0 X1 Y1 Z1 [zone Z]
//       Empty space whose centre lies in the box belongs to area N (1..255); with
//       zone Z (0..7) its contents carry Z in bits 18-20 (fog and ambient-sound zone).
//   portal MODEL AREA-A AREA-B
//       The two areas are joined through a doorway that model MODEL closes.
//   model N X Y Z
//       Model N (1..255) turns about the origin X Y Z; its brushes give its tree.
//   key MODEL TIME X Y Z
//       A translation key of the model's motion at TIME (seconds).
//   light X Y Z RADIUS [STYLE]
//       A point light for the lightmaps; STYLE 1..254 bakes it into a second
//       lightmap of that style instead of the first.
//   ambient LEVEL
//       The lightmaps' base level, 0..255.
//   sky AX AY AZ SPEED SCALE
//       The sky's rotation axis, speed and draw scale.
//   patch TEX FLAGS  corner x4  control x5  colour x4
//       A curved patch: four corners, five control points (x y z each) and four
//       corner colours (r g b, 0..255).
//   entity ... end
//       An entity: one "key" "value" pair per line between the two words.
//       Type declarations are entities of class "%typedef%".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace worldsource {

class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Vec {
    float x = 0, y = 0, z = 0;
};

// Solid, window and sky stop movement; the others are volumes one moves through.
enum class Contents { Solid, Window, Sky, Water, Ladder, ClimbUp, ClimbDown };

struct Texture {
    std::string name;
    std::string file;
    int width = 0;
    int height = 0;
    bool plain = false;
};

struct FaceStyle {
    int texture = 0;  // index into the texture list
    std::int32_t flags = 0;
    float alpha = 255.0f;
};

// Faces in the order -x, +x, -y, +y, -z, +z.
struct Brush {
    int model = 0;
    Contents contents = Contents::Solid;
    Vec min, max;
    std::array<FaceStyle, 6> faces{};
    int line = 0;
};

struct Area {
    int number = 0;
    Vec min, max;
    int zone = 0;  // contents bits 18-20 of the area's empty leaves
};

struct Portal {
    int model = 0;
    int areaA = 0;
    int areaB = 0;
};

struct MotionKey {
    float time = 0;
    Vec offset;
};

struct Model {
    int number = 0;
    Vec origin;
    std::vector<MotionKey> keys;
};

struct Light {
    Vec position;
    float radius = 0;
    int style = 0;
};

struct Sky {
    Vec axis;
    float speed = 0;
    float scale = 1;
};

struct Patch {
    int texture = 0;
    std::int32_t flags = 0;
    std::array<Vec, 4> corners{};
    std::array<Vec, 5> controls{};
    std::array<Vec, 4> colours{};
};

struct Entity {
    std::vector<std::pair<std::string, std::string>> pairs;
};

struct Source {
    std::vector<Texture> textures;
    std::vector<Brush> brushes;
    std::vector<Area> areas;
    std::vector<Portal> portals;
    std::vector<Model> models;  // models 1.. in the order declared
    std::vector<Light> lights;
    float ambient = 32;
    bool hasSky = false;
    Sky sky;
    std::vector<Patch> patches;
    std::vector<Entity> entities;
};

// Throws SourceError "<name>:<line>: <reason>" at the first fault.
Source ParseSource(const std::string& text, const std::string& name);
Source LoadSourceFile(const std::filesystem::path& path);

}  // namespace worldsource
