// A world for movement tests: world-file bytes (compiled from source text by the world
// compiler, or made by worldmgrworlds) loaded as a client's world. Header only, so that
// the movement benchmark can use it as the tests do.
#pragma once

#include <string>

#include "tests/support/fileworld.h"

namespace testsupport {

class MovingWorld : public FileWorld {
public:
    // Throws when the bytes do not load (the world manager's EXCEPTION).
    explicit MovingWorld(const std::string& worldBytes) {
        context.isClient = 1;
        Load("moving.bsp", worldBytes);
    }

    // Throws worldcompiler::CompileError or std::runtime_error on a bad source.
    static std::string Compile(const std::string& source) { return FileWorld::Compile(source, "moving"); }
};

}  // namespace testsupport
