/*
 * Tries the two guards of the actor writer on small bodies from the test helpers. Check answers
 * with a text that is empty for a good actor and otherwise says what is wrong, while BodyFileBytes
 * and ActorFileBytes throw WriteError for data they cannot put into a file. The first test spoils
 * a good body in one place per case; the second goes straight to the writing functions without
 * calling Check first.
 */
#include "tools/mkactor/actorwriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/actorfiles.h"

namespace actorwriter_test {

using actorwriter::Face;

TEST(ActorWriter, CheckNamesWhatTheClientWouldRefuse) {
    EXPECT_EQ(actorwriter::Check(actorfiles::ActorWith(actorfiles::TwoBoneBody())), "");
    struct Case {
        const char* what;
        std::function<void(actorwriter::Body&)> change;
        const char* says;
    };
    // With two bones, 2 is the first index that names no bone, so the parent and vertex bone cases
    // sit right on the limit.
    const Case cases[] = {
        {"no levels", [](actorwriter::Body& b) { b.Levels.clear(); }, "level count 0"},
        {"five levels", [](actorwriter::Body& b) { b.Levels.resize(5, b.Levels[0]); }, "level count 5"},
        {"parent past the end", [](actorwriter::Body& b) { b.Bones[1].Parent = 2; }, "parent out of range"},
        {"a name used twice", [](actorwriter::Body& b) { b.Bones[1].Name = "root"; }, "name used twice"},
        {"a name too long", [](actorwriter::Body& b) { b.Bones[0].Name.assign(255, 'x'); }, "name too long"},
        {"vertex bone", [](actorwriter::Body& b) { b.Levels[0].Vertices[0].Bone = 2; }, "vertex bone out of range"},
        {"face vertex", [](actorwriter::Body& b) { b.Levels[0].Faces[0].Vertices[2] = 4; }, "face index out of range"},
        {"face normal", [](actorwriter::Body& b) { b.Levels[0].Faces[0].Normals[0] = 1; }, "face index out of range"},
        {"face material", [](actorwriter::Body& b) { b.Levels[0].Faces[0].Material = 1; }, "face index out of range"},
        {"alpha face", [](actorwriter::Body& b) { b.Levels[0].AlphaFaces = {Face(0, 1, 7, 0, 0, 0, 0)}; },
         "face index out of range"},
    };
    for (const Case& c : cases) {
        // A new body for each case keeps one case's damage out of the next.
        actorwriter::Body body = actorfiles::TwoBoneBody();
        c.change(body);
        const std::string problems = actorwriter::Check(actorfiles::ActorWith(body));
        EXPECT_NE(problems.find(c.says), std::string::npos) << c.what << ": " << problems;
    }
    // An actor that says it has no body passes, as the rules for bodies do not apply to it.
    actorwriter::Actor bodiless;
    bodiless.HasBody = false;
    EXPECT_EQ(actorwriter::Check(bodiless), "");
}

TEST(ActorWriter, RefusesWhatItCannotWrite) {
    actorwriter::Body body = actorfiles::TwoBoneBody();
    body.Bones[0].Name.assign(300, 'x');
    EXPECT_THROW(actorwriter::BodyFileBytes(body), actorwriter::WriteError);
    actorwriter::Actor actor = actorfiles::ActorWith(actorfiles::TwoBoneBody(), {nullptr});
    EXPECT_THROW(actorwriter::ActorFileBytes(actor), actorwriter::WriteError);
    body = actorfiles::TwoBoneBody();
    // 0x8000 is 32768, one more than a signed 16-bit number can hold.
    body.Levels[0].Vertices.resize(0x8000);
    EXPECT_THROW(actorwriter::BodyFileBytes(body), actorwriter::WriteError);
}

}  // namespace actorwriter_test
