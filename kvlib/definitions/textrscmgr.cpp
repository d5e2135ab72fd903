// Stand-in insides: the variants are kept as given; the definitions subsystem's own
// work replaces them.
#include "definitions/textrscmgr.h"

#include <set>

#include "host/errorlog.h"
#include "platform/crt/crt.h"

namespace {
constexpr const char* NoText = "no text";
}

void TEXTRSCMGR::AddTexts(int count, const char* const* given, WORD index, WORD bank) {
    std::vector<std::string> variants;
    for (int i = 0; given && i < count; ++i) variants.emplace_back(given[i] ? given[i] : "");
    texts[{bank, index}] = std::move(variants);
}

const char* TEXTRSCMGR::Pick(const std::vector<std::string>& variants) const {
    if (variants.size() == 1) return variants.front().c_str();
    return variants[static_cast<std::size_t>(crt::rand()) % variants.size()].c_str();
}

const char* TEXTRSCMGR::GetText(int index, int set, int) {
    // Walk the chain of managers; a chain that comes back round ends the walk.
    std::set<const TEXTRSCMGR*> asked;
    for (TEXTRSCMGR* manager = this; manager && asked.insert(manager).second; manager = manager->next) {
        auto found = manager->texts.find({set, index});
        if (found != manager->texts.end() && !found->second.empty()) return manager->Pick(found->second);
    }
    LogMessage("TEXTRSCMGR: Get Ref Failed : Index not found I:%i S:%i", index, set);
    auto fallback = texts.find({0, index});
    if (fallback != texts.end() && !fallback->second.empty()) return Pick(fallback->second);
    return NoText;
}
