// One HUD for every input of a process, for the targets that drive a player with a HUD:
// making a HUD costs far more than an input. The HUD is made over a controller that
// hands each call on to the player that holds the HUD now; an input's player takes it
// with Lend and gives it back with Return (before the player goes), which leaves it in
// normal play with nothing open, its windows those it was made with and no message kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "iface/baseiface.h"
#include "iface/ifacereplicatorwindow.h"
#include "worldactor/player/ctrlactor.h"

namespace fuzz {

class RelayController : public CTRLACTOR {
public:
    bool PostFrame(float unused, float time) override { return to && to->PostFrame(unused, time); }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override { return to && to->Receive(id, size, data); }
    bool AddToWorld() override { return to && to->AddToWorld(); }
    bool RemoveFromWorld() override { return to && to->RemoveFromWorld(); }
    bool MakeCurrent() override { return to && to->MakeCurrent(); }
    bool IsCurrent() const override { return to && to->IsCurrent(); }
    bool PreFrame(float time, float dt) override { return to && to->PreFrame(time, dt); }
    void* QueryInterface(std::uint32_t kind) override { return to ? to->QueryInterface(kind) : nullptr; }
    CTRLACTOR* to = nullptr;
};

class SharedHud {
public:
    // The context must outlive the HUD and stay where it is: the HUD keeps its address.
    explicit SharedHud(HOSTCONTEXT* context) : hud(std::make_unique<BASEIFACE>(context, &relay)) {
        listed = hud->Windows();
        listed.push_back(hud->replicator);  // the list of the replicator mode
    }

    // The player owns the pointer in its HUD member until Return, and must let go of it
    // then without deleting it.
    BASEIFACE* Lend(CTRLACTOR* player) {
        FUZZ_CHECK(!relay.to);
        relay.to = player;
        return hud.get();
    }

    void Return() {
        for (std::uint32_t close : {HUDEVT_CONTAINERCLOSE, HUDREQ_CLOSEGENELINK, HUDREQ_CLOSEHOLOARENA})
            hud->HandleMessage(close, 0, nullptr);
        for (IFACEWINDOW* window : hud->Windows())
            if (std::find(listed.begin(), listed.end(), window) == listed.end()) hud->DeleteWindowLater(window);
        hud->UpdateWindows(0.0f);
        hud->SetHudMode(HudMode::Play);
        time += 0.25f;
        hud->Draw(time, 1);
        FUZZ_CHECK(hud->Windows().size() <= listed.size());
        relay.to = nullptr;
    }

private:
    RelayController relay;
    std::unique_ptr<BASEIFACE> hud;
    std::vector<IFACEWINDOW*> listed;
    float time = 0.0f;
};

}  // namespace fuzz
