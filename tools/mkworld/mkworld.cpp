// mkworld SOURCE OUT
//
// Compiles a world source (the text form described in worldsource.h) into a world
// file. The output is written next to its final name and moved there only once it
// is complete, so a failed run leaves no half-written world.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: mkworld SOURCE OUT\n", stderr);
        return 2;
    }
    const fs::path out = argv[2];
    std::string bytes;
    try {
        bytes = worldcompiler::CompileWorld(worldsource::LoadSourceFile(argv[1]));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkworld: %s\n", failure.what());
        return 1;
    }
    const fs::path temporary = fs::path(out.string() + ".part");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "mkworld: cannot write '%s'\n", temporary.string().c_str());
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return 1;
        }
    }
    std::error_code error;
    fs::rename(temporary, out, error);
    if (error) {
        std::fprintf(stderr, "mkworld: cannot replace '%s': %s\n", out.string().c_str(), error.message().c_str());
        fs::remove(temporary, error);
        return 1;
    }
    return 0;
}
