// The text list of the route table and its writing with the client's own route table.
// Header only: mkroutes and mkinstall both build "worlds\worldroute.dat" with it.
//
// The list: "#" starts a comment; a line "world <id>" opens a world; each line after it
// is one route entity of that world, "<kind> <id> <x> <y> <z>". Exits are kinds 1 and 2,
// and their id is the world they lead to; an id of -1 stands for any id.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "gamebase/worldroutemgr.h"

namespace routelist {

class ListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Entity {
    std::int32_t world = 0;
    std::int32_t kind = 0;
    std::int32_t id = 0;
    float position[3] = {0, 0, 0};
};

namespace detail {

inline std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        const std::size_t end = line.find_first_of(" \t\r", at);
        words.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end;
    }
    return words;
}

inline bool Int(std::string_view word, std::int32_t& out) {
    if (!word.empty() && word.front() == '+') return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    return error == std::errc() && end == word.data() + word.size();
}

inline bool Float(std::string_view word, float& out) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    return error == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

}  // namespace detail

// The entities of the list in the order written; source names the list in the errors,
// which carry the line number.
inline std::vector<Entity> ParseList(std::string_view text, const std::string& source) {
    std::vector<Entity> entities;
    bool inWorld = false;
    std::int32_t world = 0;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
        const std::vector<std::string_view> words = detail::Words(line);
        if (words.empty()) continue;
        const auto fail = [&](const std::string& what) {
            return ListError(source + ":" + std::to_string(number) + ": " + what);
        };
        if (words[0] == "world") {
            if (words.size() != 2 || !detail::Int(words[1], world))
                throw fail("expected 'world <id>' with a whole number");
            inWorld = true;
            continue;
        }
        if (!inWorld) throw fail("an entity before the first 'world' line");
        if (words.size() != 5) throw fail("expected '<kind> <id> <x> <y> <z>', got " + std::to_string(words.size()) + " words");
        Entity entity;
        entity.world = world;
        if (!detail::Int(words[0], entity.kind)) throw fail("kind '" + std::string(words[0]) + "' is no whole number");
        if (!detail::Int(words[1], entity.id)) throw fail("id '" + std::string(words[1]) + "' is no whole number");
        for (int axis = 0; axis < 3; ++axis)
            if (!detail::Float(words[2 + axis], entity.position[axis]))
                throw fail("coordinate '" + std::string(words[2 + axis]) + "' is no finite number");
        entities.push_back(entity);
    }
    return entities;
}

inline std::vector<Entity> LoadListFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ListError("cannot open '" + path.string() + "'");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw ListError("cannot read '" + path.string() + "'");
    return ParseList(text, path.string());
}

// Writes the table with the client's own saving, into target's folder (which must
// exist). The client's file system is pointed at that folder for the write only.
inline void WriteRouteFile(const std::vector<Entity>& entities, const std::filesystem::path& target) {
    WORLDROUTEMGRDEF table;
    table.Initialize();
    for (const Entity& entity : entities) table.AddEntity(entity.world, entity.position, entity.kind, entity.id);

    const std::filesystem::path base = GetBaseFolder();
    std::vector<std::string> search;
    for (const std::filesystem::path& folder : GetSearchFolders()) search.push_back(folder.string());
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    if (!SetSearchFolders({}) || !SetBaseFolder(folder.string()))
        throw ListError("cannot write into '" + folder.string() + "'");
    const bool saved = table.Save(target.filename().string().c_str());
    SetSearchFolders(search);
    if (!base.empty()) SetBaseFolder(base.string());
    if (!saved) throw ListError("cannot write '" + target.string() + "'");
}

}  // namespace routelist
