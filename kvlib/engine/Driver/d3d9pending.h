// Start-up and shutdown calls into driver modules that are not here yet: the polygon
// caches, the water quad and the shader pipelines, and the driver words those modules answer. These
// stand-ins create nothing and answer success so that start-up runs; the real
// modules replace them.
#pragma once

#include <cstdint>

#include "engine/Driver/d3d9mesh.h"  // the mesh buffers, water and their words, for callers of this file
#include "engine/Driver/d3d9polys.h"  // the polygon queues and words, for callers of this file
#include "engine/Driver/d3d9skinned.h"  // the skinned-mesh words, for callers of this file
#include "engine/Driver/d3d9state.h"  // the state words and the pass constants, for callers of this file
#include "engine/Driver/d3d9texture.h"  // the texture words and the cache pass, for callers of this file
#include "engine/Driver/drv_driver.h"
#include "engine/Driver/dx9shaders.h"  // the shader pipelines, for callers of this file
#include "platform/win32/types.h"

// The driver words whose operations live in those modules. Words that would hand
// the caller something (pixels, info, a matrix) answer 0 here, since none exists.


// Calls of the device wrapper and the render passes into modules that are not here yet.
namespace Kv::DirectX9 {

}  // namespace Kv::DirectX9
