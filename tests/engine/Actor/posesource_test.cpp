// Pose sources over definitions read from actor files, through the real destroy: an actor
// is alive while its owner or an actor drawn with its pose holds it. Each actor holds one
// reference on its definition, so the definition's count is the number of live actors; a
// double free shows as a count below that and a leak as one above (and in the sanitizer
// runs).
#include "engine/Actor/actor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/Actor/puppet.h"
#include "engine/World/world.h"
#include "tests/support/actorfiles.h"
#include "tests/support/engineerrors.h"

namespace posesource_test {

using testsupport::EngineErrors;

struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};

class PoseSource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = actorwriter::ActorFileBytes(actorfiles::ActorWith(actorfiles::TwoBoneBody()));
        actorfiles::Reader reader(bytes);
        def_ = kvActor_DefCreateFromFile(reader.get(), 1);
        ASSERT_NE(def_, nullptr);
        ASSERT_NE(def_->Body, nullptr);
        world_.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world_, nullptr);
    }
    void TearDown() override {
        // Freed here only when no actor is left holding it.
        if (def_) {
            EXPECT_EQ(def_->RefCount, 0) << "actors left alive";
            EXPECT_TRUE(kvActor_DefDestroy(&def_));
        }
    }
    // An actor in the world, as world objects make them: the world and the owner hold it.
    kvActor* Placed() {
        kvActor* actor = kvActor_Create(def_);
        EXPECT_NE(actor, nullptr);
        EXPECT_EQ(kvWorld_AddActor(world_.get(), actor, 0, 0), 1);
        EXPECT_NE(actor->Puppet, nullptr);
        return actor;
    }
    // Out of the world, then the owner's own reference, as a world object lets go.
    void Release(kvActor*& actor) {
        EXPECT_EQ(kvWorld_RemoveActor(world_.get(), actor), 1);
        kvActor_Destroy(&actor);
    }
    std::int32_t Live() const { return def_->RefCount; }

    kvActor_Def* def_ = nullptr;
    std::unique_ptr<kvWorld, WorldDeleter> world_;
};

TEST_F(PoseSource, AnActorThatIsItsOwnSourceIsFreedOnce) {
    kvActor* self = Placed();
    kvActor* sibling = Placed();
    ASSERT_EQ(Live(), 2);
    kvActor_SetPoseSource(self, self);
    kvActor_SetPoseSource(self, self);
    EXPECT_EQ(self->HasPoseSource, 1);
    EXPECT_EQ(self->PoseSource, self);
    EXPECT_EQ(self->RefCount, 1) << "only the world's reference: a self source takes none";
    // Its bones map onto themselves.
    ASSERT_NE(self->Puppet->BoneMap, nullptr);
    ASSERT_EQ(self->Puppet->BoneMapCount, 2);
    EXPECT_EQ(self->Puppet->BoneMap[0], 0);
    EXPECT_EQ(self->Puppet->BoneMap[1], 1);
    // A new puppet maps again, onto itself.
    ASSERT_TRUE(kvActor_RenderPrep(self, world_.get()));
    ASSERT_NE(self->Puppet->BoneMap, nullptr);
    EXPECT_EQ(self->Puppet->BoneMap[1], 1);

    Release(self);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(Live(), 1) << "freed, and only itself";
    EXPECT_EQ(sibling->Def, def_);
    Release(sibling);
    EXPECT_EQ(Live(), 0);
}

TEST_F(PoseSource, ASelfSourceOutsideAnyWorldIsFreedByItsOwner) {
    kvActor* self = kvActor_Create(def_);
    ASSERT_NE(self, nullptr);
    kvActor_SetPoseSource(self, self);
    EXPECT_EQ(self->RefCount, 0);
    EXPECT_EQ(kvActor_Destroy(&self), 0);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(Live(), 0);
}

// Turning to another source and back to itself lets go of the other, which its owner has
// let go of already, and takes nothing for itself.
TEST_F(PoseSource, LeavingASourceForItselfLetsGoOfTheSource) {
    kvActor* actor = Placed();
    kvActor* source = Placed();
    kvActor_SetPoseSource(actor, source);
    EXPECT_EQ(source->RefCount, 2) << "world, owner and nothing else";
    Release(source);  // held by the actor alone now
    EXPECT_EQ(Live(), 2);
    kvActor_SetPoseSource(actor, actor);
    EXPECT_EQ(Live(), 1) << "the source was freed with the change";
    EXPECT_EQ(actor->PoseSource, actor);
    EXPECT_EQ(actor->RefCount, 1);
    Release(actor);
    EXPECT_EQ(Live(), 0);
}

// The second of two actors that would be each other's source is refused; both are freed
// in either order.
TEST_F(PoseSource, AMutualSourceIsRefusedAndBothAreFreedInEitherOrder) {
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first released first" : "second released first");
        kvActor* first = Placed();
        kvActor* second = Placed();
        kvActor_SetPoseSource(first, second);
        EngineErrors errors;
        kvActor_SetPoseSource(second, first);
        EXPECT_TRUE(errors.Has("kvActor_SetPoseSource : the source is drawn with this actor's pose"));
        EXPECT_EQ(second->HasPoseSource, 0);
        EXPECT_EQ(second->PoseSource, nullptr);
        EXPECT_EQ(first->RefCount, 1) << "the world's only";
        EXPECT_EQ(second->RefCount, 2) << "the world's and the first actor's";
        EXPECT_EQ(second->Puppet->BoneMap, nullptr) << "nothing changed";
        if (firstGoesFirst) {
            Release(first);
            EXPECT_EQ(Live(), 1);
            Release(second);
        } else {
            Release(second);
            EXPECT_EQ(Live(), 2) << "the first still draws with it";
            EXPECT_EQ(first->PoseSource->Def, def_);
            Release(first);
        }
        EXPECT_EQ(Live(), 0);
    }
}

// A -> B -> C: a cycle through the chain is refused, and the owners may let go in any
// order: after each step exactly the actors someone still holds are alive, and every
// remaining actor's source is one of them.
TEST_F(PoseSource, ChainsGoInEveryOrder) {
    std::array<int, 3> order{0, 1, 2};
    do {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        std::array<kvActor*, 3> actors{Placed(), Placed(), Placed()};
        kvActor_SetPoseSource(actors[0], actors[1]);
        kvActor_SetPoseSource(actors[1], actors[2]);
        EngineErrors errors;
        kvActor_SetPoseSource(actors[2], actors[0]);
        EXPECT_EQ(errors.Count(), 1);
        EXPECT_EQ(actors[2]->HasPoseSource, 0);
        kvActor_SetPoseSource(actors[2], actors[2]);  // a self source at the chain's end is fine
        EXPECT_EQ(actors[2]->PoseSource, actors[2]);

        std::array<bool, 3> owned{true, true, true};
        std::array<kvActor*, 3> all = actors;
        for (int step = 0; step < 3; ++step) {
            const int which = order[static_cast<std::size_t>(step)];
            Release(actors[static_cast<std::size_t>(which)]);
            owned[static_cast<std::size_t>(which)] = false;
            // Alive: owned, or the source of a live actor (walked from the chain's head).
            std::array<bool, 3> alive = owned;
            for (int i = 0; i < 2; ++i)
                if (alive[static_cast<std::size_t>(i)]) alive[static_cast<std::size_t>(i) + 1] = true;
            EXPECT_EQ(Live(), std::count(alive.begin(), alive.end(), true)) << "after step " << step;
            for (int i = 0; i < 2; ++i)
                if (alive[static_cast<std::size_t>(i)]) {
                    EXPECT_EQ(all[static_cast<std::size_t>(i)]->PoseSource, all[static_cast<std::size_t>(i) + 1]);
                    kvTransform arm{};
                    EXPECT_TRUE(kvActor_GetBoneTransform(all[static_cast<std::size_t>(i)]->PoseSource, "arm", &arm));
                    EXPECT_FLOAT_EQ(arm.Translation.Y, 1.0f);
                }
        }
        EXPECT_EQ(Live(), 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace posesource_test
