// The object factories' type-id lists: constant arrays ending with -1, handed to the
// registry as a new array of the ids before the terminator.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

constexpr std::int32_t TYPEIDLIST_END = -1;
// A list this long or longer is taken for a corrupt one.
constexpr std::int32_t TYPEIDLIST_LIMIT = 500;

// Copies the ids before the terminator; false (nothing handed out) when the list has
// TYPEIDLIST_LIMIT entries or more, no terminator, or the copy cannot be allocated.
inline bool CopyTypeIdList(std::span<const std::int32_t> list, std::int32_t& count,
                           std::unique_ptr<std::int32_t[]>& ids) {
    std::int32_t length = 0;
    while (static_cast<std::size_t>(length) < list.size() && list[static_cast<std::size_t>(length)] != TYPEIDLIST_END) {
        if (++length >= TYPEIDLIST_LIMIT) return false;
    }
    if (static_cast<std::size_t>(length) == list.size()) return false;
    std::unique_ptr<std::int32_t[]> copy(new (std::nothrow) std::int32_t[static_cast<std::size_t>(length)]);
    if (!copy) return false;
    for (std::int32_t i = 0; i < length; ++i) copy[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(i)];
    count = length;
    ids = std::move(copy);
    return true;
}
