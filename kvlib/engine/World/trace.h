// Line-of-sight through a world's BSP tree.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvWorld;

// Leaf contents that stop a segment.
constexpr std::int32_t Trace_BlockingContents = 0x43;

// Non-zero when some part of Start..End lies in a leaf with blocking contents. Node: 0 the
// root, -(n + 1) leaf n. A world without BSP data, or indexes outside its arrays, block nothing.
std::int32_t Trace_WorldSegmentBlocked(const kvVector3* Start, const kvVector3* End, std::int32_t Node,
                                       const kvWorld* World);
