/*
 * Parses a comma-separated list into hold records, then answers for a given frame whether one of
 * them still waits. The caller must pass the same vector on each call, because a time hold keeps
 * its start in its record.
 */
#include "host/hookholds.h"

#include <cctype>
#include <cstdlib>

#include "host/errorlog.h"
#include "host/winmain.h"

namespace {

constexpr std::size_t hookholds_FrameDigits = 9;
constexpr std::size_t hookholds_MsDigits = 7;

// The length cap keeps the later number conversions in range: nine digits fit even a 32-bit long.
bool hookholds_Digits(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

// "<frame>?<file>" or "<frame>?+<ms>"; false when malformed.
bool hookholds_ReadEntry(std::string_view entry, HOOKHOLD* out) {
    const std::size_t mark = entry.find('?');
    if (mark == std::string_view::npos || !hookholds_Digits(entry.substr(0, mark), hookholds_FrameDigits)) return false;
    const std::string_view what = entry.substr(mark + 1);
    if (what.empty()) return false;
    HOOKHOLD hold;
    hold.frame = std::strtol(std::string(entry.substr(0, mark)).c_str(), nullptr, 10);
    // The first character picks the kind, so a file name cannot begin with a plus. "12?+500" gives
    // frame 12 and 500 ms.
    if (what[0] == '+') {
        if (!hookholds_Digits(what.substr(1), hookholds_MsDigits)) return false;
        hold.ms = static_cast<std::uint32_t>(std::strtoul(std::string(what.substr(1)).c_str(), nullptr, 10));
    } else {
        hold.file = std::string(what);
    }
    *out = std::move(hold);
    return true;
}

}  // namespace

std::vector<HOOKHOLD> ReadHookHolds(std::string_view list) {
    std::vector<HOOKHOLD> holds;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = list.substr(at, end - at);
        HOOKHOLD hold;
        if (!hookholds_ReadEntry(entry, &hold)) {
            const std::string bad(entry);
            LogMessage("@EWinMain: ignoring %s (bad entry %s)", kHooksWaitAtFramesVariable, bad.c_str());
            return {};
        }
        holds.push_back(std::move(hold));
        // After the last entry this passes the size and ends the loop, so a final comma adds
        // nothing, while two commas in a row leave an empty, malformed entry.
        at = end + 1;
    }
    return holds;
}

bool HookHoldsHeld(std::vector<HOOKHOLD>& holds, long frame, std::uint32_t nowMs,
                   bool (*exists)(const std::string& file)) {
    for (HOOKHOLD& hold : holds) {
        if (hold.frame != frame) continue;
        if (!hold.file.empty()) {
            // Returning here leaves the frame's later holds untouched: a time hold listed after
            // this one starts counting only once the file exists.
            if (!exists(hold.file)) return true;
            continue;
        }
        if (!hold.started) {
            hold.started = true;
            hold.since = nowMs;
        }
        // Unsigned: the difference stays right across the clock's wrap.
        if (nowMs - hold.since < hold.ms) return true;
    }
    return false;
}
