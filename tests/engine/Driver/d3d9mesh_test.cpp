/*
 * Drives the driver's mesh, light, matrix and water functions on a started driver whose device
 * records calls and keeps buffer contents, registers and states. A mesh is created from a vertex
 * count, filled from an array of items, then drawn with an index array and flags; the device
 * buffers behind it appear on first use. Lights and fog set beforehand are global driver state and
 * reach the draw as shader constants and textures, so the fixture clears the light set before each
 * test. Results are read from the fake device, and refusals from the return value and the log.
 */
#include "engine/Driver/d3d9mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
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

// Passed to the driver as raw memory with kind 25, so the order and the float type of the members
// are the format itself: 8 floats, 32 bytes an item.
struct Kind25Item {
    float x, y, z, nx, ny, nz, u, v;
};
// The kind 27 layout, which puts a colour between normal and texture coordinates: 12 floats, 48
// bytes. The colour parts run from 0 to 255, not from 0 to 1.
struct Kind27Item {
    float x, y, z, nx, ny, nz, r, g, b, a, u, v;
};

using Vec4 = std::array<float, 4>;

// The driver started on the recording device at 800 x 600, inside a scene.
class D3D9MeshTest : public testsupport::StartedDriverTest {
protected:
    void SetUp() override {
        StartedDriverTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the lines below would run on a driver that did not start.
        if (HasFatalFailure()) return;
        // An empty set replaces lights that an earlier test may have left in the global light set.
        D3D9_LightSetRecord none{};
        ASSERT_EQ(D3D9_SetLights(&none), 1);
        // Forgets the calls made during start-up, so the counts in a test cover its own calls
        // only.
        State().ClearCalls();
    }
    void TearDown() override {
        // Before the base class shuts down, while the device that made these buffers still exists.
        for (void* b : buffers_) D3D9_DestroyVertexBuffer(b);
        StartedDriverTest::TearDown();
    }

    // Creates a mesh that the fixture destroys in TearDown(). The vertex count is the first of two
    // 16-bit values in the description. No device buffer exists until the mesh is filled.
    DX::MeshVertexBuffer* Mesh(std::uint16_t vertices, std::int32_t usage = 0) {
        const std::uint16_t description[2] = {vertices, 0};
        void* b = D3D9_CreateVertexBuffer(description, usage);
        EXPECT_NE(b, nullptr);
        if (b) buffers_.push_back(b);
        return static_cast<DX::MeshVertexBuffer*>(b);
    }
    // A filled mesh of n kind-25 vertices.
    DX::MeshVertexBuffer* FilledMesh(std::uint16_t n) {
        DX::MeshVertexBuffer* mesh = Mesh(n);
        std::vector<Kind25Item> items(n, Kind25Item{1, 2, 3, 0, 0, 1, 0.5f, 0.5f});
        EXPECT_EQ(D3D9_FillVertexBuffer(mesh, items.data(), 25), 1);
        return mesh;
    }

    std::vector<std::uint8_t>& VertexBytes(DX::MeshVertexBuffer* mesh) {
        // Goes from the driver's buffer pointer to the fake's object id and from there to the
        // recorder's own copy of the bytes. The mesh must have been filled first, and the
        // reference follows later fills.
        auto* fake = State().FindAs<testsupport::FakeVertexBuffer>(testsupport::FakeObjectId(mesh->vertices.getD3DBuffer()));
        EXPECT_NE(fake, nullptr);
        return fake->Bytes();
    }
    SHADER_Vertex VertexAt(DX::MeshVertexBuffer* mesh, int i) {
        SHADER_Vertex v;
        // Copies the vertex out because the contents are plain bytes. Vertices lie
        // sizeof(SHADER_Vertex) apart, the same 48 bytes the draw uses as its stride.
        std::memcpy(&v, VertexBytes(mesh).data() + i * sizeof(SHADER_Vertex), sizeof v);
        return v;
    }
    std::vector<std::uint16_t> IndexContents(DX::MeshVertexBuffer* mesh, int n) {
        auto* fake = State().FindAs<testsupport::FakeIndexBuffer>(testsupport::FakeObjectId(mesh->indices.getD3DBuffer()));
        EXPECT_NE(fake, nullptr);
        std::vector<std::uint16_t> out(n);
        // The index buffer must hold at least n indices, so callers pass no more than they have
        // drawn with.
        if (fake) std::memcpy(out.data(), fake->Bytes().data(), n * sizeof(std::uint16_t));
        return out;
    }
    Vec4 VertexConstant(int reg) {
        const auto& c = Device().VertexConstants();
        // The fake keeps the registers as one flat run of floats, four to a register: c5 starts at
        // element 20.
        return {c[reg * 4], c[reg * 4 + 1], c[reg * 4 + 2], c[reg * 4 + 3]};
    }
    Vec4 PixelConstant(int reg) {
        const auto& c = Device().PixelConstants();
        return {c[reg * 4], c[reg * 4 + 1], c[reg * 4 + 2], c[reg * 4 + 3]};
    }
    // Owned by the fixture. A test that destroys a mesh itself has to take it out of here first,
    // or TearDown() would destroy it a second time.
    std::vector<void*> buffers_;
};

void ExpectNear(const Vec4& actual, const Vec4& expected, const char* what) {
    // The small tolerance allows for rounding in the divisions and multiplications behind the
    // constants.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// --- creation and filling

TEST_F(D3D9MeshTest, CreateSizesTheBufferByVertexCountAndUsage) {
    struct Case {
        std::uint16_t vertices;
        std::int32_t usage;
        bool dynamic;
    } cases[] = {{3, 0, true}, {100, 1, false}, {7, 2, true}};
    for (const Case& c : cases) {
        DX::MeshVertexBuffer* mesh = Mesh(c.vertices, c.usage);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertices.getSize(), c.vertices * 48u) << c.usage;
        EXPECT_EQ(mesh->vertices.getCapacity(), c.vertices);
        EXPECT_EQ(mesh->vertices.isDynamic(), c.dynamic) << c.usage;
        EXPECT_EQ(mesh->indices.getCount(), 0u);
    }
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 0u);  // made on the first lock
}

TEST_F(D3D9MeshTest, DestroyReleasesBothDeviceBuffers) {
    DX::MeshVertexBuffer* mesh = FilledMesh(4);
    const std::uint16_t indices[] = {0, 1, 2};
    // The draw is what creates the index buffer; without it there would be one device buffer to
    // release, not two.
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 3, 0), 1);
    // Compared as differences because the started driver keeps buffers of its own, such as the
    // water quad's.
    const int vertexBuffers = State().LiveCount(testsupport::D3DObjectKind::VertexBuffer);
    const int indexBuffers = State().LiveCount(testsupport::D3DObjectKind::IndexBuffer);
    std::erase(buffers_, mesh);
    EXPECT_EQ(D3D9_DestroyVertexBuffer(mesh), 1);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer), vertexBuffers - 1);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::IndexBuffer), indexBuffers - 1);
    // Null is accepted and answers 1, so a caller need not check first.
    EXPECT_EQ(D3D9_DestroyVertexBuffer(nullptr), 1);
}

TEST_F(D3D9MeshTest, CreateRefusesAMissingDescriptionOrNoVertices) {
    EXPECT_EQ(D3D9_CreateVertexBuffer(nullptr, 0), nullptr);
    EXPECT_TRUE(Logged("Error: CreateVertexBuffer() called without a description"));
    // The description is present but its vertex count is 0, which is refused with a message of its
    // own.
    const std::uint16_t empty[2] = {0, 0};
    EXPECT_EQ(D3D9_CreateVertexBuffer(empty, 0), nullptr);
    EXPECT_TRUE(Logged("Error: CreateVertexBuffer() called for 0 vertices"));
}

TEST_F(D3D9MeshTest, Kind25WritesGreyVerticesUpToTheCapacity) {
    DX::MeshVertexBuffer* mesh = Mesh(2, 1);
    // A third item past the capacity must not be read into the buffer.
    const Kind25Item items[3] = {{1, 2, 3, 0.1f, 0.2f, 0.3f, 0.25f, 0.75f}, {4, 5, 6, 0, 1, 0, 1, 2}, {9, 9, 9, 9, 9, 9, 9, 9}};
    // The call takes no item count: the driver reads as many items as the mesh has vertices, so a
    // caller must supply at least that many. Here it takes two of the three.
    ASSERT_EQ(D3D9_FillVertexBuffer(mesh, items, 25), 1);
    ASSERT_EQ(VertexBytes(mesh).size(), 96u);
    const SHADER_Vertex v = VertexAt(mesh, 0);
    EXPECT_EQ(std::vector<float>({v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.u2, v.v2}),
              std::vector<float>({1, 2, 3, 0.1f, 0.2f, 0.3f, 0.25f, 0.75f, 0, 0}));
    // Kind 25 carries no colour, so each vertex gets an opaque grey with 127 in each channel. The
    // second pair of texture coordinates has no source either and is written as 0.
    EXPECT_EQ(v.colour, 0xFF7F7F7Fu);
    EXPECT_EQ(v.blendIndices[0], 0);
    EXPECT_EQ(v.blendIndices[1], 0);
    const SHADER_Vertex w = VertexAt(mesh, 1);
    EXPECT_EQ(std::vector<float>({w.x, w.y, w.z, w.u, w.v}), std::vector<float>({4, 5, 6, 1, 2}));
    EXPECT_FALSE(mesh->vertices.isLocked());
}

TEST_F(D3D9MeshTest, Kind27CompressesTheColourTowardsMidGrey) {
    // The expected colours follow 96 + (c - 96) / 16, cut to a whole number: a red of 200 gives 96
    // + 6.5 = 102.5, stored as 102 or 0x66. Alpha is not compressed: 128 stays 0x80, in the top
    // byte.
    struct Case {
        float r, g, b, a;
        std::uint32_t colour;
    } cases[] = {
        {96, 96, 96, 255, 0xFF606060u},   // 96 stays
        {255, 0, 100, 128, 0x80695A60u},  // 105.9375 -> 105, 90 -> 90, 96.25 -> 96
        {200, 16, 97, 0, 0x00665B60u},    // 102.5 -> 102, 91 -> 91, 96.0625 -> 96
    };
    DX::MeshVertexBuffer* mesh = Mesh(std::size(cases), 1);
    std::vector<Kind27Item> items;
    // All items differ in colour only, so the shared position, normal and coordinates can be
    // checked with one comparison for each vertex.
    for (const Case& c : cases) items.push_back({7, 8, 9, 0, 0, -1, c.r, c.g, c.b, c.a, 0.5f, 0.125f});
    ASSERT_EQ(D3D9_FillVertexBuffer(mesh, items.data(), 27), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SHADER_Vertex v = VertexAt(mesh, int(i));
        EXPECT_EQ(v.colour, cases[i].colour) << std::hex << "case " << i << ": 0x" << v.colour;
        EXPECT_EQ(std::vector<float>({v.x, v.y, v.z, v.nz, v.u, v.v}), std::vector<float>({7, 8, 9, -1, 0.5f, 0.125f}));
    }
}

TEST_F(D3D9MeshTest, FillKeepsTheSkinningBlendIndicesAndOtherKindsWriteNothing) {
    DX::MeshVertexBuffer* mesh = Mesh(1, 1);  // managed: the bytes stay across locks
    const Kind25Item item{1, 2, 3, 0, 0, 1, 0, 0};
    ASSERT_EQ(D3D9_FillVertexBuffer(mesh, &item, 25), 1);
    std::vector<std::uint8_t>& bytes = VertexBytes(mesh);
    // Bytes 12 to 15 are the first vertex's blend indices, right behind the three position floats.
    // The values are planted straight in the device's copy, so a fill that wrote the whole vertex
    // would wipe them.
    bytes[12] = bytes[13] = 0x11;
    bytes[14] = 0xAB;
    bytes[15] = 0xCD;
    const std::vector<std::uint8_t> before = bytes;

    // Twelve floats, as many as the larger of the two known items, so there is enough memory
    // behind the pointer whichever layout a reader assumed.
    const float other[12] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    State().ClearCalls();
    // An unknown kind is not refused: the call answers 1, and it still locks and unlocks the
    // buffer without changing a byte.
    EXPECT_EQ(D3D9_FillVertexBuffer(mesh, other, 26), 1);
    EXPECT_EQ(VertexBytes(mesh), before);
    EXPECT_EQ(State().CountOf("VertexBuffer.Unlock"), 1u);
    EXPECT_FALSE(mesh->vertices.isLocked());

    const Kind27Item coloured{1, 2, 3, 0, 0, 1, 96, 96, 96, 255, 0, 0};
    ASSERT_EQ(D3D9_FillVertexBuffer(mesh, &coloured, 27), 1);
    const SHADER_Vertex v = VertexAt(mesh, 0);
    // A fill clears the first two blend indices and leaves the last two, so whoever sets those can
    // rely on them surviving a later fill.
    EXPECT_EQ(v.blendIndices[0], 0);
    EXPECT_EQ(v.blendIndices[1], 0);
    EXPECT_EQ(v.blendIndices[2], 0xAB);
    EXPECT_EQ(v.blendIndices[3], 0xCD);
}

TEST_F(D3D9MeshTest, FillRefusesBadArgumentsAndALockFailure) {
    DX::MeshVertexBuffer* mesh = Mesh(2);
    const Kind25Item items[2] = {};
    EXPECT_EQ(D3D9_FillVertexBuffer(nullptr, items, 25), 0);
    EXPECT_TRUE(Logged("Error: FillVertexBuffer() called without a buffer"));
    EXPECT_EQ(D3D9_FillVertexBuffer(mesh, nullptr, 25), 0);
    EXPECT_TRUE(Logged("Error: FillVertexBuffer() called without items"));
    State().FailOnce("VertexBuffer.Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_FillVertexBuffer(mesh, items, 25), 0);
    EXPECT_TRUE(Logged("Error: FillVertexBuffer() could not lock the vertex buffer"));
    // Fills the same mesh after the failed lock, which shows that the failure left the buffer in a
    // state where it can be locked again.
    EXPECT_EQ(D3D9_FillVertexBuffer(mesh, items, 25), 1);
}

// --- drawing

TEST_F(D3D9MeshTest, IndicesAreUploadedOnlyWhenTheArrayChanges) {
    DX::MeshVertexBuffer* mesh = FilledMesh(8);
    std::vector<std::uint16_t> indices = {0, 1, 2, 2, 3, 0, 4, 5, 6};
    // Counts the locks of the index buffer, since a lock marks an upload. Unchanged indices must
    // not add one.
    auto uploads = [&] { return State().CountOf("IndexBuffer.Lock"); };

    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices.data(), 9, 0), 1);
    EXPECT_EQ(uploads(), 1u);
    EXPECT_EQ(IndexContents(mesh, 9), indices);
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices.data(), 9, 0), 1);
    EXPECT_EQ(uploads(), 1u);

    indices[3] = 7;  // one of the first four
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices.data(), 9, 0), 1);
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(IndexContents(mesh, 9), indices);

    // The driver compares the address, the count and the first four indices. A caller that edits
    // an array in place further on has to change one of those, or the device keeps the old
    // indices.
    indices[8] = 7;  // past the first four, same array: taken as unchanged
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices.data(), 9, 0), 1);
    EXPECT_EQ(uploads(), 2u);

    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices.data(), 6, 0), 1);  // another count
    EXPECT_EQ(uploads(), 3u);
    EXPECT_EQ(mesh->indices.getCount(), 9u);  // big enough: not made again

    // The contents equal the last upload, so the new upload can only come from the different
    // address.
    const std::vector<std::uint16_t> copy = indices;  // another address
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, copy.data(), 6, 0), 1);
    EXPECT_EQ(uploads(), 4u);
    // All four uploads went into the buffer made for the first nine indices; a smaller count
    // reuses it.
    EXPECT_EQ(State().CountOf("CreateIndexBuffer"), 1u);
}

TEST_F(D3D9MeshTest, MoreIndicesThanTheBufferHoldsMakeItAgainDynamic) {
    DX::MeshVertexBuffer* mesh = FilledMesh(8);
    const std::uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 6, 0), 1);
    // Twelve indices do not fit into the buffer made for six, so a second one is created at the
    // new size, and the whole array goes into it.
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 12, 0), 1);
    EXPECT_EQ(mesh->indices.getCount(), 12u);
    EXPECT_TRUE(mesh->indices.isDynamic());
    EXPECT_EQ(State().CountOf("CreateIndexBuffer"), 2u);
    EXPECT_EQ(IndexContents(mesh, 12), std::vector<std::uint16_t>(std::begin(indices), std::end(indices)));
}

TEST_F(D3D9MeshTest, DrawUsesTheMeshPipelineWithTheLightSetConstants) {
    ASSERT_EQ(D3D9_SetFog(1, 0x808080, 10.0f, 500.0f), 1);
    DRV_THandle* first = Texture();
    DRV_THandle* second = Texture();
    const D3D9_LightEntry entries[2] = {{first, 1}, {second, 2}};
    D3D9_LightSetRecord lights{};
    // The driver divides these by 255, so they become 1, 0, 0.5 and 0.2 before going into c1.
    const float a[4] = {255, 0, 127.5f, 51};
    const float b[4] = {51, 102, 255, 77};
    // The last value is deliberately not zero: c2 below still ends in 0, so B's fourth component
    // does not reach the shader.
    std::copy(a, a + 4, lights.A);
    std::copy(b, b + 4, lights.B);
    lights.EntryCount = 2;
    lights.Entries = entries;
    ASSERT_EQ(D3D9_SetLights(&lights), 1);

    DX::MeshVertexBuffer* mesh = FilledMesh(5);
    const std::uint16_t indices[6] = {0, 1, 2, 2, 3, 4};
    State().ClearCalls();
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 6, 0), 1);

    const auto draws = State().CallsNamed("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // The arguments are primitive type, base vertex, lowest index, vertex count, start index and
    // primitive count. The vertex count is the mesh's 5, and six indices make 2 triangles.
    EXPECT_EQ(draws[0].Args, (std::vector<std::int64_t>{D3DPT_TRIANGLELIST, 0, 0, 5, 0, 2}));
    EXPECT_EQ(DX::ShaderPipeline::bound(), DX::GetShaderPipeline(2));
    EXPECT_EQ(Device().StreamSource(0), testsupport::FakeObjectId(mesh->vertices.getD3DBuffer()));
    EXPECT_EQ(Device().StreamStride(0), 48u);
    EXPECT_EQ(Device().Indices(), testsupport::FakeObjectId(mesh->indices.getD3DBuffer()));

    ExpectNear(VertexConstant(0), {0, 1, 0, 0}, "c0");
    // The three colours are scaled by 0.55 and raised by 0.4, so 1 becomes 0.95, 0 becomes 0.4 and
    // 0.5 becomes 0.675. The fourth component is passed on as 0.2.
    ExpectNear(VertexConstant(1), {1.0f * 0.55f + 0.4f, 0.4f, 0.5f * 0.55f + 0.4f, 0.2f}, "c1");
    ExpectNear(VertexConstant(2), {0.2f, 0.4f, 1.0f, 0.0f}, "c2");
    ExpectNear(VertexConstant(3), {0, 0, 0, 0}, "c3");
    ExpectNear(VertexConstant(4), {1, 1, 1, 1}, "c4");
    ExpectNear(VertexConstant(5), {26, 26, 1, 1}, "c5");
    // The start and end distances given to SetFog() above.
    ExpectNear(VertexConstant(7), {10, 500, 0, 0}, "c7");
    // Registers c16 to c19 form one matrix, row r having its 1 in column r.
    for (int r = 0; r < 4; ++r) {
        Vec4 row{0, 0, 0, 0};
        row[r] = 1;
        ExpectNear(VertexConstant(16 + r), row, "identity");
    }
    ExpectNear(PixelConstant(4), {1, 0, 0, 0}, "pixel c4");

    // Without 0x400 stage 1 keeps the white dummy; with it, the second handle wraps.
    EXPECT_EQ(Device().BoundTexture(0), Id(first));
    EXPECT_EQ(Device().BoundTexture(1), WhiteId());
    // 0x10 switches stage 0 to clamping. Stage 1, which 0x400 gives the second handle, keeps
    // wrapping although both flags are set.
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 6, 0x400 | 0x10), 1);
    EXPECT_EQ(Device().BoundTexture(1), Id(second));
    EXPECT_EQ(Device().SamplerState(1, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
}

TEST_F(D3D9MeshTest, WithoutLightHandlesBothStagesTakeTheWhiteDummy) {
    DX::MeshVertexBuffer* mesh = FilledMesh(3);
    const std::uint16_t indices[3] = {0, 1, 2};
    // Passes 0x400 with the empty light set from SetUp(): the flag alone does not change stage 1,
    // there has to be a second handle too.
    ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 3, 0x400), 1);
    EXPECT_EQ(Device().BoundTexture(0), WhiteId());
    EXPECT_EQ(Device().BoundTexture(1), WhiteId());
}

TEST_F(D3D9MeshTest, FlagsSetDepthBlendFogAndAddressing) {
    // Set to something other than 1 so that the scale is visible in the constant. The last case
    // alone, with 0x20, takes it; the others must send 1 whatever the setting says.
    GetConfigManager()->FindOrRegisterString("engine.emi")->SetText("2.5");
    struct Case {
        std::uint32_t flags;
        DWORD zEnable, zWrite, zFunc, blend, dest, fog, address;
        float emissive;
    } cases[] = {
        {0x0, TRUE, TRUE, D3DCMP_LESSEQUAL, FALSE, 0, TRUE, D3DTADDRESS_WRAP, 1.0f},
        {0x1, TRUE, TRUE, D3DCMP_LESSEQUAL, TRUE, D3DBLEND_INVSRCALPHA, TRUE, D3DTADDRESS_WRAP, 1.0f},
        {0x1 | 0x200 | 0x10, TRUE, TRUE, D3DCMP_LESSEQUAL, TRUE, D3DBLEND_INVSRCALPHA, FALSE, D3DTADDRESS_CLAMP, 1.0f},
        {0x4 | 0x8 | 0x80, FALSE, FALSE, D3DCMP_ALWAYS, FALSE, 0, TRUE, D3DTADDRESS_WRAP, 1.0f},
        {0x20 | 0x1, TRUE, TRUE, D3DCMP_LESSEQUAL, TRUE, D3DBLEND_ONE, FALSE, D3DTADDRESS_WRAP, 2.5f},
    };
    DX::MeshVertexBuffer* mesh = FilledMesh(3);
    const std::uint16_t indices[3] = {0, 1, 2};
    // The draws run on one device without a reset between them, so each also has to undo what the
    // one before it set. The last case needs depth testing back on after the case that turned it
    // off.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        ASSERT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 3, c.flags), 1);
        EXPECT_EQ(Device().RenderState(D3DRS_ZENABLE), c.zEnable);
        EXPECT_EQ(Device().RenderState(D3DRS_ZWRITEENABLE), c.zWrite);
        EXPECT_EQ(Device().RenderState(D3DRS_ZFUNC), c.zFunc);
        EXPECT_EQ(Device().RenderState(D3DRS_ALPHABLENDENABLE), c.blend);
        // With blending off the factors have no effect, so they are not compared and the table's 0
        // is only a filler.
        if (c.blend) {
            EXPECT_EQ(Device().RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
            EXPECT_EQ(Device().RenderState(D3DRS_DESTBLEND), c.dest);
        }
        EXPECT_EQ(Device().RenderState(D3DRS_FOGENABLE), c.fog);
        EXPECT_EQ(Device().RenderState(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
        EXPECT_EQ(Device().RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
        EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSU), c.address);
        EXPECT_FLOAT_EQ(PixelConstant(4)[0], c.emissive);
    }
    // The configuration outlives the fixture, and other draws expect a scale of 1.
    GetConfigManager()->FindOrRegisterString("engine.emi")->SetText("1");
}

TEST_F(D3D9MeshTest, DrawRefusesBadArgumentsWithALogLine) {
    DX::MeshVertexBuffer* filled = FilledMesh(3);
    // Created but not filled, so it has no device vertex buffer yet and the draw fails when it
    // sets the buffers.
    DX::MeshVertexBuffer* empty = Mesh(3);
    const std::uint16_t indices[3] = {0, 1, 2};
    struct Case {
        DX::MeshVertexBuffer* mesh;
        const std::uint16_t* indices;
        std::int32_t count;
        const char* message;
    } cases[] = {
        {nullptr, indices, 3, "Error: DrawVertexBuffer() called without a buffer"},
        {filled, nullptr, 3, "Error: DrawVertexBuffer() called without indices"},
        {filled, indices, 2, "Error: DrawVertexBuffer() called with fewer than 3 indices"},
        {filled, indices, -6, "Error: DrawVertexBuffer() called with fewer than 3 indices"},
        {empty, indices, 3, "Error: DrawVertexBuffer() could not set the buffers"},
    };
    // The count is signed: -6 is a multiple of 3 but still below the minimum. Each refusal happens
    // before the device is asked to draw, as the zero at the end confirms.
    for (const Case& c : cases) {
        EXPECT_EQ(D3D9_DrawVertexBuffer(c.mesh, c.indices, c.count, 0), 0) << c.message;
        EXPECT_TRUE(Logged(c.message)) << c.message;
    }
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 0u);
}

TEST_F(D3D9MeshTest, DrawFailuresAnswerZeroAndAreReported) {
    DX::MeshVertexBuffer* mesh = FilledMesh(3);
    const std::uint16_t indices[3] = {0, 1, 2};
    State().FailOnce("IndexBuffer.Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 3, 0), 0);
    EXPECT_TRUE(Logged("Error: DrawVertexBuffer() could not lock the index buffer"));
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 0u);

    State().FailOnce("DrawIndexedPrimitive", D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 3, 0), 0);
    EXPECT_TRUE(Logged("IDirect3DDevice9::DrawIndexedPrimitive failed: HRESULT = D3DERR_INVALIDCALL"));
    EXPECT_EQ(D3D9_DrawVertexBuffer(mesh, indices, 3, 0), 1);
    // Of three draws the first locks and fails, the second locks and uploads, then fails in the
    // draw call itself, and the third reuses that upload. A failed draw therefore does not cost
    // another upload.
    EXPECT_EQ(State().CountOf("IndexBuffer.Lock"), 2u);  // the failed lock left nothing remembered
}

// --- light set, matrices and vector

TEST_F(D3D9MeshTest, LightsKeepTheGivenHandlesAndClearTheRest) {
    DRV_THandle* t[9];
    std::vector<D3D9_LightEntry> entries;
    // Iterates by reference, so the loop fills t itself. Nine handles are made, one more than a
    // light set has places for.
    for (DRV_THandle*& h : t) {
        h = Texture();
        entries.push_back({h, 0});
    }
    D3D9_LightSetRecord lights{};
    lights.EntryCount = 3;
    lights.Entries = entries.data();
    ASSERT_EQ(D3D9_SetLights(&lights), 1);
    // The third place has to be filled here, or the check that a shorter set clears it would prove
    // nothing.
    EXPECT_EQ(DX::CurrentLightSet().handles[2], t[2]);

    lights.EntryCount = 1;
    lights.A[0] = 9;
    lights.B[3] = 4;
    ASSERT_EQ(D3D9_SetLights(&lights), 1);
    // A reference to the driver's live set, not a copy, so the checks after later SetLights()
    // calls see the new contents.
    const DX::LightSet& set = DX::CurrentLightSet();
    EXPECT_EQ(set.handles[0], t[0]);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(set.handles[i], nullptr) << i;
    EXPECT_EQ(set.A[0], 9.0f);
    EXPECT_EQ(set.B[3], 4.0f);

    lights.EntryCount = 9;  // only eight places
    // Too many entries are logged but not refused: the first eight are kept, the ninth is dropped
    // and the answer is still 1.
    ASSERT_EQ(D3D9_SetLights(&lights), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(set.handles[i], t[i]) << i;
    EXPECT_TRUE(Logged("Error: SetLights() called with more than 8 entries"));

    EXPECT_EQ(D3D9_SetLights(nullptr), 0);
    EXPECT_TRUE(Logged("Error: SetLights() called without a light set"));
    // A missing record leaves the current set as it was.
    EXPECT_EQ(set.handles[0], t[0]);
}

TEST_F(D3D9MeshTest, MatricesOneAndTwoAreKeptApart) {
    float one[16], two[16];
    // The two ranges, 0 to 15 and 100 to 115, do not overlap, so a matrix stored in or read from
    // the wrong place cannot pass.
    for (int i = 0; i < 16; ++i) {
        one[i] = float(i);
        two[i] = float(100 + i);
    }
    ASSERT_EQ(D3D9_SetMatrix(one, 1), 1);
    ASSERT_EQ(D3D9_SetMatrix(two, 2), 1);
    float out[16];
    ASSERT_EQ(D3D9_GetMatrix(out, 1), 1);
    EXPECT_EQ(std::vector<float>(out, out + 16), std::vector<float>(one, one + 16));
    ASSERT_EQ(D3D9_GetMatrix(out, 2), 1);
    EXPECT_EQ(std::vector<float>(out, out + 16), std::vector<float>(two, two + 16));

    for (std::int32_t which : {0, 3, -1}) {
        float untouched[16];
        // A marker value the driver has no reason to write. Finding it at both ends afterwards
        // shows that a refused read leaves the caller's array alone.
        std::fill(std::begin(untouched), std::end(untouched), -7.0f);
        EXPECT_EQ(D3D9_GetMatrix(untouched, which), 0) << which;
        EXPECT_EQ(untouched[0], -7.0f);
        EXPECT_EQ(untouched[15], -7.0f);
        EXPECT_EQ(D3D9_SetMatrix(one, which), 0) << which;
    }
    EXPECT_TRUE(Logged("Error: GetMatrix() called for a matrix other than 1 or 2"));
    EXPECT_TRUE(Logged("Error: SetMatrix() called for a matrix other than 1 or 2"));
    EXPECT_EQ(D3D9_SetMatrix(nullptr, 1), 0);
    EXPECT_EQ(D3D9_GetMatrix(nullptr, 1), 0);
    EXPECT_TRUE(Logged("Error: SetMatrix() called without a matrix"));

    ASSERT_EQ(D3D9_SetVector(1.5f, -2, 3), 1);
    EXPECT_EQ(std::vector<float>(DX::StoredVector(), DX::StoredVector() + 3), (std::vector<float>{1.5f, -2, 3}));
}

// --- water

TEST_F(D3D9MeshTest, WaterDrawsTheQuadWithItsConstantsAndStates) {
    // Fog is switched on, yet the water draw turns the fog state off and passes only the distances
    // on, in c7.
    ASSERT_EQ(D3D9_SetFog(1, 0x808080, 20.0f, 800.0f), 1);
    const D3D9_WaterRecord water{1, 2, 3, 10, 20, 51, 102, 153, 204, 0.8f, 0.3f, 0.7f};
    State().ClearCalls();
    ASSERT_EQ(D3D9_RenderWater(&water), 1);

    const auto draws = State().CallsNamed("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // Four vertices and two triangles: the quad is already in the driver's buffers, so the record
    // supplies constants and no geometry.
    EXPECT_EQ(draws[0].Args, (std::vector<std::int64_t>{D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2}));
    EXPECT_EQ(DX::ShaderPipeline::bound(), DX::GetShaderPipeline(4));
    EXPECT_EQ(Device().StreamStride(0), 24u);
    ASSERT_NE(Device().StreamSource(0), 0u);
    auto* quad = State().FindAs<testsupport::FakeVertexBuffer>(Device().StreamSource(0));
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->Bytes().size(), 4 * 24u);
    auto* quadIndices = State().FindAs<testsupport::FakeIndexBuffer>(Device().Indices());
    ASSERT_NE(quadIndices, nullptr);
    std::uint16_t six[6];
    std::memcpy(six, quadIndices->Bytes().data(), sizeof six);
    // The two triangles share the corners 0 and 2, so the quad is split along that diagonal.
    EXPECT_EQ(std::vector<std::uint16_t>(six, six + 6), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));

    // The position 1, 2, 3 arrives with its second and third components exchanged.
    ExpectNear(VertexConstant(4), {1, 3, 2, 0}, "c4");
    ExpectNear(VertexConstant(5), {0.005f, 0.0025f, 0.005f, 1.0f}, "c5");
    // Half of the 10 and 20 in the record, as a quad reaching equally far to both sides of its
    // centre needs.
    ExpectNear(VertexConstant(6), {5, 10, 0, 0}, "c6");
    ExpectNear(VertexConstant(7), {20, 800, 0, 0}, "c7");
    // Half of the record's 0.8. The colour below is divided by 255, so 51 becomes 0.2, and the
    // last two values, 0.3 and 0.7, each fill all four components of a register.
    ExpectNear(PixelConstant(0), {0.4f, 0, 0, 0}, "pixel c0");
    ExpectNear(PixelConstant(1), {0.2f, 0.4f, 0.6f, 0.8f}, "pixel c1");
    ExpectNear(PixelConstant(2), {0.7f, 0.7f, 0.7f, 0.7f}, "pixel c2");
    ExpectNear(PixelConstant(3), {0.3f, 0.3f, 0.3f, 0.3f}, "pixel c3");

    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, TRUE},           {D3DRS_ZWRITEENABLE, TRUE},       {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHABLENDENABLE, TRUE},  {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_FOGENABLE, FALSE},        {D3DRS_ALPHATESTENABLE, FALSE},   {D3DRS_CULLMODE, D3DCULL_NONE},
    };
    for (const auto& [state, value] : states) EXPECT_EQ(Device().RenderState(state), value) << state;
    for (DWORD sampler : {0u, 1u}) {
        EXPECT_EQ(Device().SamplerState(sampler, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP)) << sampler;
        EXPECT_EQ(Device().SamplerState(sampler, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP)) << sampler;
    }
}

TEST_F(D3D9MeshTest, WaterRefusesAMissingRecordAndReportsAFailedDraw) {
    EXPECT_EQ(D3D9_RenderWater(nullptr), 0);
    EXPECT_TRUE(Logged("Error: RenderWater() called without a water record"));

    // A record of zeros is accepted and gets as far as the draw call, so the 0 answered here comes
    // from the failure set up below.
    const D3D9_WaterRecord water{};
    State().FailOnce("DrawIndexedPrimitive", D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_RenderWater(&water), 0);
    EXPECT_TRUE(Logged("IDirect3DDevice9::DrawIndexedPrimitive failed: HRESULT = D3DERR_INVALIDCALL"));

    // Takes away the shared quad, so this part comes last: no water can be drawn afterwards in
    // this test. The draw then refuses with a message of its own.
    DX::WaterQuad_ReleaseVertexBuffer();
    EXPECT_EQ(D3D9_RenderWater(&water), 0);
    EXPECT_TRUE(Logged("Error: RenderWater() called without the water quad"));
}

}  // namespace
