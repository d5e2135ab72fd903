// mkworlddesc <recipe> <file>: writes a world's description file "<world>.dat" from its
// text recipe (see descwriter.h) with the client's own writers.
#include <cstdio>
#include <exception>

#include "tools/mkworlddesc/descwriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkworlddesc <recipe> <file>\n");
        return 2;
    }
    try {
        const descwriter::Recipe recipe = descwriter::LoadRecipeFile(argv[1]);
        descwriter::WriteDescriptionFile(recipe, argv[2]);
        std::printf("mkworlddesc: wrote %s (%zu records, %zu path nodes)\n", argv[2], recipe.records.size(),
                    recipe.nodes.size());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkworlddesc: %s\n", failure.what());
        return 1;
    }
    return 0;
}
