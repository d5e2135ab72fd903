// Screens (the program's modes) and the host's screen stack of them.
#pragma once

#include <cstdint>

#include "base/list.h"
#include "base/object.h"

class GAMECLASS : public ERRORCLASS {
public:
    ~GAMECLASS() override = default;
    // True to stay on the stack, false to be removed.
    virtual bool Update(void* args) = 0;
    virtual bool OnMessage(std::uint32_t id, std::uint32_t size, void* data);  // handled; the base answers false
};

// One entry of the screen stack. A WINUPDATELIST without screen is the stack's head;
// the entry directly behind the head is the top screen.
class WINUPDATELIST : public LIST {
public:
    // Owns both from here on: the screen is deleted, the argument block (from malloc) freed.
    WINUPDATELIST(GAMECLASS* screen, void* args);
    ~WINUPDATELIST() override;  // deletes the screen, frees the block, unlinks the entry
    WINUPDATELIST(const WINUPDATELIST&) = delete;
    WINUPDATELIST& operator=(const WINUPDATELIST&) = delete;

    // The screen's update with the argument block; false for an entry without screen.
    bool Update();
    WINUPDATELIST* Next() const { return static_cast<WINUPDATELIST*>(next); }

    GAMECLASS* screen;
    void* args;
};
