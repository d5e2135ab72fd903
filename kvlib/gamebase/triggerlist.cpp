/*
 * Holds a list of owned, named events and runs those whose name opens a given text. The
 * constructor registers the two built-in events first, and Fire walks the list in registration
 * order, handing each match the context stored at construction.
 */
#include "gamebase/triggerlist.h"

#include <cctype>
#include <cstring>

#include "host/console.h"
#include "host/hostcontext.h"

namespace {

bool triggerlist_Print(HOSTCONTEXT* context, const char* text) {
    if (context && context->console) context->console->Print(text);
    return true;
}

}  // namespace

bool DUMMYEVENT::Fire(HOSTCONTEXT* context, float, BASEWORLDACTOR*, const char*) {
    return triggerlist_Print(context, "Trigger: Dummy #1 ");
}

bool DUMMYEVENT_2::Fire(HOSTCONTEXT* context, float, BASEWORLDACTOR*, const char*) {
    return triggerlist_Print(context, "Trigger: Dummy #2 ");
}

TRIGGERLIST::TRIGGERLIST(HOSTCONTEXT* context) : context(context) {
    Register("DUMMY", new DUMMYEVENT);
    Register("DUMMY_2", new DUMMYEVENT_2);
}

bool TRIGGERLIST::Register(const char* name, EVENT* event) {
    std::unique_ptr<EVENT> owned(event);
    if (!name || !owned) return false;
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entries.push_back({std::move(owned), std::move(upper)});
    return true;
}

int TRIGGERLIST::Fire(float time, BASEWORLDACTOR* camera, const char* text) {
    if (!text) return 0;
    int fired = 0;
    for (const Entry& entry : entries) {
        const std::size_t length = entry.name.size();
        if (std::strncmp(text, entry.name.c_str(), length) != 0) continue;
        // The match above proves that text has at least length characters, so this index is in
        // bounds. It keeps "DUMMY" from firing on "DUMMY_2 x", where the character after the five
        // matched ones is '_'.
        const char after = text[length];
        if (after != ' ' && after != '\0') continue;
        entry.event->Fire(context, time, camera, text + length);
        ++fired;
    }
    return fired;
}
