/*
 * Keeps the character's lists of player ids and answers the sub-commands that read or change them.
 * ReceivePlayerListMessage unpacks a request from raw bytes, works on playerLists directly or
 * through the add and remove methods, and writes results back into the same block. The channel
 * list has no storage in playerLists, so its count comes from the text resources and changes to it
 * are refused by the bounds check.
 */
#include "worldactor/charsys/charplayerlists.h"

#include <algorithm>
#include <cstring>

#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

// Fields are copied by byte offset, so the block needs no particular alignment. The caller checks
// the size first.
template <class T>
T charplayerlists_Get(const void* data, std::size_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

template <class T>
void charplayerlists_Put(void* data, std::size_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

}  // namespace

bool FULLCHARSYSTEM::AddToPlayerList(std::uint8_t list, std::uint32_t id) {
    using namespace charplayerlists;
    if (list >= playerLists.size()) return false;
    std::vector<std::uint32_t>& entries = playerLists[list];
    if (std::find(entries.begin(), entries.end(), id) != entries.end()) return false;
    // A full list refuses the id, and so does one that already holds it.
    if (entries.size() >= (list == TeamList ? TeamCapacity : ListCapacity)) return false;
    entries.push_back(id);
    return true;
}

bool FULLCHARSYSTEM::RemoveFromPlayerList(std::uint8_t list, std::uint32_t id) {
    if (list >= playerLists.size()) return false;
    std::vector<std::uint32_t>& entries = playerLists[list];
    const auto found = std::find(entries.begin(), entries.end(), id);
    if (found == entries.end()) return false;
    entries.erase(found);
    return true;
}

// The return value says whether the id belongs here, while answer says whether the request
// succeeded. A block that is missing or too short is therefore claimed with answer false.
bool FULLCHARSYSTEM::ReceivePlayerListMessage(std::int32_t id, std::int32_t size, void* data, bool& answer) {
    using namespace charplayerlists;
    answer = false;
    switch (id) {
    case SubEntry: {
        if (!data || size < 24) return true;
        const auto list = charplayerlists_Get<std::uint8_t>(data, 2);
        const auto index = charplayerlists_Get<std::uint8_t>(data, 3);
        std::uint32_t entry = 0;
        // An index past the end is no failure: it reports id 0 with answer true.
        if (list < playerLists.size() && index < playerLists[list].size()) entry = playerLists[list][index];
        charplayerlists_Put<std::uint32_t>(data, 8, entry);
        charplayerlists_Put<void*>(data, 16, nullptr);
        answer = true;
        return true;
    }
    case SubCount: {
        if (!data || size < 4) return true;
        const auto list = charplayerlists_Get<std::uint8_t>(data, 2);
        std::uint8_t count = 0;
        if (list < playerLists.size())
            count = static_cast<std::uint8_t>(playerLists[list].size());
        else if (list == ChannelList)
            count = ListTextCount();
        charplayerlists_Put<std::uint8_t>(data, 3, count);
        answer = true;
        return true;
    }
    case SubAdd:
    case SubRemove: {
        if (!data || size < 8) return true;
        const auto list = charplayerlists_Get<std::uint8_t>(data, 2);
        const auto player = charplayerlists_Get<std::uint32_t>(data, 4);
        answer = id == SubAdd ? AddToPlayerList(list, player) : RemoveFromPlayerList(list, player);
        return true;
    }
    default:
        return false;
    }
}

std::uint8_t FULLCHARSYSTEM::ListTextCount() const {
    using namespace charplayerlists;
    if (!context || !context->texts) return 0;
    std::uint8_t count = 0;
    // Counting stops at the first gap: with texts 600, 601 and 603 present the result is 2.
    while (count < MaxChannels &&
           context->texts->GetText(static_cast<WORD>(ChannelTextBase + count), ChannelTextGroup))
        ++count;
    return count;
}
