// Small world files for world-manager tests: a header, an entity block of the entities
// given (type declarations included) and the end chunk. Such a world loads as an empty
// world that carries the entities.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/mkworld/kbspwriter.h"

namespace worldmgrworlds {

// One entity: its key/value pairs in file order.
using Entity = std::vector<std::pair<std::string, std::string>>;

inline void PutI32(std::string& out, std::int32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

inline void PutText(std::string& out, const std::string& text) {
    PutI32(out, static_cast<std::int32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

// The entity block as world files carry it.
inline std::string EntityBlock(const std::vector<Entity>& entities) {
    std::string out;
    PutI32(out, static_cast<std::int32_t>(entities.size()));
    for (const Entity& entity : entities) {
        PutI32(out, static_cast<std::int32_t>(entity.size()));
        for (const auto& [key, value] : entity) {
            PutText(out, key);
            PutText(out, value);
        }
    }
    return out;
}

// A type declaration: the class name and its fields (name, type) in order.
inline Entity TypeDef(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) {
    Entity entity{{"classname", "%typedef%"}, {"%typename%", name}};
    entity.insert(entity.end(), fields.begin(), fields.end());
    return entity;
}

// The bytes of a world file with only these entities.
inline std::string WorldBytes(const std::vector<Entity>& entities) {
    kbspwriter::World world;
    world.Header();
    if (!entities.empty()) world.EntData(EntityBlock(entities));
    return world.End().Bytes();
}

}  // namespace worldmgrworlds
