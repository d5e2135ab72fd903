#include "platform/d3d9/d3d9_imgui.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "platform/d3d9/d3d9_local.h"
#include "platform/win32/window_sdl.h"

namespace {

using platform::d3d9::detail::Device;
using platform::d3d9::detail::gl;
using platform::d3d9::detail::LogError;
using platform::d3d9::detail::Surface;

bool g_platformReady = false;
Device* g_device = nullptr;  // holds a reference while the renderer is set up
GLuint g_targetFbo = 0;      // the back buffer as the renderer's draw target
// Where the last mouse event put the pointer, for the offscreen video (see NewFrame).
bool g_pointerMoved = false;
ImVec2 g_pointer;

// The back buffer keeps row 0 at the top, where OpenGL's default orientation has the
// bottom: mirror the lists vertically inside the display rectangle. Scissor rectangles
// then come out in the back buffer's own rows.
void MirrorVertically(ImDrawData& data) {
    const float top = data.DisplayPos.y;
    const float span = 2.0f * top + data.DisplaySize.y;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        ImDrawList* list = data.CmdLists[n];
        for (ImDrawVert& vertex : list->VtxBuffer) vertex.pos.y = span - vertex.pos.y;
        for (ImDrawCmd& command : list->CmdBuffer) {
            const float y0 = command.ClipRect.y, y1 = command.ClipRect.w;
            command.ClipRect.y = span - y1;
            command.ClipRect.w = span - y0;
        }
    }
}

void DropTargetFbo() {
    if (g_targetFbo != 0) gl.DeleteFramebuffers(1, &g_targetFbo);
    g_targetFbo = 0;
}

}  // namespace

bool ImGui_ImplWin32_Init(HWND window) {
    if (ImGui::GetCurrentContext() == nullptr) {
        LogError("ImGui platform setup without an ImGui context");
        return false;
    }
    if (g_platformReady) {
        LogError("ImGui platform backend is already set up");
        return false;
    }
    SDL_Window* sdl = platform::win32::SdlWindowOf(window);
    if (sdl == nullptr) {
        LogError("ImGui platform setup: window %p has no SDL window", static_cast<void*>(window));
        return false;
    }
    if (!ImGui_ImplSDL2_InitForOpenGL(sdl, SDL_GL_GetCurrentContext())) {
        LogError("ImGui SDL2 backend could not be set up");
        return false;
    }
    // The window layer's pump takes the events; ImGui sees each one on the way.
    platform::win32::SetSdlEventObserver([](const SDL_Event& event) {
        if (!g_platformReady || ImGui::GetCurrentContext() == nullptr) return;
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_MOUSEMOTION) {
            g_pointerMoved = true;
            g_pointer = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        }
    });
    g_platformReady = true;
    return true;
}

void ImGui_ImplWin32_NewFrame() {
    if (!g_platformReady || ImGui::GetCurrentContext() == nullptr) return;
    ImGui_ImplSDL2_NewFrame();
    // The offscreen video has no pointer, so no window ever holds the mouse's focus and the
    // backend leaves the position unknown; there the mouse's own events say where it is.
    ImGuiIO& io = ImGui::GetIO();
    if (g_pointerMoved && platform::win32::HeadlessVideo() && !ImGui::IsMousePosValid(&io.MousePos))
        io.MousePos = g_pointer;
}

void ImGui_ImplWin32_Shutdown() {
    if (!g_platformReady) return;
    platform::win32::SetSdlEventObserver(nullptr);
    g_pointerMoved = false;
    if (ImGui::GetCurrentContext() != nullptr) ImGui_ImplSDL2_Shutdown();
    g_platformReady = false;
}

LRESULT ImGui_ImplWin32_WndProcHandler(HWND, UINT, WPARAM, LPARAM) { return 0; }

bool ImGui_ImplDX9_Init(IDirect3DDevice9* device) {
    if (ImGui::GetCurrentContext() == nullptr) {
        LogError("ImGui renderer setup without an ImGui context");
        return false;
    }
    if (g_device != nullptr) {
        LogError("ImGui renderer backend is already set up");
        return false;
    }
    auto* ours = dynamic_cast<Device*>(device);
    if (ours == nullptr) {
        LogError("ImGui renderer setup: not a device of this layer");
        return false;
    }
    ours->MakeCurrent();
    if (!ImGui_ImplOpenGL3_Init("#version 330")) {
        LogError("ImGui OpenGL3 backend could not be set up");
        return false;
    }
    ours->ForgetGlState();
    ours->AddRef();
    g_device = ours;
    return true;
}

void ImGui_ImplDX9_NewFrame() {
    if (g_device == nullptr || ImGui::GetCurrentContext() == nullptr) return;
    g_device->MakeCurrent();
    ImGui_ImplOpenGL3_NewFrame();  // makes the renderer's objects on its first frame
    g_device->ForgetGlState();
}

void ImGui_ImplDX9_RenderDrawData(ImDrawData* drawData) {
    if (g_device == nullptr || drawData == nullptr || !drawData->Valid || drawData->CmdListsCount == 0) return;
    if (ImGui::GetCurrentContext() == nullptr) return;
    auto* chain = g_device->implicitChain();
    Surface* target = chain != nullptr ? chain->backBuffer() : nullptr;
    if (target == nullptr) return;
    g_device->MakeCurrent();
    if (g_targetFbo == 0) gl.GenFramebuffers(1, &g_targetFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, g_targetFbo);
    // The back buffer's texture changes on a reset, so it is attached each frame.
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target->attachTarget(), target->glName(),
                            target->attachLevel());
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &buffer);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        LogError("ImGui draw target is incomplete");
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    // The scene's last draw may have left colour writes masked.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    MirrorVertically(*drawData);
    ImGui_ImplOpenGL3_RenderDrawData(drawData);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The renderer sets its own GL state; the device's next draw sets all it needs again.
    g_device->ForgetGlState();
}

void ImGui_ImplDX9_Shutdown() {
    if (g_device == nullptr) return;
    Device* device = g_device;
    device->MakeCurrent();
    if (ImGui::GetCurrentContext() != nullptr) ImGui_ImplOpenGL3_Shutdown();
    DropTargetFbo();
    g_device = nullptr;
    device->Release();
}

// The OpenGL3 renderer keeps its buffer sizes across its own destroy-and-create, and
// then writes past the new, empty buffers; a full restart of it starts from nothing.
void ImGui_ImplDX9_InvalidateDeviceObjects() {
    if (g_device == nullptr || ImGui::GetCurrentContext() == nullptr) return;
    g_device->MakeCurrent();
    ImGui_ImplOpenGL3_Shutdown();
    DropTargetFbo();
    g_device->ForgetGlState();
    if (!ImGui_ImplOpenGL3_Init("#version 330")) {
        LogError("ImGui OpenGL3 backend could not be set up again");
        Device* device = g_device;
        g_device = nullptr;
        device->Release();
    }
}

bool ImGui_ImplDX9_CreateDeviceObjects() {
    ImGui_ImplDX9_InvalidateDeviceObjects();
    if (g_device == nullptr || ImGui::GetCurrentContext() == nullptr) return false;
    const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
    g_device->ForgetGlState();
    return made;
}
