// mkhash DIR [--exclude NAME]...
//
// Writes DIR/ini/hash.ini, the digest table the client checks its installed
// files against at start-up. Top-level entries the client writes itself (logs,
// kelvara.yaml, KELVARA.INI) are always left out; --exclude adds more. The
// records are scrambled with the keys DIR/kelvara.yaml gives the client.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mkhash/hashwriter.h"

namespace {
constexpr const char* kUsage = "usage: mkhash DIR [--exclude NAME]...\n";
}

int main(int argc, char** argv) {
    std::string folder;
    std::vector<std::string> excluded = hashwriter::kClientWritten;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--exclude") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "mkhash: --exclude needs a value\n%s", kUsage);
                return 2;
            }
            excluded.push_back(argv[++i]);
        } else if (folder.empty() && !arg.empty() && arg[0] != '-') {
            folder = arg;
        } else {
            std::fprintf(stderr, "mkhash: unexpected argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "mkhash: missing DIR\n%s", kUsage);
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "mkhash: '%s' does not exist or is no folder\n", folder.c_str());
        return 1;
    }
    try {
        const std::size_t count = hashwriter::WriteHashTable(folder, excluded);
        std::printf("mkhash: %zu file(s) listed in %s/ini/hash.ini\n", count, folder.c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkhash: %s\n", failure.what());
        return 1;
    }
    return 0;
}
