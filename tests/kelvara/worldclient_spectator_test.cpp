// A spectator on the world client over the sample world: handed in through 10101 it is
// the current controller and the view follows it; its end hands both back to the client's
// own player; a world change and the client's end while it flies keep the own player the
// client's (never deleted by a world) and end the spectator with its world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gamebase/worldmgr.h"
#include "tests/kelvara/worldclienttest.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/spectator.h"

namespace worldclient_spectator_test {

class WorldClientSpectatorTest : public worldclienttest::WorldClientSampleTest {
protected:
    // The spectator as the world's factory makes it; what it sends the host goes on to
    // the client as the host would hand it on.
    CTRLSPECTATOR* Spawn() {
        const kvVector3 at = client->GetContext()->controlledActor->GetPosition();
        const float record[6] = {at.X, at.Y + 100.0f, at.Z, 0, 0, 0};
        const std::size_t before = worldclienttest::TheHost().Of(CtrlMessage::NewInterface).size();
        EXPECT_TRUE(client->GetWorld()->SpawnWorldActor(46, 1, WORLDMGR::NewId, 0.0f, sizeof record,
                                                        reinterpret_cast<const BYTE*>(record), 1));
        CTRLACTOR* given = HandOn(before);
        return dynamic_cast<CTRLSPECTATOR*>(given);
    }
    // The first 10101 the host got from index from on, given to the client.
    CTRLACTOR* HandOn(std::size_t from) {
        const auto sent = worldclienttest::TheHost().Of(CtrlMessage::NewInterface);
        if (sent.size() <= from || sent[from].bytes.size() != 8) return nullptr;
        std::vector<BYTE> bytes = sent[from].bytes;
        EXPECT_TRUE(Local(WORLDCLIENT::NewInterfaceMessage, bytes));
        CTRLACTOR* given = nullptr;
        std::memcpy(&given, bytes.data(), sizeof given);
        return given;
    }
    bool InputRemoved(const void* input) const {
        for (const auto& r : worldclienttest::TheHost().Of(HostMessage::RemoveInputReceiver)) {
            const void* pointer = nullptr;
            if (r.bytes.size() == sizeof pointer) std::memcpy(&pointer, r.bytes.data(), sizeof pointer);
            if (pointer == input) return true;
        }
        return false;
    }
};

TEST_F(WorldClientSpectatorTest, TheSpectatorTakesControlAndTheViewAndHandsBothBackToTheOwnPlayer) {
    Construct();
    BASEWORLDACTOR* own = client->GetContext()->controlledActor;
    ASSERT_NE(own, nullptr);
    auto* ownCtrl = static_cast<CTRLACTOR*>(own->QueryInterface(WAINTERFACE_CTRLACTOR));

    CTRLSPECTATOR* spectator = Spawn();
    ASSERT_NE(spectator, nullptr);
    EXPECT_TRUE(spectator->IsCurrent());
    EXPECT_FALSE(ownCtrl->IsCurrent());
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(spectator));
    EXPECT_EQ(client->GetContext()->cameraActor, static_cast<BASEWORLDACTOR*>(spectator));

    const std::size_t before = worldclienttest::TheHost().Of(CtrlMessage::NewInterface).size();
    client->GetWorld()->QueueRemoveActor(spectator);
    client->GetWorld()->FlushRemovals();
    EXPECT_EQ(HandOn(before), ownCtrl);
    EXPECT_TRUE(ownCtrl->IsCurrent());
    EXPECT_EQ(client->GetPlayerInterface(), ownCtrl);
    EXPECT_EQ(client->GetContext()->cameraActor, own);
    EXPECT_NE(InitLog().find("WorldClient: actor " + std::to_string(own->GetId())), std::string::npos);
}

TEST_F(WorldClientSpectatorTest, AWorldChangeWhileItFliesCarriesBothAndTheEndOfTheClientEndsTheSpectator) {
    Construct();
    BASEWORLDACTOR* own = client->GetContext()->controlledActor;
    ASSERT_NE(own, nullptr);
    auto* ownCtrl = static_cast<CTRLACTOR*>(own->QueryInterface(WAINTERFACE_CTRLACTOR));
    CTRLSPECTATOR* spectator = Spawn();
    ASSERT_NE(spectator, nullptr);
    const INPUTOBJECT* input = spectator;

    ASSERT_TRUE(client->LoadWorld(".\\worlds\\hall.bsp"));
    WORLDMGR* hall = client->GetWorld();
    ASSERT_NE(hall, nullptr);
    // The own player was not left to the old world: it is in the new one, not current.
    EXPECT_EQ(hall->GetActor(own->GetId()), own);
    EXPECT_EQ(ownCtrl->QueryInterface(WAINTERFACE_ACTOR), static_cast<void*>(own));
    EXPECT_FALSE(ownCtrl->IsCurrent());
    EXPECT_EQ(spectator->GetPreviousController(), ownCtrl);
    // The spectator goes on as the current one, the view with it.
    EXPECT_EQ(hall->GetActor(spectator->GetId()), static_cast<BASEWORLDACTOR*>(spectator));
    EXPECT_TRUE(spectator->IsCurrent());
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(spectator));
    EXPECT_EQ(client->GetContext()->cameraActor, static_cast<BASEWORLDACTOR*>(spectator));
    EXPECT_FALSE(InputRemoved(input));

    // The client's end deletes its player once and the spectator with the world.
    client.reset();
    EXPECT_TRUE(InputRemoved(input)) << "the spectator's destructor ran";
    EXPECT_EQ(context_.worldManager, nullptr);
}

}  // namespace worldclient_spectator_test
