// mkterrain RECIPE ARCHIVE
//
// Makes a terrain zone archive (".tfl") from its text recipe (terrainrecipe.h): the height
// grid "map.dat", the water level "info.dat", the tile pictures, and the "qtree.dat" the
// client's own terrain code builds from the heights and saves.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/mkterrain/terrainrecipe.h"
#include "tools/mkterrain/terrainwriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: mkterrain RECIPE ARCHIVE\n", stderr);
        return 2;
    }
    const std::filesystem::path recipe = argv[1];
    const std::filesystem::path target = argv[2];
    try {
        const terrainwriter::Zone zone = terrainrecipe::LoadRecipeFile(recipe);
        const std::filesystem::path temporary = target.string() + ".part";
        try {
            if (!terrainwriter::WriteZone(temporary, zone, target.filename().string()))
                std::fprintf(stderr, "mkterrain: the client saved no quadtree; '%s' goes without \"qtree.dat\"\n",
                             target.string().c_str());
            std::filesystem::rename(temporary, target);
        } catch (...) {
            std::error_code error;
            std::filesystem::remove(temporary, error);
            throw;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkterrain: %s\n", failure.what());
        return 1;
    }
    return 0;
}
