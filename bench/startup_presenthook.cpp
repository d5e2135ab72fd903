// Preloaded into the programs the start-up bench times (LD_PRELOAD): the first
// SDL_GL_SwapWindow of the process is the first presented frame. It lets the real swap
// run, waits for the GL work of the frame (glFinish), writes "<CLOCK_MONOTONIC ns>
// <drawable width> <drawable height>\n" to the descriptor named by
// KELVARA_BENCH_PRESENT_FD and ends the process at once: what comes after the first
// frame is not the start-up. Without the variable the swap is passed through untouched.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using SwapFunction = void (*)(SDL_Window*);
using FinishFunction = void (*)();

int StampDescriptor() {
    const char* value = std::getenv("KELVARA_BENCH_PRESENT_FD");
    if (value == nullptr || value[0] == '\0') return -1;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    return end != value && *end == '\0' && fd >= 0 ? static_cast<int>(fd) : -1;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    static const SwapFunction real = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real != nullptr) real(window);
    const int fd = StampDescriptor();
    if (fd < 0) return;
    if (auto finish = reinterpret_cast<FinishFunction>(SDL_GL_GetProcAddress("glFinish"))) finish();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%lld %d %d\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, width, height);
    if (length > 0 && write(fd, line, static_cast<std::size_t>(length)) < 0) _exit(3);
    _exit(0);
}
