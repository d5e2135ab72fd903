// The content factory, category 1000: the world-content record for a type id, with its
// defaults. The record arguments play no part.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "gamebase/componentfactory.h"

struct HOSTCONTEXT;

constexpr std::uint32_t ContentCategory = 1000;

// The record for (1000, type id) as a COMPONENT (a BaseDatObject), or null for another
// category, a type id no row makes, or no memory.
COMPONENT* CreateContentObject(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                               std::int32_t size, const std::byte* data, float creationTime);
bool ListContentTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids);

