// The interface factory, category 9: the terminal system (40000) and the main-menu
// definition (40002, announced as {9, 40002, object or null}). 40001 is listed but
// makes nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "gamebase/componentfactory.h"

struct HOSTCONTEXT;
class COMPONENT;

constexpr std::uint32_t INTERFACEFACTORY_CATEGORY = 9;

// The record arguments are not read. Null for another category or type id.
COMPONENT* CreateInterfaceComponent(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                    std::uint32_t id, std::int32_t size, const std::byte* data, float creationTime);
bool ListInterfaceTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids);
