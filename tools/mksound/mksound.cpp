// mksound <data folder> <output folder>
//
// Makes the sample installation's sounds from the recipes in "sound/sounds.txt"
// of the data folder (soundrecipes.h tells the lines): a wave file for every
// entry of "sound/Sound.ini" and the music that "ini/bgmusic.ini" names, each
// at the path the client opens it by. Exit 0 on success, 1 when a recipe is
// wrong or missing or a file cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/mksound/soundrecipes.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mksound <data folder> <output folder>\n");
        return 2;
    }
    try {
        const fs::path out = argv[2];
        for (const soundrecipes::Recipe& recipe : soundrecipes::LoadSoundSet(argv[1])) {
            const fs::path relative = soundrecipes::InstalledPath(recipe.name);
            const fs::path target = out / relative;
            std::error_code error;
            fs::create_directories(target.parent_path(), error);
            if (error) throw std::runtime_error("cannot create '" + target.parent_path().string() + "': " + error.message());
            // Written beside the target and renamed over it, so a failed run leaves no half file.
            fs::path temporary = target;
            temporary += ".tmp";
            try {
                soundrecipes::WriteSound(recipe, temporary);
            } catch (const std::exception& failure) {
                fs::remove(temporary, error);
                throw std::runtime_error(recipe.source + ": " + failure.what());
            }
            fs::rename(temporary, target, error);
            if (error) throw std::runtime_error("cannot replace '" + target.string() + "': " + error.message());
            std::printf("mksound: %s (%u Hz, %u channel%s, %.2f s)\n", relative.generic_string().c_str(),
                        static_cast<unsigned>(recipe.rate), static_cast<unsigned>(recipe.channels),
                        recipe.channels == 1 ? "" : "s", recipe.seconds);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mksound: %s\n", failure.what());
        return 1;
    }
    return 0;
}
