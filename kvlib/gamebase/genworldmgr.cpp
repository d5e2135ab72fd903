#include "gamebase/genworldmgr.h"

#include <imgui/imgui.h>

bool ComboFromStrings(const char* label, const std::vector<std::string>& items, const std::string** selected)
{
    if (items.empty() || selected == nullptr)
        return false;
    int index = -1;
    if (*selected != nullptr) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == **selected) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    std::vector<const char*> texts;
    texts.reserve(items.size());
    for (const std::string& item : items)
        texts.push_back(item.c_str());
    const bool changed = ImGui::Combo(label, &index, texts.data(), static_cast<int>(texts.size()), -1);
    if (changed && index >= 0)
        *selected = &items[static_cast<std::size_t>(index)];
    return changed;
}
