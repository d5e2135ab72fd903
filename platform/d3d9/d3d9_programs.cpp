// The built-in shader programs as GLSL, and how they are compiled and linked.
//
// Every vertex program writes the same set of outputs and every pixel program reads from
// that set, so that any vertex program links with any pixel program (a draw with no
// shader set falls back to the screen and modulate programs). Constants arrive as the
// arrays vc (vertex, c0..c255) and pc (pixel); matrices in four registers multiply the
// position as a row vector.
#include <string>

#include "platform/d3d9/d3d9_local.h"

namespace platform::d3d9::detail {
namespace {

// kv_toGl is the one place where Direct3D's clip space becomes OpenGL's: rows stay top
// first (y negated), depth 0..1 becomes -1..1, and the half-pixel offset moves pixel
// centres from integer to half coordinates.
const char* const kVertexHead = R"(#version 330 core
uniform vec4 vc[256];
uniform vec2 kv_halfPixel;
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec4 a_blend;
layout(location = 3) in vec3 a_normal;
layout(location = 4) in vec4 a_color0;
layout(location = 6) in vec4 a_tex0;
layout(location = 7) in vec4 a_tex1;
out vec4 v_color;
out vec3 v_tex0;
out vec3 v_tex1;
out vec3 v_tex2;
out float v_fog;
vec4 kv_toGl(vec4 p) {
    return vec4(p.x + p.w * kv_halfPixel.x, -p.y + p.w * kv_halfPixel.y, 2.0 * p.z - p.w, p.w);
}
vec4 kv_rows(vec4 p, int r) {
    return p.x * vc[r] + p.y * vc[r + 1] + p.z * vc[r + 2] + p.w * vc[r + 3];
}
// Linear fog factor from the camera distance; with start equal to end there is no ramp,
// only the side of the edge.
float kv_fog(vec4 p) {
    float d = length(kv_rows(p, 12));
    float range = vc[7].y - vc[7].x;
    if (range == 0.0) return d <= vc[7].y ? 1.0 : 0.0;
    return clamp((vc[7].y - d) / range, 0.0, 1.0);
}
float kv_fogSrgb(float f) {
    return 1.0 - (1.0 - f) * (1.0 - f);
}
void kv_defaults() {
    v_color = vec4(1.0);
    v_tex0 = vec3(0.0);
    v_tex1 = vec3(0.0);
    v_tex2 = vec3(0.0);
    v_fog = 1.0;
}
)";

const char* const kWorldVertexBody = R"(
void main() {
    kv_defaults();
    gl_Position = kv_toGl(kv_rows(a_position, 8));
    v_tex0 = vec3(a_tex0.xy, 0.0);
    v_tex1 = vec3(a_tex1.xy, 0.0);
    float f = kv_fog(a_position);
#ifdef KV_SRGB
    v_fog = kv_fogSrgb(f);
    v_color = a_color0 * a_color0;
#else
    v_fog = f;
    v_color = a_color0;
#endif
}
)";

const char* const kMiscVertexBody = R"(
void main() {
    kv_defaults();
    gl_Position = kv_toGl(kv_rows(a_position, 8));
    v_tex0 = vec3(a_tex0.xy, 0.0);
    v_tex1 = vec3(a_tex1.xy, 0.0);
    v_fog = 0.0;
#ifdef KV_SRGB
    v_color = vec4(a_color0.rgb * a_color0.rgb, kv_fogSrgb(a_color0.a));
#else
    v_color = a_color0;
#endif
}
)";

// The bone matrix's four registers hold its columns; blend index y other than 0 marks a
// vertex that takes no lighting.
const char* const kMeshVertexBody = R"(
void main() {
    kv_defaults();
    int b = 16 + clamp(int(floor(a_blend.x - vc[3].z + 0.5)), 0, 236);
    vec4 p = vec4(dot(a_position, vc[b]), dot(a_position, vc[b + 1]), dot(a_position, vc[b + 2]),
                  dot(a_position, vc[b + 3]));
    gl_Position = kv_toGl(kv_rows(p, 8));
    vec3 n = vec3(dot(a_normal, vc[b].xyz), dot(a_normal, vc[b + 1].xyz), dot(a_normal, vc[b + 2].xyz));
    float len = length(n);
    n = len > 0.0 ? n / len : n;
    float diffuse = max(dot(n, vc[0].xyz), 0.0);
    float f = kv_fog(p);
#ifdef KV_SRGB
    vec3 lin = a_color0.rgb * a_color0.rgb;
    vec3 sun = vc[1].rgb * vc[1].rgb;
    vec3 ambient = vc[2].rgb * vc[2].rgb;
    v_fog = kv_fogSrgb(f);
#else
    vec3 lin = a_color0.rgb;
    vec3 sun = vc[1].rgb;
    vec3 ambient = vc[2].rgb;
    v_fog = f;
#endif
    vec3 lit = 2.0 * ambient * lin + sun * lin * diffuse;
    v_color = vec4(a_blend.y == 0.0 ? lit : 2.0 * lin, 1.0);
    v_tex0 = vec3(a_tex0.xy, 0.0);
    v_tex1 = vec3(a_tex0.xy * vc[5].xy, 0.0);
}
)";

const char* const kWaterVertexBody = R"(
void main() {
    kv_defaults();
    vec3 s = vec3(a_position.x * vc[6].x, a_position.y * vc[6].y, a_position.z);
    gl_Position = kv_toGl(kv_rows(vec4(s, a_position.w), 8));
    v_tex0 = s * vc[5].xyz;
    v_tex1 = a_normal;
    v_tex2 = s - vc[4].xyz;
    float f = kv_fog(a_position);
#ifdef KV_SRGB
    v_fog = kv_fogSrgb(f);
#else
    v_fog = f;
#endif
}
)";

const char* const kScreenVertexBody = R"(
void main() {
    kv_defaults();
    gl_Position = kv_toGl(kv_rows(a_position, 8));
    v_color = a_color0;
    v_tex0 = vec3(a_tex0.xy, 0.0);
}
)";

// What the fixed stages around the pixel program do is done here: sRGB decoding of
// samplers 0 and 1, the alpha test, fog blending and sRGB writes. Each is compiled in
// or out by the variant's defines (PixelProgramSource), so no pixel pays for a choice
// the draw has already made. A sampler the draw has no 2D texture on reads as white; one
// whose texture is a single colour reads that colour (kv_const0/1, decoded already)
// without a lookup.
const char* const kPixelHead = R"(
uniform vec4 pc[224];
uniform float kv_alphaRef;
uniform vec4 kv_fogColor;
uniform vec4 kv_const0;
uniform vec4 kv_const1;
in vec4 v_color;
in vec3 v_tex0;
in vec3 v_tex1;
in vec3 v_tex2;
in float v_fog;
layout(location = 0) out vec4 o_color;
vec3 kv_fromSrgb(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 kv_toSrgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec4 kv_sample0(sampler2D s, vec2 uv) {
#if KV_CONST_TEX0
    return kv_const0;
#elif KV_TEX0
    vec4 t = texture(s, uv);
#if KV_SRGB_TEX0
    t.rgb = kv_fromSrgb(t.rgb);
#endif
    return t;
#else
    return vec4(1.0);
#endif
}
vec4 kv_sample1(sampler2D s, vec2 uv) {
#if KV_CONST_TEX1
    return kv_const1;
#elif KV_TEX1
    vec4 t = texture(s, uv);
#if KV_SRGB_TEX1
    t.rgb = kv_fromSrgb(t.rgb);
#endif
    return t;
#else
    return vec4(1.0);
#endif
}
void kv_finish(vec4 c) {
#if KV_ALPHA_FUNC >= 1 && KV_ALPHA_FUNC <= 7
    float v = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);
#if KV_ALPHA_FUNC == 1
    discard;
#elif KV_ALPHA_FUNC == 2
    if (!(v < kv_alphaRef)) discard;
#elif KV_ALPHA_FUNC == 3
    if (!(v == kv_alphaRef)) discard;
#elif KV_ALPHA_FUNC == 4
    if (!(v <= kv_alphaRef)) discard;
#elif KV_ALPHA_FUNC == 5
    if (!(v > kv_alphaRef)) discard;
#elif KV_ALPHA_FUNC == 6
    if (!(v != kv_alphaRef)) discard;
#else
    if (!(v >= kv_alphaRef)) discard;
#endif
#endif
#if KV_FOG
    c.rgb = mix(kv_fogColor.rgb, c.rgb, clamp(v_fog, 0.0, 1.0));
#endif
#if KV_SRGB_WRITE
    c.rgb = kv_toSrgb(clamp(c.rgb, 0.0, 1.0));
#endif
    o_color = c;
}
)";

const char* const kWorldPixelBody = R"(
uniform sampler2D kv_s0;
uniform sampler2D kv_s1;
void main() {
    vec4 a = kv_sample0(kv_s0, v_tex0.xy);
    vec4 l = kv_sample1(kv_s1, v_tex1.xy) * vec4(2.0, 2.0, 2.0, 1.0);
    vec3 rgb = a.rgb * v_color.rgb * l.rgb * pc[4].x;
    kv_finish(vec4(rgb, min(a.a * v_color.a * l.a * 1.001, 1.0)));
}
)";

const char* const kModulatePixelBody = R"(
uniform sampler2D kv_s0;
uniform sampler2D kv_s1;
void main() {
    vec4 a = kv_sample0(kv_s0, v_tex0.xy);
    vec4 b = kv_sample1(kv_s1, v_tex1.xy);
    kv_finish(vec4(b.rgb * a.rgb * v_color.rgb * pc[4].x, a.a * v_color.a));
}
)";

// Noise volume in sampler 0 scrolled by time, reflection cube in sampler 1, blended with
// the water colour by a Fresnel term.
const char* const kWaterPixelBody = R"(
uniform sampler3D kv_s0;
uniform samplerCube kv_s1;
void main() {
    float t = pc[0].x;
    vec3 noise = texture(kv_s0, vec3(v_tex0.x + pc[2].x * t, v_tex0.y, v_tex0.z + pc[3].x * t)).xyz * 2.0 - 1.0;
    noise.z = abs(noise.z);
    vec3 n = normalize(vec3(noise.xy * 0.15 + v_tex1.xy, noise.z * 0.8 + v_tex1.z + 0.2));
    vec3 r = v_tex2 - 2.0 * dot(v_tex2, n) * n;
    vec4 reflection = texture(kv_s1, vec3(r.y, r.z, r.x));
    float len = length(v_tex2);
    vec3 view = len > 0.0 ? v_tex2 / len : vec3(0.0);
    float f = clamp(pow(max(1.0 - dot(-view, n), 0.0), 6.08) + 0.3, 0.0, 1.0);
    kv_finish(vec4(f * reflection.rgb + (1.0 - f) * pc[1].rgb, pc[1].a));
}
)";

// Luminance tone mapping of strength c4.y, then the power c4.x.
const char* const kPostProcessPixelBody = R"(
uniform sampler2D kv_s0;
void main() {
    vec4 c = kv_sample0(kv_s0, v_tex0.xy);
    float l = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    c.rgb = c.rgb / (1.0 + l * pc[4].y);
    kv_finish(vec4(pow(max(c.rgb, vec3(0.0)), vec3(pc[4].x)), 1.0));
}
)";

std::string Vertex(const char* body, bool srgb) {
    std::string head = kVertexHead;
    if (srgb) head.insert(head.find('\n') + 1, "#define KV_SRGB 1\n");
    return head + body;
}

GLuint Compile(GLenum kind, const char* source) {
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        LogError("shader did not compile: %s", log);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Appended rather than added: gcc 12 reports a false out-of-bounds copy for the
// moved temporary of an addition, depending on what else shares the unit.
std::string Pixel(const char* body) {
    std::string source(kPixelHead);
    source += body;
    return source;
}

}  // namespace

const char* VertexProgramSource(DWORD id) {
    static const std::string worldSrgb = Vertex(kWorldVertexBody, true);
    static const std::string worldLinear = Vertex(kWorldVertexBody, false);
    static const std::string miscSrgb = Vertex(kMiscVertexBody, true);
    static const std::string miscLinear = Vertex(kMiscVertexBody, false);
    static const std::string meshSrgb = Vertex(kMeshVertexBody, true);
    static const std::string meshLinear = Vertex(kMeshVertexBody, false);
    static const std::string waterSrgb = Vertex(kWaterVertexBody, true);
    static const std::string waterLinear = Vertex(kWaterVertexBody, false);
    static const std::string screen = Vertex(kScreenVertexBody, false);
    switch (static_cast<ShaderProgram>(id)) {
        case ShaderProgram::WorldVertexSrgb: return worldSrgb.c_str();
        case ShaderProgram::WorldVertexLinear: return worldLinear.c_str();
        case ShaderProgram::MiscVertexSrgb: return miscSrgb.c_str();
        case ShaderProgram::MiscVertexLinear: return miscLinear.c_str();
        case ShaderProgram::MeshVertexSrgb: return meshSrgb.c_str();
        case ShaderProgram::MeshVertexLinear: return meshLinear.c_str();
        case ShaderProgram::WaterVertexSrgb: return waterSrgb.c_str();
        case ShaderProgram::WaterVertexLinear: return waterLinear.c_str();
        case ShaderProgram::ScreenVertex: return screen.c_str();
        default: return nullptr;
    }
}

const char* PixelProgramSource(DWORD id) {
    static const std::string world = Pixel(kWorldPixelBody);
    static const std::string modulate = Pixel(kModulatePixelBody);
    static const std::string water = Pixel(kWaterPixelBody);
    static const std::string postProcess = Pixel(kPostProcessPixelBody);
    switch (static_cast<ShaderProgram>(id)) {
        case ShaderProgram::WorldPixel: return world.c_str();
        case ShaderProgram::ModulatePixel: return modulate.c_str();
        case ShaderProgram::WaterPixel: return water.c_str();
        case ShaderProgram::PostProcessPixel: return postProcess.c_str();
        default: return nullptr;
    }
}

DWORD PixelVariantKey(DWORD id, DWORD variant) {
    DWORD used = kVariantFog | kVariantSrgbWrite | kVariantAlphaMask;
    switch (static_cast<ShaderProgram>(id)) {
        case ShaderProgram::WorldPixel:
        case ShaderProgram::ModulatePixel:
            used |= kVariantTex0 | kVariantTex1 | kVariantSrgbTex0 | kVariantSrgbTex1 | kVariantConstTex0 |
                    kVariantConstTex1;
            break;
        case ShaderProgram::PostProcessPixel: used |= kVariantTex0 | kVariantSrgbTex0 | kVariantConstTex0; break;
        default: break;
    }
    // Decoding a stage that reads as white changes nothing.
    if ((variant & kVariantTex0) == 0) used &= ~static_cast<DWORD>(kVariantSrgbTex0);
    if ((variant & kVariantTex1) == 0) used &= ~static_cast<DWORD>(kVariantSrgbTex1);
    // A single-colour stage comes decoded.
    if ((variant & kVariantConstTex0) != 0) used &= ~static_cast<DWORD>(kVariantSrgbTex0);
    if ((variant & kVariantConstTex1) != 0) used &= ~static_cast<DWORD>(kVariantSrgbTex1);
    return variant & used;
}

std::string PixelProgramSource(DWORD id, DWORD variant) {
    const char* source = PixelProgramSource(id);
    if (source == nullptr) return {};
    auto flag = [variant](DWORD bit) { return (variant & bit) != 0 ? '1' : '0'; };
    std::string text = "#version 330 core\n";
    text += "#define KV_TEX0 ";
    text += flag(kVariantTex0);
    text += "\n#define KV_TEX1 ";
    text += flag(kVariantTex1);
    text += "\n#define KV_SRGB_TEX0 ";
    text += flag(kVariantSrgbTex0);
    text += "\n#define KV_SRGB_TEX1 ";
    text += flag(kVariantSrgbTex1);
    text += "\n#define KV_CONST_TEX0 ";
    text += flag(kVariantConstTex0);
    text += "\n#define KV_CONST_TEX1 ";
    text += flag(kVariantConstTex1);
    text += "\n#define KV_FOG ";
    text += flag(kVariantFog);
    text += "\n#define KV_SRGB_WRITE ";
    text += flag(kVariantSrgbWrite);
    text += "\n#define KV_ALPHA_FUNC ";
    text += std::to_string((variant & kVariantAlphaMask) >> kVariantAlphaShift);
    text += "\n";
    text += source;
    return text;
}

GLuint LinkProgram(const char* vertexSource, const char* pixelSource) {
    if (vertexSource == nullptr || pixelSource == nullptr) {
        LogError("program did not link: unknown shader program");
        return 0;
    }
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint ps = Compile(GL_FRAGMENT_SHADER, pixelSource);
    if (vs == 0 || ps == 0) {
        if (vs != 0) gl.DeleteShader(vs);
        if (ps != 0) gl.DeleteShader(ps);
        return 0;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, ps);
    gl.LinkProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(ps);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        LogError("program did not link: %s", log);
        gl.DeleteProgram(program);
        return 0;
    }
    // Samplers are tied to their stages once; program state keeps it.
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_s0"), 0);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_s1"), 1);
    gl.UseProgram(0);
    return program;
}

}  // namespace platform::d3d9::detail
