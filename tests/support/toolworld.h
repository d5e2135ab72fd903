// A compiled world (tests/support/shotworld.h's) for the tools that work on an aimed
// actor: the tool's owner and its actor (tests/support/tooltargets.h) stand at the
// origin, the host is the process's recording host, and the world is a server until a
// test picks another role. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/recordinghost.h"
#include "tests/support/shotworld.h"
#include "tests/support/tooltargets.h"
#include "worldactor/weapon/toolmessage.h"
#include "worldactor/weapon/weapon.h"

namespace testsupport {

class ToolWorld : public ShotWorld {
public:
    static constexpr std::uint32_t User = 5;

    explicit ToolWorld(const std::vector<ShotDefinitions::Table>& tables, bool effects = false)
        : ShotWorld(effects, DefaultRows(), tables) {
        world.world->Frame(1000);
        world.context.host = &host;
        host.calls.clear();
        Server();
    }
    ~ToolWorld() override { host.calls.clear(); }

    void Server() { Role(1, 0); }
    void Client() { Role(0, 1); }
    void Offline() { Role(0, 0); }
    void Role(BYTE server, BYTE client) {
        world.context.isServer = server;
        world.context.isClient = client;
    }
    // An actor of the world's table; the world owns it.
    template <class T, class... Args>
    T* Place(Args&&... args) {
        auto* actor = new T(&world.context, std::forward<Args>(args)...);
        if (!world.world->AddActor(actor)) {
            delete actor;
            ADD_FAILURE() << "not added";
            return nullptr;
        }
        return actor;
    }
    template <class T>
    std::unique_ptr<T> Make() {
        return std::make_unique<T>(&world.context, static_cast<void*>(&owner), 0.0f);
    }
    // Drawn by t 0.6 with the modifiers all 1 but Trg 0.
    static void Ready(WEAPON& weapon) {
        float mods[6] = {1, 1, 0, 1, 1, 1};
        weapon.HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
        weapon.Activate(0.0f);
        weapon.Update(0.6f, 0.6f, {0, 0, 0}, {0, 0, 0});
    }
    // The tool message as the other side's copy sends it.
    static void Tell(WEAPON& weapon, BYTE kind, const std::vector<std::byte>& payload) {
        TOOLMESSAGE message;
        ASSERT_TRUE(MakeToolMessage(kind, payload, &message));
        EXPECT_EQ(weapon.HandleMessage(TOOLMESSAGE::Code, TOOLMESSAGE::Size, &message), 1);
    }
    static std::vector<std::byte> Id(std::int32_t id) {
        std::vector<std::byte> bytes(4);
        std::memcpy(bytes.data(), &id, 4);
        return bytes;
    }

    RecordingHost& host = TheRecordingHost();
    ToolOwnerActor user{&world.context, User, {0, 0, 0}};
    ToolOwner owner{&world.context, User, &user};
};

}  // namespace testsupport
