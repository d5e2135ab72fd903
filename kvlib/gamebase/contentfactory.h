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

// The ids of a list that ends with -1, copied; false (nothing handed out) when the list
// holds 500 or more ids before its end or has no end among its entries.
bool CopyContentTypeIds(std::span<const std::int32_t> list, std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids);
