#include "engine/World/worldrender.h"

namespace {
kvRenderView g_renderView{};
}  // namespace

kvRenderView* World_GetRenderView() { return &g_renderView; }
