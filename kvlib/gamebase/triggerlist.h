// Named events that camera paths fire by text: "NAME rest" runs the event registered as
// NAME with " rest". Names are kept in upper case and compared case-sensitively, so a
// lower-case text fires nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct HOSTCONTEXT;
class BASEWORLDACTOR;

class EVENT {
public:
    virtual ~EVENT() = default;
    // argument: the text after the name, from its blank on, or empty. True when handled.
    virtual bool Fire(HOSTCONTEXT* context, float time, BASEWORLDACTOR* camera, const char* argument) = 0;
};

// Prints "Trigger: Dummy #1 " on the context's console.
class DUMMYEVENT : public EVENT {
public:
    bool Fire(HOSTCONTEXT* context, float time, BASEWORLDACTOR* camera, const char* argument) override;
};

// Prints "Trigger: Dummy #2 " on the context's console.
class DUMMYEVENT_2 : public EVENT {
public:
    bool Fire(HOSTCONTEXT* context, float time, BASEWORLDACTOR* camera, const char* argument) override;
};

class TRIGGERLIST {
public:
    // Registers "DUMMY" and "DUMMY_2", in that order.
    explicit TRIGGERLIST(HOSTCONTEXT* context);
    TRIGGERLIST(const TRIGGERLIST&) = delete;
    TRIGGERLIST& operator=(const TRIGGERLIST&) = delete;

    // Takes the event; a null name or event is refused (false).
    bool Register(const char* name, EVENT* event);
    // Runs every entry whose name starts the text and is followed by a blank or the end.
    // Answers how many fired.
    int Fire(float time, BASEWORLDACTOR* camera, const char* text);

    std::size_t GetCount() const { return entries.size(); }
    const std::string& GetName(std::size_t index) const { return entries[index].name; }

private:
    struct Entry {
        std::unique_ptr<EVENT> event;
        std::string name;  // upper case
    };
    HOSTCONTEXT* context;
    std::vector<Entry> entries;
};
