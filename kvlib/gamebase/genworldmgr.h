// The engine manager's shared world list, and a small combo box over a list of texts.
#pragma once

#include <string>
#include <vector>

// An ImGui combo box over the items. The current choice is the first item equal to
// *selected (none when *selected is null or names no item); when the user picks one,
// *selected points to it. Returns whether the choice changed; false with no items.
bool ComboFromStrings(const char* label, const std::vector<std::string>& items, const std::string** selected);
