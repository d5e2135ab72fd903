// mkroutes <list> <file>: writes the route table "worldroute.dat" from its text list
// (see routelist.h) with the client's own saving.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/mkroutes/routelist.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkroutes <list> <file>\n");
        return 2;
    }
    try {
        const auto entities = routelist::LoadListFile(argv[1]);
        routelist::WriteRouteFile(entities, std::filesystem::absolute(argv[2]));
        std::printf("mkroutes: wrote %s (%zu entities)\n", argv[2], entities.size());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkroutes: %s\n", failure.what());
        return 1;
    }
    return 0;
}
