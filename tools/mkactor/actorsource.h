// The text source of actor files, as mkactor reads it.
//
// One statement per line. A line whose first word starts with '#', or a '#' followed
// by a blank or the line end, starts a comment ("#rrggbb" colours are no comments); a
// line ending in '\' continues on the next. Numbers are decimal, coordinates x y z
// (y up), turns in degrees: about x, then y, then z.
//
//   writes FILE [scale F] [zup]
//       An actor file this source makes, below the models folder ("misc/box.act").
//       A source may write several; the same definition goes into each, its lengths
//       (offsets, boxes, vertices, moves) multiplied by F when a scale is given, and
//       with zup stood along +z (a first bone "zup" turned 90 degrees about x carries
//       what hangs on the root), as the client's player models are made.
//   box X0 Y0 Z0 X1 Y1 Z1
//       The body's box. Without it: the box around level 0 in the rest pose.
//   bitmap NAME solid #rrggbb [WxH]
//   bitmap NAME picture FILE
//   bitmap NAME draw WxH  ...  end
//       A material's bitmap: one colour (8x8 unless given), a picture of the
//       picture recipes (gfx/pictures.txt) by its installed name, or drawn by the
//       picture recipe lines (fill, gradient, rect, frame, disc, text) up to "end".
//   material NAME R G B [BITMAP]
//       Colours 0..255; materials are numbered in order.
//   bone NAME PARENT X Y Z [turn RX RY RZ] [box X0 Y0 Z0 X1 Y1 Z1]
//       PARENT is a bone declared before it, or '-' for the root. The attachment to
//       the parent: the turn, then the offset. Without a box: the box around the
//       bone's level 0 vertices, or none when it has none.
//   level
//       Starts the next level of detail (at most four); the first starts level 0.
//   vertex BONE X Y Z U V
//   normal X Y Z
//       Numbered from 0 in each level; BONE '-' hangs the vertex on the root.
//   face A B C NA NB NC MATERIAL [FLAGS]
//   alphaface A B C NA NB NC MATERIAL [FLAGS]
//       Vertex and normal numbers of the level; alpha faces are drawn sorted with
//       the world's translucent faces. FLAGS bits 1-2 as k: vertex alpha 255 - 64 k.
//   cube BONE MATERIAL X0 Y0 Z0 X1 Y1 Z1 [FLAGS]
//       A box on the bone: 24 vertices (each side textured 0..1), 6 normals, 12 faces.
//   quad MATERIAL X0 Y0 X1 Y1 [FLAGS]
//       A billboard level: 4 vertices on the root in the plane z = 0 and 2 faces.
//   motion NAME [looped]
//       Starts a motion; its keys follow. Motions are numbered in order.
//   key BONE TIME RX RY RZ [X Y Z]
//       A key of the bone's path in the motion: its turn and, when given, its move,
//       both on top of the attachment. Times in seconds, rising for each bone.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace actorsource {

class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Vec {
    float x = 0, y = 0, z = 0;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct Bitmap {
    std::string name;
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // rows top-down
};

struct Material {
    std::string name;
    float red = 255, green = 255, blue = 255;
    int bitmap = -1;  // index into the bitmaps, -1 for none
};

constexpr int kRoot = -1;

struct Bone {
    std::string name;
    int parent = kRoot;
    Vec offset;
    Vec turn;  // degrees
    bool hasBox = false;
    Vec boxMin, boxMax;
};

struct Vertex {
    int bone = kRoot;
    Vec position;  // bone space
    float u = 0, v = 0;
};

struct Face {
    std::array<int, 3> vertices{};
    std::array<int, 3> normals{};
    int material = 0;
    int flags = 0;
};

struct Level {
    std::vector<Vertex> vertices;
    std::vector<Vec> normals;
    std::vector<Face> faces;
    std::vector<Face> alphaFaces;
};

struct Key {
    float time = 0;
    Vec turn;  // degrees
    bool hasMove = false;
    Vec move;
};

struct Motion {
    std::string name;
    bool looped = false;
    std::vector<std::vector<Key>> keys;  // per bone, in bone order
};

struct Source {
    std::vector<std::string> outputs;  // below the models folder, '/' separators
    std::vector<float> outputScales;   // one per output
    std::vector<bool> outputsZUp;      // one per output
    Vec boxMin, boxMax;
    std::vector<Bitmap> bitmaps;
    std::vector<Material> materials;
    std::vector<Bone> bones;
    std::vector<Level> levels;
    std::vector<Motion> motions;
};

constexpr int kMaxLevels = 4;
constexpr int kMaxCount = 32767;  // vertices, normals, faces of a level; bones; materials
constexpr int kMaxBitmapSide = 1024;

// Where "bitmap NAME picture FILE" looks; an empty path: no recipes.
struct Options {
    std::filesystem::path pictureRecipes;
};

// Throws SourceError "<name>:<line>: <reason>" at the first fault.
Source ParseSource(const std::string& text, const std::string& name, const Options& options = {});
Source LoadSourceFile(const std::filesystem::path& path, const Options& options = {});

constexpr const char* kZUpBone = "zup";

// The source as written to that output: its lengths multiplied by the output's scale,
// stood along +z for a zup output. Throws SourceError when a zup output cannot be made.
Source ForOutput(const Source& source, std::size_t output);

// The turn as a unit quaternion, W first: about x, then y, then z.
std::array<float, 4> TurnQuaternion(const Vec& degrees);

}  // namespace actorsource
