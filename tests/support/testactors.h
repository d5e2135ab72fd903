// Actor definitions over a body made in memory, so tests need no actor file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"

struct kvStrBlock;

struct TestBone {
    std::string Name;
    std::int32_t Parent = -1;
    kvVector3 Offset{};  // attachment translation, no rotation
    bool HasBox = false;
    kvVector3 BoxMin{}, BoxMax{};
};

// Owns the body and the definition; the definition is never destroyed through
// kvActor_DefDestroy (the body is not the reader's), so actors must be gone first.
class TestActorDef {
public:
    // A body without bones, read without materials: actors of it never get a puppet.
    TestActorDef();
    TestActorDef(const std::vector<TestBone>& bones, std::int32_t levels, bool loadMaterials,
                 kvVector3 boxMin = {}, kvVector3 boxMax = {});
    ~TestActorDef();
    TestActorDef(const TestActorDef&) = delete;
    TestActorDef& operator=(const TestActorDef&) = delete;

    kvActor_Def* Def() { return &def_; }
    kvBody* Body() { return &body_; }

private:
    kvBody body_{};
    kvActor_Def def_{};
    std::vector<kvBodyBone> bones_;
};

// kvActor_Create for the definition (null when it fails).
kvActor* TestActor_Create(kvActor_Def* Def);
