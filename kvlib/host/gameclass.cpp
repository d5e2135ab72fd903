#include "host/gameclass.h"

#include <cstdlib>

bool GAMECLASS::OnMessage(std::uint32_t, std::uint32_t, void*) { return false; }

WINUPDATELIST::WINUPDATELIST(GAMECLASS* screen, void* args) : screen(screen), args(args) {}

WINUPDATELIST::~WINUPDATELIST() {
    delete screen;
    std::free(args);
    // LIST's destructor unlinks the entry.
}

bool WINUPDATELIST::Update() { return screen != nullptr && screen->Update(args); }
