// The screen object that stands for the world-loading screen while a client replaces
// its world. It records the progress it is told and draws nothing. Its owner creates
// and deletes it; it is never pushed on the host's screen stack. It stands in the
// exit-object list for its whole life, so that an emergency shutdown deletes it.
#pragma once

#include <cstdint>

#include "host/gameclass.h"

struct HOSTCONTEXT;
class GENMGR;
class CONSOLE;

class WORLDLOADER : public GAMECLASS {
public:
    // A null context leaves the engine manager and the console null.
    explicit WORLDLOADER(HOSTCONTEXT* context);
    ~WORLDLOADER() override;
    WORLDLOADER(const WORLDLOADER&) = delete;
    WORLDLOADER& operator=(const WORLDLOADER&) = delete;

    // The owner gives percentages; they need not rise steadily.
    void SetState(std::int32_t progress);
    std::int32_t GetState() const { return progress; }
    HOSTCONTEXT* GetContext() const { return context; }
    GENMGR* GetEngineManager() const { return engineManager; }
    CONSOLE* GetConsole() const { return console; }

    bool Update(void* args) override;  // always true: the screen stays
    bool OnMessage(std::uint32_t id, std::uint32_t size, void* data) override;  // handles nothing

private:
    HOSTCONTEXT* context;
    GENMGR* engineManager;
    CONSOLE* console;
    std::int32_t progress = 0;
};
