/*
 * Skinned meshes are filled through the D3D9_SkinnedMesh_* functions on a recording device,
 * rendered, and judged by the calls and states the device saw. The usual path is Filled, which
 * allocates before it uploads vertices, indices, bones and parts, then ClearCalls, a render, and
 * Draws, which replays the recorded calls into one snapshot per successful draw. Test matrices and
 * vertices carry values that name their origin, so a wrong offset shows up as a wrong number. Mesh
 * handles are collected by the fixture and destroyed before the driver stops. The triangle hook
 * reports through a global list, which SetUp empties for each test.
 */
#include "engine/Driver/d3d9skinned.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bitmap/kvimage.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9mesh.h"
#include "engine/Driver/d3d9state.h"
#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9shaders.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"
#include "tests/support/starteddriver.h"
#include "tools/mkinstall/startupfiles.h"

namespace {

namespace DX = Kv::DirectX9;
using Vec4 = std::array<float, 4>;

// What one draw saw: its arguments, the vertex registers and the two textures at that moment.
struct DrawSeen {
    std::int64_t startIndex = 0, triangles = 0, vertices = 0;
    std::vector<float> registers;
    std::uint64_t texture0 = 0, texture1 = 0;
    // A register is four floats, so register 3 is floats 12 to 15 of the flat array. There is no
    // range check: r has to stay below the 256 registers that Draws sets up.
    Vec4 Reg(int r) const { return {registers[r * 4], registers[r * 4 + 1], registers[r * 4 + 2], registers[r * 4 + 3]}; }
};

// One call of the triangle hook. The vertices are held by value, so they can be checked after the
// render has returned, whatever becomes of the memory the hook was given.
struct HookCall {
    std::int32_t count;
    std::vector<SHADER_SkinnedMeshVertex> vertices;
    DRV_THandle* texture;
};
// Global because the hook is a plain function pointer and carries no context that could lead back
// to the fixture.
std::vector<HookCall> g_hookCalls;
void RecordingHook(std::int32_t count, const void* vertices, DRV_THandle* texture) {
    const auto* v = static_cast<const SHADER_SkinnedMeshVertex*>(vertices);
    g_hookCalls.push_back({count, std::vector<SHADER_SkinnedMeshVertex>(v, v + count), texture});
}

// Bone k: element (row r, column c) = k * 100 + r * 4 + c, so each register names its bone and column.
std::vector<float> Bones(int count) {
    // Sixteen floats a bone, row after row. Bone 2, row 1, column 1 is element 5 and holds 205.
    // These whole numbers are small enough for a float to hold exactly.
    std::vector<float> out(std::size_t(count) * 16);
    for (int k = 0; k < count; ++k)
        for (int e = 0; e < 16; ++e) out[std::size_t(k) * 16 + e] = float(k * 100 + e);
    return out;
}

// Everything not named stays zero, including the sub-batch entries. With a sub-batch count of 1
// the render draws the section's own index range, so those zero entries do no harm; a test that
// wants batches sets the count and the entries itself.
SkinnedMeshSection Section(std::uint16_t start, std::uint16_t count, std::uint16_t bones, std::uint16_t part) {
    SkinnedMeshSection s{};
    s.startIndex = start;
    s.indexCount = count;
    s.boneCount = bones;
    s.part = part;
    s.subBatchCount = 1;
    return s;
}

// The bone argument goes in as it is and counts registers, four to a bone: 4 means bone 1 and 8
// means bone 2. The 7 and the two 9s are markers in fields that the hook test expects to come back
// as zero.
SHADER_SkinnedMeshVertex Vertex(float x, std::uint8_t bone, std::uint8_t unlit, std::uint32_t colour) {
    SHADER_SkinnedMeshVertex v{};
    v.x = x;
    v.y = x + 1;
    v.z = x + 2;
    v.blendIndices[0] = bone;
    v.blendIndices[1] = unlit;
    v.blendIndices[2] = 7;
    v.nz = 1;
    v.colour = colour;
    v.u0 = 0.25f;
    v.v0 = 0.5f;
    v.u1 = 9;
    v.v1 = 9;
    return v;
}

// The driver started on the recording device at 800 x 600, inside a scene.
class D3D9SkinnedTest : public testsupport::StartedDriverTest {
protected:
    void SetUp() override {
        StartedDriverTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the code below would go on with a driver that did not start.
        if (HasFatalFailure()) return;
        g_hookCalls.clear();
        // Drops the calls made while the driver started, so that counts in a test begin at zero.
        State().ClearCalls();
    }
    void TearDown() override {
        // The hook is driver-wide state. Left set, it would record triangles during later tests.
        D3D9Driver.TriangleHook = nullptr;
        // The meshes go before the base TearDown because they own device buffers, which have to be
        // released while the device is still there.
        for (void* m : meshes_) D3D9_SkinnedMesh_Destroy(m);
        StartedDriverTest::TearDown();
    }

    void* Holder() {
        void* h = D3D9_SkinnedMesh_Create(0);
        EXPECT_NE(h, nullptr);
        // TearDown destroys each handle in this list, so a test that destroys one itself must take
        // it out first.
        meshes_.push_back(h);
        return h;
    }

    // A mesh of 6 vertices, 12 indices, `bones` bones and the given parts and sections, filled.
    void* Filled(int bones, const std::vector<SkinnedMeshPart>& parts, const std::vector<SkinnedMeshSection>& sections,
                 int cpuIndices = 0, const std::vector<SkinnedMeshSection>& second = {}) {
        void* h = Holder();
        // Allocation comes first: it fixes the capacities against which the uploads, bones and
        // parts below are checked.
        EXPECT_EQ(D3D9_SkinnedMesh_Alloc(h, 6, 12, cpuIndices, bones, std::int32_t(parts.size())), 1);
        std::vector<SHADER_SkinnedMeshVertex> v;
        // Vertices alternate between bone 0 and bone 1, written as register offsets 0 and 4.
        for (int i = 0; i < 6; ++i) v.push_back(Vertex(float(i * 10), std::uint8_t(4 * (i % 2)), 0, 0xFF808080u));
        EXPECT_EQ(D3D9_SkinnedMesh_SetVertices(h, 6, v.data()), 1);
        // Four triangles. The same array also serves as the CPU copy, so cpuIndices may be at most
        // 12.
        std::vector<std::uint16_t> indices = {0, 1, 2, 2, 3, 4, 4, 5, 0, 1, 3, 5};
        EXPECT_EQ(D3D9_SkinnedMesh_SetIndices(h, 12, indices.data(), cpuIndices, indices.data(),
                                              std::int32_t(sections.size()), sections.data(),
                                              second.empty() ? nullptr : second.data()),
                  1);
        // Bones and parts are set only when there are some, which lets a test build a mesh that
        // lacks either one.
        const std::vector<float> m = Bones(bones);
        if (bones > 0) D3D9_SkinnedMesh_SetBones(h, 0, bones, m.data());
        if (!parts.empty()) D3D9_SkinnedMesh_SetParts(h, 0, std::int32_t(parts.size()), parts.data());
        return h;
    }

    // Replays the calls since the last ClearCalls into a register file and notes each draw.
    std::vector<DrawSeen> Draws(std::uint64_t texture0 = 0, std::uint64_t texture1 = 0) {
        std::vector<DrawSeen> out;
        // Registers start at zero here, not at the device's current values. A constant set before
        // ClearCalls therefore reads as zero, and a nonzero expectation proves that the render
        // itself wrote it.
        std::vector<float> regs(256 * 4, 0.0f);
        std::uint64_t tex[2] = {texture0, texture1};
        for (const testsupport::D3DCall& c : State().Calls()) {
            // Failed calls are left out, since they would not have changed the device. Args[0] is
            // the first register, so register 16 starts at float 64.
            if (c.Name == "SetVertexShaderConstantF" && c.Result == D3D_OK)
                std::copy(c.Floats.begin(), c.Floats.end(), regs.begin() + c.Args[0] * 4);
            else if (c.Name == "SetTexture" && c.Args[0] < 2)
                tex[c.Args[0]] = std::uint64_t(c.Args[1]);
            else if (c.Name == "DrawIndexedPrimitive" && c.Result == D3D_OK)
                out.push_back({c.Args[4], c.Args[5], c.Args[3], regs, tex[0], tex[1]});
        }
        return out;
    }
    std::vector<void*> meshes_;
};

void ExpectNear(const Vec4& actual, const Vec4& expected, const std::string& what) {
    // The tolerance covers products such as 0.4 x 0.5, whose factors have no exact float form.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " component " << i;
}

// Registers 16 + 4j .. hold bone `bone`'s columns.
void ExpectBoneAt(const DrawSeen& d, int slot, int bone) {
    // The palette is uploaded by columns although the matrices are stored by rows. For slot 1,
    // bone 3, column 2, register 16 + 4 + 2 = 22 must hold 302, 306, 310, 314.
    for (int column = 0; column < 4; ++column) {
        const float b = float(bone * 100 + column);
        ExpectNear(d.Reg(16 + slot * 4 + column), {b, b + 4, b + 8, b + 12},
                   "slot " + std::to_string(slot) + " column " + std::to_string(column));
    }
}

// The fields are flags, ambient colour, sun colour and direction, in that order, as the checks on
// registers 0 to 2 bear out.
const SkinnedMeshDraw kPlain{0, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {0, 0, 1}};

// --- filling

TEST_F(D3D9SkinnedTest, AllocSizesBuffersAndArrays) {
    struct Case {
        std::int32_t vertices, indices, cpu, bones, parts;
    } cases[] = {{6, 12, 0, 4, 2}, {100, 300, 30, 60, 1}, {3, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        void* h = Holder();
        ASSERT_EQ(D3D9_SkinnedMesh_Alloc(h, c.vertices, c.indices, c.cpu, c.bones, c.parts), 1);
        DX::SkinnedMesh* mesh = D3D9_SkinnedMesh_Of(h);
        // A vertex takes 48 bytes, so 6 vertices need 288.
        EXPECT_EQ(mesh->vertexBuffer().getSize(), std::uint32_t(c.vertices) * 48u);
        EXPECT_EQ(mesh->vertexBuffer().getCapacity(), c.vertices);
        EXPECT_FALSE(mesh->vertexBuffer().isDynamic());
        EXPECT_EQ(mesh->indexBuffer().getCount(), std::uint32_t(c.indices));
        EXPECT_FALSE(mesh->indexBuffer().isDynamic());
        EXPECT_EQ(mesh->boneCount(), c.bones);
        EXPECT_EQ(mesh->partCount(), c.parts);
        EXPECT_EQ(mesh->cpuIndexCount(), c.cpu);
        for (int p = 0; p < c.parts; ++p) {
            // New parts start out black and without textures until SetParts fills them.
            EXPECT_EQ(mesh->part(p).colour[0], 0.0f);
            EXPECT_EQ(mesh->part(p).firstTexture, nullptr);
        }
    }
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 0u);  // made on the first lock
    EXPECT_EQ(D3D9_SkinnedMesh_Alloc(nullptr, 1, 1, 0, 1, 1), 0);
}

TEST_F(D3D9SkinnedTest, VerticesAreUploadedIntoTheManagedBufferWithinTheCapacity) {
    void* h = Holder();
    ASSERT_EQ(D3D9_SkinnedMesh_Alloc(h, 4, 6, 0, 1, 1), 1);
    std::vector<SHADER_SkinnedMeshVertex> v = {Vertex(1, 0, 0, 1), Vertex(2, 4, 1, 2), Vertex(3, 8, 0, 3),
                                               Vertex(4, 0, 0, 4), Vertex(5, 0, 0, 5)};
    // The array holds five vertices, so 5 is refused for exceeding the capacity of 4, not for lack
    // of data. The lock count below shows that the check comes before the buffer is touched.
    for (std::int32_t bad : {0, -1, 5}) EXPECT_EQ(D3D9_SkinnedMesh_SetVertices(h, bad, v.data()), 0) << bad;
    EXPECT_EQ(State().CountOf("VertexBuffer.Lock"), 0u);
    ASSERT_EQ(D3D9_SkinnedMesh_SetVertices(h, 3, v.data()), 1);
    DX::SkinnedMesh* mesh = D3D9_SkinnedMesh_Of(h);
    auto* fake = State().FindAs<testsupport::FakeVertexBuffer>(testsupport::FakeObjectId(mesh->vertexBuffer().getD3DBuffer()));
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->Pool(), D3DPOOL_MANAGED);
    // The buffer keeps its full capacity of 4 although 3 vertices were uploaded; the comparison
    // covers just those 3.
    ASSERT_EQ(fake->Bytes().size(), 4u * 48u);
    EXPECT_EQ(std::memcmp(fake->Bytes().data(), v.data(), 3 * 48), 0);
    EXPECT_FALSE(mesh->vertexBuffer().isLocked());

    State().FailOnce("VertexBuffer.Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_SkinnedMesh_SetVertices(h, 4, v.data()), 0);
    EXPECT_EQ(D3D9_SkinnedMesh_SetVertices(nullptr, 4, v.data()), 0);
}

TEST_F(D3D9SkinnedTest, IndicesAreUploadedAndSectionsSetOnlyWhenTheIndicesWere) {
    void* h = Holder();
    ASSERT_EQ(D3D9_SkinnedMesh_Alloc(h, 6, 6, 0, 2, 1), 1);
    DX::SkinnedMesh* mesh = D3D9_SkinnedMesh_Of(h);
    // Seven values for a mesh of six indices, so that the oversized count of 7 has real data
    // behind it.
    const std::uint16_t indices[7] = {5, 4, 3, 2, 1, 0, 9};
    const SkinnedMeshSection sections[2] = {Section(0, 3, 1, 0), Section(3, 3, 1, 0)};
    for (std::int32_t bad : {0, -3, 7}) {
        EXPECT_EQ(D3D9_SkinnedMesh_SetIndices(h, bad, indices, 0, nullptr, 2, sections, nullptr), 0) << bad;
        EXPECT_EQ(mesh->sectionCount(), 0) << bad;
    }
    State().FailOnce("IndexBuffer.Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_SkinnedMesh_SetIndices(h, 6, indices, 0, nullptr, 2, sections, nullptr), 0);
    // Sections stay unset after a failed lock. Otherwise a later render would draw ranges over
    // indices that never arrived.
    EXPECT_EQ(mesh->sectionCount(), 0);

    ASSERT_EQ(D3D9_SkinnedMesh_SetIndices(h, 6, indices, 0, nullptr, 2, sections, nullptr), 1);
    EXPECT_EQ(mesh->sectionCount(), 2);
    auto* fake = State().FindAs<testsupport::FakeIndexBuffer>(testsupport::FakeObjectId(mesh->indexBuffer().getD3DBuffer()));
    ASSERT_NE(fake, nullptr);
    std::uint16_t stored[6];
    std::memcpy(stored, fake->Bytes().data(), sizeof stored);
    EXPECT_EQ(std::vector<std::uint16_t>(stored, stored + 6), std::vector<std::uint16_t>(indices, indices + 6));
}

// An index capacity of zero is a special case: a count of 3 would otherwise be refused as too
// large. The render makes the same exception ahead of its other checks, since this mesh has no
// sections either, and a mesh with indices but no sections answers false.
TEST_F(D3D9SkinnedTest, IndicesOnAMeshWithoutIndicesAnswerTrueAndCopyNothing) {
    void* h = Holder();
    ASSERT_EQ(D3D9_SkinnedMesh_Alloc(h, 3, 0, 0, 1, 1), 1);
    const std::uint16_t indices[3] = {0, 1, 2};
    EXPECT_TRUE(D3D9_SkinnedMesh_Of(h)->setIndices(3, indices, 0, nullptr));
    EXPECT_EQ(State().CountOf("IndexBuffer.Lock"), 0u);
    EXPECT_EQ(State().CountOf("CreateIndexBuffer"), 0u);
    // Nothing to draw: the render answers true without touching the device.
    EXPECT_TRUE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 0u);
}

TEST_F(D3D9SkinnedTest, BoneAndPartRangesAreChecked) {
    void* h = Holder();
    ASSERT_EQ(D3D9_SkinnedMesh_Alloc(h, 3, 3, 0, 4, 4), 1);
    DX::SkinnedMesh* mesh = D3D9_SkinnedMesh_Of(h);
    const std::vector<float> m = Bones(4);
    const std::vector<SkinnedMeshPart> p(4, SkinnedMeshPart{nullptr, nullptr, {1, 2, 3, 4}});
    struct Case {
        std::int32_t first, count;
        bool ok;
    } cases[] = {{2, 3, false}, {0, 4, true}, {3, 1, true}, {-1, 1, false}, {0, 0, false}, {4, 1, false}, {1, -2, false}};
    // A range is taken whole or refused whole. With four entries, 3+1 ends exactly at the limit
    // and passes, while 2+3 ends at 5 and fails; a count of zero is refused too.
    for (const Case& c : cases) {
        EXPECT_EQ(mesh->setBones(c.first, c.count, m.data()), c.ok) << c.first << "+" << c.count;
        EXPECT_EQ(mesh->setParts(c.first, c.count, p.data()), c.ok) << c.first << "+" << c.count;
    }
    // Copied from the start of the caller's array to position first.
    std::vector<float> fresh = Bones(4);
    // The source pointer stands at bone 1, whose first element is 100, and that value must land at
    // position 3.
    ASSERT_TRUE(mesh->setBones(3, 1, fresh.data() + 16));
    EXPECT_EQ(mesh->bone(3)[0], 100.0f);

    void* empty = Holder();
    ASSERT_EQ(D3D9_SkinnedMesh_Alloc(empty, 3, 3, 0, 0, 0), 1);
    EXPECT_FALSE(D3D9_SkinnedMesh_Of(empty)->setBones(0, 1, m.data()));
    EXPECT_FALSE(D3D9_SkinnedMesh_Of(empty)->setParts(0, 1, p.data()));
}

TEST_F(D3D9SkinnedTest, TheBoneAndPartWordsCopyEachEntryThatFits) {
    void* h = Holder();
    ASSERT_EQ(D3D9_SkinnedMesh_Alloc(h, 3, 3, 0, 4, 3), 1);
    DX::SkinnedMesh* mesh = D3D9_SkinnedMesh_Of(h);
    const std::vector<float> m = Bones(3);
    // Unlike setBones, which refuses 2+3 on four bones outright, this function copies what fits:
    // source bones 0 and 1 go to positions 2 and 3.
    D3D9_SkinnedMesh_SetBones(h, 2, 3, m.data());  // the third runs past the palette
    EXPECT_EQ(mesh->bone(2)[0], 0.0f);
    EXPECT_EQ(mesh->bone(3)[0], 100.0f);
    // Positions before the first one keep the zeros they were given by the allocation.
    EXPECT_EQ(mesh->bone(1)[5], 0.0f);
    DRV_THandle* t = Texture();
    const SkinnedMeshPart parts[2] = {{t, nullptr, {1, 1, 1, 1}}, {nullptr, t, {2, 2, 2, 2}}};
    D3D9_SkinnedMesh_SetParts(h, 1, 2, parts);
    EXPECT_EQ(mesh->part(1).firstTexture, t);
    EXPECT_EQ(mesh->part(2).secondTexture, t);
    EXPECT_EQ(mesh->part(2).colour[3], 2.0f);
    EXPECT_EQ(mesh->part(0).colour[0], 0.0f);
    D3D9_SkinnedMesh_SetBones(nullptr, 0, 1, m.data());  // no holder: nothing happens
    D3D9_SkinnedMesh_SetParts(nullptr, 0, 1, parts);
    EXPECT_EQ(D3D9_SkinnedMesh_Render(nullptr, &kPlain), 0);
}

// --- drawing

TEST_F(D3D9SkinnedTest, SectionsDrawInOrderWithTheirPartsAndBones) {
    ASSERT_EQ(D3D9_SetFog(1, 0x808080, 10.0f, 500.0f), 1);
    DRV_THandle* a = Texture();
    DRV_THandle* b = Texture();
    const std::vector<SkinnedMeshPart> parts = {{a, nullptr, {1, 0.5f, 0.25f, 1}}, {b, nullptr, {2, 2, 2, 0.5f}}};
    // 6 bones over 2 sections: section 1 starts at bone 3.
    void* h = Filled(6, parts, {Section(6, 6, 2, 1), Section(0, 6, 3, 0)});
    State().ClearCalls();
    const SkinnedMeshDraw draw{0, {0.2f, 0.4f, 0.6f, 1}, {1, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f}};
    EXPECT_EQ(D3D9_SkinnedMesh_Render(h, &draw), 1);

    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(DX::ShaderPipeline::bound(), DX::GetShaderPipeline(2));
    // Sections are drawn in array order, not in index order: the first entry starts at index 6, so
    // that draw comes first.
    EXPECT_EQ(draws[0].startIndex, 6);
    EXPECT_EQ(draws[0].triangles, 2);
    EXPECT_EQ(draws[0].vertices, 6);
    EXPECT_EQ(draws[0].texture0, Id(b));
    ExpectBoneAt(draws[0], 0, 0);
    ExpectBoneAt(draws[0], 1, 1);
    // The sun colour is multiplied by the part colour component by component: 1 x 2, 0.5 x 2, 0.25
    // x 2, and alpha 1 x 0.5.
    ExpectNear(draws[0].Reg(1), {2, 1, 0.5f, 0.5f}, "sun x part 1");
    ExpectNear(draws[0].Reg(2), {0.4f, 0.8f, 1.2f, 0.5f}, "ambient x part 1");
    EXPECT_EQ(draws[1].startIndex, 0);
    EXPECT_EQ(draws[1].texture0, Id(a));
    // The bones divide evenly, 6 / 2 = 3 a section, so section 1 finds bones 3, 4 and 5 in slots
    // 0, 1 and 2. Section 0 uses only two of its three.
    ExpectBoneAt(draws[1], 0, 3);
    ExpectBoneAt(draws[1], 2, 5);
    ExpectNear(draws[1].Reg(2), {0.2f, 0.2f, 0.15f, 1}, "ambient x part 0");
    for (const DrawSeen& d : draws) {
        ExpectNear(d.Reg(0), {0.1f, 0.2f, 0.3f, 0}, "c0");
        ExpectNear(d.Reg(3), {0, 0, 0, 255.01f}, "c3");
        ExpectNear(d.Reg(5), {26, 26, 1, 1}, "c5");
        ExpectNear(d.Reg(7), {10, 500, 0, 0}, "c7");
        EXPECT_EQ(d.texture1, 0u) << "no second texture: the stage is left unbound, which reads as white";
    }
    EXPECT_EQ(Device().StreamStride(0), 48u);
    EXPECT_EQ(Device().StreamSource(0), testsupport::FakeObjectId(D3D9_SkinnedMesh_Of(h)->vertexBuffer().getD3DBuffer()));
    EXPECT_EQ(Device().RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(Device().RenderState(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
}

TEST_F(D3D9SkinnedTest, SubBatchesShiftTheBoneBaseAndShortOnesAreSkipped) {
    SkinnedMeshSection s = Section(0, 12, 4, 0);
    s.subBatchCount = 3;
    // The entries read first bone, bone count, first index, index count, with bones counted from
    // the section's base.
    s.subBatches[0] = {0, 2, 0, 6};
    s.subBatches[1] = {2, 1, 6, 2};  // two indices: skipped
    s.subBatches[2] = {2, 2, 6, 6};
    void* h = Filled(4, {{nullptr, nullptr, {1, 1, 1, 1}}}, {s});
    State().ClearCalls();
    ASSERT_TRUE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].startIndex, 0);
    EXPECT_EQ(draws[0].triangles, 2);
    ExpectBoneAt(draws[0], 0, 0);
    ExpectNear(draws[0].Reg(3), {0, 0, 0, 255.01f}, "c3 first batch");
    EXPECT_EQ(draws[1].startIndex, 6);
    // Each batch loads its bones from slot 0 again, so bone 2 now sits where bone 0 was. Register
    // 3 carries the shift in its third component: 2 bones x 4 registers = 8.
    ExpectBoneAt(draws[1], 0, 2);
    ExpectBoneAt(draws[1], 1, 3);
    ExpectNear(draws[1].Reg(3), {0, 0, 8, 255.01f}, "c3 third batch");
    // Floats 12 to 15 are register 3 on the device itself. The shift has to return to 0 after the
    // batches, or whatever draws next with this register would inherit 8.
    ExpectNear(Vec4{Device().VertexConstants()[12], Device().VertexConstants()[13], Device().VertexConstants()[14],
                    Device().VertexConstants()[15]},
               {0, 0, 0, 255.01f}, "c3 after the draw");
    // No texture: the stage is left unbound, which reads as white without sampling.
    EXPECT_EQ(draws[0].texture0, 0u);
    EXPECT_EQ(draws[0].texture1, 0u);
    // The replay starts from unbound textures by assumption, so the device's own bindings are
    // checked as well.
    EXPECT_EQ(Device().BoundTexture(0), 0u);
    EXPECT_EQ(Device().BoundTexture(1), 0u);
}

TEST_F(D3D9SkinnedTest, EmptySectionsAndBadRangesAreSkippedAndTheRestDrawn) {
    const std::vector<SkinnedMeshPart> parts = {{nullptr, nullptr, {1, 1, 1, 1}}};
    // Only the bad batch is dropped, not its section. Section 4 starts at bone 4, so batch 0 asks
    // for bones 5+40 and is skipped, while batch 1 draws from index 3.
    SkinnedMeshSection badBatch = Section(0, 6, 2, 0);
    badBatch.subBatchCount = 2;
    badBatch.subBatches[0] = {1, 40, 0, 3};  // bones 1..40 of 8
    badBatch.subBatches[1] = {0, 1, 3, 3};
    // 8 bones over 5 sections: one bone each.
    void* h = Filled(8, parts,
                     {Section(0, 3, 0, 0), Section(0, 0, 1, 0), Section(0, 3, 1, 7), Section(0, 3, 9, 0), badBatch});
    State().ClearCalls();
    EXPECT_TRUE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    const auto draws = Draws();
    // The division rounds down, 8 / 5 = 1, so section 3 starts at bone 3 and 3+9 overruns.
    // Sections 0 and 1, with no bones or no indices, are passed over. Skipped sections do not make
    // the render answer false.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].startIndex, 3);
    ExpectBoneAt(draws[0], 0, 4);  // section 4's base bone
    EXPECT_TRUE(Logged("Error: skinned mesh section 2 names part 7 of 1; skipped"));
    EXPECT_TRUE(Logged("Error: skinned mesh section 3 bones 3+9 outside the 8 bones; skipped"));
    EXPECT_TRUE(Logged("Error: skinned mesh section 4 bones 5+40 outside the 8 bones; skipped"));
}

TEST_F(D3D9SkinnedTest, SectionsPastTheIndicesAreSkipped) {
    // Section 0 would end at index 15 of 12. It is skipped before any draw, and section 1 is still
    // drawn.
    void* h = Filled(2, {{nullptr, nullptr, {1, 1, 1, 1}}}, {Section(9, 6, 1, 0), Section(0, 3, 1, 0)});
    State().ClearCalls();
    EXPECT_TRUE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    EXPECT_EQ(Draws().size(), 1u);
    EXPECT_TRUE(Logged("Error: skinned mesh section 0 indices 9+6 run past 12; skipped"));
}

TEST_F(D3D9SkinnedTest, WithoutBonesPartsOrSectionsNothingIsDrawn) {
    const std::vector<SkinnedMeshPart> parts = {{nullptr, nullptr, {1, 1, 1, 1}}};
    void* noBones = Filled(0, parts, {Section(0, 3, 1, 0)});
    void* noParts = Filled(2, {}, {Section(0, 3, 1, 0)});
    void* noSections = Filled(2, parts, {});
    State().ClearCalls();
    for (void* h : {noBones, noParts, noSections}) EXPECT_FALSE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 0u);
    // This holds for a live handle; a null one gets 0. Callers who need to know whether the render
    // succeeded must ask the mesh's own render.
    EXPECT_EQ(D3D9_SkinnedMesh_Render(noBones, &kPlain), 1);  // the word answers 1 in any case
}

TEST_F(D3D9SkinnedTest, AFailedDrawIsReportedAndEndsTheRender) {
    void* h = Filled(2, {{nullptr, nullptr, {1, 1, 1, 1}}}, {Section(0, 3, 1, 0), Section(3, 3, 1, 0)});
    State().ClearCalls();
    State().FailOnce("DrawIndexedPrimitive", D3DERR_INVALIDCALL);
    EXPECT_FALSE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    // The failure is set for one call only, so a second attempt would have succeeded and been
    // counted. A count of 1 shows that the section after the failed draw is not tried.
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 1u);
    EXPECT_TRUE(Logged("IDirect3DDevice9::DrawIndexedPrimitive"));
}

TEST_F(D3D9SkinnedTest, FlagsSetDepthBlendFogSamplersAndTheSecondTexture) {
    // Set to something other than 1, so that the rows expecting 1.0 show that the setting is
    // ignored unless flag 0x20 is given.
    GetConfigManager()->FindOrRegisterString("engine.emi")->SetText("2.5");
    DRV_THandle* first = Texture();
    DRV_THandle* second = Texture();
    void* withSecond = Filled(1, {{first, second, {1, 1, 1, 1}}}, {Section(0, 3, 1, 0)});
    void* withoutSecond = Filled(1, {{first, nullptr, {1, 1, 1, 1}}}, {Section(0, 3, 1, 0)});
    // One set of flags and the states it must leave behind. The rows run on the same device, so
    // switching a state on in one row and off in the next shows that the render writes it both
    // ways. A dest of 0 is a filler for rows without blending.
    struct Case {
        std::uint32_t flags;
        void* mesh;
        DWORD zEnable, zWrite, zFunc, blend, dest, fog, address;
        float emissive;
        bool secondBound;
    } cases[] = {
        {0x0, withSecond, TRUE, TRUE, D3DCMP_LESSEQUAL, FALSE, 0, TRUE, D3DTADDRESS_WRAP, 1.0f, false},
        {0x1 | 0x200 | 0x10, withSecond, TRUE, TRUE, D3DCMP_LESSEQUAL, TRUE, D3DBLEND_INVSRCALPHA, FALSE,
         D3DTADDRESS_CLAMP, 1.0f, false},
        {0x4 | 0x8 | 0x80, withSecond, FALSE, FALSE, D3DCMP_ALWAYS, FALSE, 0, TRUE, D3DTADDRESS_WRAP, 1.0f, false},
        {0x20 | 0x1, withSecond, TRUE, TRUE, D3DCMP_LESSEQUAL, TRUE, D3DBLEND_ONE, FALSE, D3DTADDRESS_WRAP, 2.5f, false},
        {0x400, withSecond, TRUE, TRUE, D3DCMP_LESSEQUAL, FALSE, 0, TRUE, D3DTADDRESS_WRAP, 1.0f, true},
        {0x400, withoutSecond, TRUE, TRUE, D3DCMP_LESSEQUAL, FALSE, 0, TRUE, D3DTADDRESS_WRAP, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        SkinnedMeshDraw draw = kPlain;
        draw.flags = c.flags;
        ASSERT_TRUE(D3D9_SkinnedMesh_Of(c.mesh)->render(draw));
        EXPECT_EQ(Device().RenderState(D3DRS_ZENABLE), c.zEnable);
        EXPECT_EQ(Device().RenderState(D3DRS_ZWRITEENABLE), c.zWrite);
        EXPECT_EQ(Device().RenderState(D3DRS_ZFUNC), c.zFunc);
        EXPECT_EQ(Device().RenderState(D3DRS_ALPHABLENDENABLE), c.blend);
        if (c.blend) {
            EXPECT_EQ(Device().RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
            EXPECT_EQ(Device().RenderState(D3DRS_DESTBLEND), c.dest);
        }
        EXPECT_EQ(Device().RenderState(D3DRS_FOGENABLE), c.fog);
        EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSU), c.address);
        EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSV), c.address);
        // Float 16 is the first component of pixel register 4.
        EXPECT_FLOAT_EQ(Device().PixelConstants()[16], c.emissive);
        EXPECT_EQ(Device().BoundTexture(0), Id(first));
        // The second texture needs both flag 0x400 and a part that has one. The last row follows
        // one that bound it, so it also shows that stage 1 is cleared again.
        EXPECT_EQ(Device().BoundTexture(1), c.secondBound ? Id(second) : 0u);
        if (c.secondBound) {
            EXPECT_EQ(Device().SamplerState(1, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
        }
    }
    // The emissive factor follows the setting at each draw.
    GetConfigManager()->FindOrRegisterString("engine.emi")->SetText("0.75");
    SkinnedMeshDraw emissive = kPlain;
    emissive.flags = 0x20;
    ASSERT_TRUE(D3D9_SkinnedMesh_Of(withSecond)->render(emissive));
    EXPECT_FLOAT_EQ(Device().PixelConstants()[16], 0.75f);
    // Returns the factor to 1 so that 0.75 does not linger in the configuration.
    GetConfigManager()->FindOrRegisterString("engine.emi")->SetText("1");
}

// --- the CPU copy and the engine's triangle hook

TEST_F(D3D9SkinnedTest, TheCpuCopyHandsEachTriangleToTheHookWithItsLitColour) {
    DRV_THandle* t = Texture();
    const std::vector<SkinnedMeshPart> parts = {{nullptr, nullptr, {1, 1, 1, 1}}, {t, nullptr, {0.5f, 1, 1, 1}}};
    // The second array names other ranges and parts than the drawn one.
    const std::vector<SkinnedMeshSection> second = {Section(3, 6, 1, 1), Section(0, 0, 1, 0)};
    void* h = Holder();
    ASSERT_EQ(D3D9_SkinnedMesh_Alloc(h, 4, 9, 9, 2, 2), 1);
    const std::uint32_t grey = 0xFF808080u;  // sRGB 128
    const SHADER_SkinnedMeshVertex v[4] = {Vertex(0, 4, 0, grey), Vertex(10, 0, 1, grey), Vertex(20, 8, 0, 0x80FFFFFFu),
                                           Vertex(30, 0, 0, grey)};
    ASSERT_EQ(D3D9_SkinnedMesh_SetVertices(h, 4, v), 1);
    const std::uint16_t gpu[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    // The leading 3, 3, 3 is a decoy: if the start index were ignored, the first triangle would
    // consist of vertex 3 three times.
    const std::uint16_t cpu[9] = {3, 3, 3, 0, 1, 2, 2, 3, 0};
    ASSERT_EQ(D3D9_SkinnedMesh_SetIndices(h, 9, gpu, 9, cpu, 1, std::vector<SkinnedMeshSection>{Section(0, 9, 2, 0)}.data(),
                                          second.data()),
              1);
    const std::vector<float> m = Bones(2);
    D3D9_SkinnedMesh_SetBones(h, 0, 2, m.data());
    D3D9_SkinnedMesh_SetParts(h, 0, 2, parts.data());

    // Not installed: drawn all the same.
    ASSERT_TRUE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    EXPECT_TRUE(g_hookCalls.empty());

    D3D9Driver.TriangleHook = &RecordingHook;
    const SkinnedMeshDraw draw{0, {0.5f, 0.5f, 1, 1}, {1, 1, 1, 1}, {0, 0, 1}};
    ASSERT_TRUE(D3D9_SkinnedMesh_Of(h)->render(draw));
    ASSERT_EQ(g_hookCalls.size(), 2u);
    for (const HookCall& call : g_hookCalls) {
        EXPECT_EQ(call.count, 3);
        EXPECT_EQ(call.texture, t);
    }
    const auto& tri = g_hookCalls[0].vertices;  // cpu indices 0, 1, 2
    // Positions reach the hook as they were uploaded, without the bone matrices applied; the bone
    // index travels along in the vertex.
    EXPECT_EQ(tri[0].x, 0.0f);
    EXPECT_EQ(tri[0].y, 1.0f);
    EXPECT_EQ(tri[1].x, 10.0f);
    EXPECT_EQ(tri[2].x, 20.0f);
    EXPECT_EQ(tri[0].blendIndices[0], 4);
    EXPECT_EQ(tri[2].blendIndices[0], 8);
    EXPECT_EQ(tri[0].blendIndices[2], 0);  // only x carries meaning
    EXPECT_EQ(tri[0].nz, 1.0f);
    EXPECT_EQ(tri[0].u0, 0.25f);
    EXPECT_EQ(tri[0].v0, 0.5f);
    EXPECT_EQ(tri[0].u1, 0.0f);
    EXPECT_EQ(tri[0].v1, 0.0f);
    EXPECT_EQ(g_hookCalls[1].vertices[0].x, 20.0f);  // cpu indices 2, 3, 0

    // Expected colours through the same sRGB codec: lit = colour x part x ambient, unlit = 2 x colour.
    auto expected = [](std::uint32_t colour, float r, float g, float b, float a) {
        Kv::PixelF c;
        // The colour is a 32-bit ARGB value, which lies in little-endian memory as blue, green,
        // red, alpha, the order this decoder reads.
        Kv::GetPixelFDecoder(Kv::PixelFormat::BGRA8_SRGB)(&c, reinterpret_cast<const std::uint8_t*>(&colour));
        // Scaling happens in linear space and is capped at 1 before encoding, because doubling a
        // bright colour would overshoot.
        c = {std::min(c.r * r, 1.0f), std::min(c.g * g, 1.0f), std::min(c.b * b, 1.0f), std::min(c.a * a, 1.0f)};
        std::uint32_t out = 0;
        Kv::GetPixelFEncoder(Kv::PixelFormat::BGRA8_SRGB)(&c, reinterpret_cast<std::uint8_t*>(&out));
        return out;
    };
    // Ambient (0.5, 0.5, 1) times part (0.5, 1, 1) gives factors 0.25, 0.5 and 1. The sun colour
    // plays no part.
    EXPECT_EQ(tri[0].colour, expected(grey, 0.25f, 0.5f, 1, 1));
    // Vertex 1 has its unlit mark set, so the part and ambient colours are left out and its red,
    // green and blue are doubled, with alpha kept.
    EXPECT_EQ(tri[1].colour, expected(grey, 2, 2, 2, 1));
    EXPECT_EQ(tri[2].colour, expected(0x80FFFFFFu, 0.25f, 0.5f, 1, 1));
    EXPECT_NE(tri[0].colour, tri[1].colour);
    EXPECT_NE(tri[1].colour, grey);
}

// A part with no translucent faces has an empty copy section (first index 0xFFFF): it
// hands nothing and is no error, every draw.
TEST_F(D3D9SkinnedTest, EmptyCopySectionsAreSkippedWithoutAnError) {
    const std::vector<SkinnedMeshPart> parts = {{nullptr, nullptr, {1, 1, 1, 1}}, {nullptr, nullptr, {1, 1, 1, 1}}};
    // The empty entry's start, 65535, lies far past the 12 indices, so a range check made before
    // the count is looked at would report it as an error.
    const std::vector<SkinnedMeshSection> second = {Section(0xFFFF, 0, 1, 0), Section(0, 3, 1, 1)};
    void* h = Filled(2, parts, {Section(0, 6, 2, 0), Section(6, 6, 2, 1)}, 12, second);
    D3D9Driver.TriangleHook = &RecordingHook;
    ASSERT_TRUE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    ASSERT_TRUE(D3D9_SkinnedMesh_Of(h)->render(kPlain));
    EXPECT_EQ(g_hookCalls.size(), 2u);  // one triangle a draw
    for (const std::string& line : logs_.LevelMessages())
        EXPECT_EQ(line.find("copy section"), std::string::npos) << line;
}

TEST_F(D3D9SkinnedTest, DestroyReleasesBothDeviceBuffers) {
    void* h = Filled(1, {{nullptr, nullptr, {1, 1, 1, 1}}}, {Section(0, 3, 1, 0)});
    // Counts are compared before and after, so other live buffers do not matter. Filled has
    // already uploaded vertices and indices, so both of this mesh's buffers exist by now.
    const int vertexBuffers = State().LiveCount(testsupport::D3DObjectKind::VertexBuffer);
    const int indexBuffers = State().LiveCount(testsupport::D3DObjectKind::IndexBuffer);
    // Taken off the list first, or TearDown would destroy the same handle a second time.
    std::erase(meshes_, h);
    D3D9_SkinnedMesh_Destroy(h);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer), vertexBuffers - 1);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::IndexBuffer), indexBuffers - 1);
    D3D9_SkinnedMesh_Destroy(nullptr);
}

}  // namespace
