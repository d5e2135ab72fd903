// The effect-script registry: instances only of known scripts, what each is told to
// show, and their release.
#include "fx/fxscriptmgr.h"

#include <gtest/gtest.h>

#include "host/hostcontext.h"

namespace {

TEST(EffectScripts, OnlyKnownScriptsMakeInstancesAndNamesIgnoreCase) {
    HOSTCONTEXT context{};
    FXSCRIPTMGR registry(&context);
    EXPECT_EQ(registry.CreateEffect("sparks"), nullptr) << "nothing is loaded yet";
    registry.AddScript("Sparks");
    registry.AddScript("SPARKS");
    registry.AddScript("");
    registry.AddScript(nullptr);
    EXPECT_EQ(registry.GetScripts().size(), 1u) << "a name is kept once, an empty one never";

    FXSCRIPTEFFECT* first = registry.CreateEffect("sparks");
    FXSCRIPTEFFECT* second = registry.CreateEffect("Sparks");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "each call its own instance";
    EXPECT_EQ(first->GetScriptName(), "sparks");
    EXPECT_EQ(registry.CreateEffect("smoke"), nullptr);
    EXPECT_EQ(registry.CreateEffect(""), nullptr);
    EXPECT_EQ(registry.CreateEffect(nullptr), nullptr);
    EXPECT_EQ(registry.GetEffectCount(), 2u);
}

TEST(EffectScripts, TriggersAreKeptInOrderUntilTheInstanceIsFreed) {
    HOSTCONTEXT context{};
    FXSCRIPTMGR registry(&context);
    registry.AddScript("glow");
    FXSCRIPTEFFECT* glow = registry.CreateEffect("glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(registry.TriggerEffect(glow, 0.0f, 0.25f, {1, 2, 3}, {4, 5, 6}, {0, 1, 0}));
    EXPECT_TRUE(registry.TriggerEffect(glow, 0.25f, 0.25f, {7, 8, 9}, {7, 8, 9}, {1, 0, 0}));
    ASSERT_EQ(glow->GetTriggers().size(), 2u);
    const FXSCRIPTEFFECT::Trigger& a = glow->GetTriggers()[0];
    EXPECT_EQ(a.progress, 0.0f);
    EXPECT_EQ(a.step, 0.25f);
    EXPECT_EQ(a.position.Z, 3.0f);
    EXPECT_EQ(a.target.X, 4.0f);
    EXPECT_EQ(a.direction.Y, 1.0f);
    EXPECT_EQ(glow->GetTriggers()[1].position.X, 7.0f);

    registry.FreeEffect(glow);
    EXPECT_EQ(registry.GetEffectCount(), 0u);
    // The freed instance is no longer known: it is not touched again.
    EXPECT_FALSE(registry.TriggerEffect(glow, 0.5f, 0.25f, {}, {}, {}));
    registry.FreeEffect(glow);
    registry.FreeEffect(nullptr);
    EXPECT_FALSE(registry.TriggerEffect(nullptr, 0.5f, 0.25f, {}, {}, {}));

    // Another registry's instance is not this one's to run or free.
    FXSCRIPTMGR other(&context);
    other.AddScript("glow");
    FXSCRIPTEFFECT* foreign = other.CreateEffect("glow");
    EXPECT_FALSE(registry.TriggerEffect(foreign, 0.0f, 0.1f, {}, {}, {}));
    registry.FreeEffect(foreign);
    EXPECT_EQ(other.GetEffectCount(), 1u);
    // Instances still out go with their registry.
}

}  // namespace
