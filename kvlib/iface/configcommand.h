// The chat command "/config": reads, lists and changes the registered settings from the
// chat line. Every answer is a system text line of the HUD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/configmanager.h"

class IFACECHATHUD;

// The whole typed line, lower-cased: "/config" lists every setting; "/config key" shows
// the setting (key, value, range) and its description, or lists the settings whose keys
// begin with it; "/config key value" sets it and shows the result. Further words are
// ignored. The lines go to the HUD's system text request; without a HUD nothing is shown.
void ExecuteConfigCommand(const char* line, IFACECHATHUD* hud, ConfigManagerImpl* settings = GetConfigManager());

// The pieces between runs of white space (blank, tab, line feed, vertical tab, form feed,
// carriage return); a line that begins with white space begins with an empty piece, and
// an empty line is one empty piece.
std::vector<std::string> SplitConfigWords(std::string_view text);
