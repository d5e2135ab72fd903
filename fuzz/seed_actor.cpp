// Writes the seed actor files of the actor file reader's fuzz target, through the actor
// writer: a jointed body with a bitmap, two levels, alpha faces and motions; a quad; a
// file of motions without a body; a body without "Geometry2".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/Actor/motion.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "host/vfile.h"
#include "tools/mkactor/actorwriter.h"

namespace {

using namespace actorwriter;

// Builds four actors in memory and has WriteActorFile put each into its own file. main first
// parses this text into a motion and makes a bitmap, lends both by pointer to the actors that use
// them, and destroys them only after the last write. The text holds two paths, named root and arm
// like the bones of SeedFigure, each with two rotation and two translation keys.
constexpr const char* SeedWalk =
    "MOTN 0.F0\nNameID walk\nMaintainNames 1\nPathCount 2\nNameChecksum 0\nEvents 0\nNameArray 1\n"
    "SBLK 0.F0\nStrings 2\nroot\narm\nPathArray 2\n"
    "PATH 0.F2\nRotation 1 0\nKeys 2 0 0 0\n0 1 0 0 0\n1 0.7071068 0 0 0.7071068\n"
    "Translation 1 0\nKeys 2 0 0 0\n0 0 0 0\n1 0 1 0\n"
    "PATH 0.F2\nRotation 1 0\nKeys 2 0 0 0\n0 1 0 0 0\n1 0.7071068 0.7071068 0 0\n"
    "Translation 1 0\nKeys 2 0 0 0\n0 0 1 0\n1 0 1 0\n";

// A small bitmap with pixels of its own.
kvBitmap* SeedBitmap() {
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap* lock = nullptr;
    if (!bitmap || !kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) {
        kvBitmap_Destroy(&bitmap);
        return nullptr;
    }
    auto* pixels = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    // Stride counts pixels, hence the factor 4 for bytes: with a stride of 4, row 2 starts at byte
    // 32. Each row gets 16 bytes, 4 pixels of 4 bytes; the rest of a wider row stays untouched.
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t i = 0; i < 16; ++i) pixels[static_cast<std::size_t>(y) * lock->Info.Stride * 4 + i] = 0x80;
    kvBitmap_UnLock(lock);
    return bitmap;
}

// Parses the text through a memory file, whose bytes stay alive until it is closed. The caller
// owns the motion and has to test it for null.
kvMotion* SeedMotion(const char* text) {
    const std::string bytes(text);
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(bytes.data(), bytes.size()).release());
    kvMotion* motion = kvMotion_CreateFromFile(file);
    kvVFile_Close(file);
    return motion;
}

Body SeedFigure(kvBitmap* skin) {
    Body body;
    body.BoxMin = {-1, 0, -1};
    body.BoxMax = {1, 3, 1};
    Bone root;
    root.Name = "root";
    root.BoxMin = {-1, 0, -1};
    root.BoxMax = {1, 1, 1};
    Bone arm;
    arm.Name = "arm";
    // An index into Bones, so root has to stay entry 0 in the list below.
    arm.Parent = 0;
    arm.Attachment.Translation = {0, 1, 0};
    body.Bones = {root, arm};
    Material cloth;
    cloth.Name = "cloth";
    cloth.Red = 40;
    cloth.Green = 90;
    cloth.Blue = 200;
    Material face;
    face.Name = "face";
    face.Bitmap = skin;
    body.Materials = {cloth, face};
    Level near;
    near.Vertices = {Vertex(-1, 0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0, 0), Vertex(1, 1, 0, 1, 1, 1),
                     Vertex(-1, 1, 0, 0, 1, 1), Vertex(0, 2, 0, 0.5f, 0.5f, -1)};
    near.Normals = {Normal(0, 0, 1), Normal(0, 1, 0)};
    // Three vertex indices, three normal indices, then the material: the third face joins vertices
    // 3, 2 and 4, uses normal 1 throughout and takes material 1, the one with the bitmap.
    near.Faces = {Face(0, 1, 2, 0, 0, 0, 0, 1), Face(0, 2, 3, 0, 0, 1, 0), Face(3, 2, 4, 1, 1, 1, 1)};
    near.AlphaFaces = {Face(0, 1, 4, 0, 1, 0, 1, 4)};
    Level far = near;
    // The two faces kept are both of material 0, so no face of the far level uses the bitmap's
    // material. Vertex 4 stays in its list without a face.
    far.Faces.resize(2);
    far.AlphaFaces.clear();
    body.Levels = {near, far};
    return body;
}

Body SeedQuad() {
    Body body;
    Bone root;
    root.Name = "root";
    body.Bones = {root};
    Material grass;
    grass.Name = "grass";
    grass.Green = 200;
    body.Materials = {grass};
    Level level;
    level.Vertices = {Vertex(0.1f, 1.8f, 0, 0, 0, 0), Vertex(1.5f, 1.7f, 0, 1, 0, 0), Vertex(1.9f, 0.3f, 0, 1, 1, 0),
                      Vertex(0.4f, 0.2f, 0, 0, 1, 0)};
    level.Normals = {Normal(0, 0, 1)};
    level.Faces = {Face(0, 1, 2, 0, 0, 0, 0, 2), Face(0, 2, 3, 0, 0, 0, 0, 2)};
    body.Levels = {level};
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_actor <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    kvMotion* walk = SeedMotion(SeedWalk);
    kvBitmap* skin = SeedBitmap();
    if (!walk || !skin) {
        std::fprintf(stderr, "seed_actor: the seed motion or bitmap does not make\n");
        return 1;
    }
    int status = 0;
    try {
        Actor figure;
        figure.Body = SeedFigure(skin);
        // Both entries point to one motion, which is destroyed once, at the end.
        figure.Motions = {walk, walk};
        WriteActorFile(figure, folder / "figure.act");

        Actor quad;
        quad.Body = SeedQuad();
        WriteActorFile(quad, folder / "quad.act");

        Actor motions;
        motions.HasBody = false;
        motions.Motions = {walk};
        WriteActorFile(motions, folder / "motions.act");

        Actor plain;
        plain.Body = SeedFigure(nullptr);
        plain.Body.Materials[1].Bitmap = nullptr;
        // The body still has the alpha face of its near level; the setting is passed beside it.
        Faults noAlpha;
        noAlpha.Geometry2 = false;
        WriteActorFile(plain, folder / "plain.act", noAlpha);
    } catch (const WriteError& error) {
        std::fprintf(stderr, "seed_actor: %s\n", error.what());
        status = 1;
    }
    // Reached after a WriteError too, since the catch only sets the status.
    kvBitmap_Destroy(&skin);
    kvMotion_Destroy(&walk);
    return status;
}
