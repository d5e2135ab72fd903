// mkpictures <recipes> <output folder>
//
// Draws every picture of a recipe file (picturewriter.h tells the lines) into
// the output folder, at the path each picture names. Exit 0 on success, 1 when
// a recipe is wrong or a file cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/mkpictures/picturewriter.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkpictures <recipes> <output folder>\n");
        return 2;
    }
    try {
        const fs::path out = argv[2];
        for (const picturewriter::Picture& picture : picturewriter::LoadRecipeFile(argv[1])) {
            const fs::path target = out / picture.name;
            std::error_code error;
            fs::create_directories(target.parent_path(), error);
            if (error) throw std::runtime_error("cannot create '" + target.parent_path().string() + "': " + error.message());
            // Written beside the target and renamed over it, so a failed run leaves no half file.
            fs::path temporary = target;
            temporary += ".tmp";
            picturewriter::WritePicture(picture, temporary);
            fs::rename(temporary, target, error);
            if (error) throw std::runtime_error("cannot replace '" + target.string() + "': " + error.message());
            std::printf("mkpictures: %s (%dx%d)\n", picture.name.c_str(), picture.width, picture.height);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkpictures: %s\n", failure.what());
        return 1;
    }
    return 0;
}
