// The controller's own part: what construction sets and registers, the interface answered
// from every sub-object, the controller operations on a real world manager, the start
// position search on compiled worlds, and the object-log name taken from the server's name.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/movingworld.h"
#include "tests/support/vfiles.h"

namespace {

constexpr int basectrlplayer_test_Group = 10;  // the offline player's spawn group

// A host without a start-up that records the input objects it is handed.
class basectrlplayer_test_Host : public BASEHOST {
public:
    // The tag picks the constructor that takes no start-up data, so both pointers can be null.
    basectrlplayer_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        INPUTOBJECT* object = nullptr;
        // The payload is the pointer itself, not the object it points to, so the pointer value is
        // copied out of the buffer. A null buffer or any other size leaves object null.
        if (size == sizeof object && data) std::memcpy(&object, data, sizeof object);
        // Recorded whatever the payload was, so the number of calls stays exact even when no
        // object could be read.
        calls.push_back({id, size, object});
        return true;
    }
    struct Call {
        std::uint32_t id;
        std::uint32_t size;
        INPUTOBJECT* object;
    };
    std::vector<Call> calls;
};

// The destructor of a host ends the process, so the host lives as long as it does.
basectrlplayer_test_Host& basectrlplayer_test_TheHost() {
    // Built on the first call and shared by later ones. Only the pointer is static, so no
    // destructor runs at exit.
    static basectrlplayer_test_Host* host = [] {
        auto* made = new basectrlplayer_test_Host();
        // Part of the initialiser, so the global is null before the first caller gets the host.
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class basectrlplayer_test_Controller : public BASECTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so the most derived class has to construct it, and it is
    // complete before BASECTRLPLAYER starts. Every further class derived from the controller needs
    // the same initialiser.
    explicit basectrlplayer_test_Controller(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {}
    using BASECTRLPLAYER::SetStartPlace;
    using BASECTRLPLAYER::TakeStartPosition;
    // Replaces the extents that the start search tests with; the start-position fixture passes two
    // zero corners to shrink the box to a point.
    void SetBox(const kvVector3& low, const kvVector3& high) {
        boxMin = low;
        boxMax = high;
    }
};

// Fails after the controller part has registered its input object.
class basectrlplayer_test_Failing : public BASECTRLPLAYER {
public:
    explicit basectrlplayer_test_Failing(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {
        // Thrown from the body, when both bases are complete. The language then runs the base
        // destructors but not this class's own, so any clean-up seen afterwards comes from the
        // bases.
        throw EXCEPTION("World Has No StartPos");
    }
};

// A controller made without an installation: it works in a folder of its own, where its
// offline character is kept.
class BaseCtrlPlayer : public testfiles::OwnWorkingFolderTest {};
class BaseCtrlPlayerStartNone : public testfiles::OwnWorkingFolderTest {};

TEST_F(BaseCtrlPlayer, ConstructionSetsTheControlStateAndTheTuningRecordHoldsTheConsoleValues) {
    // One floor slab: low corner, then high corner, so its top is at Y 0 and it reaches 512 units
    // from the origin in X and Z.
    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(
        "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"));
    basectrlplayer_test_Controller player(&world.context);
    const CTRLTUNING* tuning = player.GetTuning();
    ASSERT_NE(tuning, nullptr);
    EXPECT_FLOAT_EQ(tuning->positionThreshold, 40.0f) << "raised by the console pass at construction";
    EXPECT_FLOAT_EQ(tuning->fullUpdateInterval, 1.0f);
    EXPECT_FLOAT_EQ(tuning->angleThreshold, 10.0f);
    EXPECT_FLOAT_EQ(tuning->mouseFactor, 1.0f);
    EXPECT_FLOAT_EQ(tuning->viewBob, 1.0f);
    EXPECT_FLOAT_EQ(tuning->externalDistance, 100.0f);
    EXPECT_EQ(tuning->flagsResends, 0);
    // Written through the returned pointer to spoil the value first; otherwise finding 40 below
    // would not show that the pass had set it. The variable named in the call is a different one,
    // so the threshold must come back whichever variable changed.
    player.GetTuning()->positionThreshold = 20.0f;
    player.OnConsoleVariable("ctrl_bob");
    EXPECT_FLOAT_EQ(player.GetTuning()->positionThreshold, 40.0f) << "every pass sets the fixed values again";

    EXPECT_FLOAT_EQ(player.GetWarpCountdown(), -5.1f);
    EXPECT_EQ(player.GetWarpAction(), 3);
    EXPECT_EQ(player.GetShotSeed(), 77u);
    // Separate from the tuning record's externalDistance, which is 100 in this same controller.
    EXPECT_FLOAT_EQ(player.GetExternalDistance(), 300.0f);
    EXPECT_TRUE(player.IsMovementAllowed());
    EXPECT_EQ(player.GetControlFlags(), 0);
    // Masked before comparing: all bits of the controller's mask must be set, while bits added by
    // other parts of the object are allowed.
    EXPECT_EQ(player.GetTypeMask() & BASECTRLPLAYER::TypeMask, BASECTRLPLAYER::TypeMask);
    // Compared with the engine manager's own value instead of a fixed number, so the test holds
    // whatever field of view the engine starts with.
    EXPECT_FLOAT_EQ(player.GetFirstPersonFov(), world.engineManager.GetFov());
    EXPECT_FLOAT_EQ(player.GetNormalFov(), world.engineManager.GetFov());
    EXPECT_FLOAT_EQ(player.GetPitch(), 0.0f);
    EXPECT_FLOAT_EQ(player.GetYaw(), 90.0f);
    EXPECT_NE(player.GetCamera(), nullptr);
    ASSERT_NE(player.GetResistanceRecord(), nullptr);
    // Compares addresses, not contents: both getters must lead to one shared record.
    EXPECT_EQ(player.GetResistances(), player.GetResistanceRecord()) << "the player actor reads the controller's";
    EXPECT_NE(player.GetAppState(), nullptr);
}

TEST_F(BaseCtrlPlayer, TheInputPartIsRegisteredWithTheHostWhileTheControllerLives) {
    basectrlplayer_test_Host& host = basectrlplayer_test_TheHost();
    // The host outlives each test, so calls left by an earlier one have to go before counting.
    host.calls.clear();
    HOSTCONTEXT context{};
    context.host = &host;
    INPUTOBJECT* input = nullptr;
    {
        basectrlplayer_test_Controller player(&context);
        // Converting to a base can shift the address, so the cast result is what the host must
        // have received. It is kept for the check after the block, where it is only compared and
        // never followed.
        input = static_cast<INPUTOBJECT*>(&player);
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].id, HostMessage::AddInputReceiver);
        // The size of one pointer on a 64-bit build.
        EXPECT_EQ(host.calls[0].size, 8u);
        EXPECT_EQ(host.calls[0].object, input);
        EXPECT_TRUE(player.IsInputRegistered());
    }
    // The block's end has destroyed the player, which must add exactly one call.
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1].id, HostMessage::RemoveInputReceiver);
    EXPECT_EQ(host.calls[1].object, input) << "the host never keeps a deleted receiver";
}

TEST_F(BaseCtrlPlayer, AFailedConstructionUnregistersItsInputAndPassesTheFailureOn) {
    basectrlplayer_test_Host& host = basectrlplayer_test_TheHost();
    host.calls.clear();
    HOSTCONTEXT context{};
    context.host = &host;
    try {
        // Reaching the next line means nothing was thrown. An exception of another type would pass
        // the handler by and fail the test as well.
        basectrlplayer_test_Failing player(&context);
        FAIL() << "the construction must fail";
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "World Has No StartPos");
    }
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].id, HostMessage::AddInputReceiver);
    EXPECT_EQ(host.calls[1].id, HostMessage::RemoveInputReceiver);
    // The player never became reachable here, so the two recorded addresses are compared with each
    // other.
    EXPECT_EQ(host.calls[1].object, host.calls[0].object);
}

TEST_F(BaseCtrlPlayer, EverySubObjectAnswersTheSameInterfaces) {
    HOSTCONTEXT context{};
    basectrlplayer_test_Controller player(&context);
    auto* actor = static_cast<BASEWORLDACTOR*>(&player);
    // Lambdas without captures convert to plain function pointers. Each one casts to a different
    // base first, so the question enters through that sub-object and the answer must still be the
    // same address.
    const std::vector<std::pair<const char*, void* (*)(basectrlplayer_test_Controller&, std::uint32_t)>> askers = {
        {"controller", [](basectrlplayer_test_Controller& p, std::uint32_t k) { return static_cast<CTRLACTOR&>(p).QueryInterface(k); }},
        {"world actor", [](basectrlplayer_test_Controller& p, std::uint32_t k) { return static_cast<BASEWORLDACTOR&>(p).QueryInterface(k); }},
        {"player", [](basectrlplayer_test_Controller& p, std::uint32_t k) { return static_cast<PLAYER&>(p).QueryInterface(k); }},
        {"component", [](basectrlplayer_test_Controller& p, std::uint32_t k) { return static_cast<COMPONENT&>(static_cast<BASEWORLDACTOR&>(p)).QueryInterface(k); }},
    };
    // The answers are untyped pointers, so each expected address comes from a cast to the exact
    // base a caller would cast back to. The numbers between and beyond the named kinds must give
    // null.
    const struct {
        std::uint32_t kind;
        void* expected;
    } cases[] = {
        {0, nullptr},
        {WAINTERFACE_COMPONENT, static_cast<COMPONENT*>(actor)},
        {WAINTERFACE_OBJECT, player.BASEPLAYER::QueryInterface(WAINTERFACE_OBJECT)},
        {WAINTERFACE_ACTOR, actor},
        {WAINTERFACE_CHARACTER, static_cast<PLAYER*>(&player)},
        {WAINTERFACE_CTRLACTOR, static_cast<CTRLACTOR*>(&player)},
        {6, nullptr},
        {7, nullptr},
        {WAINTERFACE_INPUTOBJECT, static_cast<INPUTOBJECT*>(&player)},
        {9, nullptr},
        {1000, nullptr},
    };
    // Row 2 takes its expected value from BASEPLAYER's own answer instead of a cast. Were that
    // null, four null answers would match it and prove nothing. The index depends on the order of
    // the rows.
    ASSERT_NE(cases[2].expected, nullptr);
    for (const auto& [name, ask] : askers)
        for (const auto& c : cases) EXPECT_EQ(ask(player, c.kind), c.expected) << name << " asked for " << c.kind;
}

TEST_F(BaseCtrlPlayer, TheControllerOperationsUseTheContextsWorldAndCurrentPlayer) {
    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(
        "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"));
    // Set before the controller is used, since entering and leaving go through the context's world
    // manager.
    world.context.worldManager = world.world.get();
    basectrlplayer_test_Controller player(&world.context);
    player.SetId(1021);
    EXPECT_FALSE(player.IsCurrent());
    EXPECT_TRUE(player.MakeCurrent());
    EXPECT_EQ(world.context.controlledActor, static_cast<BASEWORLDACTOR*>(&player));
    EXPECT_TRUE(player.IsCurrent());
    EXPECT_TRUE(player.PreFrame(1.0f, 0.02f));

    EXPECT_TRUE(player.AddToWorld());
    EXPECT_EQ(world.world->GetActor(1021), static_cast<BASEWORLDACTOR*>(&player));
    EXPECT_TRUE(player.RemoveFromWorld());
    EXPECT_EQ(world.world->GetActor(1021), nullptr) << "out of the table, not deleted";
    // The context outlives the player, which is declared after the world and destroyed before it,
    // so the pointer to it is dropped here.
    world.context.controlledActor = nullptr;
    world.context.worldManager = nullptr;
    EXPECT_TRUE(player.RemoveFromWorld()) << "without a world manager there is nothing to leave";
}

TEST_F(BaseCtrlPlayer, LeavingTheWorldFindsThePlayerUnderTheIdItEnteredWith) {
    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(
        "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"));
    world.context.worldManager = world.world.get();
    {
        // Lives in an inner block so that its destructor runs while the world still exists and can
        // be asked what it lists.
        basectrlplayer_test_Controller player(&world.context);
        player.SetId(0);
        ASSERT_TRUE(player.AddToWorld());
        ASSERT_EQ(world.world->GetActor(0), static_cast<BASEWORLDACTOR*>(&player));
        // The table still lists the player under 0. A removal that looked up the current id would
        // search under 7 and miss that entry.
        player.SetId(7);  // as a session's sync does
        EXPECT_TRUE(player.RemoveFromWorld());
        EXPECT_EQ(world.world->GetActor(0), nullptr) << "not left behind under the old id";
        EXPECT_EQ(player.GetId(), 7u) << "the new id stays";
        // Entering again uses the id held now, so the entry is made under 7.
        ASSERT_TRUE(player.AddToWorld());
        ASSERT_EQ(world.world->GetActor(7), static_cast<BASEWORLDACTOR*>(&player));
    }
    // Deleted while listed: out of the table, which would otherwise delete it again.
    EXPECT_EQ(world.world->GetActor(7), nullptr);
    // Catches an entry left under any id, not just the two looked up above.
    EXPECT_EQ(world.world->GetActorCount(), 0u);
}

TEST_F(BaseCtrlPlayer, LocalMessagesFallThroughToTheShareAndThenThePlayerActor) {
    HOSTCONTEXT context{};
    basectrlplayer_test_Controller player(&context);
    // Unknown to both: not handled.
    EXPECT_FALSE(player.Receive(0xFFFFu, 0, nullptr));
    // The player actor's position query (10, outside the controller's own table) reaches
    // it through the controller.
    player.SetPosition(kvVector3{10, 20, 30});
    // Starts at zero, so the 20 checked at the end can only have come from a query.
    kvVector3 where{0, 0, 0};
    const bool handled = player.Receive(10, sizeof where, &where);
    EXPECT_EQ(handled, player.BASEPLAYER::ProcessMessage(10, sizeof where, &where) != 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(where.Y, 20.0f);
}

// The start-position search on compiled worlds: each world is a floor with what the
// case puts around the player. Boxes are points here, so a place is free when it is not
// inside a brush.
class BaseCtrlPlayerStart : public ::testing::Test {
protected:
    // The world comes first because the player is built on its context. The texture line is put in
    // front so that the brush lines can name w for their six faces.
    void Load(const std::string& brushes) {
        world = std::make_unique<testsupport::MovingWorld>(
            testsupport::MovingWorld::Compile("texture w gfx/test/w.bmp 64 64\n" + brushes));
        world->context.worldManager = world->world.get();
        player = std::make_unique<basectrlplayer_test_Controller>(&world->context);
        player->SetBox(kvVector3{0, 0, 0}, kvVector3{0, 0, 0});
    }
    void TearDown() override {
        // The player goes first, as it was built with a pointer to the context inside the world.
        player.reset();
        world.reset();
    }
    std::unique_ptr<testsupport::MovingWorld> world;
    std::unique_ptr<basectrlplayer_test_Controller> player;
};

TEST_F(BaseCtrlPlayerStart, AFreePlaceOneUnitUpRaisesThePlayerByOne) {
    Load("brush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"
         "brush 0 solid -512 800 -512 512 816 512 w w w w w w\n");
    player->SetStartPlace(kvVector3{0, 40, 0});
    // The start at 40 is already free, yet the place one unit higher is taken. The returned value
    // is the player's new Y.
    EXPECT_FLOAT_EQ(player->CheckStartPosition(), 41.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 41.0f);
}

TEST_F(BaseCtrlPlayerStart, InsideTheFloorTheSearchStepsUpFirst) {
    Load("brush 0 solid -512 -64 -512 512 0 512 w w w w w w\n");
    // The floor's top is at 0, so +1 gives -7.5 and +4 gives -4.5, both inside. From -7.5, eight
    // units up is 0.5, the first place out. The half keeps the probes off the surface itself.
    player->SetStartPlace(kvVector3{0, -8.5f, 0});
    // +1 and +4 are still inside; then y steps up from the +1 place until it is out.
    EXPECT_FLOAT_EQ(player->CheckStartPosition(), 0.5f);
    EXPECT_FLOAT_EQ(player->GetPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 0.0f);
}

TEST_F(BaseCtrlPlayerStart, InsideAPillarTheZStepsComeBeforeTheXSteps) {
    // Too tall to leave upwards or downwards; 3 to each side in x, 5 in z: x step 3 would
    // be free, but x is the outermost loop, so z step 5 at x step 0 is found first.
    Load("brush 0 solid -512 -300 -512 512 -200 512 w w w w w w\n"
         "brush 0 solid -3 -150 -5 3 150 5 w w w w w w\n");
    // Five steps in z lead from 0.5 to 5.5, just past the face at 5, while four reach only 4.5.
    // Five steps the other way end at -4.5, still inside. Y stays at 1 because the sideways search
    // keeps the raised place.
    player->SetStartPlace(kvVector3{0.5f, 0, 0.5f});
    player->CheckStartPosition();
    EXPECT_FLOAT_EQ(player->GetPosition().X, 0.5f);
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 1.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 5.5f);
}

TEST_F(BaseCtrlPlayerStart, WithNoFreePlaceNearItTakesAStartPositionAndStandsOnTheGround) {
    // A block too big to search out of; the world's start position is its default, the
    // origin, on the floor.
    Load("brush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"
         "brush 0 solid 300 -100 -200 700 300 200 w w w w w w\n");
    // From here the block's nearest faces are 150 units down, 200 to the sides in x and z, and 250
    // up.
    player->SetStartPlace(kvVector3{500, 50, 0});
    player->CheckStartPosition();
    EXPECT_FLOAT_EQ(player->GetPosition().X, 0.0f);
    // Standing on the ground may leave a small gap, so only the height gets a tolerance.
    EXPECT_NEAR(player->GetPosition().Y, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 0.0f);
}

TEST_F(BaseCtrlPlayerStart, ASpawnPointOfTheGroupComesBeforeTheStartPositions) {
    Load("brush 0 solid -512 -16 -512 512 0 512 w w w w w w\n");
    world->world->AddSpawnPoint(kvVector3{192, 0, 128}, 0, basectrlplayer_test_Group);
    // A point of a neighbouring group, which would show up as -50 if the group were ignored.
    world->world->AddSpawnPoint(kvVector3{-50, 0, -50}, 0, basectrlplayer_test_Group + 1);
    ASSERT_TRUE(player->TakeStartPosition(basectrlplayer_test_Group));
    EXPECT_FLOAT_EQ(player->GetPosition().X, 192.0f);
    // The point lies at Y 0, so the whole height is the raise added to spawn points. The start
    // position used further down gets none.
    EXPECT_FLOAT_EQ(player->GetPosition().Y, BASECTRLPLAYER::SpawnRaise);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 128.0f);
    // Another group has no point of its own: the world's start position.
    ASSERT_TRUE(player->TakeStartPosition(basectrlplayer_test_Group + 2));
    EXPECT_FLOAT_EQ(player->GetPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 0.0f);
}

TEST_F(BaseCtrlPlayerStartNone, WithoutAWorldThereIsNoStartPosition) {
    // All its pointers are null, so the search must report failure by its return value instead of
    // using a world.
    HOSTCONTEXT context{};
    basectrlplayer_test_Controller player(&context);
    EXPECT_FALSE(player.TakeStartPosition(basectrlplayer_test_Group)) << "no world manager";
}

TEST(BaseCtrlPlayerLogName, OnlyLettersDigitsBlanksDashesAndUnderscoresAreKept) {
    // Characters outside the set are dropped, not replaced: "a\nb\tc%n%s" loses the line break,
    // the tab and both percent signs and becomes "abcns". The default name stands in when nothing
    // is left, and also when only blanks are. An accented letter in UTF-8 is two bytes, neither of
    // them kept, so only the "t" survives.
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"Mara Voss", "Mara Voss"},
        {"Runner_7-b", "Runner_7-b"},
        {"../../etc/passwd", "etcpasswd"},
        {"C:\\logs\\x.log", "Clogsxlog"},
        {"a\nb\tc%n%s", "abcns"},
        {"..\\..", BASECTRLPLAYER::DefaultLogName},
        {"   ", BASECTRLPLAYER::DefaultLogName},
        {"", BASECTRLPLAYER::DefaultLogName},
        {nullptr, BASECTRLPLAYER::DefaultLogName},
        {"\xC3\xA9t\xC3\xA9", "t"},
    };
    // The failure text replaces a null name, since a null character pointer must not be streamed
    // as a string.
    for (const auto& c : cases)
        EXPECT_EQ(BASECTRLPLAYER::ObjectLogName(c.given), c.expected) << (c.given ? c.given : "(null)");
}

}  // namespace
