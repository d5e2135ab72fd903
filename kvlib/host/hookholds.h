// The holds of the test hooks' frame count (kHooksWaitAtFramesVariable): "<frame>?<file>"
// holds the count after that frame until the file exists, "<frame>?+<ms>" for that many
// milliseconds of the client's clock from the first frame it is asked about; entries are
// separated by commas. The list comes from outside the client, so a malformed one is
// refused whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HOOKHOLD {
    long frame = 0;    // at most 9 digits
    std::string file;  // empty: a hold by time
    std::uint32_t ms = 0;  // at most 7 digits
    // The time hold's start, taken the first time its frame is asked about.
    bool started = false;
    std::uint32_t since = 0;
};

// The holds of the list; empty, with a log line naming the bad entry, when any entry is
// malformed. An empty list, or a comma at its end, is no error.
std::vector<HOOKHOLD> ReadHookHolds(std::string_view list);

// Whether a hold at this frame count still waits: for its file (as exists answers) or
// for its time at nowMs. Holds of one frame are waited for in their order.
bool HookHoldsHeld(std::vector<HOOKHOLD>& holds, long frame, std::uint32_t nowMs,
                   bool (*exists)(const std::string& file));
