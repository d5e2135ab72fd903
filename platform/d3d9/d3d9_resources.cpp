// Textures, vertex and index buffers, declarations, shader objects and queries.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_local.h"

namespace platform::d3d9::detail {

// ---- texture storage

TextureStore::TextureStore(GLenum target, const FormatInfo& info, UINT width, UINT height, UINT depth, UINT levels,
                           DWORD usage, D3DPOOL pool, int faces)
    : target_(target), info_(&info), width_(width), height_(height), depth_(depth), levels_(levels), usage_(usage),
      pool_(pool), faces_(faces) {}

// The context that made the texture has to be current here, since the name is deleted through GL.
// Texture's destructor sees to it: its body calls MakeCurrent, and the store, a member, is
// destroyed after that body. A store whose Create never ran holds name 0 and makes no GL call.
TextureStore::~TextureStore() {
    if (texture_ != 0) gl.DeleteTextures(1, &texture_);
}

// Sizes halve per level, rounded down, and stop at 1. A width of 20 gives 20, 10, 5, 2, 1; without
// the max, a 256 x 4 texture would reach height 0 at level 3, where it is still 32 wide.
UINT TextureStore::LevelWidth(UINT level) const { return std::max(1u, width_ >> level); }
UINT TextureStore::LevelHeight(UINT level) const { return std::max(1u, height_ >> level); }
UINT TextureStore::LevelDepth(UINT level) const { return std::max(1u, depth_ >> level); }

// The size of the system copy of one level, and the byte count handed to OpenGL for compressed
// levels. Depth counts for volumes alone; a cube level is sized for one face, as each face has its
// own entry in data_.
size_t TextureStore::LevelBytes(UINT level) const {
    const size_t slice =
        static_cast<size_t>(RowPitch(*info_, LevelWidth(level))) * static_cast<size_t>(RowCount(*info_, LevelHeight(level)));
    return slice * (target_ == GL_TEXTURE_3D ? LevelDepth(level) : 1);
}

// Entries lie face by face, then level by level: with 4 levels, face 2 level 1 is entry 2 * 4 + 1
// = 9. Lock, Unlock and CheckUniform use the same order, so a change has to reach them too. The
// zero-filled copy is made at the first call and is not resized later, so pointers into it stay
// good while the store lives.
std::vector<std::uint8_t>& TextureStore::Level(int face, UINT level) {
    std::vector<std::uint8_t>& bytes = data_[static_cast<size_t>(face) * levels_ + level];
    if (bytes.empty()) bytes.assign(LevelBytes(level), 0);
    return bytes;
}

// OpenGL numbers the six cube faces in a row from positive X, in the same order as
// D3DCUBEMAP_FACES, so adding the face index is enough: face 3 is negative Y in both. Other
// targets ignore the face.
GLenum TextureStore::FaceTarget(int face) const {
    return target_ == GL_TEXTURE_CUBE_MAP ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target_;
}

// A texture starts as zeros, as Direct3D's do here. Neither side is filled up front: the
// system copy of a level comes at its first Lock, the OpenGL levels of a plain texture at
// its first use, and they are cleared on the renderer's own threads instead of taking a
// buffer of zeros.
bool TextureStore::Create(GLuint scratchFbo) {
    // The framebuffer is kept for ClearLevels, which may run much later than this call, at the
    // first use of a deferred texture.
    scratchFbo_ = scratchFbo;
    // Drops an error left by earlier calls, so that the check at the end of this method speaks for
    // this texture.
    gl.GetError();
    gl.GenTextures(1, &texture_);
    gl.ActiveTexture(GL_TEXTURE0 + Device::kSamplers);  // a unit no draw binds
    gl.BindTexture(target_, texture_);
    gl.TexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    // OpenGL's default maximum level is 1000. Without this limit a texture made with fewer levels
    // than a full chain counts as incomplete under mipmap filtering and does not sample properly.
    gl.TexParameteri(target_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
    gl.TexParameteriv(target_, GL_TEXTURE_SWIZZLE_RGBA, info_->swizzle);
    // Lock state and box are kept per face and level, in step with data_, so different levels can
    // be locked at the same time.
    data_.assign(static_cast<size_t>(faces_) * levels_, {});
    locked_.assign(data_.size(), false);
    lockedBox_.assign(data_.size(), D3DBOX{});
    // A target is drawn into next, and a compressed format is checked here by its upload.
    deferred_ = info_->blockBytes == 0 && (usage_ & D3DUSAGE_RENDERTARGET) == 0;
    // The -1 pair names no face and no level, so nothing is left out of the clearing. The clear
    // leaves the framebuffer binding, scissor test, colour mask and clear colour changed;
    // Device::CreateTexture calls ForgetGlState for that reason.
    if (!deferred_) MakeLevels(-1, -1);
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        LogError("texture %ux%u format %u could not be made (GL error 0x%x)", width_, height_,
                 static_cast<unsigned>(info_->format), error);
        return false;
    }
    return true;
}

// Code that binds the texture should get its name here and not from texture_, because a deferred
// texture has no storage until this runs. The call can therefore issue GL commands although it is
// const, and needs the device's context current.
GLuint TextureStore::texture() const {
    // The store is never a const object: asking for the name is what makes the levels.
    if (deferred_) const_cast<TextureStore*>(this)->MakeDeferredLevels(-1, -1);
    return texture_;
}

// Makes the postponed levels in the middle of whatever the device is doing, perhaps while a draw
// is being set up. It therefore reads the GL state that MakeLevels disturbs, does the work, and
// puts that state back. The skip pair names a level the caller is about to upload whole.
void TextureStore::MakeDeferredLevels(int skipFace, int skipLevel) {
    // Cleared before the work and left so even when it fails: an error is logged once and the
    // levels are not tried again at each use.
    deferred_ = false;
    GLint active = 0, drawFramebuffer = 0, readFramebuffer = 0, scissor = 0, alignment = 4;
    GLint mask[4] = {1, 1, 1, 1};
    GLfloat clear[4] = {};
    gl.GetError();
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    gl.GetIntegerv(GL_SCISSOR_TEST, &scissor);
    gl.GetIntegerv(GL_COLOR_WRITEMASK, mask);
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    MakeLevels(skipFace, skipLevel);
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        LogError("levels of texture %ux%u format %u could not be made (GL error 0x%x)", width_, height_,
                 static_cast<unsigned>(info_->format), error);
    }
    // The draw and read framebuffers are restored one by one, as they may differ, while
    // ClearLevels binds both at once through GL_FRAMEBUFFER.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    // ClearLevels turns the scissor test off and never on, so a test that was off before needs
    // nothing here.
    if (scissor != 0) gl.Enable(GL_SCISSOR_TEST);
    gl.ColorMask(mask[0] != 0, mask[1] != 0, mask[2] != 0, mask[3] != 0);
    gl.ClearColor(clear[0], clear[1], clear[2], clear[3]);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // The active unit goes back last. The binding on unit kSamplers itself is not restored, since
    // no draw relies on it.
    gl.ActiveTexture(static_cast<GLenum>(active));
}

// Gives the levels storage and zeros. Plain formats are allocated and then cleared on the GPU; if
// the format cannot be drawn into, zeros are uploaded instead and false is returned. That false
// tells how the zeros arrived, not that they are missing: both callers ignore it and ask GetError.
bool TextureStore::MakeLevels(int skipFace, int skipLevel) {
    gl.ActiveTexture(GL_TEXTURE0 + Device::kSamplers);
    gl.BindTexture(target_, texture_);
    // Rows in the system copies follow each other without padding. At OpenGL's default alignment
    // of 4, a row of 3 texels of 2 bytes would be read as 8 bytes instead of 6.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (info_->blockBytes != 0) {
        UploadZeros();  // compressed levels cannot be drawn into
        return true;
    }
    AllocateLevels();
    if (ClearLevels(skipFace, skipLevel)) return true;
    UploadZeros();
    return false;
}

// Null data reserves storage with undefined contents, so a clear or an upload must follow before a
// level is sampled. A level left out of the clearing is allocated here as well, because Upload
// fills plain formats with TexSubImage, which needs existing storage.
void TextureStore::AllocateLevels() {
    for (int face = 0; face < faces_; ++face) {
        for (UINT level = 0; level < levels_; ++level) {
            const auto w = static_cast<GLsizei>(LevelWidth(level));
            const auto h = static_cast<GLsizei>(LevelHeight(level));
            const auto internal = static_cast<GLint>(info_->internalFormat);
            if (target_ == GL_TEXTURE_3D) {
                gl.TexImage3D(target_, static_cast<GLint>(level), internal, w, h, static_cast<GLsizei>(LevelDepth(level)),
                              0, info_->glFormat, info_->glType, nullptr);
            } else {
                gl.TexImage2D(FaceTarget(face), static_cast<GLint>(level), internal, w, h, 0, info_->glFormat,
                              info_->glType, nullptr);
            }
        }
    }
}

// A cube's faces and a volume's slices are attached as one layered level, which one
// clear fills whole; so only a texture of one face may leave out the level it uploads.
bool TextureStore::ClearLevels(int skipFace, int skipLevel) {
    // The state changed from here on is what MakeDeferredLevels saves. Scissor and colour mask
    // both limit glClear: with either left as a draw had set it, part of a level or some channels
    // would keep undefined contents.
    gl.BindFramebuffer(GL_FRAMEBUFFER, scratchFbo_);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(0, 0, 0, 0);
    bool cleared = true, checked = false;
    for (UINT level = 0; level < levels_ && cleared; ++level) {
        // The skipped level is about to be overwritten whole. When it is the texture's one level,
        // nothing is attached or checked and the result stays true.
        if (faces_ == 1 && skipFace == 0 && skipLevel == static_cast<int>(level)) continue;
        if (target_ == GL_TEXTURE_2D) {
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, static_cast<GLint>(level));
        } else {
            gl.FramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture_, static_cast<GLint>(level));
        }
        // Every level has the one format: one answer holds for all.
        if (!checked) {
            checked = true;
            cleared = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        if (cleared) gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    // Detaches the texture, so that the shared scratch framebuffer does not go on referring to it
    // after this store is gone.
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return cleared;
}

void TextureStore::UploadZeros() {
    // One buffer serves all faces and levels, since a smaller level reads just the first part of
    // it. It costs the size of level 0 in memory for the length of this call.
    const std::vector<std::uint8_t> zeros(LevelBytes(0), 0);  // level 0 is the largest
    gl.ActiveTexture(GL_TEXTURE0 + Device::kSamplers);
    gl.BindTexture(target_, texture_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < faces_; ++face) {
        for (UINT level = 0; level < levels_; ++level) {
            const auto w = static_cast<GLsizei>(LevelWidth(level));
            const auto h = static_cast<GLsizei>(LevelHeight(level));
            const auto d = static_cast<GLsizei>(LevelDepth(level));
            const auto bytes = static_cast<GLsizei>(LevelBytes(level));
            const auto internal = info_->internalFormat;
            // For compressed formats this is where the storage is made as well as filled. For
            // plain formats it specifies again the levels that AllocateLevels made, this time with
            // data.
            if (info_->blockBytes != 0) {
                if (target_ == GL_TEXTURE_3D) {
                    gl.CompressedTexImage3D(target_, static_cast<GLint>(level), internal, w, h, d, 0, bytes, zeros.data());
                } else {
                    gl.CompressedTexImage2D(FaceTarget(face), static_cast<GLint>(level), internal, w, h, 0, bytes,
                                            zeros.data());
                }
            } else if (target_ == GL_TEXTURE_3D) {
                gl.TexImage3D(target_, static_cast<GLint>(level), static_cast<GLint>(internal), w, h, d, 0,
                              info_->glFormat, info_->glType, zeros.data());
            } else {
                gl.TexImage2D(FaceTarget(face), static_cast<GLint>(level), static_cast<GLint>(internal), w, h, 0,
                              info_->glFormat, info_->glType, zeros.data());
            }
        }
    }
}

// Fields not set below stay zero. Width and height are those of the level, not of the texture:
// level 2 of a 256 x 128 texture reports 64 x 32.
void TextureStore::Describe(UINT level, D3DRESOURCETYPE type, D3DSURFACE_DESC* desc) const {
    *desc = D3DSURFACE_DESC{};
    desc->Format = info_->format;
    desc->Type = type;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = LevelWidth(level);
    desc->Height = LevelHeight(level);
}

// Hands out a pointer into the system copy and makes no GL call; the data travels at Unlock, for
// the box remembered here. The flags have no effect, so a lock taken just to read is uploaded too.
// A level already locked is refused, and a refused call leaves the lock state as it was.
HRESULT TextureStore::Lock(int face, UINT level, const D3DBOX* box, D3DLOCKED_BOX* locked, DWORD) {
    if (locked == nullptr || face < 0 || face >= faces_ || level >= levels_) return D3DERR_INVALIDCALL;
    // Render targets live only on the GPU; they are read through GetRenderTargetData.
    if ((usage_ & D3DUSAGE_RENDERTARGET) != 0) return D3DERR_INVALIDCALL;
    const size_t index = static_cast<size_t>(face) * levels_ + level;
    if (locked_[index]) return D3DERR_INVALIDCALL;
    const UINT w = LevelWidth(level), h = LevelHeight(level), d = LevelDepth(level);
    const int pitch = RowPitch(*info_, w);
    const int slice = pitch * RowCount(*info_, h);
    size_t offset = 0;
    if (box != nullptr) {
        // Empty and reversed boxes fail as well as those that leave the level, so the offset below
        // stays inside the copy and Upload gets a size of at least 1 each way.
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Right > w || box->Bottom > h ||
            box->Front >= box->Back || box->Back > d) {
            return D3DERR_INVALIDCALL;
        }
        if (info_->blockBytes != 0) {
            // A compressed level can be addressed in blocks of 4 x 4 texels alone, so the box has
            // to start on a block corner; its right and bottom may fall inside a block. With
            // 16-byte blocks and a width of 256 the pitch is 1024, and left 8, top 4 gives 1 *
            // 1024 + 2 * 16 = 1056.
            if ((box->Left % 4) != 0 || (box->Top % 4) != 0) return D3DERR_INVALIDCALL;
            offset = static_cast<size_t>(box->Top / 4) * pitch + static_cast<size_t>(box->Left / 4) * info_->blockBytes;
        } else {
            offset = static_cast<size_t>(box->Top) * pitch + static_cast<size_t>(box->Left) * info_->bytesPerPixel;
        }
        offset += static_cast<size_t>(box->Front) * slice;
    }
    locked->pBits = Level(face, level).data() + offset;
    locked->RowPitch = pitch;
    locked->SlicePitch = slice;
    locked_[index] = true;
    // No box means the whole level, stored as explicit bounds in the order left, top, right,
    // bottom, front, back. Upload compares against these to tell a whole upload from a part.
    lockedBox_[index] = box != nullptr ? *box : D3DBOX{0, 0, w, h, 0, d};
    return D3D_OK;
}

// Needs the device's context current, as the upload happens here; the texture classes call
// MakeCurrent first. The colour scan comes after the upload and reads the system copies, not
// OpenGL.
HRESULT TextureStore::Unlock(int face, UINT level) {
    if (face < 0 || face >= faces_ || level >= levels_) return D3DERR_INVALIDCALL;
    const size_t index = static_cast<size_t>(face) * levels_ + level;
    if (!locked_[index]) return D3DERR_INVALIDCALL;
    locked_[index] = false;
    Upload(face, level, lockedBox_[index]);
    CheckUniform();
    return D3D_OK;
}

namespace {

// Beyond this a texture is a picture, not a stand-in colour, and is not scanned.
constexpr size_t kUniformScanBytes = 64 * 64 * 4;

// Applies one entry of a format's swizzle on the CPU, as the sampler would on the GPU. Anything
// that is neither a channel nor GL_ONE counts as zero, which covers GL_ZERO.
float SwizzledChannel(GLint source, const float rgba[4]) {
    switch (source) {
        case GL_RED: return rgba[0];
        case GL_GREEN: return rgba[1];
        case GL_BLUE: return rgba[2];
        case GL_ALPHA: return rgba[3];
        case GL_ONE: return 1.0f;
        default: return 0.0f;
    }
}

}  // namespace

// Finds out whether every texel of every level has the same colour, so that UniformColour can give
// it without a texture lookup. It runs after each unlock and starts from false, so each early
// return means not uniform. Just 2D textures with 4-byte BGRA texels are considered.
void TextureStore::CheckUniform() {
    uniform_ = false;
    if (target_ != GL_TEXTURE_2D || info_->bytesPerPixel != 4 || info_->glFormat != GL_BGRA ||
        info_->glType != GL_UNSIGNED_BYTE) {
        return;
    }
    size_t total = 0;
    for (UINT level = 0; level < levels_; ++level) total += LevelBytes(level);
    // The limit is 16384 bytes over all levels together. A 64 x 64 texture of one level just fits;
    // with a full chain it does not, while 32 x 32 with its chain comes to 5460 bytes and is
    // scanned.
    if (total == 0 || total > kUniformScanBytes) return;
    // Bytes a swizzle replaces by a constant do not count.
    std::uint32_t mask = 0;
    // A channel counts if some output reads it. With the swizzle red, green, blue, one, the mask
    // is 0x00FFFFFF, so 0x12FFFFFF and 0xFFFFFFFF are the same white. The shifts assume a
    // little-endian word, where the bytes B, G, R, A read as 0xAARRGGBB.
    for (int channel = 0; channel < 4; ++channel) {
        const GLint source = info_->swizzle[channel];
        if (source == GL_RED) mask |= 0x00FF0000u;
        if (source == GL_GREEN) mask |= 0x0000FF00u;
        if (source == GL_BLUE) mask |= 0x000000FFu;
        if (source == GL_ALPHA) mask |= 0xFF000000u;
    }
    // A level never locked has no system copy and holds zeros.
    std::uint32_t first = 0;
    if (!data_[0].empty()) std::memcpy(&first, data_[0].data(), 4);
    first &= mask;
    for (UINT level = 0; level < levels_; ++level) {
        const std::vector<std::uint8_t>& bytes = data_[level];
        if (bytes.empty()) {
            // A level without a system copy is all zeros, so it matches just when the first
            // colour, after masking, is zero too. A white level 0 above a level never locked is
            // not uniform.
            if (first != 0) return;
            continue;
        }
        const int pitch = RowPitch(*info_, LevelWidth(level));
        for (UINT y = 0; y < LevelHeight(level); ++y) {
            const std::uint8_t* row = bytes.data() + static_cast<size_t>(y) * pitch;
            for (UINT x = 0; x < LevelWidth(level); ++x) {
                std::uint32_t texel = 0;
                std::memcpy(&texel, row + static_cast<size_t>(x) * 4, 4);
                if ((texel & mask) != first) return;
            }
        }
    }
    // Set once each level has passed. The stored texel is masked, so channels the swizzle does not
    // read are zero in it.
    uniform_ = true;
    uniformTexel_ = first;
}

// Gives the colour as the shader would see it, swizzle applied but no sRGB decoding. For a texel
// of 0x00FF8000 and the swizzle red, green, blue, one, the result is 1.0, 0.502, 0.0, 1.0. When it
// returns false, rgba is untouched.
bool TextureStore::UniformColour(std::array<float, 4>& rgba) const {
    if (!uniform_) return false;
    // BGRA bytes in memory: the word holds A, R, G, B from the top.
    const float channels[4] = {static_cast<float>((uniformTexel_ >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((uniformTexel_ >> 8) & 0xFF) / 255.0f,
                               static_cast<float>(uniformTexel_ & 0xFF) / 255.0f,
                               static_cast<float>(uniformTexel_ >> 24) / 255.0f};
    for (int i = 0; i < 4; ++i) rgba[static_cast<size_t>(i)] = SwizzledChannel(info_->swizzle[i], channels);
    return true;
}

// Only the locked box goes up: a small lock of a large level (a lightmap cell in its
// page) costs its own size. The system copy holds the whole level, so rows are taken from
// it at the level's pitch.
void TextureStore::Upload(int face, UINT level, const D3DBOX& box) {
    const auto w = static_cast<GLsizei>(LevelWidth(level));
    const auto h = static_cast<GLsizei>(LevelHeight(level));
    const auto d = static_cast<GLsizei>(LevelDepth(level));
    const std::vector<std::uint8_t>& bytes = Level(face, level);
    const GLenum faceTarget = FaceTarget(face);
    // Decides both which levels need zeros and how compressed data is sent. The box comes from
    // Lock, so it already lies inside the level.
    const bool whole = box.Left == 0 && box.Top == 0 && box.Front == 0 && box.Right == static_cast<UINT>(w) &&
                       box.Bottom == static_cast<UINT>(h) && box.Back == static_cast<UINT>(d);
    // A level uploaded whole needs no zeros first.
    if (deferred_) MakeDeferredLevels(whole ? face : -1, whole ? static_cast<int>(level) : -1);
    gl.ActiveTexture(GL_TEXTURE0 + Device::kSamplers);  // a unit no draw binds
    gl.BindTexture(target_, texture_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const auto size = static_cast<GLsizei>(bytes.size());
    // Compressed data takes its own calls and returns early. A whole level is specified again from
    // the full copy; the row length and offsets worked out below are for plain formats.
    if (info_->blockBytes != 0) {
        // Compressed levels stay compressed; a volume's go up whole.
        if (target_ == GL_TEXTURE_3D) {
            gl.CompressedTexImage3D(target_, static_cast<GLint>(level), info_->internalFormat, w, h, d, 0, size, bytes.data());
        } else if (whole) {
            gl.CompressedTexImage2D(faceTarget, static_cast<GLint>(level), info_->internalFormat, w, h, 0, size, bytes.data());
        } else {
            UploadCompressedPart(face, faceTarget, level, box);
        }
        return;
    }
    const auto x = static_cast<GLint>(box.Left), y = static_cast<GLint>(box.Top), z = static_cast<GLint>(box.Front);
    const auto bw = static_cast<GLsizei>(box.Right - box.Left), bh = static_cast<GLsizei>(box.Bottom - box.Top);
    const auto bd = static_cast<GLsizei>(box.Back - box.Front);
    const size_t pitch = static_cast<size_t>(RowPitch(*info_, LevelWidth(level)));
    // The first texel of the box in the system copy: whole slices, then whole rows, then texels.
    // For a 2D level 256 wide with 4-byte texels, x 8 and y 2 give 2 * 1024 + 32 = 2080.
    const std::uint8_t* first = bytes.data() + static_cast<size_t>(z) * pitch * static_cast<size_t>(h) +
                                static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * info_->bytesPerPixel;
    // For a box narrower than the level, the row length makes OpenGL step a full level row between
    // the box's rows. It goes back to 0 afterwards, because uploads elsewhere in this store count
    // on rows as wide as the image they send.
    if (bw != w) gl.PixelStorei(GL_UNPACK_ROW_LENGTH, w);
    if (target_ == GL_TEXTURE_3D) {
        // The same step between slices: a box lower than the level still has to skip whole slices
        // of the system copy.
        if (bh != h) gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, h);
        gl.TexSubImage3D(target_, static_cast<GLint>(level), x, y, z, bw, bh, bd, info_->glFormat, info_->glType, first);
        if (bh != h) gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    } else {
        gl.TexSubImage2D(faceTarget, static_cast<GLint>(level), x, y, bw, bh, info_->glFormat, info_->glType, first);
    }
    if (bw != w) gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Lock takes compressed boxes from a block corner; the part grows to whole blocks, which
// OpenGL wants unless the part reaches the level's edge.
void TextureStore::UploadCompressedPart(int face, GLenum faceTarget, UINT level, const D3DBOX& box) {
    const UINT w = LevelWidth(level), h = LevelHeight(level);
    // Rounds up to whole blocks, then cuts at the level's edge. In a level 64 wide, a box from 4
    // to 10 becomes 4 to 12; in a level 2 wide, a right of 2 is rounded to 4 and cut back to 2,
    // which still counts as one block.
    const UINT right = std::min((box.Right + 3) / 4 * 4, w), bottom = std::min((box.Bottom + 3) / 4 * 4, h);
    const size_t pitch = static_cast<size_t>(RowPitch(*info_, w));
    const size_t rowBytes = static_cast<size_t>((right - box.Left + 3) / 4) * info_->blockBytes;
    const size_t blockRows = (bottom - box.Top + 3) / 4;
    const std::uint8_t* first = Level(face, level).data() + static_cast<size_t>(box.Top / 4) * pitch +
                                static_cast<size_t>(box.Left / 4) * info_->blockBytes;
    // Block rows are copied together because OpenGL 3.3 has no row length for compressed data.
    // With 8-byte blocks and a width of 64, the box 4 to 12 has rows of 16 bytes at a pitch of
    // 128. A part as wide as the level is already contiguous and is sent in place. packed_ keeps
    // its memory for the next part.
    if (rowBytes != pitch) {
        packed_.resize(rowBytes * blockRows);
        for (size_t row = 0; row < blockRows; ++row) std::memcpy(packed_.data() + row * rowBytes, first + row * pitch, rowBytes);
        first = packed_.data();
    }
    gl.CompressedTexSubImage2D(faceTarget, static_cast<GLint>(level), static_cast<GLint>(box.Left),
                               static_cast<GLint>(box.Top), static_cast<GLsizei>(right - box.Left),
                               static_cast<GLsizei>(bottom - box.Top), info_->internalFormat,
                               static_cast<GLsizei>(rowBytes * blockRows), first);
}

namespace {

// Turns a RECT lock into a box of depth 1, so that 2D and cube textures share the store's checks.
// A null rect locks the whole level. On a failure from Lock, the caller's structure is filled from
// the zeroed box: a null pointer and pitch 0.
HRESULT LockAsRect(TextureStore& store, int face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (locked == nullptr) return D3DERR_INVALIDCALL;
    D3DLOCKED_BOX box{};
    HRESULT hr;
    if (rect != nullptr) {
        // Left and top are checked while still signed. A negative right or bottom needs no test:
        // -1 becomes 4294967295 in the cast and Lock finds it larger than the level.
        if (rect->left < 0 || rect->top < 0) return D3DERR_INVALIDCALL;
        const D3DBOX b{static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
                       static_cast<UINT>(rect->bottom), 0, 1};
        hr = store.Lock(face, level, &b, &box, flags);
    } else {
        hr = store.Lock(face, level, nullptr, &box, flags);
    }
    locked->pBits = box.pBits;
    locked->Pitch = box.RowPitch;
    return hr;
}

// Checks the size and settles the level count, writing the full chain back through levels when the
// caller passed 0. The chain runs until the longer side is 1: 256 x 64 gives 9 levels, and a
// request for 10 is refused. Callers must use levels after this call, not before.
bool ValidTextureArgs(UINT width, UINT height, UINT& levels, DWORD maxSize) {
    if (width == 0 || height == 0 || width > maxSize || height > maxSize) return false;
    UINT full = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1) ++full;
    if (levels == 0) levels = full;
    return levels <= full;
}

}  // namespace

// ---- textures

Texture::~Texture() {
    // The context has to be current before the body ends, as the store deletes its GL texture
    // right after it. The surfaces handed out for the levels point at this texture and its store,
    // so they go first.
    device()->MakeCurrent();
    device()->ForgetObject(static_cast<IDirect3DBaseTexture9*>(this));
    for (Surface* surface : levels_) {
        if (surface != nullptr) surface->DestroyImplicit();
    }
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (desc == nullptr || level >= store.levels()) return D3DERR_INVALIDCALL;
    store.Describe(level, D3DRTYPE_SURFACE, desc);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= store.levels()) return D3DERR_INVALIDCALL;
    // Surfaces are made on demand and remembered, so asking for a level twice gives the same
    // object. The pointers in levels_ are the texture's own, ended by its destructor; the AddRef
    // below is the caller's reference, which the caller releases.
    if (levels_.empty()) levels_.assign(store.levels(), nullptr);
    if (levels_[level] == nullptr) levels_[level] = Surface::MakeTextureLevel(device(), this, &store, 0, level);
    levels_[level]->AddRef();
    *surface = levels_[level];
    return D3D_OK;
}

// No MakeCurrent is needed, as locking a texture touches system memory alone. The unlock below
// uploads, and so does need it.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return LockAsRect(store, 0, level, locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    device()->MakeCurrent();
    return store.Unlock(0, level);
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (desc == nullptr || level >= store.levels()) return D3DERR_INVALIDCALL;
    store.Describe(level, D3DRTYPE_SURFACE, desc);
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return LockAsRect(store, static_cast<int>(face), level, locked, rect, flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    device()->MakeCurrent();
    return store.Unlock(static_cast<int>(face), level);
}

HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    return store.Lock(0, level, box, locked, flags);
}

HRESULT VolumeTexture::UnlockBox(UINT level) {
    device()->MakeCurrent();
    return store.Unlock(0, level);
}

// The casts go by the object's real class, so a null pointer or another kind of texture falls
// through to a null store, which callers have to expect.
TextureStore* StoreOf(IDirect3DBaseTexture9* texture) {
    if (auto* t = dynamic_cast<Texture*>(texture)) return &t->store;
    if (auto* c = dynamic_cast<CubeTexture*>(texture)) return &c->store;
    if (auto* v = dynamic_cast<VolumeTexture*>(texture)) return &v->store;
    return nullptr;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    // The order matters: the out pointer is nulled before anything can fail, and ValidTextureArgs
    // replaces a level count of 0 before the texture is constructed with it.
    if (info == nullptr || !ValidTextureArgs(width, height, levels, maxTextureSize_)) return D3DERR_INVALIDCALL;
    // A render target must be in the default pool and of a format marked renderable. Its contents
    // live on the GPU, and the store refuses to lock it.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && (pool != D3DPOOL_DEFAULT || !info->renderable)) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* made = new Texture(this, *info, width, height, levels, usage, pool);
    const bool created = made->store.Create(scratchFbo());
    // A plain texture has nothing cleared inside Create, and when its levels are made later
    // MakeDeferredLevels restores the state itself. It is done before the result is looked at,
    // since a failed Create may have changed the state too.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0) ForgetGlState();  // cleared through a framebuffer
    if (!created) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE*) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || !ValidTextureArgs(edgeLength, edgeLength, levels, maxTextureSize_)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* made = new CubeTexture(this, *info, edgeLength, levels, usage, pool);
    const bool created = made->store.Create(scratchFbo());  // never a target: nothing cleared yet
    if (!created) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE*) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || depth == 0 || depth > 2048 || (usage & D3DUSAGE_RENDERTARGET) != 0 ||
        pool == D3DPOOL_SCRATCH) {
        return D3DERR_INVALIDCALL;
    }
    // The chain length follows the longest of the three sides: 64 x 32 x 128 allows 8 levels.
    // Volumes have a fixed limit of 2048 a side here, not the device's maximum texture size.
    UINT full = 1;
    for (UINT size = std::max({width, height, depth}); size > 1; size >>= 1) ++full;
    if (width == 0 || height == 0 || width > 2048 || height > 2048) return D3DERR_INVALIDCALL;
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* made = new VolumeTexture(this, *info, width, height, depth, levels, usage, pool);
    const bool created = made->store.Create(scratchFbo());  // never a target: nothing cleared yet
    if (!created) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

// ---- buffers

BufferStore::BufferStore(GLenum target, UINT length, DWORD usage) : target_(target), length_(length), usage_(usage) {}

// Deletes through GL, so the context has to be current when a store with a buffer is destroyed.
BufferStore::~BufferStore() {
    if (name_ != 0) gl.DeleteBuffers(1, &name_);
}

// The shadow and the GL buffer start with the same zeros, so shadowStale_ can start false. From
// then on a plain lock works on the shadow and a mapped lock on GL storage, and the flags record
// which of the two is behind.
bool BufferStore::Create() {
    shadow_.assign(length_, 0);
    gl.GenBuffers(1, &name_);
    gl.BindBuffer(target_, name_);
    gl.BufferData(target_, static_cast<GLsizeiptr>(length_), shadow_.data(),
                  (usage_ & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gl.BindBuffer(target_, 0);
    return name_ != 0;
}

HRESULT BufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (data == nullptr) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // One lock at a time. An offset equal to the length is accepted, and with size 0 gives an
    // empty lock. Testing the offset first keeps length_ - offset from wrapping, and comparing
    // size with that difference avoids the overflow that offset + size could have.
    if (locked_ || offset > length_) return D3DERR_INVALIDCALL;
    if (size == 0) size = length_ - offset;
    if (size > length_ - offset) return D3DERR_INVALIDCALL;
    // A discarding lock of a dynamic buffer is written straight into fresh GL storage:
    // the GPU keeps the old storage for draws already issued, and only the bytes the
    // caller writes are ever copied (a queue locks all of its buffer and fills a little).
    if ((flags & D3DLOCK_DISCARD) != 0 && (usage_ & D3DUSAGE_DYNAMIC) != 0 && size > 0) {
        gl.BindBuffer(target_, name_);
        // Null data gives the buffer new storage. That is what makes the unsynchronized mapping
        // below right: no issued draw can be reading the new storage, so there is nothing to wait
        // for. A size of 0 does not come here, as OpenGL refuses to map an empty range.
        gl.BufferData(target_, static_cast<GLsizeiptr>(length_), nullptr, GL_DYNAMIC_DRAW);
        void* mapped = gl.MapBufferRange(target_, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        gl.BindBuffer(target_, 0);
        if (mapped != nullptr) {
            mapped_ = true;
            // The caller's bytes go past the shadow, so it no longer matches the buffer. The next
            // plain lock has to read the contents back before it hands out the shadow.
            shadowStale_ = true;
            discardPending_ = false;
            locked_ = true;
            lockOffset_ = offset;
            lockSize_ = size;
            *data = mapped;
            return D3D_OK;
        }
        // The storage was dropped all the same: the shadow goes up whole at the unlock.
        shadowStale_ = false;
        discardPending_ = true;
    }
    if (shadowStale_) {
        // A plain lock reads what the buffer holds, which a mapped lock wrote into GL.
        gl.BindBuffer(target_, name_);
        // Reads the whole buffer, not just the locked range, because a later discard may upload
        // the whole shadow. The read can wait for the GPU, so mixing mapped and plain locks on one
        // buffer is costly.
        gl.GetBufferSubData(target_, 0, static_cast<GLsizeiptr>(length_), shadow_.data());
        gl.BindBuffer(target_, 0);
        shadowStale_ = false;
    }
    // Discard hands out fresh storage: the GPU keeps the old contents for draws already
    // issued, the next upload goes to a new allocation.
    if ((flags & D3DLOCK_DISCARD) != 0) discardPending_ = true;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    *data = shadow_.data() + offset;
    return D3D_OK;
}

// Finishes the lock in one of three ways: unmap what was written straight to GL, send the whole
// shadow to new storage after a discard, or send just the locked range. An empty lock uploads
// nothing.
HRESULT BufferStore::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    gl.BindBuffer(target_, name_);
    if (mapped_) {
        mapped_ = false;
        // Storage lost while mapped (GL_FALSE) leaves the contents undefined, as a
        // discarded buffer's are until written again.
        gl.UnmapBuffer(target_);
    } else if (discardPending_) {
        // The whole shadow has to follow, not just the locked range, since the new storage has
        // undefined contents everywhere.
        gl.BufferData(target_, static_cast<GLsizeiptr>(length_), nullptr,
                      (usage_ & D3DUSAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        gl.BufferSubData(target_, 0, static_cast<GLsizeiptr>(length_), shadow_.data());
        discardPending_ = false;
    } else if (lockSize_ > 0) {
        gl.BufferSubData(target_, static_cast<GLintptr>(lockOffset_), static_cast<GLsizeiptr>(lockSize_),
                         shadow_.data() + lockOffset_);
    }
    gl.BindBuffer(target_, 0);
    return D3D_OK;
}

// The store does not know its device, so the context is made current here before it uploads or
// unmaps.
HRESULT VertexBuffer::Unlock() {
    device()->MakeCurrent();
    return store.Unlock();
}

HRESULT IndexBuffer::Unlock() {
    device()->MakeCurrent();
    return store.Unlock();
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The limit is 256 MiB, 268435456 bytes. It also keeps the shadow, which is as large as the
    // buffer, within bounds.
    if (length == 0 || length > (256u << 20) || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* made = new VertexBuffer(this, length, usage, pool);
    if (!made->store.Create()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The index format is checked before any GL work; the buffer's length is in bytes whichever of
    // the two is used.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if (length == 0 || length > (256u << 20) || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* made = new IndexBuffer(this, length, usage, format, pool);
    if (!made->store.Create()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

// ---- declarations, shaders, queries

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    if (declaration == nullptr) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (elements == nullptr) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    // The list ends at an element whose stream is 0xFF. Up to 64 elements are accepted; the index
    // test stops a list that has no end marker by then. An element whose usage has no attribute
    // location fails the whole declaration, so later code need not handle one.
    for (int i = 0; elements[i].Stream != 0xFF; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (i >= 64 || e.Stream >= 4 || e.Type > D3DDECLTYPE_UBYTE4N || AttributeLocation(e.Usage, e.UsageIndex) < 0) {
            return D3DERR_INVALIDCALL;
        }
        list.push_back(e);
    }
    *declaration = new VertexDeclaration(this, std::move(list));
    return D3D_OK;
}

namespace {

// The code words: version token, program id, end token.
bool ReadShaderCode(const DWORD* code, bool pixel, DWORD& id) {
    // The code must have at least three words once its first word matches. The id has to belong to
    // the asked kind and have GLSL source, so a vertex program id behind a pixel token is refused.
    // Nothing is compiled here: the id is what the shader object keeps.
    if (code == nullptr) return false;
    const DWORD expected = pixel ? 0xFFFF0000u : 0xFFFE0000u;
    if ((code[0] & 0xFFFF0000u) != expected || code[2] != ShaderEndToken) return false;
    id = code[1];
    return IsPixelProgram(static_cast<ShaderProgram>(id)) == pixel &&
           (pixel ? PixelProgramSource(id) : VertexProgramSource(id)) != nullptr;
}

}  // namespace

HRESULT Device::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    DWORD id = 0;
    // A refused shader leaves the out pointer null, as it was cleared before the code was read.
    if (!ReadShaderCode(code, false, id)) return D3DERR_INVALIDCALL;
    *shader = new VertexShader(this, id);
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    DWORD id = 0;
    if (!ReadShaderCode(code, true, id)) return D3DERR_INVALIDCALL;
    *shader = new PixelShader(this, id);
    return D3D_OK;
}

HRESULT Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    if (query == nullptr) return D3DERR_INVALIDCALL;
    *query = nullptr;
    // An event query is the one kind offered; a caller should be ready for D3DERR_NOTAVAILABLE
    // when it asks for another.
    if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
    *query = new Query(this);
    return D3D_OK;
}

Query::~Query() {
    // A query never issued has no fence and needs no context.
    if (fence_ != nullptr) {
        device()->MakeCurrent();
        gl.DeleteSync(fence_);
    }
}

// Places a fence behind the commands issued so far; GetData then asks whether the GPU has passed
// it. Issuing again drops the earlier fence, so a query answers for its latest issue alone.
HRESULT Query::Issue(DWORD flags) {
    if ((flags & D3DISSUE_END) == 0) return D3DERR_INVALIDCALL;
    device()->MakeCurrent();
    if (fence_ != nullptr) gl.DeleteSync(fence_);
    fence_ = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.Flush();  // so that a caller polling without the flush flag still sees it finish
    return fence_ != nullptr ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

// Polls without waiting: the timeout is 0, and an unfinished fence gives S_FALSE, which is not an
// error code, so callers must compare with D3D_OK. A query never issued reports done. The fence is
// kept after it has signalled, so asking again gives the same answer until the next Issue.
HRESULT Query::GetData(void* data, DWORD size, DWORD flags) {
    if (data != nullptr && size < sizeof(BOOL)) return D3DERR_INVALIDCALL;
    bool done = true;
    if (fence_ != nullptr) {
        device()->MakeCurrent();
        const GLenum state =
            gl.ClientWaitSync(fence_, (flags & D3DGETDATA_FLUSH) != 0 ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        done = state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
    }
    if (!done) return S_FALSE;
    // Data may be null when the caller wants the return value alone. While the fence is pending
    // the caller's memory is left untouched, so the BOOL means something just after D3D_OK.
    if (data != nullptr) *static_cast<BOOL*>(data) = TRUE;
    return D3D_OK;
}

}  // namespace platform::d3d9::detail
