// The device core: swap chains, surfaces, targets, clears, presentation, loss and Reset.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_local.h"
#include "platform/win32/window_sdl.h"

namespace platform::d3d9::detail {

// Each counted object holds a reference on the device, so the device cannot be destroyed before
// its children. The pool flag is kept so that the destructor reports the same pool it was created
// with; a mismatch would leave the default-pool count that Reset checks wrong for good.
DeviceChild::DeviceChild(Device* device, bool defaultPool) : device_(device), defaultPool_(defaultPool) {
    device_->AddRef();
    device_->ChildCreated(defaultPool_);
}

// The count is updated before Release, because Release may drop the last reference and destroy the
// device.
DeviceChild::~DeviceChild() {
    device_->ChildDestroyed(defaultPool_);
    device_->Release();
}

// ---- surfaces

Surface* Surface::MakeImplicit(Device* device, Kind kind, GLuint name, UINT width, UINT height, D3DFORMAT format,
                               SwapChain* chain) {
    // No DeviceChild is made for an implicit surface. The device owns its swap chain, so a child
    // reference from here would be a cycle that keeps the device alive for ever.
    auto* s = new Surface();
    s->device_ = device;
    s->kind_ = kind;
    s->implicit_ = true;
    s->name_ = name;
    // With a chain set, glName ignores name_ and asks the chain which texture is current. Only the
    // back buffer is made with a chain; the automatic depth buffer has a fixed renderbuffer name
    // instead.
    s->chain_ = chain;
    s->width_ = width;
    s->height_ = height;
    s->format_ = format;
    return s;
}

Surface* Surface::MakeTextureLevel(Device* device, IDirect3DBaseTexture9* owner, TextureStore* store, int face,
                                   UINT level) {
    // The surface is a view of one face and level of the store and keeps no pixels of its own. It
    // takes no reference on owner_ here; AddRef and Release pass straight to the texture, so
    // whoever holds the surface holds the texture.
    auto* s = new Surface();
    s->device_ = device;
    s->kind_ = Kind::TextureLevel;
    s->owner_ = owner;
    s->store_ = store;
    s->face_ = face;
    s->level_ = level;
    s->width_ = store->LevelWidth(level);
    s->height_ = store->LevelHeight(level);
    s->format_ = store->info().format;
    s->pool_ = store->pool();
    return s;
}

Surface* Surface::MakeDepth(Device* device, UINT width, UINT height, D3DFORMAT format) {
    // Generating the renderbuffer name needs this device's context. Only the name is made here;
    // glName allocates the memory on the first attach.
    device->MakeCurrent();
    auto* s = new Surface();
    s->device_ = device;
    // Depth surfaces count as default-pool objects, so Reset refuses to run until the client has
    // released them.
    s->child_ = std::make_unique<DeviceChild>(device, true);
    s->kind_ = Kind::DepthStencil;
    s->width_ = width;
    s->height_ = height;
    s->format_ = format;
    gl.GenRenderbuffers(1, &s->name_);
    return s;
}

Surface* Surface::MakePlain(Device* device, UINT width, UINT height, const FormatInfo& info, D3DPOOL pool) {
    auto* s = new Surface();
    s->device_ = device;
    // Only a plain surface in the default pool blocks Reset; one in system memory may live across
    // it.
    s->child_ = std::make_unique<DeviceChild>(device, pool == D3DPOOL_DEFAULT);
    s->kind_ = Kind::Plain;
    s->width_ = width;
    s->height_ = height;
    s->format_ = info.format;
    s->pool_ = pool;
    s->pitch_ = RowPitch(info, width);
    // Plain surfaces live wholly in bytes_, zero filled, and need no GL context. The size is
    // widened to size_t before the multiplication so that a large surface does not overflow int.
    // For block-compressed formats a row is a row of 4x4 blocks, which is how LockRect steps
    // through it.
    s->bytes_.assign(static_cast<size_t>(s->pitch_) * static_cast<size_t>(RowCount(info, height)), 0);
    return s;
}

Surface::~Surface() {
    // The device's target slots are bare pointers, so they must be cleared before this memory
    // goes. child_ is a member and is destroyed after this body, which keeps device_ valid here
    // even when this surface holds the last reference to it.
    device_->Forget(this);
    // Only a depth surface from MakeDepth deletes a name here. An automatic one arrives with
    // implicit_ already false, but DestroyImplicit has set its name_ to 0, so the chain's
    // renderbuffer is not deleted twice.
    if (kind_ == Kind::DepthStencil && !implicit_ && name_ != 0) {
        device_->MakeCurrent();
        gl.DeleteRenderbuffers(1, &name_);
    }
}

// Swap-chain surfaces live as long as the device and texture levels as long as their
// texture; their references are their owner's, as in Direct3D.
ULONG Surface::AddRef() {
    if (owner_ != nullptr) return owner_->AddRef();
    return implicit_ ? device_->AddRef() : RefCounted::AddRef();
}
ULONG Surface::Release() {
    if (owner_ != nullptr) return owner_->Release();
    return implicit_ ? device_->Release() : RefCounted::Release();
}

// Called by the owner when it goes away. While the surface was implicit or had an owner, AddRef
// and Release never touched its own count, so the call must go to RefCounted::Release by name; the
// surface's Release would count on the owner again. The links are cut first, so that the
// destructor sees a surface that owns nothing.
void Surface::DestroyImplicit() {
    implicit_ = false;
    owner_ = nullptr;
    chain_ = nullptr;
    name_ = 0;  // the swap chain or texture frees its own names
    RefCounted::Release();
}

GLenum Surface::attachTarget() const {
    if (kind_ == Kind::TextureLevel) {
        // The six cube face targets are consecutive in GL, so face_ 0 gives POSITIVE_X, 1
        // NEGATIVE_X and 2 POSITIVE_Y.
        return store_->target() == GL_TEXTURE_CUBE_MAP ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face_)
                                                       : GL_TEXTURE_2D;
    }
    return kind_ == Kind::DepthStencil ? GL_RENDERBUFFER : GL_TEXTURE_2D;
}

// Asking for the name counts as drawing when the surface is a back buffer, because DrawTexture
// clears the chain's backIsFront_ flag. Call this only to attach the surface as a target; code
// that just reads must use contentName, or the next Present would flip to a buffer nobody drew.
GLuint Surface::glName() const {
    if (kind_ == Kind::TextureLevel) return store_->texture();
    if (chain_ != nullptr) return chain_->DrawTexture();
    // The flag is set before the allocation, so a failure is logged once and not tried again at
    // each attach. Every accepted depth format gets the same 24-bit depth and 8-bit stencil
    // storage, while GetDesc goes on reporting the format that was asked for. The caller must have
    // made the context current.
    if (kind_ == Kind::DepthStencil && !storageMade_) {
        // A depth buffer's memory is made when it is first attached: the automatic one
        // is often never drawn with.
        storageMade_ = true;
        gl.BindRenderbuffer(GL_RENDERBUFFER, name_);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width_),
                               static_cast<GLsizei>(height_));
        const GLenum error = gl.GetError();
        if (error != GL_NO_ERROR)
            LogError("depth buffer of %ux%u could not be made (GL error 0x%x)", width_, height_, error);
    }
    return name_;
}

// Reads the picture without telling the chain that a new frame has begun.
GLuint Surface::contentName() const { return chain_ != nullptr ? chain_->ContentTexture() : glName(); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Pool = pool_;
    desc->Width = width_;
    desc->Height = height_;
    // Usage stays 0 for a plain surface. For a texture level it comes from the store, and
    // SetRenderTarget relies on that to turn away textures not created as render targets.
    if (kind_ == Kind::BackBuffer) desc->Usage = D3DUSAGE_RENDERTARGET;
    if (kind_ == Kind::DepthStencil) desc->Usage = D3DUSAGE_DEPTHSTENCIL;
    if (kind_ == Kind::TextureLevel) desc->Usage = store_->usage();
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (locked == nullptr) return D3DERR_INVALIDCALL;
    if (kind_ == Kind::TextureLevel) {
        if (rect == nullptr) {
            // The box starts zeroed and its fields are copied whatever the result, so the caller
            // must look at the HRESULT before using pBits.
            D3DLOCKED_BOX box{};
            const HRESULT hr = store_->Lock(face_, level_, nullptr, &box, flags);
            locked->pBits = box.pBits;
            locked->Pitch = box.RowPitch;
            return hr;
        }
        // A D3DBOX lists left, top, right, bottom, front, back. The 0 and 1 at the end select the
        // single slice that a two-dimensional level has.
        const D3DBOX box{static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
                         static_cast<UINT>(rect->bottom), 0, 1};
        D3DLOCKED_BOX lockedBox{};
        const HRESULT hr = store_->Lock(face_, level_, &box, &lockedBox, flags);
        locked->pBits = lockedBox.pBits;
        locked->Pitch = lockedBox.RowPitch;
        return hr;
    }
    // Back buffers and depth buffers are not lockable; read them with GetRenderTargetData.
    if (kind_ != Kind::Plain || locked_) return D3DERR_INVALIDCALL;
    const FormatInfo* info = FindFormat(format_);
    size_t offset = 0;
    if (rect != nullptr) {
        // Right and bottom are exclusive, so a rectangle may reach exactly to width_ and height_.
        // Empty and reversed rectangles are refused and leave the surface unlocked.
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width_) ||
            rect->bottom > static_cast<LONG>(height_) || rect->left >= rect->right || rect->top >= rect->bottom) {
            return D3DERR_INVALIDCALL;
        }
        const int bpp = info->bytesPerPixel;
        // Block formats are addressed by whole blocks, and a corner inside a block rounds down to
        // that block's start. With 8-byte blocks, left 8 and top 4 give one pitch plus 16 bytes.
        // With 4 bytes per pixel, left 3 and top 2 give two pitches plus 12 bytes.
        offset = info->blockBytes != 0 ? static_cast<size_t>(rect->top / 4) * pitch_ + (rect->left / 4) * info->blockBytes
                                       : static_cast<size_t>(rect->top) * pitch_ + static_cast<size_t>(rect->left) * bpp;
    }
    // The pointer goes straight into bytes_, and the pitch is that of the whole surface even for a
    // partial lock. One lock may be open at a time; locked_ is cleared only by UnlockRect.
    locked->pBits = bytes_.data() + offset;
    locked->Pitch = pitch_;
    locked_ = true;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (kind_ == Kind::TextureLevel) return store_->Unlock(face_, level_);
    // Nothing is uploaded for a plain surface, since the client wrote into its real storage.
    // Unlocking one that is not locked is an error.
    if (kind_ != Kind::Plain || !locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

// ---- swap chains

SwapChain::SwapChain(Device* device, bool implicit) : device_(device), implicit_(implicit) {
    // An additional chain is a counted default-pool object and must be released before Reset. The
    // implicit one is owned by the device and takes no reference on it, as that would be a cycle.
    if (!implicit_) child_ = std::make_unique<DeviceChild>(device, true);
}

SwapChain::~SwapChain() { Drop(); }

// References to the implicit chain are counted on the device, so a client that holds the chain
// keeps the whole device alive.
ULONG SwapChain::AddRef() { return implicit_ ? device_->AddRef() : ++refs_; }

ULONG SwapChain::Release() {
    if (implicit_) return device_->Release();
    // The count is copied to a local because no member may be read once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Makes both colour textures, the back buffer surface and, when asked, the automatic depth buffer.
// The old buffers go first, so a failed Build does not bring them back. Whatever a failed Build
// did create is freed by the next Drop, either from another Build or from the destructor.
bool SwapChain::Build(const D3DPRESENT_PARAMETERS& params) {
    Drop();
    device_->MakeCurrent();
    params_ = params;
    const auto w = static_cast<GLsizei>(params.BackBufferWidth);
    const auto h = static_cast<GLsizei>(params.BackBufferHeight);
    // One texture is drawn to while the other holds the front buffer. back_ is the index of the
    // drawn one, and 1 - back_ that of the front.
    gl.GenTextures(2, colour_);
    for (GLuint texture : colour_) {
        gl.BindTexture(GL_TEXTURE_2D, texture);
        // No pixels are passed, so the contents are undefined until the clear below.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // There is only level 0. Without this limit and a filter that uses no mipmaps, GL would
        // treat the texture as incomplete and sampling it would not give the frame.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    back_ = 0;
    backIsFront_ = false;
    frontRamped_ = false;
    // The surface gets name 0 because its texture changes with each flip; it finds the current one
    // through the chain passed last.
    backBuffer_ = Surface::MakeImplicit(device_, Surface::Kind::BackBuffer, 0, params.BackBufferWidth,
                                        params.BackBufferHeight, params.BackBufferFormat, this);
    if (params.EnableAutoDepthStencil) {
        // Only the name is made here. The surface allocates the memory when glName is first
        // called, and this chain deletes the name in Drop.
        gl.GenRenderbuffers(1, &depthBuffer_);
        depth_ = Surface::MakeImplicit(device_, Surface::Kind::DepthStencil, depthBuffer_, params.BackBufferWidth,
                                       params.BackBufferHeight, params.AutoDepthStencilFormat);
    }
    // Start black, as a fresh back buffer and front buffer read.
    const GLuint fbo = device_->scratchFbo();
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (GLuint texture : colour_) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Scissor and colour mask also limit clears, so state left by earlier drawing could leave
        // part of the texture uncleared.
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    // The shared framebuffer must not keep a chain texture attached after this method ends.
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // GL was changed here directly, so the device's record of bound state no longer holds and must
    // be thrown away before the next draw.
    device_->ForgetGlState();
    return gl.GetError() == GL_NO_ERROR;
}

void SwapChain::Drop() {
    // Makes a second Drop harmless, and lets the first Build run with nothing to free.
    if (backBuffer_ == nullptr && colour_[0] == 0) return;
    device_->MakeCurrent();
    // The surfaces go before the GL names. DestroyImplicit zeroes their copies of the names, and
    // their destructors take them out of the device's target slots, so a rebuilt chain has to be
    // bound again; ResetStates does that.
    if (backBuffer_ != nullptr) backBuffer_->DestroyImplicit();
    if (depth_ != nullptr) depth_->DestroyImplicit();
    backBuffer_ = depth_ = nullptr;
    gl.DeleteTextures(2, colour_);
    if (depthBuffer_ != 0) gl.DeleteRenderbuffers(1, &depthBuffer_);
    colour_[0] = colour_[1] = depthBuffer_ = 0;
    device_->ForgetGlState();  // the names may come back for other targets
}

GLuint SwapChain::DrawTexture() {
    // Whoever asks for this texture is about to draw a new frame, so the next Present has to flip.
    backIsFront_ = false;
    return colour_[back_];
}

HRESULT SwapChain::Present(const RECT*, const RECT*, HWND, const RGNDATA*, DWORD) {
    if (colour_[0] == 0) return D3DERR_INVALIDCALL;
    device_->MakeCurrent();
    const bool copy = params_.SwapEffect == D3DSWAPEFFECT_COPY;
    // The frame drawn becomes the front buffer, which front-buffer reads see until the
    // next Present. Presenting again with nothing drawn shows the same frame.
    if (!backIsFront_ && !copy) {
        // Example: a frame is drawn into colour_[0] with back_ 0. The first Present sets back_ to
        // 1 and shows colour_[0]. A second Present without drawing finds backIsFront_ set, skips
        // the flip and shows colour_[0] again, not the older picture in colour_[1].
        back_ = 1 - back_;
        backIsFront_ = true;
    }
    // After a flip the finished frame lies at 1 - back_. A copying swap never flips, so its frame
    // is still at back_.
    const GLuint shown = copy ? colour_[back_] : colour_[1 - back_];
    // Only swap chain 0 has a gamma ramp; it is kept for reading the front buffer back.
    const D3DGAMMARAMP* ramp = implicit_ ? device_->PresentRamp() : nullptr;
    // The ramp is copied along with the frame. A later SetGammaRamp then does not change how a
    // frame already shown reads back.
    frontRamped_ = ramp != nullptr;
    if (ramp != nullptr) frontRamp_ = *ramp;
    device_->ShowOnWindow(shown, width(), height(), ramp != nullptr);
    if (copy) {
        // A copying swap keeps the back buffer as drawn; the front buffer takes a copy.
        const auto w = static_cast<GLint>(width()), h = static_cast<GLint>(height());
        // The source and the destination need a framebuffer each, as one blit reads from one and
        // writes to the other.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, device_->scratchFbo());
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_[back_], 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, device_->copyFbo());
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_[1 - back_], 0);
        // A blit into a framebuffer is clipped by the scissor rectangle as well, and the copy must
        // cover the whole frame.
        gl.Disable(GL_SCISSOR_TEST);
        gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    device_->ForgetGlState();
    return D3D_OK;
}

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Each chain has a single back buffer, so 0 is the only valid index. The output is set to null
    // beforehand, so a caller that ignores the error does not use a stale pointer.
    if (index != 0 || backBuffer_ == nullptr) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

namespace {

// A 16-bit ramp entry as the 8-bit window channel shows it.
std::uint32_t RampLevel(WORD entry) { return (static_cast<std::uint32_t>(entry) * 255u + 32767u) / 65535u; }

}  // namespace

// Reads a rectangle of the last presented frame, with y counted from the top. Nothing is written
// to out when the rectangle is empty or leaves the frame. Before the first Present the front
// texture is the black one cleared in Build.
bool SwapChain::ReadFront(int x, int y, int width, int height, std::vector<std::uint32_t>& out) {
    if (colour_[0] == 0 || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > static_cast<int>(this->width()) ||
        y + height > static_cast<int>(this->height())) {
        return false;
    }
    device_->MakeCurrent();
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, device_->scratchFbo());
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_[1 - back_], 0);
    // Rows are packed tightly, as out has exactly width times height words. A row length left over
    // from another read would spread them past its end.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    // BGRA bytes read on a little-endian host are 0xAARRGGBB words.
    gl.ReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    device_->ForgetGlState();
    // The front buffer keeps the frame as drawn; the window got it through the ramp.
    if (frontRamped_) {
        for (std::uint32_t& pixel : out) {
            // Each channel's value picks an entry of its own table, and alpha passes unchanged:
            // 0xFF804020 looks up red[0x80], green[0x40] and blue[0x20]. RampLevel rounds to
            // nearest, and an entry of i * 257 returns exactly i because 65535 is 255 * 257, so an
            // identity ramp leaves the pixel as it was.
            pixel = (pixel & 0xFF000000u) | RampLevel(frontRamp_.red[(pixel >> 16) & 0xFF]) << 16 |
                    RampLevel(frontRamp_.green[(pixel >> 8) & 0xFF]) << 8 | RampLevel(frontRamp_.blue[pixel & 0xFF]);
        }
    }
    // Formats without alpha may hold anything in the top byte of the texture, so it is reported as
    // opaque.
    if (params_.BackBufferFormat != D3DFMT_A8R8G8B8) {
        for (std::uint32_t& pixel : out) pixel |= 0xFF000000u;
    }
    return true;
}

// ---- device

Device::Device(IDirect3D9* parent, HWND window, const GlWindow& glWindow, const D3DPRESENT_PARAMETERS& params,
               float maxAnisotropy, DWORD maxTextureSize)
    : parent_(parent), hwnd_(window), window_(glWindow), maxAnisotropy_(maxAnisotropy), maxTextureSize_(maxTextureSize) {
    // The parent must outlive the device, which calls its GetDeviceCaps. The matching Release is
    // the last step of the destructor.
    parent_->AddRef();
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 8 bits evenly over 16: 0 stays 0, 128 becomes 32896 and 255
        // becomes 65535.
        const auto level = static_cast<WORD>(i * 257);
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = level;
    }
    // The chain is created empty. Building it needs the context and framebuffers that only Init
    // makes, so the device cannot be used before Init has returned true.
    chain_ = std::make_unique<SwapChain>(this, true);
    pendingParams_ = params;  // built in Init, once the framebuffers exist
}

bool Device::Init() {
    // SDL unloads the GL library with its last GL window, and with it every context: a
    // borrowed window that goes first must not take this device's context along.
    if (window_.layerWindow != nullptr) holdsGlLibrary_ = SDL_GL_LoadLibrary(nullptr) == 0;
    MakeCurrent();
    // The framebuffers must exist before the chain is built, since Build clears its textures
    // through one of them.
    gl.GenFramebuffers(1, &drawFbo_);
    gl.GenFramebuffers(1, &readFbo_);
    gl.GenVertexArrays(1, &vao_);
    gl.GenFramebuffers(1, &copyFbo_);
    gl.GenVertexArrays(1, &presentVao_);
    // The ramp texture has no storage yet; ShowOnWindow uploads it the first time a ramped frame
    // is shown with the ramp marked as changed.
    gl.GenTextures(1, &rampTexture_);
    gl.BindTexture(GL_TEXTURE_2D, rampTexture_);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.GenSamplers(kSamplers, samplers_);
    gl.BindVertexArray(vao_);
    if (!chain_->Build(pendingParams_)) {
        LogError("back buffer of %ux%u could not be made", pendingParams_.BackBufferWidth,
                 pendingParams_.BackBufferHeight);
        return false;
    }
    // An interval of 0 swaps at once, and 1 waits for the display's refresh. Every mode other than
    // IMMEDIATE is treated as 1.
    SDL_GL_SetSwapInterval(pendingParams_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // Comes after Build, because the default targets, viewport and depth test are taken from the
    // finished chain.
    ResetStates();
    return true;
}

Device::~Device() {
    // Every GL delete below needs the context current. It may be bound to the hidden standby
    // window when the real window has already gone.
    MakeCurrent();
    DropPrograms();
    // The chain goes while the context still exists, as Drop deletes GL names and its surfaces
    // call back into Forget on this device.
    chain_.reset();
    if (drawFbo_ != 0) gl.DeleteFramebuffers(1, &drawFbo_);
    if (readFbo_ != 0) gl.DeleteFramebuffers(1, &readFbo_);
    if (vao_ != 0) gl.DeleteVertexArrays(1, &vao_);
    if (copyFbo_ != 0) gl.DeleteFramebuffers(1, &copyFbo_);
    if (presentVao_ != 0) gl.DeleteVertexArrays(1, &presentVao_);
    if (rampTexture_ != 0) gl.DeleteTextures(1, &rampTexture_);
    for (const PresentPass& pass : presentPasses_) {
        if (pass.program != 0) gl.DeleteProgram(pass.program);
    }
    gl.DeleteSamplers(kSamplers, samplers_);
    // From here on no GL call may be made. The standby window is destroyed after the main one, and
    // the library reference taken in Init is given back only when no window of this device needs
    // it.
    DestroyGlWindow(window_);
    if (standby_ != nullptr) SDL_DestroyWindow(standby_);
    if (holdsGlLibrary_) SDL_GL_UnloadLibrary();
    // Comes last because it may destroy the parent, and with it whatever the device still relied
    // on.
    parent_->Release();
}

void Device::MakeCurrent() {
    // Already having the context is the usual case and costs one query. The test looks only at the
    // context, so it also passes while the context sits on the standby window.
    if (window_.context == nullptr || SDL_GL_GetCurrentContext() == window_.context) return;
    if (WindowAlive()) {
        SDL_GL_MakeCurrent(window_.window, window_.context);
        return;
    }
    // A destroyed window-layer window leaves no drawable to bind the context to; a hidden
    // window of the same attributes stands in, so that the frames and resources held in
    // textures stay readable and can be freed.
    if (standby_ == nullptr) {
        // SDL reads the GL attributes when a window is created, so they must be set before this
        // call for the window to match the context.
        platform::win32::PrepareGlAttributes();
        standby_ = SDL_CreateWindow("Kelvara", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (standby_ == nullptr) LogError("no window to keep the context on: %s", SDL_GetError());
    }
    if (standby_ != nullptr) SDL_GL_MakeCurrent(standby_, window_.context);
}

// Bound targets are not referenced, as in Direct3D's own counts: a texture's level
// surfaces live as long as the texture, and a destroyed surface unbinds itself.
void Device::Hold(IDirect3DSurface9*& slot, IDirect3DSurface9* surface) { slot = surface; }

void Device::ForgetObject(const void* object) {
    // The slots are bare pointers and one object may sit in several of them, so every slot is
    // searched. The comparison is by address: object must be the same interface address that was
    // bound.
    for (auto*& texture : textures_) {
        if (static_cast<const void*>(texture) == object) texture = nullptr;
    }
    for (auto*& stream : streams_) {
        if (static_cast<const void*>(stream) == object) stream = nullptr;
    }
    if (static_cast<const void*>(indices_) == object) indices_ = nullptr;
    if (static_cast<const void*>(declaration_) == object) declaration_ = nullptr;
    if (static_cast<const void*>(vertexShader_) == object) vertexShader_ = nullptr;
    if (static_cast<const void*>(pixelShader_) == object) pixelShader_ = nullptr;
    ForgetShadowOf(object);
}

void Device::Forget(IDirect3DSurface9* surface) {
    for (auto*& target : targets_) {
        // After this even slot 0 may be null, which is why SetViewport checks for a target before
        // it compares sizes.
        if (target == surface) target = nullptr;
    }
    if (depthSurface_ == surface) depthSurface_ = nullptr;
    // A new surface may be allocated at the same address, so a remembered pointer could be taken
    // for the new one.
    ForgetShadowOf(surface);
}

bool Device::Minimised() const {
    // The window layer knows a test's injected minimise as well as the user's.
    if (window_.layerWindow != nullptr) return platform::win32::IsWindowMinimised(window_.layerWindow);
    // A device with its own window has no layer entry, so SDL's window flags are asked directly.
    return window_.window != nullptr && (SDL_GetWindowFlags(window_.window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool Device::WindowAlive() const {
    // For a borrowed window the stored SDL pointer alone proves nothing, since the window layer
    // may have destroyed it. It counts as alive only while the layer still maps its handle to the
    // same SDL window.
    return window_.window != nullptr &&
           (window_.layerWindow == nullptr || platform::win32::SdlWindowOf(window_.layerWindow) == window_.window);
}

// Direct3D's defaults, which Reset brings back.
void Device::ResetStates() {
    // States not named below keep 0 as their default, so a state whose default is not 0 must be
    // listed here.
    renderStates_.fill(0);
    auto floatBits = [](float f) {
        DWORD bits = 0;
        // Direct3D passes float states as the bits of a DWORD, so 1.0f is stored as 0x3F800000. A
        // plain conversion would store 1, which is a tiny fraction when read back as a float.
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    };
    // Depth testing starts on only when the chain came with an automatic depth buffer.
    renderStates_[D3DRS_ZENABLE] = chain_->depth() != nullptr ? TRUE : FALSE;
    renderStates_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates_[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates_[D3DRS_FOGEND] = floatBits(1.0f);
    renderStates_[D3DRS_FOGDENSITY] = floatBits(1.0f);
    // One bit per channel, so 0xF lets red, green, blue and alpha all be written.
    renderStates_[D3DRS_COLORWRITEENABLE] = 0xF;
    renderStates_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    renderStates_[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    renderStates_[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (auto& sampler : samplerStates_) {
        sampler.fill(0);
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // The bindings hold no references, so clearing the slots is enough and nothing is released.
    for (auto*& texture : textures_) texture = nullptr;
    for (auto*& target : targets_) Hold(target, nullptr);
    Hold(targets_[0], chain_->backBuffer());
    Hold(depthSurface_, chain_->depth());
    // The viewport covers the whole back buffer with the full depth range from 0 to 1.
    viewport_ = {0, 0, chain_->width(), chain_->height(), 0.0f, 1.0f};
    declaration_ = nullptr;
    for (auto*& stream : streams_) stream = nullptr;
    indices_ = nullptr;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    ForgetGlState();  // a new swap chain may reuse the names of the old one
}

HRESULT Device::TestCooperativeLevel() {
    // Loss is sticky. Minimising sets lost_, and restoring the window does not clear it; only a
    // successful Reset does. The client thus sees DEVICELOST while minimised, DEVICENOTRESET once
    // restored, and D3D_OK after Reset. holdLost_ keeps the first answer going even with the
    // window visible.
    if (Minimised()) lost_ = true;
    if (!lost_) return D3D_OK;
    return (holdLost_ || Minimised()) ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    return parent_->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps);
}

HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    if (swapChain == nullptr) return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    if (index != 0) return D3DERR_INVALIDCALL;
    // The reference is counted on the device, as the chain is the implicit one, and the caller
    // must release it like any other.
    chain_->AddRef();
    *swapChain = chain_.get();
    return D3D_OK;
}

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain9** swapChain) {
    if (swapChain == nullptr) return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    if (params == nullptr) return D3DERR_INVALIDCALL;
    // The defaults are written into the caller's structure, so the client can read the format and
    // size it really got. A zero size takes that of the device's own chain.
    if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params->BackBufferWidth == 0) params->BackBufferWidth = chain_->width();
    if (params->BackBufferHeight == 0) params->BackBufferHeight = chain_->height();
    if (params->BackBufferWidth > maxTextureSize_ || params->BackBufferHeight > maxTextureSize_) {
        return D3DERR_INVALIDCALL;
    }
    auto* chain = new SwapChain(this, false);
    if (!chain->Build(*params)) {
        // Releasing the chain also frees whatever textures and names the failed Build had made.
        chain->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *swapChain = chain;
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (params == nullptr) return D3DERR_INVALIDCALL;
    // A lost device can be reset only once the cause of the loss has passed. A device that was not
    // lost may be reset at any time, for example to change its size.
    if (lost_ && (holdLost_ || Minimised())) return D3DERR_DEVICELOST;
    // As in Direct3D: every default-pool object must be gone before the device resets.
    if (defaultLive_ > 0) {
        LogError("Reset refused: %d default-pool objects are still alive", defaultLive_);
        return D3DERR_INVALIDCALL;
    }
    // The work is done on a copy, so a refused Reset leaves the caller's parameters as they were.
    D3DPRESENT_PARAMETERS wanted = *params;
    if (wanted.BackBufferFormat == D3DFMT_UNKNOWN) wanted.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (wanted.BackBufferFormat != D3DFMT_X8R8G8B8 && wanted.BackBufferFormat != D3DFMT_A8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    if (wanted.BackBufferWidth == 0) wanted.BackBufferWidth = chain_->width();
    if (wanted.BackBufferHeight == 0) wanted.BackBufferHeight = chain_->height();
    if (wanted.BackBufferWidth > maxTextureSize_ || wanted.BackBufferHeight > maxTextureSize_) {
        return D3DERR_INVALIDCALL;
    }
    // Every check on the parameters must come before this point. Build starts by dropping the
    // present chain, so a request refused later could not be undone.
    MakeCurrent();
    if (!chain_->Build(wanted)) return D3DERR_OUTOFVIDEOMEMORY;
    // The client sizes a window-layer window itself; only the device's own follows the back buffer.
    if (window_.layerWindow == nullptr) {
        SDL_SetWindowSize(window_.window, static_cast<int>(wanted.BackBufferWidth),
                          static_cast<int>(wanted.BackBufferHeight));
    }
    SDL_GL_SetSwapInterval(wanted.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    *params = wanted;
    // The rebuilt chain has new surfaces, which have to be bound again as default targets. All
    // render and sampler states return to their defaults as well, so the client must set its own
    // again after Reset.
    ResetStates();
    lost_ = false;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    // The minimise test runs at each Present, so a client that never calls TestCooperativeLevel
    // still learns of the loss from the result here. Nothing is flipped or shown for a lost
    // device.
    if (Minimised()) lost_ = true;
    if (lost_) return D3DERR_DEVICELOST;
    return chain_->Present(nullptr, nullptr, nullptr, nullptr, 0);
}

namespace {

// A strip of two triangles that covers the target, and the frame coordinates of its
// corners (the frame's rows run top-down); no vertex data.
const char* const kPresentVertex = R"(#version 330 core
out vec2 kv_frame;
void main() {
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    kv_frame = vec2(0.5 + 0.5 * p.x, 0.5 - 0.5 * p.y);
}
)";

// kv_s0 is the frame, kv_s1 the ramp: 256 x 3 texels of 16 bits, one row per channel.
// The window's rows run bottom-up, the frame's top-down. At the frame's own size a window
// pixel is its texel; at another the frame is stretched bilinearly, each texel taken
// through the ramp before the blend, as a ramped frame blitted linearly would show. Each
// pass is its own program (KV_RAMP, KV_SCALED), so that a plain frame pays for one
// nearest lookup at the pixel's own texel centre, which the rasteriser does fastest.
const char* const kPresentPixel = R"(
uniform sampler2D kv_s0;
uniform sampler2D kv_s1;
uniform vec2 kv_windowSize;
in vec2 kv_frame;
out vec4 kv_out;
vec4 kv_texel(ivec2 at) {
    vec4 c = texelFetch(kv_s0, at, 0);
#if KV_RAMP
    ivec3 i = clamp(ivec3(c.rgb * 255.0 + 0.5), ivec3(0), ivec3(255));
    c.rgb = vec3(texelFetch(kv_s1, ivec2(i.r, 0), 0).r, texelFetch(kv_s1, ivec2(i.g, 1), 0).r,
                 texelFetch(kv_s1, ivec2(i.b, 2), 0).r);
#endif
    return c;
}
void main() {
    vec2 window = vec2(gl_FragCoord.x, kv_windowSize.y - gl_FragCoord.y);
#if KV_SCALED
    ivec2 size = textureSize(kv_s0, 0);
    vec2 at = window * vec2(size) / kv_windowSize - 0.5;
    vec2 corner = floor(at);
    vec2 f = at - corner;
    ivec2 lo = clamp(ivec2(corner), ivec2(0), size - 1);
    ivec2 hi = clamp(ivec2(corner) + 1, ivec2(0), size - 1);
    vec4 top = mix(kv_texel(lo), kv_texel(ivec2(hi.x, lo.y)), f.x);
    vec4 bottom = mix(kv_texel(ivec2(lo.x, hi.y)), kv_texel(hi), f.x);
    kv_out = mix(top, bottom, f.y);
#elif KV_RAMP
    kv_out = kv_texel(ivec2(window));
#else
    kv_out = texture(kv_s0, kv_frame);
#endif
}
)";

// Builds one of four variants of the pixel shader. The version directive must open the source, so
// the switches follow it and the shared body comes last; the raw string begins with a line break,
// which ends the KV_SCALED line.
std::string PresentPixelSource(bool ramp, bool scaled) {
    std::string source = "#version 330 core\n#define KV_RAMP ";
    source += ramp ? '1' : '0';
    source += "\n#define KV_SCALED ";
    source += scaled ? '1' : '0';
    source += kPresentPixel;
    return source;
}

}  // namespace

// The ramp goes into what the window shows, and front-buffer reads apply the same ramp
// (GetFrontBufferData and with it the screenshot show the picture as the user sees it);
// the frame texture (and GetRenderTargetData) keeps the values the scene drew. Drawing
// straight into the window makes this the frame's one copy.
void Device::ShowOnWindow(GLuint frameTexture, UINT width, UINT height, bool applyRamp) {
    if (!WindowAlive()) return;  // the frame is kept for read-back all the same
    int windowW = 0, windowH = 0;
    // This is the size in pixels, which may differ from the window size SDL reports on a
    // high-density display.
    SDL_GL_GetDrawableSize(window_.window, &windowW, &windowH);
    // An example of the scaled pass: a frame 640 wide in a window 1280 wide puts the pixel centre
    // 2.5 at 2.5 * 640 / 1280 - 0.5 = 0.75, a quarter of texel 0 and three quarters of texel 1.
    // The centre 0.5 lands at -0.25, where clamping makes both neighbours texel 0.
    const bool scaled = static_cast<int>(width) != windowW || static_cast<int>(height) != windowH;
    // The index has one bit per choice: 0 is plain, 1 ramped, 2 scaled, and 3 both.
    PresentPass& pass = presentPasses_[(applyRamp ? 1 : 0) + (scaled ? 2 : 0)];
    // Programs are built on first use. tried is set whatever the outcome, so a shader that fails
    // to build costs one attempt and not one per frame; its program stays 0 and selects the blit
    // below.
    if (!pass.tried) {
        pass.tried = true;
        pass.program = LinkProgram(kPresentVertex, PresentPixelSource(applyRamp, scaled).c_str());
        if (pass.program != 0) pass.windowSize = gl.GetUniformLocation(pass.program, "kv_windowSize");
    }
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (pass.program == 0) {
        // Without the pass the frame is at least shown as drawn. Row 0 is the top here and
        // the bottom in the window.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTexture, 0);
        // The target's vertical coordinates are given in reverse to turn the picture over. In a
        // window 600 high, source row 0 goes to the edge at 600, which is the top.
        gl.BlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, windowH, windowW, 0,
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        SDL_GL_SwapWindow(window_.window);
        return;
    }
    // Uploaded only after SetGammaRamp has marked the ramp as changed. The flag stays set through
    // frames shown without a ramp, so the upload happens when one is first needed.
    if (applyRamp && gammaDirty_) {
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, rampTexture_);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // red[256], green[256], blue[256]: the three rows as they lie in the record.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R16, 256, 3, 0, GL_RED, GL_UNSIGNED_SHORT, &gamma_);
        gammaDirty_ = false;
    }
    // The scene leaves its own state behind, and each of these could hide or alter the picture: a
    // smaller viewport, blending, a depth or stencil test, culling, or wireframe fill.
    gl.Viewport(0, 0, windowW, windowH);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_STENCIL_TEST);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, frameTexture);
    // A bound sampler object overrides the texture's own filters, so the scene's samplers are
    // taken off both units and the nearest filter set in Build applies.
    gl.BindSampler(0, 0);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, rampTexture_);
    gl.BindSampler(1, 0);
    gl.UseProgram(pass.program);
    gl.Uniform2f(pass.windowSize, static_cast<float>(windowW), static_cast<float>(windowH));
    gl.BindVertexArray(presentVao_);
    // The vertex shader derives the four corners from the vertex number alone: (-1,-1), (1,-1),
    // (-1,1), (1,1). The array object bound for it therefore has no buffers attached.
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Puts back the vertex array that Init bound for the device's own drawing.
    gl.BindVertexArray(vao_);
    gl.UseProgram(0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    SDL_GL_SwapWindow(window_.window);
}

// Reads what the window itself shows, after scaling and ramp, while ReadFront reads the frame
// texture. It fails when the window is gone, even though the frame can still be read.
bool Device::ReadWindow(int x, int y, int width, int height, std::vector<std::uint32_t>& out) {
    if (!WindowAlive()) return false;
    MakeCurrent();
    int windowW = 0, windowH = 0;
    SDL_GL_GetDrawableSize(window_.window, &windowW, &windowH);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > windowW || y + height > windowH) return false;
    // Old errors are drained so that the check after the read speaks only for the read. The limit
    // of eight keeps a context that reports errors without end from hanging the loop.
    for (int stale = 0; stale < 8 && gl.GetError() != GL_NO_ERROR; ++stale) {
    }
    // The rows arrive bottom first and are turned over below. In a window 600 high, y 10 and
    // height 20 read from GL row 570, the bottom row of the wanted rectangle.
    std::vector<std::uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // llvmpipe keeps the swapped frame in the back buffer, on X and offscreen alike, where
    // an X front buffer reads back black.
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The window's rows run bottom-up.
    gl.ReadPixels(x, windowH - y - height, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    const bool read = gl.GetError() == GL_NO_ERROR;
    ForgetGlState();
    if (!read) return false;
    // out is changed only once the read has succeeded. The last row read becomes row 0.
    out.assign(rows.size(), 0);
    for (int row = 0; row < height; ++row) {
        std::memcpy(out.data() + static_cast<size_t>(row) * width,
                    rows.data() + static_cast<size_t>(height - 1 - row) * width, static_cast<size_t>(width) * 4);
    }
    return true;
}

void Device::SetGammaRamp(UINT swapChain, DWORD, const D3DGAMMARAMP* ramp) {
    // No calibrator exists here, so both flags take the ramp as given; it shows from the
    // next Present on.
    if (ramp == nullptr || swapChain != 0) return;
    // The ramp is stored and marked for upload, but nothing is drawn here.
    gamma_ = *ramp;
    gammaDirty_ = true;
    gammaIdentity_ = true;
    // The identity flag stays true only if every entry of all three channels is i * 257, the table
    // the constructor sets. The loop ends at the first level that differs.
    for (int i = 0; i < 256 && gammaIdentity_; ++i) {
        const auto level = static_cast<WORD>(i * 257);
        gammaIdentity_ = gamma_.red[i] == level && gamma_.green[i] == level && gamma_.blue[i] == level;
    }
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD, BOOL, IDirect3DSurface9** surface, HANDLE*) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > maxTextureSize_ || height > maxTextureSize_) return D3DERR_INVALIDCALL;
    // Multisampled depth surfaces are refused, since MakeDepth has no way to take a sample count.
    if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_D24X8 && format != D3DFMT_D24S8 && format != D3DFMT_D16 && format != D3DFMT_D32) {
        return D3DERR_INVALIDCALL;
    }
    *surface = Surface::MakeDepth(this, width, height, format);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    // A plain surface is ordinary memory and no GL texture, so it has a limit of its own in place
    // of maxTextureSize_.
    if (info == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    *surface = Surface::MakePlain(this, width, height, *info, pool);
    return D3D_OK;
}

// Copies the whole surface into dest, which must hold destPitch bytes for each row.
// Block-compressed formats are refused because they have no bytes per pixel to read by. The result
// tells whether the framebuffer was complete; when it was not, dest is untouched.
bool Device::ReadColour(Surface* source, std::uint8_t* dest, int destPitch) {
    const FormatInfo* info = FindFormat(source->format());
    if (info == nullptr || info->blockBytes != 0) return false;
    MakeCurrent();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    // contentName, not glName, is used so that reading a back buffer does not count as drawing to
    // it.
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source->attachTarget(), source->contentName(),
                            source->attachLevel());
    const bool complete = gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL counts the row length in pixels: a pitch of 2560 bytes at 4 bytes per pixel is 640.
        // It is set back to 0 after the read, as a value left behind would misplace the rows of
        // other reads.
        gl.PixelStorei(GL_PACK_ROW_LENGTH, destPitch / info->bytesPerPixel);
        gl.ReadPixels(0, 0, static_cast<GLsizei>(source->width()), static_cast<GLsizei>(source->height()),
                      info->glFormat, info->glType, dest);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    ForgetGlState();
    return complete;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    auto* source = static_cast<Surface*>(renderTarget);
    auto* dest = static_cast<Surface*>(destSurface);
    if (source == nullptr || dest == nullptr || dest->kind() != Surface::Kind::Plain) return D3DERR_INVALIDCALL;
    if (source->kind() != Surface::Kind::BackBuffer && source->kind() != Surface::Kind::TextureLevel) {
        return D3DERR_INVALIDCALL;
    }
    // The copy neither scales nor converts. The sizes must match exactly, and both formats must
    // have the same GL layout, because ReadPixels writes the source's layout directly into the
    // destination's bytes.
    if (source->width() != dest->width() || source->height() != dest->height()) return D3DERR_INVALIDCALL;
    const FormatInfo* from = FindFormat(source->format());
    const FormatInfo* to = FindFormat(dest->format());
    if (from == nullptr || to == nullptr || from->bytesPerPixel != to->bytesPerPixel ||
        from->glFormat != to->glFormat || from->glType != to->glType) {
        return D3DERR_INVALIDCALL;
    }
    if (!ReadColour(source, dest->bytes().data(), dest->pitch())) return D3DERR_INVALIDCALL;
    if (source->format() == D3DFMT_X8R8G8B8) {
        // An X8 target has no alpha to read back; Direct3D gives the fourth byte as opaque.
        for (size_t i = 3; i < dest->bytes().size(); i += 4) dest->bytes()[i] = 0xFF;
    }
    return D3D_OK;
}

HRESULT Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) {
    auto* dest = static_cast<Surface*>(destSurface);
    if (swapChain != 0 || dest == nullptr || dest->kind() != Surface::Kind::Plain || dest->format() != D3DFMT_A8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    // Only the overlap from the top left corner is copied. A destination larger than the frame
    // keeps its old contents outside it.
    const int w = static_cast<int>(std::min(dest->width(), chain_->width()));
    const int h = static_cast<int>(std::min(dest->height(), chain_->height()));
    std::vector<std::uint32_t> pixels;
    if (!chain_->ReadFront(0, 0, w, h, pixels)) return D3DERR_INVALIDCALL;
    for (int row = 0; row < h; ++row) {
        // The rows in pixels are packed tightly while the destination has its own pitch, so they
        // are copied one at a time.
        std::memcpy(dest->bytes().data() + static_cast<size_t>(row) * dest->pitch(), pixels.data() + static_cast<size_t>(row) * w,
                    static_cast<size_t>(w) * 4);
    }
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index >= 4) return D3DERR_INVALIDCALL;
    auto* s = static_cast<Surface*>(surface);
    if (s == nullptr) {
        if (index == 0) return D3DERR_INVALIDCALL;  // slot 0 always has a target
        Hold(targets_[index], nullptr);
        return D3D_OK;
    }
    if (s->kind() != Surface::Kind::BackBuffer && s->kind() != Surface::Kind::TextureLevel) return D3DERR_INVALIDCALL;
    if (s->kind() == Surface::Kind::TextureLevel) {
        // A texture level can be drawn to only if its texture was created as a render target; back
        // buffers need no such check.
        D3DSURFACE_DESC desc{};
        s->GetDesc(&desc);
        if ((desc.Usage & D3DUSAGE_RENDERTARGET) == 0) return D3DERR_INVALIDCALL;
    }
    Hold(targets_[index], s);
    // Changing target 0 resets the viewport to the full new target, so a client must set its own
    // viewport after this call and not before. The other slots leave it alone.
    if (index == 0) viewport_ = {0, 0, s->width(), s->height(), 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    auto* s = static_cast<Surface*>(surface);
    // Null is accepted and means drawing without a depth buffer.
    if (s != nullptr && s->kind() != Surface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
    Hold(depthSurface_, s);
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    MakeCurrent();
    // Hands the queued commands to the driver without waiting for them to finish.
    gl.Flush();
    return D3D_OK;
}

// BindTargets and Clear are in d3d9_draw.cpp, under the draw path's shadow of the GL state.

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0) return D3DERR_INVALIDCALL;
    if (viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ) return D3DERR_INVALIDCALL;
    auto* target = static_cast<Surface*>(targets_[0]);
    // The sums are made in 64 bits. In 32 bits an X of 0xFFFFFFFF and a Width of 2 would wrap to 1
    // and pass as inside the target.
    if (target != nullptr && (static_cast<std::uint64_t>(viewport->X) + viewport->Width > target->width() ||
                              static_cast<std::uint64_t>(viewport->Y) + viewport->Height > target->height())) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = *viewport;
    return D3D_OK;
}

}  // namespace platform::d3d9::detail

namespace platform::d3d9::testing {

// The cast takes for granted that the interface was created by this implementation; one from
// elsewhere must not be passed. The same holds for the other functions here.
void MakeDeviceLost(IDirect3DDevice9* device) {
    if (device != nullptr) static_cast<detail::Device*>(device)->HoldLost();
}

void MakeDeviceResettable(IDirect3DDevice9* device) {
    if (device != nullptr) static_cast<detail::Device*>(device)->AllowReset();
}

bool ReadBackBufferPixels(IDirect3DDevice9* device, int x, int y, int width, int height,
                          std::vector<std::uint32_t>& out) {
    if (device == nullptr) return false;
    // Reads the front buffer, so this is the last presented frame with the ramp it was shown with.
    // Anything drawn since that Present is not in it.
    return static_cast<detail::Device*>(device)->implicitChain()->ReadFront(x, y, width, height, out);
}

bool ReadWindowPixels(IDirect3DDevice9* device, int x, int y, int width, int height,
                      std::vector<std::uint32_t>& out) {
    if (device == nullptr) return false;
    return static_cast<detail::Device*>(device)->ReadWindow(x, y, width, height, out);
}

bool ReadSamplerFiltering(IDirect3DDevice9* device, DWORD sampler, SamplerFiltering& out) {
    if (device == nullptr) return false;
    return static_cast<detail::Device*>(device)->ReadSamplerFiltering(sampler, out.anisotropy, out.nearest);
}

}  // namespace platform::d3d9::testing
