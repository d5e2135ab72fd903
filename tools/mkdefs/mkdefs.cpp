// mkdefs [--check] [folder]: writes the header line of every definition file in
// folder (default "data/definitions") from the loader's column lists, keeping the
// rows. With --check nothing is written; the files whose header differs are
// named and the exit code is 1.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "tools/mkdefs/defheaders.h"

int main(int argc, char** argv) {
    bool check = false;
    std::string folder = "data/definitions";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--check") check = true;
        else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "usage: mkdefs [--check] [folder]\n");
            return 2;
        } else folder = arg;
    }
    try {
        if (check) {
            const auto stale = defheaders::StaleHeaders(folder);
            for (const auto& file : stale) std::fprintf(stderr, "mkdefs: %s: header differs from its columns\n", file.c_str());
            return stale.empty() ? 0 : 1;
        }
        const auto changed = defheaders::WriteHeaders(folder);
        for (const auto& file : changed) std::printf("mkdefs: wrote %s\n", file.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdefs: %s\n", e.what());
        return 1;
    }
    return 0;
}
