// The effect factory: world effects (category 7) by type id and record size, weather
// effects (category 102) from a 4-byte record, and the world actions among the
// category-7 ids, which change the context's world and make nothing: fog zone settings
// (65544), impact decals (65545), ambient content sounds (65550, 65570), content-sound
// overrides (65552) and texture animations (65566). It announces nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "gamebase/componentfactory.h"

struct HOSTCONTEXT;
class COMPONENT;

constexpr std::uint32_t WORLDGFXFACTORY_CATEGORY = 7;
constexpr std::uint32_t WORLDGFXFACTORY_WEATHERCATEGORY = 102;

// The effect's component part (its WORLDGFX answers QueryInterface kind 7), or null: for
// another category, an id without a class here, a record size the id does not take,
// and for the world actions, which need the context's world manager to act at all.
COMPONENT* CreateWorldGfx(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                          std::int32_t size, const std::byte* data, float creationTime);
bool ListWorldGfxTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids);
