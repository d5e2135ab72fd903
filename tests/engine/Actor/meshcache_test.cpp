// The mesh cache: body levels built into welded hardware meshes with bone palettes and
// passes, level files kept in ".\models.tmp" and read back, and the compaction.
#include "engine/Actor/meshcache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Engine/engine.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"
#include "tests/support/driverscene.h"
#include "tests/support/logfolder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testengine.h"
#include "tests/support/vfiles.h"

namespace meshcache_test {

namespace fs = std::filesystem;

// ---- A driver whose skinned-mesh words keep what they were given ----

struct Upload {
    // The five counts as handed to Alloc. -1 means that no Alloc was recorded, which a real count
    // of 0 could not tell.
    std::int32_t V = -1, I = -1, A = -1, P = -1, M = -1;
    std::vector<kvMeshVertex> Vertices;
    std::vector<std::uint16_t> Indices, AlphaIndices;
    std::vector<kvMeshPart> Parts, AlphaParts;
    bool HasAlphaParts = false;
};

struct FakeMeshWords {
    // The words in call order, a refused one included, since each fake records before it answers.
    std::vector<std::string> Calls;
    Upload Last;
    std::string Refuse;  // the word that answers failure
};
// The fakes are plain functions that ignore their first argument, so they reach the recorder
// through this pointer. The fixture sets it in its constructor and clears it in its destructor;
// outside that span a call to a fake would dereference null.
FakeMeshWords* g_words = nullptr;

std::int32_t FakeAlloc(void*, std::int32_t v, std::int32_t i, std::int32_t a, std::int32_t p, std::int32_t m) {
    g_words->Calls.push_back("Alloc");
    // A new Alloc starts a new upload. Without the reset, alpha indices of an earlier mesh would
    // stay in Last when the next one passes none.
    g_words->Last = Upload{};
    g_words->Last.V = v;
    g_words->Last.I = i;
    g_words->Last.A = a;
    g_words->Last.P = p;
    g_words->Last.M = m;
    return g_words->Refuse == "Alloc" ? 0 : 1;
}
std::int32_t FakeSetVertices(void*, std::int32_t count, const void* vertices) {
    g_words->Calls.push_back("SetVertices");
    const auto* v = static_cast<const kvMeshVertex*>(vertices);
    // Copied, so that Last can still be compared after the caller has reused or freed its buffer.
    g_words->Last.Vertices.assign(v, v + count);
    return g_words->Refuse == "SetVertices" ? 0 : 1;
}
std::int32_t FakeSetIndices(void*, std::int32_t count, const void* indices, std::int32_t cpuCount,
                            const void* cpuIndices, std::int32_t sections, const void* parts,
                            const void* alphaParts) {
    g_words->Calls.push_back("SetIndices");
    Upload& u = g_words->Last;
    const auto* i = static_cast<const std::uint16_t*>(indices);
    u.Indices.assign(i, i + count);
    // Null alpha indices leave the list empty, whatever cpuCount says.
    if (cpuIndices) {
        const auto* a = static_cast<const std::uint16_t*>(cpuIndices);
        u.AlphaIndices.assign(a, a + cpuCount);
    }
    const auto* p = static_cast<const kvMeshPart*>(parts);
    u.Parts.assign(p, p + sections);
    // Kept apart from the list itself, because a null pointer and a list of zero parts would both
    // leave AlphaParts empty.
    u.HasAlphaParts = alphaParts != nullptr;
    if (alphaParts) {
        const auto* ap = static_cast<const kvMeshPart*>(alphaParts);
        u.AlphaParts.assign(ap, ap + sections);
    }
    return g_words->Refuse == "SetIndices" ? 0 : 1;
}

struct FakeDriver : DRV_Driver {
    FakeDriver() {
        // The bone limit that the tests calculate with, such as 30 bones splitting into passes of
        // 20 and 10. Tests that need another limit change it before their request.
        MaxBones = 20;
        SkinnedMesh_Alloc = FakeAlloc;
        SkinnedMesh_SetVertices = FakeSetVertices;
        SkinnedMesh_SetIndices = FakeSetIndices;
    }
    void Touch() override {}
};

bool SameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

void ExpectSameUpload(const Upload& got, const Upload& want) {
    EXPECT_EQ(got.V, want.V);
    EXPECT_EQ(got.I, want.I);
    EXPECT_EQ(got.A, want.A);
    EXPECT_EQ(got.P, want.P);
    EXPECT_EQ(got.M, want.M);
    // The size checks are ASSERTs because the memcmp below takes its length from got alone; a
    // shorter want would be read past its end. A failed ASSERT leaves this helper but not the test
    // that called it.
    ASSERT_EQ(got.Vertices.size(), want.Vertices.size());
    EXPECT_TRUE(SameBytes(got.Vertices.data(), want.Vertices.data(), got.Vertices.size() * sizeof(kvMeshVertex)));
    EXPECT_EQ(got.Indices, want.Indices);
    EXPECT_EQ(got.AlphaIndices, want.AlphaIndices);
    ASSERT_EQ(got.Parts.size(), want.Parts.size());
    EXPECT_TRUE(SameBytes(got.Parts.data(), want.Parts.data(), got.Parts.size() * sizeof(kvMeshPart)));
    EXPECT_EQ(got.HasAlphaParts, want.HasAlphaParts);
    ASSERT_EQ(got.AlphaParts.size(), want.AlphaParts.size());
    EXPECT_TRUE(SameBytes(got.AlphaParts.data(), want.AlphaParts.data(), got.AlphaParts.size() * sizeof(kvMeshPart)));
}

// ---- Bodies made in memory ----

class MemBody {
public:
    // The key is the same for each new body. Two bodies in one test therefore share a level name,
    // and the second may be answered from the first one's level file unless the test changes the
    // key or the counts differ.
    MemBody(std::int16_t bones, std::int16_t materials) {
        body_.BoneCount = bones;
        body_.MaterialCount = materials;
        body_.LevelCount = 1;
        body_.HasKey = 1;
        body_.Key = {0x1234, 0x01D9ABCD, 4096, 0xC0FFEE11};
    }
    // Not copyable: after Ready, level 0 points into this object's vectors, and a copy would keep
    // pointing at the source's arrays.
    MemBody(const MemBody&) = delete;
    MemBody& operator=(const MemBody&) = delete;

    kvBody* get() { return &body_; }
    kvBody* operator->() { return &body_; }

    // Returns the index that Face expects. The push may move the array, which is why level 0 gets
    // its pointers in Ready and not here.
    std::int16_t Vertex(float x, float y, float z, std::int16_t bone, float u = 0, float v = 0) {
        vertices_.push_back({x, y, z, u, v, 0, bone});
        return static_cast<std::int16_t>(vertices_.size() - 1);
    }
    std::int16_t Normal(float x, float y, float z) {
        normals_.push_back({x, y, z, 0});
        return static_cast<std::int16_t>(normals_.size() - 1);
    }
    void Face(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t material, std::int16_t flags = 0,
              std::int16_t normal = 0, bool alpha = false) {
        (alpha ? alpha_ : faces_).push_back({{a, b, c}, {normal, normal, normal}, material, flags});
    }
    // A triangle of fresh vertices on one bone, placed apart from the others.
    void Triangle(std::int16_t bone, std::int16_t material, bool alpha = false, std::int16_t flags = 0) {
        // The x coordinate is the number of vertices made so far, which keeps triangles too far
        // apart to be welded and makes them recognisable: the third triangle starts at x = 6.
        const float x = static_cast<float>(vertices_.size());
        const std::int16_t a = Vertex(x, 0, 0, bone), b = Vertex(x, 1, 0, bone), c = Vertex(x, 0, 1, bone);
        Face(a, b, c, material, flags, 0, alpha);
    }
    // Points level 0 at the arrays; called after the last change.
    kvBody* Ready() {
        // Faces use normal 0 by default, so a body whose test made no normal needs one for that
        // index to refer to.
        if (normals_.empty()) Normal(0, 0, 1);
        kvBodyLevel& l = body_.Levels[0];
        l.VertexCount = static_cast<std::int16_t>(vertices_.size());
        l.Vertices = vertices_.data();
        l.NormalCount = static_cast<std::int16_t>(normals_.size());
        l.Normals = normals_.data();
        l.FaceCount = static_cast<std::int16_t>(faces_.size());
        l.Faces = faces_.data();
        l.AlphaFaceCount = static_cast<std::int16_t>(alpha_.size());
        // A level without alpha faces gets a null pointer explicitly, as data() of an empty vector
        // need not be null.
        l.AlphaFaces = alpha_.empty() ? nullptr : alpha_.data();
        return &body_;
    }
    // Drops the level's arrays as the body reader does for a level in the cache.
    void ForgetArrays() {
        // The counts and the key stay. They are what a level file is matched with, so the level
        // can still be read but no longer built.
        kvBodyLevel& l = body_.Levels[0];
        l.Vertices = nullptr;
        l.Normals = nullptr;
        l.Faces = nullptr;
        l.AlphaFaces = nullptr;
    }

private:
    // Holds raw pointers into the vectors below once Ready has run; a vertex, normal or face added
    // later needs another Ready.
    kvBody body_{};
    std::vector<kvBodyVertex> vertices_;
    std::vector<kvBodyNormal> normals_;
    std::vector<kvBodyFace> faces_, alpha_;
};

// Two materials, one alpha face, a flag bit and a shared edge.
void FillSmallFigure(MemBody& b) {
    // The body must have at least two bones and two materials, as p3 hangs on bone 1 and the faces
    // use materials 0 and 1. Three main faces and one alpha face give 9 and 3 indices, and a body
    // of 3 bones and 2 materials has 3 × 2 = 6 palette entries; the layout tests count on these
    // numbers.
    const std::int16_t n0 = b.Normal(0, 0, 1);
    const std::int16_t p0 = b.Vertex(0, 0, 0, 0, 0, 0), p1 = b.Vertex(1, 0, 0, 0, 1, 0), p2 = b.Vertex(1, 1, 0, 0, 1, 1),
                       p3 = b.Vertex(0, 1, 0, 1, 0, 1);
    b.Face(p0, p1, p2, 0, 0, n0);
    b.Face(p0, p2, p3, 0, 1, n0);
    b.Face(p1, p2, p3, 1, 0, n0);
    b.Face(p0, p1, p3, 1, 4, n0, true);
}

// ---- The fixture: a working folder that is also the client's only folder ----

class MeshCache : public ::testing::Test {
protected:
    MeshCache() {
        // Has to be in place before the first request, since any upload goes through the fakes.
        g_words = &words_;
        engine_->Driver = &driver_;
    }
    ~MeshCache() override {
        // The open cache is state outside the fixture and would carry over into the next test.
        // This body runs before the members are destroyed, so the file is closed while the working
        // folder still exists.
        kvMeshCache_Free();
        g_words = nullptr;
    }

    bool Get(kvBody* body, std::int32_t level = 0) {
        // Both results are reset to values that a good request replaces, so a test cannot mistake
        // an earlier request's palette for this one's.
        count_ = -1;
        palette_ = nullptr;
        return kvMeshCache_GetMesh(body, level, engine_.get(), mesh_, &count_, &palette_);
    }
    // The request with the debugger output caught.
    std::string GetCapturing(kvBody* body, bool* ok, std::int32_t level = 0) {
        // Debug output is switched on only until the end of this function. The success flag goes
        // out through ok because the return value is the caught text.
        platformtest::ScopedEnv on("KELVARA_DEBUG_OUTPUT", "1");
        ::testing::internal::CaptureStderr();
        *ok = Get(body, level);
        return ::testing::internal::GetCapturedStderr();
    }
    // Goes straight to the build and so does not ask the cache file first: the text is that of a
    // build even when the level is already on disk. Unlike Get, it does not reset count_ and
    // palette_ beforehand.
    std::string BuildCapturing(kvBody* body, bool* ok) {
        platformtest::ScopedEnv on("KELVARA_DEBUG_OUTPUT", "1");
        ::testing::internal::CaptureStderr();
        *ok = kvMeshCache_BuildLevel(body, 0, engine_.get(), mesh_, &count_, &palette_);
        return ::testing::internal::GetCapturedStderr();
    }

    // The cache is opened by a path relative to the working folder, which work_ provides; this is
    // the same file named in full.
    fs::path Cache() const { return work_ / "models.tmp"; }

    // Opens the cache as it is on disk: with a folder in the way of ".\models.tmp2" the
    // compaction cannot start, and a request of a body without a key writes nothing.
    void OpenUncompacted() {
        // Closed first, because the compaction runs at the request that opens the cache; with the
        // cache already open there would be nothing to hold back.
        kvMeshCache_Free();
        fs::create_directory(work_ / "models.tmp2");
        MemBody opener(1, 1);
        opener->HasKey = 0;
        opener.Triangle(0, 0);
        // The opener's own mesh passes through the same recorder. Its calls and upload are put
        // back afterwards, so callers see what they had recorded before.
        const std::vector<std::string> calls = words_.Calls;
        const Upload last = words_.Last;
        EXPECT_TRUE(Get(opener.Ready()));
        words_.Calls = calls;
        words_.Last = last;
        // The obstacle goes once the cache is open, so that a later compaction can make its
        // temporary file again.
        fs::remove(work_ / "models.tmp2");
        EXPECT_TRUE(kvMeshCache_IsOpen());
    }

    // The entries of the cache file on disk (closed first), name and bytes.
    std::vector<std::pair<std::string, std::string>> Entries() {
        // Closing has an effect on the test: the next request opens the file anew, and with that
        // compacts it again.
        kvMeshCache_Free();
        std::vector<std::pair<std::string, std::string>> out;
        auto root = OpenVfsSystem(OpenDiskFile(kvMeshCache_File, VFileAccess::Read), VFileAccess::Read);
        // A file that is absent or cannot be opened gives the same empty list as an empty cache,
        // so tests that care about the difference also check that the file exists.
        if (!root) return out;
        const std::unique_ptr<VFileListing> listing = root->List();
        for (const VFileProperties& e : listing->entries) {
            auto file = root->OpenFile(e.name, VFileAccess::Read);
            // An entry that is listed but does not open stays in the result under a marker text,
            // and so fails a comparison instead of vanishing from it.
            out.emplace_back(e.name, file ? testfiles::ReadAll(*file) : "<unreadable>");
        }
        return out;
    }
    // Writes a cache file holding exactly these entries.
    static void WriteCache(const std::vector<std::pair<std::string, std::string>>& entries) {
        // The cache has to be closed when this is called; the tests see to it through Entries or
        // kvMeshCache_Free. A failed ASSERT ends this function only, leaving the test to run on
        // with what was written.
        auto root = OpenVfsSystem(OpenDiskFile(kvMeshCache_File, VFileAccess::Write), VFileAccess::Write);
        ASSERT_NE(root, nullptr);
        for (const auto& [name, bytes] : entries) {
            auto file = root->OpenFile(name, VFileAccess::Write);
            ASSERT_NE(file, nullptr);
            // The length is passed explicitly because level bytes may contain zeros.
            file->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            file->flush();
        }
    }

    // The order of these members matters: client_ takes its path from work_, and engine_ takes the
    // address of driver_. Destruction runs the other way round.
    testfiles::LogFolder work_;
    testfiles::ClientFolder client_{work_.path()};
    FakeMeshWords words_;
    FakeDriver driver_;
    testsupport::TestEngine engine_{&driver_};
    // Gives mesh_ an address that is not null. The fakes never look behind it, so an int is
    // enough.
    int meshObject_ = 0;
    void* mesh_ = &meshObject_;
    std::int32_t count_ = -1;
    // Not owned here. A test that needs the entries after another request copies them first.
    const std::uint16_t* palette_ = nullptr;
};

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // Continues one character after each match, so overlapping matches would be counted too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ---- Building ----

TEST_F(MeshCache, LevelNamesCarryAllFourKeyValues) {
    MemBody body(1, 1);
    body->Key = {0xA, 0x01D9ABCD, 0xFFFFFFFF, 0};
    // Each 32-bit value becomes eight lowercase hex digits with leading zeros: 0xA is written
    // 0000000a and 0 is written 00000000. The level number follows the 32 digits.
    EXPECT_EQ(kvMeshCache_LevelName(body.get(), 2), "0000000a01d9abcdffffffff00000000_lod2.dat");
    // Two files of equal time and size differ in their digest, and so in their level files.
    MemBody other(1, 1);
    other->Key = body->Key;
    other->Key.Digest = 1;
    EXPECT_NE(kvMeshCache_LevelName(other.get(), 2), kvMeshCache_LevelName(body.get(), 2));
}

// Vertices are numbered as corners are first met: a, b, c are 0, 1, 2, then d is 3 and e is 4. The
// squared difference from c is 1e-6 for e, which stays apart, and 2.5e-9 for f, which becomes
// vertex 2.
TEST_F(MeshCache, TrianglesSharingAnEdgeShareItsTwoVertices) {
    MemBody body(1, 1);
    const std::int16_t n = body.Normal(0, 0, 1);
    const std::int16_t a = body.Vertex(0, 0, 0, 0, 0, 0), b = body.Vertex(1, 0, 0, 0, 1, 0),
                       c = body.Vertex(1, 1, 0, 0, 1, 1), d = body.Vertex(0, 1, 0, 0, 0, 1);
    // A copy of c a little further away than the weld distance stays its own vertex.
    const std::int16_t e = body.Vertex(1.001f, 1, 0, 0, 1, 1);
    // One nearer than the weld distance (a squared difference below 1e-8) is the same.
    const std::int16_t f = body.Vertex(1.00005f, 1, 0, 0, 1, 1);
    body.Face(a, b, c, 0, 0, n);
    body.Face(a, c, d, 0, 0, n);
    body.Face(b, e, d, 0, 0, n);
    body.Face(a, f, d, 0, 0, n);
    ASSERT_TRUE(Get(body.Ready()));
    const Upload& u = words_.Last;
    // Six body vertices come down to five, as f is welded into c.
    EXPECT_EQ(u.V, 5);
    // First, third, second corner: the winding is reversed.
    EXPECT_EQ(u.Indices, (std::vector<std::uint16_t>{0, 2, 1, 0, 3, 2, 1, 3, 4, 0, 3, 2}));
    ASSERT_EQ(u.Vertices.size(), 5u);
    // The vertex numbered last is e, with its own position and not the one of c.
    EXPECT_FLOAT_EQ(u.Vertices[4].X, 1.001f);
    // The palette has room for every bone in every material, here 1 × 1.
    EXPECT_EQ(count_, 1);
    ASSERT_NE(palette_, nullptr);
    EXPECT_EQ(palette_[0], 0);
    EXPECT_EQ(words_.Calls, (std::vector<std::string>{"Alloc", "SetVertices", "SetIndices"}));
}

TEST_F(MeshCache, VerticesCarrySlotsFlagsColoursAndNormals) {
    // Material 0 uses bones 3 and 1 (slots 0 and 1), material 1 bone 1 alone (slot 0).
    MemBody body(4, 2);
    const std::int16_t up = body.Normal(0, 1, 0), side = body.Normal(1, 0, 0);
    const std::int16_t a = body.Vertex(0, 0, 0, 3, 0.25f, 0.5f), b = body.Vertex(1, 0, 0, 1),
                       c = body.Vertex(0, 1, 0, 1);
    // Both main faces name vertex a first, so in both materials bone 3 takes slot 0 and bone 1
    // slot 1. The second face repeats the positions of the first but differs in flag, colour and
    // normal, which keeps its vertices from being welded to them.
    body.Face(a, b, c, 0, 0, up);
    body.Face(a, b, c, 1, 1 | 2, side);  // bit 0 and alpha step 1
    body.Face(b, c, a, 1, 1, side, true);
    ASSERT_TRUE(Get(body.Ready()));
    const Upload& u = words_.Last;
    ASSERT_EQ(u.V, 9);  // three per face: they differ in slot, flag, colour or normal
    // 4 bones × 2 materials, whether or not a bone is used.
    EXPECT_EQ(u.P, 8);
    EXPECT_EQ(u.M, 2);
    EXPECT_EQ(count_, 8);
    // Palettes at material x bone count; entries past a palette's size are 0.
    EXPECT_EQ(std::vector<std::uint16_t>(palette_, palette_ + 8), (std::vector<std::uint16_t>{3, 1, 0, 0, 3, 1, 0, 0}));
    const kvMeshVertex& first = u.Vertices[0];
    EXPECT_EQ(first.Bone, 0);
    EXPECT_EQ(first.Flag, 0);
    EXPECT_EQ(first.Colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(first.U, 0.25f);
    EXPECT_FLOAT_EQ(first.V, 0.5f);
    EXPECT_FLOAT_EQ(first.NY, 1.0f);
    // The reversed winding puts b, the second corner, at index 2 of its triangle. Main vertices
    // store the slot times four, so slot 1 reads 4.
    EXPECT_EQ(u.Vertices[u.Indices[2]].Bone, 4);  // b: slot 1 of material 0
    const kvMeshVertex& second = u.Vertices[u.Indices[3]];
    EXPECT_EQ(second.Bone, 0);  // bone 3 is slot 0 of material 1 too
    EXPECT_EQ(second.Flag, 1);
    // Flags 3 are bit 0, which goes to Flag, and alpha step 1, which lowers the alpha byte from
    // 0xFF to 0xBF.
    EXPECT_EQ(second.Colour, 0xBFFFFFFFu);
    EXPECT_FLOAT_EQ(second.NX, 1.0f);
    // The alpha face names its body bones.
    ASSERT_EQ(u.AlphaIndices.size(), 3u);
    // Alpha corners store the body bone itself, with neither palette slot nor factor four. The
    // face b, c, a is written as b, a, c, hence bones 1, 3, 1.
    EXPECT_EQ(u.Vertices[u.AlphaIndices[0]].Bone, 1);
    EXPECT_EQ(u.Vertices[u.AlphaIndices[1]].Bone, 3);
    EXPECT_EQ(u.Vertices[u.AlphaIndices[2]].Bone, 1);
    EXPECT_TRUE(u.HasAlphaParts);
    ASSERT_EQ(u.Parts.size(), 2u);
    EXPECT_EQ(u.Parts[0].FirstIndex, 0);
    EXPECT_EQ(u.Parts[0].IndexCount, 3);
    EXPECT_EQ(u.Parts[0].PaletteSize, 2);
    EXPECT_EQ(u.Parts[1].FirstIndex, 3);
    EXPECT_EQ(u.Parts[1].PaletteSize, 2);
    // Material 0 has no alpha triangle: 0xFFFF stands for "no first index", as 0 would be a real
    // position.
    EXPECT_EQ(u.AlphaParts[0].FirstIndex, 0xFFFF);
    EXPECT_EQ(u.AlphaParts[0].IndexCount, 0);
    EXPECT_EQ(u.AlphaParts[1].FirstIndex, 0);
    EXPECT_EQ(u.AlphaParts[1].IndexCount, 3);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(u.Parts[j].BoneLimit, 20);
        EXPECT_EQ(u.Parts[j].Material, j);
        EXPECT_EQ(u.Parts[j].PassCount, 1);
        // All slots fit the limit of 20, so a single pass covers the whole palette.
        EXPECT_EQ(u.Parts[j].Passes[0].SlotCount, u.Parts[j].PaletteSize);
    }
}

// Bit 0 of the face flags sets the vertex flag. Bits 1 and 2 form a step from 0 to 3, each step
// taking 0x40 off the alpha byte: flags 6 are step 3, so 0xFF - 0xC0 = 0x3F. The cases 8 and 0x10
// show that those higher bits change neither.
TEST_F(MeshCache, FaceFlagsGiveTheVertexAlpha) {
    struct Case {
        std::int16_t flags;
        std::uint32_t colour;
        std::uint8_t flag;
    };
    const Case cases[] = {{0, 0xFFFFFFFFu, 0}, {1, 0xFFFFFFFFu, 1}, {2, 0xBFFFFFFFu, 0}, {4, 0x7FFFFFFFu, 0},
                          {6, 0x3FFFFFFFu, 0}, {7, 0x3FFFFFFFu, 1}, {8, 0xFFFFFFFFu, 0}, {0x10, 0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        MemBody body(1, 1);
        // These bodies are alike in their counts, so with a common key the second case would be
        // read from the first one's file and show its colour.
        body->Key.Digest = static_cast<std::uint32_t>(c.flags);  // a level file each
        body.Triangle(0, 0, false, c.flags);
        ASSERT_TRUE(Get(body.Ready()));
        ASSERT_EQ(words_.Last.Vertices.size(), 3u);
        EXPECT_EQ(words_.Last.Vertices[0].Colour, c.colour);
        EXPECT_EQ(words_.Last.Vertices[0].Flag, c.flag);
    }
}

TEST_F(MeshCache, ThirtyBonesAtLimitTwentySplitIntoPassesThatFit) {
    MemBody body(30, 1);
    // One triangle per bone, in order, so that slot, bone and triangle number are the same from 0
    // to 29.
    for (std::int16_t bone = 0; bone < 30; ++bone) body.Triangle(bone, 0);
    bool ok = false;
    const std::string said = GetCapturing(body.Ready(), &ok);
    ASSERT_TRUE(ok);
    // The request succeeds all the same; exceeding the limit is reported once and solved by
    // splitting the part.
    EXPECT_EQ(Occurrences(said, "This is BAD!! Too much bones for hardware\n"), 1);
    const kvMeshPart& part = words_.Last.Parts.at(0);
    EXPECT_EQ(part.PaletteSize, 30);
    ASSERT_EQ(part.PassCount, 2);
    // Runs along the part's index range. Each pass must begin where the one before ended, which
    // rules out gaps and overlaps, and the end must be 30 × 3 = 90.
    std::uint32_t covered = part.FirstIndex;
    for (int k = 0; k < part.PassCount; ++k) {
        const kvMeshPass& pass = part.Passes[k];
        SCOPED_TRACE(k);
        EXPECT_LE(pass.SlotCount, 20);
        EXPECT_EQ(pass.FirstIndex, covered);  // the passes run on one after the other
        covered += pass.IndexCount;
        // Every vertex of the pass lies in its slot window.
        for (std::uint32_t i = pass.FirstIndex; i < std::uint32_t(pass.FirstIndex) + pass.IndexCount; ++i) {
            // The stored value is slot times four, so dividing by four gives back the palette
            // slot. A slot outside the window would have no bone loaded when its pass is drawn.
            const int slot = words_.Last.Vertices[words_.Last.Indices[i]].Bone / 4;
            EXPECT_GE(slot, pass.FirstSlot);
            EXPECT_LT(slot, pass.FirstSlot + pass.SlotCount);
        }
    }
    EXPECT_EQ(covered, 90u);
    EXPECT_EQ(part.Passes[0].FirstSlot, 0);
    EXPECT_EQ(part.Passes[0].SlotCount, 20);
    EXPECT_EQ(part.Passes[1].FirstSlot, 20);
    EXPECT_EQ(part.Passes[1].SlotCount, 10);
    // The palette stays whole across the passes; a pass selects its window by first slot and slot
    // count.
    for (int slot = 0; slot < 30; ++slot) EXPECT_EQ(palette_[slot], slot);
    // The passes beyond the count stay zero.
    EXPECT_EQ(part.Passes[2].IndexCount, 0);
}

TEST_F(MeshCache, TheSeventeenthPassIsRefusedWithItsLine) {
    // With room for one bone, each of the twenty triangles needs a pass of its own, and a part
    // holds sixteen.
    driver_.MaxBones = 1;
    MemBody body(20, 1);
    for (std::int16_t bone = 0; bone < 20; ++bone) body.Triangle(bone, 0);
    bool ok = false;
    const std::string said = GetCapturing(body.Ready(), &ok);
    ASSERT_TRUE(ok);
    // One line for the part, although four triangles are left over.
    EXPECT_EQ(Occurrences(said, "The artists really made it!! Too much bones even for X passes\n"), 1);
    const kvMeshPart& part = words_.Last.Parts.at(0);
    ASSERT_EQ(part.PassCount, 16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(part.Passes[k].FirstSlot, k);
        EXPECT_EQ(part.Passes[k].SlotCount, 1);
        // Pass k draws triangle k alone, so the passes together cover indices 0 to 47 of 60.
        EXPECT_EQ(part.Passes[k].FirstIndex, 3 * k);
        EXPECT_EQ(part.Passes[k].IndexCount, 3);
    }
    // The triangles left out are still in the index list, only no pass draws them.
    EXPECT_EQ(words_.Last.I, 60);
    EXPECT_EQ(part.IndexCount, 60);
}

TEST_F(MeshCache, FacesOutOfMaterialOrderAreGroupedPerPart) {
    // The faces use materials 1, 0, 1. The ranges lie in the order in which the materials first
    // appear, so material 1 takes indices 0 to 5 and material 0 follows at 6, while Parts itself
    // stays indexed by material.
    MemBody body(1, 2);
    body.Triangle(0, 1);
    body.Triangle(0, 0);
    body.Triangle(0, 1);
    ASSERT_TRUE(Get(body.Ready()));
    const Upload& u = words_.Last;
    EXPECT_EQ(u.Parts[1].FirstIndex, 0);
    EXPECT_EQ(u.Parts[1].IndexCount, 6);
    EXPECT_EQ(u.Parts[0].FirstIndex, 6);
    EXPECT_EQ(u.Parts[0].IndexCount, 3);
    // Each part's range holds its own material's triangles: the third face's first vertex.
    EXPECT_FLOAT_EQ(u.Vertices[u.Indices[3]].X, 6.0f);
}

TEST_F(MeshCache, BuffersGrowPastTheirFirstSizes) {
    // 300 materials of 14 bones: 4200 palette entries and 300 parts of each list; 28
    // main triangles a material (8400) on the same 84 vertices, and 8300 alpha triangles.
    MemBody body(14, 300);
    // The x coordinates are whole numbers apart, so no two of the 84 vertices are welded. Bones
    // repeat every 14 vertices, and the 28 triangles of a material name them in the order 0 to 13.
    for (int k = 0; k < 84; ++k) body.Vertex(float(k), float(k % 5), 0, static_cast<std::int16_t>(k % 14));
    for (int t = 0; t < 8400; ++t) {
        // t % 28 picks the triangle and t / 28 the material: face 8399 is triangle 27, on vertices
        // 81 to 83, of material 299.
        const auto k = static_cast<std::int16_t>(3 * (t % 28));
        body.Face(k, static_cast<std::int16_t>(k + 1), static_cast<std::int16_t>(k + 2), static_cast<std::int16_t>(t / 28));
    }
    for (int t = 0; t < 8300; ++t) body.Face(0, 1, 2, 299, 0, 0, true);
    bool ok = false;
    const std::string said = GetCapturing(body.Ready(), &ok);
    ASSERT_TRUE(ok) << said;
    for (const char* line : {"resize vertex cache\n", "resize index cache\n", "resize alpha index cache\n",
                             "resize palette cache\n", "resize slot map cache\n", "resize face cache\n",
                             "resize alpha face cache\n"})
        EXPECT_EQ(Occurrences(said, line), 1) << line;
    // Seven lines in all, each of the seven above once: no buffer grew twice and none beside these
    // grew.
    EXPECT_EQ(Occurrences(said, "resize"), 7) << said;
    const Upload& u = words_.Last;
    EXPECT_EQ(u.P, 4200);
    EXPECT_EQ(u.I, 3 * 8400);
    EXPECT_EQ(u.A, 3 * 8300);
    ASSERT_EQ(u.Parts.size(), 300u);
    ASSERT_EQ(count_, 4200);
    // Every material's palette, the last at 299 x 14 past the first 4096 entries, holds
    // the 14 bones in the order its faces name them.
    for (int m : {0, 292, 299}) {
        // Material 292 has entries 4088 to 4101 and so lies across the 4096 mark, where a copy
        // that lost old contents or cut off new ones would show.
        SCOPED_TRACE(m);
        EXPECT_EQ(u.Parts[m].PaletteSize, 14);
        EXPECT_EQ(u.Parts[m].FirstIndex, 84 * m);
        for (int k = 0; k < 14; ++k) EXPECT_EQ(palette_[m * 14 + k], k);
    }
    EXPECT_EQ(u.AlphaParts[299].IndexCount, 3 * 8300);
    EXPECT_EQ(u.AlphaParts[299].FirstIndex, 0);

    // A second build of the same size, and the read of its level file, need no more room.
    std::string again = BuildCapturing(body.get(), &ok);
    // The level is already on disk, but BuildCapturing builds it again and so goes through the
    // same buffers a second time.
    EXPECT_TRUE(ok);
    EXPECT_EQ(again.find("resize"), std::string::npos) << again;
    again = GetCapturing(body.get(), &ok);
    EXPECT_TRUE(ok);
    // Empty output also means no "Precaching mesh..." line: this request was answered from the
    // file.
    EXPECT_EQ(again, "");
}

TEST_F(MeshCache, AlphaTrianglesGrowTheSharedVertexBuffer) {
    // Room is asked for every corner before welding: one main and 8200 alpha triangles on
    // the same three vertices.
    MemBody body(1, 1);
    // With bone 0 a main corner stores slot 0 times four and an alpha corner bone 0, both 0, so
    // main and alpha corners are welded to the same three vertices.
    body.Triangle(0, 0);
    for (int t = 0; t < 8200; ++t) body.Face(0, 1, 2, 0, 0, 0, true);
    bool ok = false;
    const std::string said = BuildCapturing(body.Ready(), &ok);
    ASSERT_TRUE(ok);
    // Room for 3 + 3 × 8200 = 24603 corners is needed before welding, although three vertices
    // remain. The main index list holds three entries and does not grow.
    EXPECT_EQ(Occurrences(said, "resize alpha vertex cache\n"), 1) << said;
    EXPECT_EQ(Occurrences(said, "resize alpha index cache\n"), 1) << said;
    EXPECT_EQ(Occurrences(said, "resize"), 2) << said;
    EXPECT_EQ(words_.Last.V, 3);
    EXPECT_EQ(words_.Last.A, 3 * 8200);
}

TEST_F(MeshCache, AQuadLevelIsNotUploadedButKept) {
    MemBody body(1, 1);
    const std::int16_t a = body.Vertex(0, 0, 0, 0), b = body.Vertex(1, 0, 0, 0), c = body.Vertex(1, 1, 0, 0),
                       d = body.Vertex(0, 1, 0, 0);
    body.Face(a, b, c, 0);
    body.Face(a, c, d, 0);
    // The mark for a quad level: the request succeeds without a call to the driver, while the
    // level is still written to the cache file.
    body->Quad.HasQuad = 1;
    ASSERT_TRUE(Get(body.Ready()));
    EXPECT_TRUE(words_.Calls.empty());
    EXPECT_TRUE(kvMeshCache_HasLevel(body.get(), 0));
}

TEST_F(MeshCache, AFailedUploadFailsTheBuildAndWritesNothing) {
    for (const char* word : {"Alloc", "SetVertices", "SetIndices"}) {
        SCOPED_TRACE(word);
        words_.Refuse = word;
        // Each round's body has the same key and counts, so a level wrongly kept in one round
        // would be found in the next, and the request would no longer depend on a build.
        MemBody body(1, 1);
        body.Triangle(0, 0);
        EXPECT_FALSE(Get(body.Ready()));
        EXPECT_FALSE(kvMeshCache_HasLevel(body.get(), 0));
    }
    // The cache file was made at the first request and stays empty.
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(fs::exists(Cache()));
}

TEST_F(MeshCache, BodiesThatCannotBeBuiltAreRefused) {
    {
        MemBody body(0, 1);  // faces but no bone to hang them on
        body.Triangle(0, 0);
        EXPECT_FALSE(Get(body.Ready()));
    }
    {
        MemBody body(1, 1);  // arrays gone (a level the cache claimed) and nothing to read
        body.Triangle(0, 0);
        // Ready sets the counts, then the pointers are dropped: the level claims one face but has
        // no array to take it from, and the cache holds no level for this key.
        body.Ready();
        body.ForgetArrays();
        EXPECT_FALSE(Get(body.get()));
    }
    {
        MemBody body(1, 1);
        body.Triangle(0, 0);
        // A missing engine and an engine without a driver are both refused, the second with a body
        // that could otherwise be built.
        EXPECT_FALSE(kvMeshCache_GetMesh(body.Ready(), 0, nullptr, mesh_, &count_, &palette_));
        engine_->Driver = nullptr;
        EXPECT_FALSE(Get(body.get()));
    }
    // None of the refused bodies got as far as the driver.
    EXPECT_TRUE(words_.Calls.empty());
}

TEST_F(MeshCache, LevelsPastTheSixteenBitCountsAreRefused) {
    {
        MemBody body(1, 1);  // 21846 faces: 65538 indices
        body.Triangle(0, 0);
        // The faces share three vertices, so the index count is what exceeds the range: 21846 × 3
        // = 65538, while 16 bits end at 65535.
        for (int t = 1; t < 21846; ++t) body.Face(0, 1, 2, 0);
        EXPECT_FALSE(Get(body.Ready()));
    }
    {
        // 300 × 300 exceeds the same range although the body has a single triangle, because
        // palette room is reserved per material and bone.
        MemBody body(300, 300);  // 90000 palette entries
        body.Triangle(0, 0);
        EXPECT_FALSE(Get(body.Ready()));
    }
    EXPECT_TRUE(words_.Calls.empty());
    {
        MemBody body(1, 1);  // 21845 faces still fit
        body.Triangle(0, 0);
        for (int t = 1; t < 21845; ++t) body.Face(0, 1, 2, 0);
        EXPECT_TRUE(Get(body.Ready()));
        // 21845 × 3 = 65535 is the highest count that fits, so the limit itself is still accepted.
        EXPECT_EQ(words_.Last.I, 65535);
    }
}

TEST_F(MeshCache, BonesTheBodyDoesNotHaveHangOnItsFirstBone) {
    MemBody body(2, 1);
    // Bones -1 and 7 lie on either side of the valid range 0 to 1. Both become bone 0 and share
    // its slot, so with bone 1 the palette has two entries and not three.
    const std::int16_t a = body.Vertex(0, 0, 0, -1), b = body.Vertex(1, 0, 0, 7), c = body.Vertex(0, 1, 0, 1);
    body.Face(a, b, c, 0);
    ASSERT_TRUE(Get(body.Ready()));
    EXPECT_EQ(words_.Last.Parts[0].PaletteSize, 2);
    EXPECT_EQ(palette_[0], 0);
    EXPECT_EQ(palette_[1], 1);
}

// ---- The cache file ----

TEST_F(MeshCache, ALevelReadBackEqualsAFreshBuild) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    bool ok = false;
    std::string said = GetCapturing(body.Ready(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Occurrences(said, "Precaching mesh...\n"), 1);
    // Upload and palette are copied here because the read below goes through the same recorder and
    // the same palette_ pointer.
    const Upload built = words_.Last;
    const std::vector<std::uint16_t> builtPalette(palette_, palette_ + count_);
    EXPECT_TRUE(kvMeshCache_IsOpen());
    EXPECT_TRUE(kvMeshCache_HasLevel(body.get(), 0));
    // Entries also closes the cache, so the request below has to open the file again and find the
    // level there.
    const auto written = Entries();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, kvMeshCache_LevelName(body.get(), 0));

    // A later run: the level is read, not built, and the driver gets the same mesh.
    body.ForgetArrays();
    // With the arrays gone a build is impossible, so a successful request must have come from the
    // file.
    words_.Calls.clear();
    said = GetCapturing(body.get(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(said.find("Precaching"), std::string::npos) << said;
    ExpectSameUpload(words_.Last, built);
    EXPECT_EQ(std::vector<std::uint16_t>(palette_, palette_ + count_), builtPalette);
    EXPECT_EQ(words_.Calls, (std::vector<std::string>{"Alloc", "SetVertices", "SetIndices"}));

    // The bytes on disk are those a fresh build writes again.
    EXPECT_EQ(Entries(), written);
    MemBody again(3, 2);
    FillSmallFigure(again);
    // The old file has to go, since the second body has the same key and would otherwise be read
    // from it. The cache was closed by Entries just before.
    fs::remove(Cache());
    ASSERT_TRUE(Get(again.Ready()));
    EXPECT_EQ(Entries(), written);
}

TEST_F(MeshCache, LevelFileLayout) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    ASSERT_TRUE(Get(body.Ready()));
    const Upload u = words_.Last;
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string& f = entries[0].second;
    // Reads a 16-bit value with its low byte first. The bytes go through uint8_t because a signed
    // char above 0x7F would otherwise spread its sign into the high byte.
    auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(f[at]) | std::uint8_t(f[at + 1]) << 8); };
    // The header is seven 16-bit values, 14 bytes: version, bone limit, then the counts of
    // vertices, indices, alpha indices, palette entries and parts.
    EXPECT_EQ(u16(0), 16);
    EXPECT_EQ(u16(2), 20);
    EXPECT_EQ(u16(4), u.V);
    EXPECT_EQ(u16(6), 9);
    EXPECT_EQ(u16(8), 3);
    EXPECT_EQ(u16(10), 6);
    EXPECT_EQ(u16(12), 2);
    std::size_t at = 14;
    EXPECT_TRUE(SameBytes(f.data() + at, u.Vertices.data(), u.Vertices.size() * 48));
    at += u.Vertices.size() * 48;
    // Advances the offset by two and reads at the place it had before.
    for (std::uint16_t i : u.Indices) EXPECT_EQ(u16((at += 2) - 2), i);
    for (std::uint16_t i : u.AlphaIndices) EXPECT_EQ(u16((at += 2) - 2), i);
    // Steps over the palette: 3 bones × 2 materials, two bytes each.
    at += 2 * 6;  // palette
    for (const kvMeshPart& p : u.Parts) {
        EXPECT_EQ(u16(at), p.PaletteSize);
        EXPECT_EQ(u16(at + 2), p.FirstIndex);
        EXPECT_EQ(u16(at + 4), p.IndexCount);
        EXPECT_EQ(u16(at + 6), 1);
        // Four 16-bit values make eight bytes, and the part's one pass takes the other eight.
        at += 16;
    }
    for (const kvMeshPart& p : u.AlphaParts) {
        EXPECT_EQ(u16(at + 2), p.FirstIndex);
        EXPECT_EQ(u16(at + 4), p.IndexCount);
        // Alpha parts are stored without passes, so three 16-bit values are enough.
        at += 6;
    }
    // The sections end exactly at the end of the file: nothing follows the alpha parts.
    EXPECT_EQ(at, f.size());
}

TEST_F(MeshCache, AnAbsentCacheIsCreatedEmptyAndCompactionDoesNothing) {
    // Compacting without a cache file must not make one; creating it is left to the first request.
    kvMeshCache_Compact();
    EXPECT_FALSE(fs::exists(Cache()));
    EXPECT_FALSE(fs::exists(work_ / "models.tmp2"));
    MemBody body(1, 1);  // no key: nothing of it is kept
    body->HasKey = 0;
    body.Triangle(0, 0);
    ASSERT_TRUE(Get(body.Ready()));
    EXPECT_TRUE(kvMeshCache_IsOpen());
    // The cache is open and the mesh was built, yet without a key the level has no name to be kept
    // under.
    EXPECT_FALSE(kvMeshCache_HasLevel(body.get(), 0));
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(fs::exists(Cache()));
    // These are the names that the compaction uses on its way; neither may remain after the
    // request that created the cache.
    for (const char* left : {"models.tmp2", "models.old"}) EXPECT_FALSE(fs::exists(work_ / left)) << left;
}

TEST_F(MeshCache, ACacheThatCannotOpenOnlyStopsReadingAndWriting) {
    fs::create_directory(Cache());  // a folder in the way of the cache file
    MemBody body(3, 2);
    FillSmallFigure(body);
    bool ok = false;
    std::string said = GetCapturing(body.Ready(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Occurrences(said, "Precaching mesh...\n"), 1);
    // The request succeeded from the body's arrays alone, so a caller cannot conclude from success
    // that the cache is open.
    EXPECT_FALSE(kvMeshCache_IsOpen());
    EXPECT_FALSE(kvMeshCache_HasLevel(body.get(), 0));
    // The upload is complete, with three main faces × 3 indices.
    EXPECT_EQ(words_.Last.I, 9);
    // The next request tries again, and finds the way free.
    fs::remove(Cache());
    // The earlier failure is not remembered: this request opens the cache, builds the level again
    // and keeps it.
    said = GetCapturing(body.get(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(kvMeshCache_IsOpen());
    EXPECT_TRUE(kvMeshCache_HasLevel(body.get(), 0));
}

TEST_F(MeshCache, CompactionKeepsOnlyWholeLevelsOfVersionSixteen) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    ASSERT_TRUE(Get(body.Ready()));
    const std::string level = Entries().at(0).second;
    std::string old = level;
    // The version is the first value of the header, low byte first, so changing byte 0 turns 16
    // into 15.
    old[0] = 15;
    const std::string cut = level.substr(0, level.size() - 1);
    std::string longer = level + "x";
    // The names belong to no body. The compaction is given none and has to judge an entry by its
    // bytes: one byte missing, one too many or no bytes at all each make it drop out.
    WriteCache({{"a_lod0.dat", level}, {"b_lod0.dat", old}, {"c_lod0.dat", cut}, {"d_lod0.dat", longer},
                {"e_lod0.dat", level}, {"f_lod0.dat", ""}});
    // A leftover under this name must neither stop the compaction nor outlive it.
    testfiles::WriteFile(work_ / "models.old", "left by a compaction cut short");
    kvMeshCache_Compact();
    // The entries that stay keep their bytes and their order.
    EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, std::string>>{{"a_lod0.dat", level}, {"e_lod0.dat", level}}));
    for (const char* left : {"models.tmp2", "models.old"}) EXPECT_FALSE(fs::exists(work_ / left)) << left;

    // An unreadable cache file is left alone.
    testfiles::WriteFile(Cache(), "not a container");
    kvMeshCache_Compact();
    // Compared by content, since a file replaced by an empty container would exist just as well.
    EXPECT_EQ(testfiles::ReadFile(Cache()), "not a container");
    EXPECT_FALSE(fs::exists(work_ / "models.tmp2"));
}

TEST_F(MeshCache, AVersionFifteenLevelIsDroppedAndRebuilt) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    ASSERT_TRUE(Get(body.Ready()));
    const Upload built = words_.Last;
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    entries[0].second[0] = 15;
    WriteCache(entries);

    bool ok = false;
    const std::string said = GetCapturing(body.get(), &ok);  // compaction at the first request
    ASSERT_TRUE(ok);
    EXPECT_EQ(Occurrences(said, "Precaching mesh...\n"), 1);
    ExpectSameUpload(words_.Last, built);
    const auto after = Entries();
    ASSERT_EQ(after.size(), 1u);
    // The level went through all steps: dropped on opening, built from the arrays still in memory,
    // and written under the current version.
    EXPECT_EQ(after[0].second[0], 16);
}

TEST_F(MeshCache, ATruncatedLevelIsNotTrustedAndIsRebuilt) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    ASSERT_TRUE(Get(body.Ready()));
    const Upload built = words_.Last;
    const auto written = Entries();
    ASSERT_EQ(written.size(), 1u);
    const std::string whole = written[0].second;
    // Cut inside the alpha parts, the vertices and the header.
    for (std::size_t keep : {whole.size() - 3, std::size_t(14 + 48), std::size_t(9)}) {
        SCOPED_TRACE(keep);
        WriteCache({{written[0].first, whole.substr(0, keep)}});
        // With a normal opening the compaction would drop the cut entry, and the checks of
        // HasLevel and ReadLevel would never see it.
        OpenUncompacted();
        EXPECT_FALSE(kvMeshCache_HasLevel(body.get(), 0));
        words_.Calls.clear();
        EXPECT_FALSE(kvMeshCache_ReadLevel(body.get(), 0, engine_.get(), mesh_, &count_, &palette_));
        // A level has to be found whole before the first word goes to the driver; otherwise a
        // refused read would leave a half-filled mesh behind.
        EXPECT_TRUE(words_.Calls.empty());
        bool ok = false;
        const std::string said = GetCapturing(body.get(), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(Occurrences(said, "Precaching mesh...\n"), 1);
        ExpectSameUpload(words_.Last, built);
        // The cut level lay last in the file, so the rebuilt one replaced it whole.
        EXPECT_TRUE(kvMeshCache_HasLevel(body.get(), 0));
        EXPECT_EQ(Entries(), written);
    }
}

TEST_F(MeshCache, HasLevelComparesTheCountsTheBodyHolds) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    ASSERT_TRUE(Get(body.Ready()));
    ASSERT_TRUE(kvMeshCache_HasLevel(body.get(), 0));
    kvBody& b = *body.get();
    struct Case {
        const char* what;
        // A plain function pointer is enough, as none of the lambdas captures anything.
        void (*change)(kvBody&);
        bool has;
    };
    const Case cases[] = {
        {"bones", [](kvBody& x) { x.BoneCount = 4; }, false},
        {"materials", [](kvBody& x) { x.MaterialCount = 3; }, false},
        {"faces", [](kvBody& x) { x.Levels[0].FaceCount = 4; }, false},
        {"alpha faces", [](kvBody& x) { x.Levels[0].AlphaFaceCount = 2; }, false},
        {"key", [](kvBody& x) { x.Key.Digest ^= 1; }, false},
        {"no key", [](kvBody& x) { x.HasKey = 0; }, false},
        // Counts not read yet (0) are not compared.
        {"bones not read", [](kvBody& x) { x.BoneCount = 0; }, true},
        {"nothing read", [](kvBody& x) {
             x.BoneCount = 0;
             x.MaterialCount = 0;
             x.Levels[0].FaceCount = 0;
             x.Levels[0].AlphaFaceCount = 0;
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the full counts. The copy holds the same array pointers, so
        // putting it back leaves the level buildable for the request further down.
        const kvBody saved = b;
        c.change(b);
        EXPECT_EQ(kvMeshCache_HasLevel(&b, 0), c.has);
        b = saved;
    }
    // Level numbers without an entry, a negative one and a null body are answered with false, so
    // callers may ask without checking first.
    EXPECT_FALSE(kvMeshCache_HasLevel(&b, 1));
    EXPECT_FALSE(kvMeshCache_HasLevel(&b, 4));
    EXPECT_FALSE(kvMeshCache_HasLevel(&b, -1));
    EXPECT_FALSE(kvMeshCache_HasLevel(nullptr, 0));
    // The read before a draw compares every count: a level whose alpha faces the body lacks
    // is built, not read.
    b.Levels[0].AlphaFaceCount = 0;
    words_.Calls.clear();
    bool ok = false;
    const std::string said = GetCapturing(&b, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Occurrences(said, "Precaching mesh...\n"), 1);
    EXPECT_EQ(words_.Last.A, 0);
    // Closed, the cache answers nothing.
    kvMeshCache_Free();
    EXPECT_FALSE(kvMeshCache_IsOpen());
    EXPECT_FALSE(kvMeshCache_HasLevel(&b, 0));
}

TEST_F(MeshCache, ALevelBuiltForMoreBonesIsRebuiltForFewer) {
    // The limit is stored with the level. The figure needs two slots in a part, but the level
    // still counts as made for 60 bones.
    driver_.MaxBones = 60;
    MemBody body(3, 2);
    FillSmallFigure(body);
    ASSERT_TRUE(Get(body.Ready()));
    kvMeshCache_Free();
    // Opening the cache again keeps the entry, as the compaction does not look at the driver's
    // limit. It is the read that refuses a stored 60 against 20 and so causes the build.
    driver_.MaxBones = 20;
    bool ok = false;
    std::string said = GetCapturing(body.get(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Occurrences(said, "Precaching mesh...\n"), 1);
    EXPECT_EQ(words_.Last.Parts[0].BoneLimit, 20);
    // The rewritten level (same size) now reads for this driver.
    kvMeshCache_Free();
    said = GetCapturing(body.get(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(said.find("Precaching"), std::string::npos);
    // Byte 2 is the low byte of the bone limit, right after the version.
    EXPECT_EQ(Entries().at(0).second[2], 20);
}

TEST_F(MeshCache, ReadLevelRefusesWhatDoesNotReadWhole) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    ASSERT_TRUE(Get(body.Ready()));
    const std::string whole = Entries().at(0).second;
    // Returns a copy of the whole level with one 16-bit value replaced, low byte first, so each
    // case differs from a good file in a single place.
    auto patched = [&](std::size_t at, std::uint16_t value) {
        std::string f = whole;
        f[at] = static_cast<char>(value & 0xFF);
        f[at + 1] = static_cast<char>(value >> 8);
        return f;
    };
    // The low byte of the vertex count is enough: four faces have at most twelve corners.
    const std::size_t V = std::uint8_t(whole[4]);
    const std::size_t indices = 14 + 48 * V;
    // Past 9 main indices, 3 alpha indices and 6 palette entries of two bytes each. From the start
    // of the indices, the alpha indices are thus at 18 and the palette at 24; bone 3 is the first
    // that a body of three bones lacks.
    const std::size_t parts = indices + 2 * (9 + 3 + 6);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"index past the vertices", patched(indices, static_cast<std::uint16_t>(V))},
        {"alpha index past the vertices", patched(indices + 18, static_cast<std::uint16_t>(V + 5))},
        {"palette bone past the body", patched(indices + 24, 3)},
        {"part range past the indices", patched(parts + 2, 9)},
        {"no passes", patched(parts + 6, 0)},
        {"seventeen passes", patched(parts + 6, 17)},
        {"pass slots past the palette", patched(parts + 8, 2)},
        {"version", patched(0, 17)},
        {"bone limit above the driver's", patched(2, 21)},
        {"one byte more", whole + "x"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCache({{kvMeshCache_LevelName(body.get(), 0), c.bytes}});
        // Keeps the compaction from removing the damaged entry, so that the checks of HasLevel and
        // ReadLevel are the ones tested.
        OpenUncompacted();
        words_.Calls.clear();
        EXPECT_FALSE(kvMeshCache_HasLevel(body.get(), 0));
        EXPECT_FALSE(kvMeshCache_ReadLevel(body.get(), 0, engine_.get(), mesh_, &count_, &palette_));
        EXPECT_TRUE(words_.Calls.empty());
        kvMeshCache_Free();
        // The compaction drops it as well, limits apart: a later driver may take more bones.
        kvMeshCache_Compact();
        // The label decides what is expected, so renaming that case in the table means changing
        // this text as well.
        EXPECT_EQ(Entries().size(), std::string(c.what) == "bone limit above the driver's" ? 1u : 0u);
    }
    // The untouched level reads.
    WriteCache({{kvMeshCache_LevelName(body.get(), 0), whole}});
    // The counter-check: the same way of writing and opening works with unchanged bytes, so the
    // refusals above come from the changed values.
    OpenUncompacted();
    EXPECT_TRUE(kvMeshCache_HasLevel(body.get(), 0));
    EXPECT_TRUE(kvMeshCache_ReadLevel(body.get(), 0, engine_.get(), mesh_, &count_, &palette_));
}

// ---- The real driver ----

class MeshCacheOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        driver_ = plain_.Start(&error);
        ASSERT_NE(driver_, nullptr) << error;
        // The engine needs the driver, which exists only after Start; that is why engine_ is an
        // optional filled here.
        engine_.emplace(driver_);
    }
    void TearDown() override {
        kvMeshCache_Free();
        // TearDown also runs when SetUp has failed, hence the null checks. The mesh has to go
        // while the driver that made it still runs, and the engine before the driver stops.
        if (driver_ && mesh_) driver_->SkinnedMesh_Destroy(mesh_);
        engine_.reset();
        plain_.Stop();
    }

    struct Seen {
        std::vector<kvMeshVertex> Vertices;
        std::vector<std::uint16_t> Indices;
        std::int32_t Bones = 0, Parts = 0, Sections = 0, CpuIndices = 0;
    };
    Seen ReadBack() {
        Seen seen;
        Kv::DirectX9::SkinnedMesh* mesh = D3D9_SkinnedMesh_Of(mesh_);
        // An unknown mesh gives empty lists and zero counts, which the checks in the test then
        // report.
        if (!mesh) return seen;
        const std::int32_t v = mesh->vertexBuffer().getCapacity();
        if (const SHADER_SkinnedMeshVertex* p = mesh->vertexBuffer().lockVertices()) {
            seen.Vertices.resize(std::size_t(v));
            // Copies as many bytes as kvMeshVertex takes, so the driver's vertex type must have
            // the same size and layout.
            std::memcpy(seen.Vertices.data(), p, std::size_t(v) * sizeof(kvMeshVertex));
            mesh->vertexBuffer().unlock();
        }
        const std::uint32_t i = mesh->indexBuffer().getCount();
        if (const std::uint16_t* p = mesh->indexBuffer().lock()) {
            // The indices are copied while the buffer is locked, as the pointer is not to be used
            // after unlock.
            seen.Indices.assign(p, p + i);
            mesh->indexBuffer().unlock();
        }
        seen.Bones = mesh->boneCount();
        seen.Parts = mesh->partCount();
        seen.Sections = mesh->sectionCount();
        seen.CpuIndices = mesh->cpuIndexCount();
        return seen;
    }

    testfiles::LogFolder work_;
    testfiles::ClientFolder client_{work_.path()};
    testsupport::PlainColourDriver plain_{testsupport::DriverScene::Width, testsupport::DriverScene::Height};
    DRV_Driver* driver_ = nullptr;
    std::optional<testsupport::TestEngine> engine_;
    void* mesh_ = nullptr;
};

TEST_F(MeshCacheOnDevice, TheDeviceHoldsTheSameMeshBuiltOrRead) {
    MemBody body(3, 2);
    FillSmallFigure(body);
    // Made for two parts, one for each material of the figure.
    mesh_ = driver_->SkinnedMesh_Create(2);
    ASSERT_NE(mesh_, nullptr);
    std::int32_t count = 0;
    const std::uint16_t* palette = nullptr;
    ASSERT_TRUE(kvMeshCache_GetMesh(body.Ready(), 0, engine_->get(), mesh_, &count, &palette));
    const Seen built = ReadBack();
    // The device counts palette entries over all materials, 3 bones × 2 materials, and not the
    // three bones of the body.
    EXPECT_EQ(built.Bones, 6);
    EXPECT_EQ(built.Parts, 2);
    EXPECT_EQ(built.Sections, 2);
    // The corners of the one alpha face, which are kept apart from the 9 indices in the index
    // buffer.
    EXPECT_EQ(built.CpuIndices, 3);
    ASSERT_EQ(built.Indices.size(), 9u);
    ASSERT_FALSE(built.Vertices.empty());
    // Two materials share the first face's corners only within their own palettes.
    EXPECT_EQ(built.Indices[0], 0);
    EXPECT_EQ(built.Vertices[built.Indices[0]].Colour, 0xFFFFFFFFu);
    // Index 3 is the first corner of the second face, the one with flag bit 0 set.
    EXPECT_EQ(built.Vertices[built.Indices[3]].Flag, 1);

    // A new mesh object takes the place of the old one, so what is read back next cannot be left
    // over from the build.
    driver_->SkinnedMesh_Destroy(mesh_);
    mesh_ = driver_->SkinnedMesh_Create(2);
    // Closing the cache and dropping the arrays leaves the level file as the only source for the
    // second request.
    kvMeshCache_Free();
    body.ForgetArrays();
    platformtest::ScopedEnv on("KELVARA_DEBUG_OUTPUT", "1");
    ::testing::internal::CaptureStderr();
    const bool read = kvMeshCache_GetMesh(body.get(), 0, engine_->get(), mesh_, &count, &palette);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read);
    EXPECT_EQ(said.find("Precaching"), std::string::npos);
    const Seen again = ReadBack();
    EXPECT_EQ(again.Indices, built.Indices);
    ASSERT_EQ(again.Vertices.size(), built.Vertices.size());
    EXPECT_TRUE(SameBytes(again.Vertices.data(), built.Vertices.data(), built.Vertices.size() * sizeof(kvMeshVertex)));
    EXPECT_EQ(again.Bones, built.Bones);
    EXPECT_EQ(again.Sections, built.Sections);
    EXPECT_EQ(again.CpuIndices, built.CpuIndices);
}

}  // namespace meshcache_test
