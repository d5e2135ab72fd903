// Render and sampler state, geometry binding, clears and indexed draws.
//
// A draw links a program variant for its fixed-stage state once and keeps it, and
// tells GL only what differs from what the draw path last set there (the shadow below).
// Code that changes GL state behind the draw path calls ForgetGlState.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9_local.h"

namespace platform::d3d9::detail {
namespace {

// The comparison codes are consecutive in both APIs, so a subtraction and an addition map one to
// the other: D3DCMP_LESSEQUAL is 4, three past D3DCMP_NEVER, and GL_NEVER + 3 is GL_LEQUAL. Values
// outside the range, zero included, become GL_ALWAYS, so a bad state lets everything pass instead
// of giving GL an invalid enum.
GLenum CompareFunc(DWORD value) {
    // Direct3D's comparison order matches OpenGL's from NEVER to ALWAYS.
    if (value < D3DCMP_NEVER || value > D3DCMP_ALWAYS) return GL_ALWAYS;
    return static_cast<GLenum>(GL_NEVER + (value - D3DCMP_NEVER));
}

// Factors without a case of their own become GL_ONE, so GL never receives an enum it would reject.
// ApplyDrawState uses this for both the colour and the alpha factors.
GLenum BlendFactor(DWORD value) {
    switch (value) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

GLenum BlendOp(DWORD value) {
    switch (value) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// An unknown mode, zero included, falls back to GL_REPEAT, which is also what D3DTADDRESS_WRAP
// needs and why that mode has no case.
GLint AddressMode(DWORD value) {
    switch (value) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

// GL packs the minification and mip filters into one enum, where Direct3D keeps two states. A
// linear min with a point mip gives GL_LINEAR_MIPMAP_NEAREST. With any other mip value,
// D3DTEXF_NONE among them, the result is a filter without mipmaps, so GL samples the base level
// only.
GLint MinFilter(DWORD min, DWORD mip) {
    const bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == D3DTEXF_LINEAR || mip == D3DTEXF_ANISOTROPIC) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR : GL_NEAREST;
}

// The arguments glVertexAttribPointer takes for one element. The size is normally a component
// count of 1 to 4, but it may also be the enum GL_BGRA, so it must not be used to work out byte
// sizes.
struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

// Returns false and leaves the output untouched for types it has no mapping for; SetVertexInput
// then skips the element. GL accepts GL_BGRA as a size only with a type such as GL_UNSIGNED_BYTE
// and with normalization on, so those three values for D3DCOLOR belong together. UBYTE4 stays
// unnormalized: a byte of 3 reaches the program as 3.0, while UBYTE4N would give 3/255.
bool AttributeFormatOf(BYTE type, AttributeFormat& out) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: out = {1, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_FLOAT2: out = {2, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_FLOAT3: out = {3, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_FLOAT4: out = {4, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_D3DCOLOR: out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;  // B, G, R, A bytes
        case D3DDECLTYPE_UBYTE4: out = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
        case D3DDECLTYPE_SHORT2: out = {2, GL_SHORT, GL_FALSE}; return true;
        case D3DDECLTYPE_SHORT4: out = {4, GL_SHORT, GL_FALSE}; return true;
        case D3DDECLTYPE_UBYTE4N: out = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
        default: return false;
    }
}

}  // namespace

// The draw path's own types, named so that Device::DrawState may hold them.
namespace drawpath {

// A value the draw path last gave GL, or nothing known of it.
template <class T>
struct Known {
    T value{};
    bool known = false;
    // True when GL has to be told: it holds another value, or one not known here.
    bool Set(const T& want) {
        if (known && value == want) return false;
        value = want;
        known = true;
        return true;
    }
};

// One colour attachment as passed to glFramebufferTexture2D. Name 0 stands for an empty slot and
// detaches whatever was there. All three fields take part in the comparison, so another cube face
// or mip level of the same texture counts as a change.
struct Attachment {
    GLenum target;
    GLuint name;
    GLint level;
    bool operator==(const Attachment&) const = default;
};

// The programs sample stages 0 and 1 only; textures on later stages are never bound.
constexpr int kSampledStages = 2;
// The order is shared with GlShadow::Unit::bound: entry t there is the texture bound to target t
// of this table.
constexpr GLenum kTextureTargets[3] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D};

// What the draw path last set in GL: the context's state, and that of the framebuffer
// and vertex array the draw path binds. ForgetGlState drops all of it.
struct GlShadow {
    Known<GLuint> framebuffer, vertexArray, program, elements;
    Known<std::array<GLint, 4>> viewport, scissorRect;
    Known<std::array<float, 2>> depthRange;
    Known<bool> scissorTest, depthTest, cullFace, blend, stencilTest;
    Known<GLenum> depthFunc, cullSide, frontFace, polygonMode;
    Known<GLboolean> depthMask;
    Known<GLuint> stencilMask;
    Known<std::array<GLenum, 4>> blendFuncs;
    Known<std::array<GLenum, 2>> blendEquations;
    Known<std::array<GLboolean, 4>> colourMask;
    Known<std::array<float, 4>> clearColour;
    Known<float> clearDepth;
    Known<GLint> clearStencil;

    // Attachments of the draw framebuffer, with the surfaces they came from.
    Known<Attachment> colour[4];
    Known<GLuint> depth;
    Known<std::array<GLenum, 4>> drawBuffers;
    // Owners are kept only to be compared by address in ForgetShadowOf. Entries 0 to 3 belong to
    // the colour targets and entry 4 to the depth surface.
    const void* targetOwners[5] = {};
    bool completeKnown = false, complete = false;

    // Vertex arrays of the vertex array object, keyed by what they were set up from.
    bool inputKnown = false;
    const void* declaration = nullptr;
    IDirect3DVertexBuffer9* streams[4] = {};
    UINT offsets[4] = {}, strides[4] = {};
    // One bit for each of the 16 attribute locations that AttributeLocation hands out. While it is
    // unknown, SetVertexInput treats every array as possibly enabled.
    Known<std::uint16_t> enabledArrays;
    std::uint16_t defaultsSet = 0;  // disabled locations whose current value is Direct3D's default
    const void* indexOwner = nullptr;

    // GL keeps a separate binding for each texture target of a unit, so a 2D and a cube texture
    // can be bound to the same unit at once. All three are tracked, which lets SetTextureStages
    // clear the ones a stage no longer uses.
    struct Unit {
        Known<GLuint> bound[3];  // by kTextureTargets
        Known<GLuint> sampler;
        const void* owner = nullptr;  // the texture whose name is bound
    };
    Unit units[kSampledStages];
};

// A sampler object's parameters; the object is the draw path's own, so they outlive
// ForgetGlState. The key is what they were made from.
struct SamplerParams {
    bool keyKnown = false, keyTextured = false;
    std::array<DWORD, 14> keyStates{};
    Known<GLint> wrap[3], mag, min;
    Known<float> anisotropy;
};

// Every write to a register file gets a new version; a program remembers the version it
// was last given, and takes only the registers written since.
struct RegisterFile {
    explicit RegisterFile(int count) : written(static_cast<size_t>(count), 0) {}
    void Mark(UINT start, UINT count) {
        ++version;
        std::fill_n(written.begin() + start, count, version);
    }
    std::uint64_t version = 0;
    std::vector<std::uint64_t> written;
};

struct ProgramKey {
    DWORD vertex, pixel, variant;
    bool operator==(const ProgramKey&) const = default;
};

// The shifts only spread the three parts over 64 bits. Keys whose bits overlap may share a hash,
// which costs time but not correctness, since the map still compares all three fields.
struct ProgramKeyHash {
    size_t operator()(const ProgramKey& key) const {
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(key.vertex) << 40) ^
                                          (static_cast<std::uint64_t>(key.pixel) << 20) ^ key.variant);
    }
};

// A linked variant, the locations of its uniforms, and what they were last given.
struct DrawProgram {
    GLuint name = 0;  // 0: the link failed, and is not tried again
    std::vector<GLint> vc, pc;  // location of each register; -1 past what the program reads
    GLint halfPixel = -1, alphaRef = -1, fogColour = -1, constant[2] = {-1, -1};
    std::uint64_t vcHeld = 0, pcHeld = 0;
    Known<std::array<float, 2>> halfPixelValue;
    Known<float> alphaRefValue;
    Known<std::array<float, 4>> fogValue, constantValue[2];
};

}  // namespace drawpath

using namespace drawpath;

namespace {

// Enables or disables a GL capability only when its shadow differs or is unknown, so repeated
// draws with the same state cost a comparison and no GL call.
void SetEnabled(Known<bool>& shadow, GLenum cap, bool on) {
    if (!shadow.Set(on)) return;
    if (on) {
        gl.Enable(cap);
    } else {
        gl.Disable(cap);
    }
}

// Asks for each element by name, such as "vc[0]", "vc[1]", and stops at the first that GL does not
// know. With registers 0 to 11 active, the query for "[12]" fails and that entry and all later
// ones stay -1. The vector still has one entry for every register, so it can be indexed with any
// register number.
std::vector<GLint> RegisterLocations(GLuint program, const char* array, int count) {
    std::vector<GLint> locations(static_cast<size_t>(count), -1);
    char name[16];
    for (int r = 0; r < count; ++r) {
        std::snprintf(name, sizeof name, "%s[%d]", array, r);
        locations[static_cast<size_t>(r)] = gl.GetUniformLocation(program, name);
        if (locations[static_cast<size_t>(r)] < 0) break;  // the array ends where the program stops reading
    }
    return locations;
}

// One call for the span of registers written since the program last took them.
void UploadRegisters(const RegisterFile& file, std::uint64_t& held, const std::vector<GLint>& locations,
                     const float* values) {
    // The version covers the whole file, so this one comparison settles the usual case of nothing
    // written since this program's last draw, without scanning the registers.
    if (held == file.version) return;
    const int count = static_cast<int>(file.written.size());
    int first = -1, last = -1;
    for (int r = 0; r < count; ++r) {
        if (file.written[static_cast<size_t>(r)] > held) {
            if (first < 0) first = r;
            last = r;
        }
    }
    // The version is taken over even when nothing is sent below. If the first changed register
    // lies past what the program reads, so do all the later ones, and scanning them again on the
    // next draw would find nothing more.
    held = file.version;
    if (first < 0 || locations[static_cast<size_t>(first)] < 0) return;
    // The span also carries registers in between that did not change. With writes to registers 2
    // and 7, six registers go out, starting at float 8 of the values; 3 to 6 merely repeat what
    // the program holds. A span that runs past the end of the active array is allowed, as GL
    // ignores the excess elements.
    gl.Uniform4fv(locations[static_cast<size_t>(first)], last - first + 1, values + static_cast<size_t>(first) * 4);
}

}  // namespace

// Everything the draw path remembers between calls, with three lifetimes: the shadow is dropped by
// ForgetGlState, the programs by DropPrograms, and the sampler parameters and register versions
// stay as long as this object does.
struct Device::DrawState {
    GlShadow shadow;
    SamplerParams samplers[Device::kSamplers];
    std::unordered_map<ProgramKey, DrawProgram, ProgramKeyHash> programs;
    ProgramKey lastKey{0, 0, 0};
    // Points into the map above. An unordered_map keeps its elements in place when it grows, so
    // adding variants does not invalidate this; clearing the map does, and DropPrograms resets it
    // for that reason.
    DrawProgram* last = nullptr;
    int builds = 0;
    RegisterFile vertexFile{Device::kVertexConstants}, pixelFile{Device::kPixelConstants};
};

Device::DrawState* Device::NewDrawState() { return new DrawState(); }

// The type is complete only in this file, so both its creation and its deletion have to be here.
// Deleting it releases memory but no GL program; DropPrograms has to run first for that.
void Device::DrawStateDeleter::operator()(DrawState* state) const { delete state; }

// Deletes the linked programs and the pointer and binding that refer to them, so the next draw
// links afresh. It does not make the context current itself, so the caller must have done so. The
// register versions may stay, because a new program starts at version 0 and takes every register
// written so far.
void Device::DropPrograms() {
    for (auto& entry : draw_->programs) {
        if (entry.second.name != 0) gl.DeleteProgram(entry.second.name);
    }
    draw_->programs.clear();
    draw_->last = nullptr;
    draw_->shadow.program = {};
}

// Counts every attempt to link a variant, failed ones included. DropPrograms does not reset it, so
// variants linked again afterwards are counted again.
int Device::ProgramsBuilt() const { return draw_->builds; }

// Makes every shadowed value unknown, so the next draw or clear sends again each one it needs.
// Nothing is sent to GL here, and the parameters and uniforms stored in sampler and program
// objects stay remembered.
void Device::ForgetGlState() { draw_->shadow = GlShadow{}; }

void Device::ForgetShadowOf(const void* object) {
    // Empty slots are stored as null owners, so a null argument would match them and drop shadows
    // that are still right.
    if (object == nullptr) return;
    GlShadow& s = draw_->shadow;
    // A deleted texture is unbound from every unit, a deleted buffer from the bound vertex
    // array and a deleted attachment from the bound framebuffer; a new object may then
    // get the same name.
    for (GlShadow::Unit& unit : s.units) {
        // The whole unit is forgotten, sampler included, which costs at most a few repeated binds
        // on the next draw.
        if (unit.owner == object) unit = GlShadow::Unit{};
    }
    bool input = s.declaration == object;
    for (IDirect3DVertexBuffer9* stream : s.streams) input = input || static_cast<const void*>(stream) == object;
    // Only the record of what the arrays were set up from is dropped. The enabled bits stay known,
    // so the next setup repeats the pointers but switches only the arrays that differ.
    if (input) s.inputKnown = false;
    if (s.indexOwner == object) {
        s.elements = {};
        s.indexOwner = nullptr;
    }
    // One match drops every attachment, not just the one that went, and the completeness result
    // with them. BindTargets then attaches and checks all of it again. All owners are cleared at
    // that point, so the loop has nothing left to find.
    for (const void* owner : s.targetOwners) {
        if (owner != object) continue;
        for (auto& colour : s.colour) colour = {};
        s.depth = {};
        s.drawBuffers = {};
        s.completeKnown = false;
        for (const void*& o : s.targetOwners) o = nullptr;
        break;
    }
}

// The programs and their linking are in d3d9_programs.cpp.

int AttributeLocation(BYTE usage, BYTE usageIndex) {
    switch (usage) {
        case D3DDECLUSAGE_POSITION: return usageIndex == 0 ? 0 : -1;
        case D3DDECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 1 : -1;
        case D3DDECLUSAGE_BLENDINDICES: return usageIndex == 0 ? 2 : -1;
        case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? 3 : -1;
        case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? 4 + usageIndex : -1;
        case D3DDECLUSAGE_TEXCOORD: return usageIndex < 8 ? 6 + usageIndex : -1;
        case D3DDECLUSAGE_TANGENT: return usageIndex == 0 ? 14 : -1;
        case D3DDECLUSAGE_BINORMAL: return usageIndex == 0 ? 15 : -1;
        default: return -1;
    }
}

// Packs Direct3D's two sampler ranges into one: 0 to 15 stay as they are, and the four vertex
// samplers, which start at 257, become 16 to 19. Everything else, such as the displacement map
// sampler 256, returns -1 and is refused by the setters.
int Device::SamplerSlot(DWORD sampler) {
    if (sampler < 16) return static_cast<int>(sampler);
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4) {
        return 16 + static_cast<int>(sampler - D3DVERTEXTEXTURESAMPLER0);
    }
    return -1;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // States with no OpenGL meaning here are kept, so that the caller's view stays whole.
    if (state < renderStates_.size()) renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const int slot = SamplerSlot(sampler);
    // Sampler state types run from 1 to D3DSAMP_DMAPOFFSET, which is 13, and index the 14 entries
    // of a slot directly; entry 0 has no meaning.
    if (slot < 0 || type == 0 || type > D3DSAMP_DMAPOFFSET) return D3DERR_INVALIDCALL;
    samplerStates_[slot][type] = value;
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    const int slot = SamplerSlot(sampler);
    if (slot < 0) return D3DERR_INVALIDCALL;
    // A texture with no store behind it cannot be drawn from, so it is refused here and the slot
    // keeps its earlier texture. Null is accepted and empties the slot.
    if (texture != nullptr && StoreOf(texture) == nullptr) return D3DERR_INVALIDCALL;
    textures_[slot] = texture;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    // The checked cast happens once, when the object is set, so that the draw can use a plain
    // static_cast on the stored pointer. The other setters for buffers and shaders follow the same
    // rule.
    if (declaration != nullptr && dynamic_cast<VertexDeclaration*>(declaration) == nullptr) return D3DERR_INVALIDCALL;
    declaration_ = declaration;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    // Four streams are supported, matching the streams, offsets and strides compared in the
    // shadow. Nothing reaches GL here; SetVertexInput notices the change at the next draw.
    if (stream >= 4) return D3DERR_INVALIDCALL;
    if (buffer != nullptr && dynamic_cast<VertexBuffer*>(buffer) == nullptr) return D3DERR_INVALIDCALL;
    streams_[stream] = buffer;
    streamOffsets_[stream] = offset;
    streamStrides_[stream] = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    if (buffer != nullptr && dynamic_cast<IndexBuffer*>(buffer) == nullptr) return D3DERR_INVALIDCALL;
    indices_ = buffer;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    if (shader != nullptr && dynamic_cast<VertexShader*>(shader) == nullptr) return D3DERR_INVALIDCALL;
    vertexShader_ = shader;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    if (shader != nullptr && dynamic_cast<PixelShader*>(shader) == nullptr) return D3DERR_INVALIDCALL;
    pixelShader_ = shader;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) {
    // The count is compared with the room left and not added to the start, because the sum could
    // wrap: 4 + 0xFFFFFFFF is 3 in 32 bits. The subtraction cannot go below zero, since the test
    // before it has already limited the start.
    if (data == nullptr || startRegister > kVertexConstants || vector4Count > kVertexConstants - startRegister) {
        return D3DERR_INVALIDCALL;
    }
    float* into = vertexConstants_.data() + startRegister * 4;
    const size_t bytes = vector4Count * 4 * sizeof(float);
    // The comparison is of raw bytes, so it also treats a count of zero as unchanged and returns
    // before any version is used up.
    if (std::memcmp(into, data, bytes) == 0) return D3D_OK;  // the programs already have these
    std::memcpy(into, data, bytes);
    // Marking only advances the version. The values reach GL at the next draw, through
    // UploadRegisters, for whichever program that draw uses, and other programs catch up when
    // their turn comes.
    draw_->vertexFile.Mark(startRegister, vector4Count);
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) {
    if (data == nullptr || startRegister > kPixelConstants || vector4Count > kPixelConstants - startRegister) {
        return D3DERR_INVALIDCALL;
    }
    float* into = pixelConstants_.data() + startRegister * 4;
    const size_t bytes = vector4Count * 4 * sizeof(float);
    // Without this test, an identical write would raise the version and make every program that
    // reads these registers upload them again.
    if (std::memcmp(into, data, bytes) == 0) return D3D_OK;
    std::memcpy(into, data, bytes);
    draw_->pixelFile.Mark(startRegister, vector4Count);
    return D3D_OK;
}

// Makes the context current and brings the one draw framebuffer in line with the current targets.
// Clear and the indexed draw both start their GL work here, so the calls they make later rely on
// it. The result is left in the shadow's complete flag, which the draw tests.
void Device::BindTargets() {
    MakeCurrent();
    GlShadow& s = draw_->shadow;
    // Attachments and draw buffers are state of the bound framebuffer object, so this bind has to
    // come before any of the calls below.
    if (s.framebuffer.Set(drawFbo_)) gl.BindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    bool changed = !s.completeKnown;
    std::array<GLenum, 4> buffers = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int i = 0; i < 4; ++i) {
        auto* surface = static_cast<Surface*>(targets_[i]);
        const GLenum attachment = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
        const Attachment want = surface != nullptr ? Attachment{surface->attachTarget(), surface->glName(), surface->attachLevel()}
                                                   : Attachment{GL_TEXTURE_2D, 0, 0};
        if (s.colour[i].Set(want)) {
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, want.target, want.name, want.level);
            changed = true;
        }
        s.targetOwners[i] = surface;
        // Empty slots stay GL_NONE in the list, so an output keeps its index: with targets 0 and 2
        // set, the list is attachment 0, none, attachment 2, none.
        if (surface != nullptr) buffers[i] = attachment;
    }
    if (s.drawBuffers.Set(buffers)) {
        gl.DrawBuffers(4, buffers.data());
        changed = true;
    }
    auto* depth = static_cast<Surface*>(depthSurface_);
    const GLuint depthName = depth != nullptr ? depth->glName() : 0;
    if (s.depth.Set(depthName)) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthName);
        changed = true;
    }
    s.targetOwners[4] = depth;
    if (changed) {
        // The status query can be costly in a driver, so it runs only after an attachment or the
        // draw buffer list changed, or when the last answer was dropped.
        s.complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        s.completeKnown = true;
    }
}

// Checks its arguments before touching GL, prepares the write masks and clear values for the
// requested buffers, then clears each rectangle after clipping it to the viewport. With no
// rectangles it clears the viewport area.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if ((flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0) return D3DERR_INVALIDCALL;
    if (count > 0 && rects == nullptr) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depthSurface_ == nullptr) return D3DERR_INVALIDCALL;
    BindTargets();
    GlShadow& s = draw_->shadow;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        // glClear obeys the write masks, while a Direct3D clear ignores the render states for
        // them, so the masks are opened here and for depth and stencil below. The shadow records
        // that, and ApplyDrawState puts the colour and depth masks back on the next draw if they
        // differ.
        if (s.colourMask.Set({GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE})) gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // D3DCOLOR holds alpha, red, green and blue from the top byte down. 0x80FF4000 gives red
        // 1.0, green 64/255 or about 0.25, blue 0 and alpha 128/255 or about 0.5.
        const std::array<float, 4> colour = {static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                                             static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                                             static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f};
        if (s.clearColour.Set(colour)) gl.ClearColor(colour[0], colour[1], colour[2], colour[3]);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        if (s.depthMask.Set(GL_TRUE)) gl.DepthMask(GL_TRUE);
        const float depth = std::clamp(z, 0.0f, 1.0f);
        if (s.clearDepth.Set(depth)) gl.ClearDepth(depth);
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        if (s.stencilMask.Set(0xFF)) gl.StencilMask(0xFF);
        const auto value = static_cast<GLint>(stencil & 0xFF);
        if (s.clearStencil.Set(value)) gl.ClearStencil(value);
    }
    // A rectangle that is every attachment whole needs no scissor.
    LONG wholeW = -1, wholeH = -1;
    // Attachments of different sizes rule out the shortcut. With an 800x600 target and a 1024x1024
    // depth surface, clearing 800x600 covers only part of the depth surface, so the scissor has to
    // stay on.
    bool sameSize = true;
    auto measure = [&](const IDirect3DSurface9* surface) {
        if (surface == nullptr) return;
        const auto* s = static_cast<const Surface*>(surface);
        const auto w = static_cast<LONG>(s->width()), h = static_cast<LONG>(s->height());
        if (wholeW < 0) {
            wholeW = w;
            wholeH = h;
        } else if (w != wholeW || h != wholeH) {
            sameSize = false;
        }
    };
    for (const IDirect3DSurface9* target : targets_) measure(target);
    measure(depthSurface_);
    const LONG vx0 = static_cast<LONG>(viewport_.X), vy0 = static_cast<LONG>(viewport_.Y);
    const LONG vx1 = vx0 + static_cast<LONG>(viewport_.Width), vy1 = vy0 + static_cast<LONG>(viewport_.Height);
    auto clearRect = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
        // Rectangles are half open and limited to the viewport. With a 640x480 viewport at the
        // origin, (600, 400) to (700, 500) becomes (600, 400) to (640, 480), a scissor of 40 by
        // 80. One that lies outside comes out empty and is skipped.
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        if (x1 <= x0 || y1 <= y0) return;
        const bool whole = sameSize && x0 == 0 && y0 == 0 && x1 == wholeW && y1 == wholeH;
        SetEnabled(s.scissorTest, GL_SCISSOR_TEST, !whole);
        const std::array<GLint, 4> rect = {static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLint>(x1 - x0),
                                           static_cast<GLint>(y1 - y0)};
        // The test for a whole clear comes before Set, so the shadow never records a rectangle
        // that was not sent to GL.
        if (!whole && s.scissorRect.Set(rect)) gl.Scissor(rect[0], rect[1], rect[2], rect[3]);  // rows top-down, as in Direct3D
        gl.Clear(mask);
    };
    if (count == 0) {
        clearRect(vx0, vy0, vx1, vy1);
    } else {
        for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    // The scissor is left off, as the passes outside the draw path expect.
    SetEnabled(s.scissorTest, GL_SCISSOR_TEST, false);
    return D3D_OK;
}

namespace {

// Links one variant and looks up every uniform the draw may set. On failure it returns early with
// name 0 and empty location lists, so a caller must test the name before using the rest.
DrawProgram BuildProgram(DWORD vertexId, DWORD pixelId, DWORD variant) {
    DrawProgram program;
    const std::string pixel = PixelProgramSource(pixelId, variant);
    program.name = LinkProgram(VertexProgramSource(vertexId), pixel.empty() ? nullptr : pixel.c_str());
    if (program.name == 0) return program;
    program.vc = RegisterLocations(program.name, "vc", Device::kVertexConstants);
    program.pc = RegisterLocations(program.name, "pc", Device::kPixelConstants);
    program.halfPixel = gl.GetUniformLocation(program.name, "kv_halfPixel");
    program.alphaRef = gl.GetUniformLocation(program.name, "kv_alphaRef");
    program.fogColour = gl.GetUniformLocation(program.name, "kv_fogColor");
    program.constant[0] = gl.GetUniformLocation(program.name, "kv_const0");
    program.constant[1] = gl.GetUniformLocation(program.name, "kv_const1");
    return program;
}

// The same decoding the programs do, for a colour that reaches them decoded.
float FromSrgb(float c) { return c >= 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f; }

// The colour a stage samples whatever its coordinates: its texture holds one colour and
// no address mode reaches the border colour.
bool ConstantStage(const TextureStore* store, const std::array<DWORD, 14>& ss, std::array<float, 4>& rgba) {
    // The third address mode is not tested, because the draw asks this only for 2D textures, which
    // have two coordinates. A border mode on either of those could bring in the border colour, so
    // the stage must then be sampled normally.
    if (store == nullptr || ss[D3DSAMP_ADDRESSU] == D3DTADDRESS_BORDER || ss[D3DSAMP_ADDRESSV] == D3DTADDRESS_BORDER ||
        !store->UniformColour(rgba)) {
        return false;
    }
    // Only red, green and blue are decoded; alpha is linear in an sRGB texture.
    if (ss[D3DSAMP_SRGBTEXTURE] != 0) {
        for (int i = 0; i < 3; ++i) rgba[static_cast<size_t>(i)] = FromSrgb(rgba[static_cast<size_t>(i)]);
    }
    return true;
}

void SetSamplerParams(SamplerParams& p, GLuint sampler, bool textured, const std::array<DWORD, 14>& ss,
                      float maxAnisotropy) {
    // The textured flag is part of the key because an empty stage gets other parameters from the
    // same states.
    if (p.keyKnown && p.keyTextured == textured && p.keyStates == ss) return;
    p.keyKnown = true;
    p.keyTextured = textured;
    p.keyStates = ss;
    if (!textured) {
        // The programs read an empty stage as white without a lookup; the stage still
        // gets the cheapest filter, so that nothing anisotropic is left on it.
        if (p.mag.Set(GL_NEAREST)) gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (p.min.Set(GL_NEAREST)) gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // The limit is tested before Set, and the anisotropy parameter is left alone unless the
        // limit exceeds 1.
        if (maxAnisotropy > 1.0f && p.anisotropy.Set(1.0f)) gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, 1.0f);
        return;
    }
    const GLenum wraps[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    const DWORD modes[3] = {ss[D3DSAMP_ADDRESSU], ss[D3DSAMP_ADDRESSV], ss[D3DSAMP_ADDRESSW]};
    for (int i = 0; i < 3; ++i) {
        const GLint mode = AddressMode(modes[i]);
        if (p.wrap[i].Set(mode)) gl.SamplerParameteri(sampler, wraps[i], mode);
    }
    // Magnification has no mip choice, so just two filters remain: point and none give nearest,
    // and everything else, anisotropic included, gives linear.
    const GLint mag = ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT || ss[D3DSAMP_MAGFILTER] == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
    if (p.mag.Set(mag)) gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag);
    const GLint min = MinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]);
    if (p.min.Set(min)) gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
    if (maxAnisotropy > 1.0f) {
        const bool anisotropic = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // The requested amount is held between 1 and the device's limit: 16 with a limit of 8
        // gives 8, and 0 gives 1, as GL rejects values below 1.
        const float amount =
            anisotropic ? std::clamp(static_cast<float>(ss[D3DSAMP_MAXANISOTROPY]), 1.0f, maxAnisotropy) : 1.0f;
        if (p.anisotropy.Set(amount)) gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, amount);
    }
}

// The value a program input reads when no array is enabled at its location. The locations follow
// AttributeLocation: 0 is the position, 4 and 5 are the two colours and 6 is the first texture
// coordinate.
struct DefaultAttribute {
    GLuint location;
    float value[4];
};
// What a declaration leaves out reads as Direct3D's defaults: white colour, w = 1.
constexpr DefaultAttribute kDefaultAttributes[] = {
    {0, {0.0f, 0.0f, 0.0f, 1.0f}},
    {4, {1.0f, 1.0f, 1.0f, 1.0f}},
    {5, {0.0f, 0.0f, 0.0f, 0.0f}},
    {6, {0.0f, 0.0f, 0.0f, 1.0f}},
};

}  // namespace

// Translates the render states and viewport into GL state, through the shadow. States that have no
// effect while their feature is off, such as the depth function or blend factors, are not looked
// at then, so they stay as GL last had them and are compared again when the feature comes back on.
void Device::ApplyDrawState() {
    const auto& rs = renderStates_;
    GlShadow& s = draw_->shadow;
    const std::array<GLint, 4> viewport = {static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                                           static_cast<GLint>(viewport_.Width), static_cast<GLint>(viewport_.Height)};
    if (s.viewport.Set(viewport)) gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (s.depthRange.Set({viewport_.MinZ, viewport_.MaxZ})) gl.DepthRange(viewport_.MinZ, viewport_.MaxZ);
    SetEnabled(s.scissorTest, GL_SCISSOR_TEST, false);
    // Without a depth surface the test is switched off whatever the render state says. GL also
    // writes no depth while the test is off, so the depth mask below matters only when it is on.
    const bool depth = rs[D3DRS_ZENABLE] != FALSE && depthSurface_ != nullptr;
    SetEnabled(s.depthTest, GL_DEPTH_TEST, depth);
    if (depth && s.depthFunc.Set(CompareFunc(rs[D3DRS_ZFUNC]))) gl.DepthFunc(s.depthFunc.value);
    if (s.depthMask.Set(rs[D3DRS_ZWRITEENABLE] != FALSE ? GL_TRUE : GL_FALSE)) gl.DepthMask(s.depthMask.value);
    // Rows run top-down, so a triangle clockwise on screen is counter-clockwise to OpenGL.
    if (s.frontFace.Set(GL_CCW)) gl.FrontFace(GL_CCW);
    const bool cull = rs[D3DRS_CULLMODE] != D3DCULL_NONE;
    SetEnabled(s.cullFace, GL_CULL_FACE, cull);
    // As clockwise triangles count as front faces here, D3DCULL_CW removes GL_FRONT, and any other
    // culling value removes GL_BACK.
    if (cull && s.cullSide.Set(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK)) gl.CullFace(s.cullSide.value);
    const GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                        : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                  : GL_FILL;
    if (s.polygonMode.Set(fill)) gl.PolygonMode(GL_FRONT_AND_BACK, fill);
    const bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    SetEnabled(s.blend, GL_BLEND, blend);
    if (blend) {
        // GL takes separate colour and alpha settings in one call. When Direct3D's separate alpha
        // blending is off, the colour settings are used for both, and the alpha render states are
        // ignored.
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
        const std::array<GLenum, 4> funcs = {BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]),
                                             BlendFactor(separate ? rs[D3DRS_SRCBLENDALPHA] : rs[D3DRS_SRCBLEND]),
                                             BlendFactor(separate ? rs[D3DRS_DESTBLENDALPHA] : rs[D3DRS_DESTBLEND])};
        if (s.blendFuncs.Set(funcs)) gl.BlendFuncSeparate(funcs[0], funcs[1], funcs[2], funcs[3]);
        const std::array<GLenum, 2> equations = {BlendOp(rs[D3DRS_BLENDOP]),
                                                 BlendOp(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP])};
        if (s.blendEquations.Set(equations)) gl.BlendEquationSeparate(equations[0], equations[1]);
    }
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    // The mask has one bit each for red, green, blue and alpha, from the lowest up. A value of 7
    // writes the colour and leaves the alpha in the target alone. The one mask goes to all draw
    // buffers.
    auto bit = [mask](DWORD b) { return static_cast<GLboolean>((mask & b) != 0 ? GL_TRUE : GL_FALSE); };
    const std::array<GLboolean, 4> colourMask = {bit(1), bit(2), bit(4), bit(8)};
    if (s.colourMask.Set(colourMask)) gl.ColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    SetEnabled(s.stencilTest, GL_STENCIL_TEST, false);  // the engine never enables stencil
}

// Takes one store per sampler slot, null for an empty one. Parameters are kept up to date on the
// sampler objects of every slot, while textures and samplers are bound only for the stages the
// programs sample.
void Device::SetTextureStages(TextureStore* const* stores) {
    for (int slot = 0; slot < kSamplers; ++slot) {
        SetSamplerParams(draw_->samplers[slot], samplers_[slot], stores[slot] != nullptr, samplerStates_[slot],
                         maxAnisotropy_);
    }
    // Uploads leave another unit active, so the first bind of a draw picks its own.
    int active = -1;
    for (int slot = 0; slot < kSampledStages; ++slot) {
        GlShadow::Unit& unit = draw_->shadow.units[slot];
        const TextureStore* store = stores[slot];
        for (int t = 0; t < 3; ++t) {
            // Each target of the unit gets either the stage's texture or 0. When a stage goes from
            // a 2D to a cube texture, the 2D binding is cleared and the cube binding set, so the
            // old texture does not linger on the unit.
            const GLuint want = store != nullptr && store->target() == kTextureTargets[t] ? store->texture() : 0;
            if (!unit.bound[t].Set(want)) continue;
            if (active != slot) {
                gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + slot));
                active = slot;
            }
            gl.BindTexture(kTextureTargets[t], want);
        }
        unit.owner = store != nullptr ? textures_[slot] : nullptr;
        // glBindSampler takes the unit as an argument, so unlike the texture binds it does not
        // depend on the active unit.
        if (unit.sampler.Set(samplers_[slot])) gl.BindSampler(static_cast<GLuint>(slot), samplers_[slot]);
    }
}

// Points the vertex array object at the current streams, or returns false before touching GL if
// the declaration reads stream 0 and no buffer is set there. A missing buffer on another stream is
// tolerated: its attributes are left disabled and read a constant value.
bool Device::SetVertexInput(const std::vector<D3DVERTEXELEMENT9>& elements) {
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Stream == 0 && streams_[0] == nullptr) return false;
    }
    GlShadow& s = draw_->shadow;
    if (s.vertexArray.Set(vao_)) gl.BindVertexArray(vao_);
    // The pointers depend on the declaration and on the buffer, offset and stride of each stream,
    // so if none of these changed since the last setup, the whole rebuild is skipped.
    bool same = s.inputKnown && s.declaration == declaration_;
    for (int i = 0; same && i < 4; ++i) {
        same = s.streams[i] == streams_[i] && s.offsets[i] == streamOffsets_[i] && s.strides[i] == streamStrides_[i];
    }
    if (!same) {
        std::uint16_t wanted = 0;
        // The array buffer binding is not shadowed, so each rebuild starts from an assumed 0 and
        // binds the first buffer it needs. The bind must precede the pointer call, because
        // glVertexAttribPointer captures the buffer bound at that moment.
        GLuint buffer = 0;
        for (const D3DVERTEXELEMENT9& e : elements) {
            auto* vb = static_cast<VertexBuffer*>(streams_[e.Stream]);
            AttributeFormat format{};
            const int location = AttributeLocation(e.Usage, e.UsageIndex);
            if (vb == nullptr || location < 0 || !AttributeFormatOf(e.Type, format)) continue;
            // A byte offset into the buffer, which GL takes in the form of a pointer. A stream
            // offset of 64 and an element offset of 12 give 76.
            const std::uint64_t start = streamOffsets_[e.Stream] + e.Offset;
            if (buffer != vb->store.name()) {
                buffer = vb->store.name();
                gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
            }
            gl.VertexAttribPointer(static_cast<GLuint>(location), format.size, format.type, format.normalized,
                                   static_cast<GLsizei>(streamStrides_[e.Stream]),
                                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(start)));
            wanted = static_cast<std::uint16_t>(wanted | (1u << location));
        }
        // When the enabled set is unknown, every array is taken as possibly on, so each location
        // gets an explicit enable or disable. When known, only differences are sent: going from
        // 0x0041 to 0x0011 enables location 4, disables 6 and leaves 0 alone.
        const std::uint16_t was = s.enabledArrays.known ? s.enabledArrays.value : 0xFFFF;
        for (GLuint location = 0; location < 16; ++location) {
            const bool on = (wanted >> location) & 1u;
            const bool maybeOn = (was >> location) & 1u;
            const bool knownOff = s.enabledArrays.known && !maybeOn;
            if (on && !(s.enabledArrays.known && maybeOn)) gl.EnableVertexAttribArray(location);
            if (!on && !knownOff) gl.DisableVertexAttribArray(location);
        }
        s.enabledArrays.Set(wanted);
        // GL leaves the current value of an attribute unspecified after a draw that read it from
        // an array. Clearing the bit makes the loop below set the default again once that array is
        // disabled.
        s.defaultsSet = static_cast<std::uint16_t>(s.defaultsSet & ~wanted);
        s.inputKnown = true;
        s.declaration = declaration_;
        for (int i = 0; i < 4; ++i) {
            s.streams[i] = streams_[i];
            s.offsets[i] = streamOffsets_[i];
            s.strides[i] = streamStrides_[i];
        }
    }
    for (const DefaultAttribute& d : kDefaultAttributes) {
        const auto bit = static_cast<std::uint16_t>(1u << d.location);
        if ((s.enabledArrays.value & bit) != 0 || (s.defaultsSet & bit) != 0) continue;
        gl.VertexAttrib4f(d.location, d.value[0], d.value[1], d.value[2], d.value[3]);
        s.defaultsSet = static_cast<std::uint16_t>(s.defaultsSet | bit);
    }
    return true;
}

// Asks GL itself and not the shadow, so the answer shows what the sampler object really holds. It
// returns false for slots past the 16 pixel samplers and leaves the outputs as they were. Nearest
// is reported only if both filters are plain GL_NEAREST; a nearest filter with mipmaps does not
// count.
bool Device::ReadSamplerFiltering(DWORD sampler, float& anisotropy, bool& nearest) {
    if (sampler >= 16) return false;
    MakeCurrent();
    GLint minFilter = 0, magFilter = 0;
    gl.GetSamplerParameteriv(samplers_[sampler], GL_TEXTURE_MIN_FILTER, &minFilter);
    gl.GetSamplerParameteriv(samplers_[sampler], GL_TEXTURE_MAG_FILTER, &magFilter);
    anisotropy = 1.0f;
    if (maxAnisotropy_ > 1.0f) gl.GetSamplerParameterfv(samplers_[sampler], GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    nearest = minFilter == GL_NEAREST && magFilter == GL_NEAREST;
    return true;
}

// Checks the arguments, binds the targets, picks the program variant, then brings vertex input,
// uniforms, render state and textures up to date before the draw call. An early return after GL
// was touched does no harm to later draws, since the shadow records each change as it is made.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT numVertices,
                                     UINT startIndex, UINT primitiveCount) {
    GLenum mode = GL_TRIANGLES;
    UINT count = 0;
    // Turns primitives into an index count: two triangles take 6 indices as a list but 4 as a
    // strip or fan, where each one after the first adds a single index.
    switch (type) {
        case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; count = primitiveCount * 3; break;
        case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; count = primitiveCount + 2; break;
        case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; count = primitiveCount + 2; break;
        case D3DPT_LINELIST: mode = GL_LINES; count = primitiveCount * 2; break;
        case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; count = primitiveCount + 1; break;
        default: return D3DERR_INVALIDCALL;
    }
    if (primitiveCount == 0 || numVertices == 0 || baseVertexIndex < 0) return D3DERR_INVALIDCALL;
    auto* ib = static_cast<IndexBuffer*>(indices_);
    auto* decl = static_cast<VertexDeclaration*>(declaration_);
    if (ib == nullptr || decl == nullptr || targets_[0] == nullptr) return D3DERR_INVALIDCALL;
    const UINT indexSize = ib->format == D3DFMT_INDEX32 ? 4 : 2;
    // The range is checked in indices, and the sum is done in 64 bits so that a large start cannot
    // wrap it. A 100-byte buffer of 16-bit indices holds 50, so a start of 48 with a count of 3 is
    // refused.
    if (static_cast<std::uint64_t>(startIndex) + count > ib->store.length() / indexSize) return D3DERR_INVALIDCALL;

    const DWORD vsId = vertexShader_ != nullptr ? static_cast<VertexShader*>(vertexShader_)->id
                                                : static_cast<DWORD>(ShaderProgram::ScreenVertex);
    const DWORD psId = pixelShader_ != nullptr ? static_cast<PixelShader*>(pixelShader_)->id
                                               : static_cast<DWORD>(ShaderProgram::ModulatePixel);
    BindTargets();
    if (!draw_->shadow.complete) return D3DERR_INVALIDCALL;

    TextureStore* stores[kSamplers];
    for (int slot = 0; slot < kSamplers; ++slot) stores[slot] = textures_[slot] != nullptr ? StoreOf(textures_[slot]) : nullptr;
    DWORD variant = 0;
    // Only a 2D texture marks its stage as textured; with a cube or volume texture the bit stays
    // clear.
    if (stores[0] != nullptr && stores[0]->target() == GL_TEXTURE_2D) variant |= kVariantTex0;
    if (stores[1] != nullptr && stores[1]->target() == GL_TEXTURE_2D) variant |= kVariantTex1;
    if (samplerStates_[0][D3DSAMP_SRGBTEXTURE] != 0) variant |= kVariantSrgbTex0;
    if (samplerStates_[1][D3DSAMP_SRGBTEXTURE] != 0) variant |= kVariantSrgbTex1;
    std::array<float, 4> constants[2] = {};
    for (int stage = 0; stage < 2; ++stage) {
        const DWORD textured = stage == 0 ? kVariantTex0 : kVariantTex1;
        // The flag goes into the variant but the colour does not: it is sent as a uniform further
        // down. Textures of different single colours can therefore share one program.
        if ((variant & textured) != 0 && ConstantStage(stores[stage], samplerStates_[stage], constants[stage])) {
            variant |= stage == 0 ? kVariantConstTex0 : kVariantConstTex1;
        }
    }
    if (renderStates_[D3DRS_FOGENABLE] != FALSE) variant |= kVariantFog;
    if (renderStates_[D3DRS_SRGBWRITEENABLE] != 0) variant |= kVariantSrgbWrite;
    // A disabled alpha test is expressed as D3DCMP_ALWAYS, and so is an invalid function. All of
    // these draws then share a variant instead of each linking its own.
    DWORD alphaFunc = renderStates_[D3DRS_ALPHATESTENABLE] != FALSE ? renderStates_[D3DRS_ALPHAFUNC] : D3DCMP_ALWAYS;
    if (alphaFunc < D3DCMP_NEVER || alphaFunc > D3DCMP_ALWAYS) alphaFunc = D3DCMP_ALWAYS;
    variant |= alphaFunc << kVariantAlphaShift;

    DrawState& d = *draw_;
    const ProgramKey key{vsId, psId, PixelVariantKey(psId, variant)};
    // Successive draws often use the same program, so the last key is compared before the map is
    // searched. The null test is needed because the initial key of zeros does not mean that a
    // program was found for it.
    if (d.last == nullptr || !(d.lastKey == key)) {
        auto found = d.programs.find(key);
        if (found == d.programs.end()) {
            // The program is built from the reduced variant in the key and not from the raw one,
            // so that what is linked is exactly what the key stands for.
            found = d.programs.emplace(key, BuildProgram(vsId, psId, key.variant)).first;
            ++d.builds;
            d.shadow.program = {};  // linking binds the program to set its samplers
        }
        d.last = &found->second;
        d.lastKey = key;
    }
    DrawProgram& program = *d.last;  // a failed link is remembered too, and not retried every draw
    // This has to come before any use of the program, because a failed one has empty location
    // lists that UploadRegisters would index.
    if (program.name == 0) return D3DERR_DRIVERINTERNALERROR;

    if (!SetVertexInput(decl->elements)) return D3DERR_INVALIDCALL;
    GlShadow& s = d.shadow;
    // The element buffer binding is part of the vertex array object, so it must follow
    // SetVertexInput, which binds that object.
    if (s.elements.Set(ib->store.name())) gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->store.name());
    s.indexOwner = indices_;

    // The uniform calls below act on the program in use, so it has to be bound first.
    if (s.program.Set(program.name)) gl.UseProgram(program.name);
    UploadRegisters(d.vertexFile, program.vcHeld, program.vc, vertexConstants_.data());
    UploadRegisters(d.pixelFile, program.pcHeld, program.pc, pixelConstants_.data());
    // Holds one over the viewport size, so 800 by 600 gives 0.00125 and about 0.00167. It is sent
    // again only when the viewport size changes or another program is seeing it for the first
    // time.
    if (program.halfPixel >= 0 &&
        program.halfPixelValue.Set({1.0f / static_cast<float>(viewport_.Width), 1.0f / static_cast<float>(viewport_.Height)})) {
        gl.Uniform2f(program.halfPixel, program.halfPixelValue.value[0], program.halfPixelValue.value[1]);
    }
    if (program.fogColour >= 0) {
        const DWORD fog = renderStates_[D3DRS_FOGCOLOR];
        const std::array<float, 4> colour = {static_cast<float>((fog >> 16) & 0xFF) / 255.0f,
                                             static_cast<float>((fog >> 8) & 0xFF) / 255.0f,
                                             static_cast<float>(fog & 0xFF) / 255.0f,
                                             static_cast<float>((fog >> 24) & 0xFF) / 255.0f};
        if (program.fogValue.Set(colour)) gl.Uniform4fv(program.fogColour, 1, colour.data());
    }
    for (int stage = 0; stage < 2; ++stage) {
        if (program.constant[stage] >= 0 && program.constantValue[stage].Set(constants[stage])) {
            gl.Uniform4fv(program.constant[stage], 1, constants[stage].data());
        }
    }
    if (program.alphaRef >= 0) {
        // The reference is sent on the 0 to 255 scale, not divided down to 0 to 1, so a render
        // state of 128 arrives as 128.0.
        const float ref = static_cast<float>(renderStates_[D3DRS_ALPHAREF] & 0xFF);
        if (program.alphaRefValue.Set(ref)) gl.Uniform1f(program.alphaRef, ref);
    }
    ApplyDrawState();
    SetTextureStages(stores);

    // GL wants the start as a byte offset into the element buffer: index 30 of a 16-bit buffer is
    // byte 60. The base vertex is added to each index after it is fetched, so the vertex pointers
    // need no new setup when only the base changes.
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * indexSize),
                              baseVertexIndex);
    return D3D_OK;
}

}  // namespace platform::d3d9::detail

namespace platform::d3d9::testing {

// Returns -1 for null and for a device of another implementation, which keeps both apart from a
// real count of 0.
int ProgramsBuilt(IDirect3DDevice9* device) {
    auto* ours = dynamic_cast<detail::Device*>(device);
    return ours != nullptr ? ours->ProgramsBuilt() : -1;
}

}  // namespace platform::d3d9::testing
