// mkactor [--pictures FILE] --out DIR SOURCE...
//
// Reads each actor source (tools/mkactor/actorsource.h describes the statements) and
// writes the actor files it names below DIR, making folders as needed. Bitmaps taken
// from pictures are drawn from the recipe file FILE. Every source is read and built
// before the first file is written, so a faulty one writes nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tools/mkactor/actorbuild.h"
#include "tools/mkactor/actorsource.h"

namespace fs = std::filesystem;

namespace {

// Control runs from ParseArguments, which turns the command line into Options, to main, which
// loads the sources in order and gathers the bytes of their outputs in memory as Made records, and
// then to WriteFile, which puts them on disk one at a time. A bad command line is reported where
// it is found and ends with exit code 2. Later failures travel as exceptions to the catch in main
// and end with 1.
constexpr const char* kUsage = "usage: mkactor [--pictures FILE] --out DIR SOURCE...\n";

struct Options {
    fs::path pictures;
    fs::path out;
    std::vector<fs::path> sources;
};

// An empty result means the message has already been printed, so the caller only has to choose the
// exit code.
std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    bool haveOut = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (word == "--out" || word == "--pictures") {
            // An empty value is refused along with a missing one, because an empty pictures path
            // later stands for "not given".
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "mkactor: %s needs a value\n%s", word.c_str(), kUsage);
                return std::nullopt;
            }
            if (word == "--out" ? haveOut : !options.pictures.empty()) {
                std::fprintf(stderr, "mkactor: %s given twice\n%s", word.c_str(), kUsage);
                return std::nullopt;
            }
            (word == "--out" ? options.out : options.pictures) = argv[++i];
            if (word == "--out") haveOut = true;
        } else if (word.rfind("--", 0) == 0) {
            std::fprintf(stderr, "mkactor: unknown argument '%s'\n%s", word.c_str(), kUsage);
            return std::nullopt;
        } else {
            options.sources.emplace_back(word);
        }
    }
    if (!haveOut || options.sources.empty()) {
        std::fprintf(stderr, "mkactor: %s\n%s", haveOut ? "no source given" : "missing --out", kUsage);
        return std::nullopt;
    }
    return options;
}

// The path is the one the source names, still without the output folder; main joins the two when
// it writes.
struct Made {
    fs::path relative;
    std::string bytes;
};

void WriteFile(const fs::path& target, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) throw std::runtime_error("cannot create '" + target.parent_path().string() + "': " + error.message());
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system and an existing target keeps its old contents until the new ones are complete.
    fs::path temporary = target;
    temporary += ".mkactor-tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // This one test also covers a failed open or write, since the stream keeps its error state
        // until here.
        if (!file.flush()) {
            file.close();
            fs::remove(temporary, error);
            throw std::runtime_error("cannot write '" + temporary.string() + "'");
        }
    }
    // The block above has closed the stream by now, so all bytes are handed over before the file
    // takes its final name.
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        throw std::runtime_error("cannot replace '" + target.string() + "'");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) return 2;
    try {
        std::vector<Made> made;
        for (const fs::path& path : options->sources) {
            const actorsource::Source source =
                actorsource::LoadSourceFile(path, actorsource::Options{options->pictures});
            // One source can name several outputs; index i picks both the path and the actor built
            // for it.
            for (std::size_t i = 0; i < source.outputs.size(); ++i)
                made.push_back(Made{source.outputs[i],
                                    actorbuild::ActorFileBytes(actorsource::ForOutput(source, i), path.string())});
        }
        for (const Made& file : made) WriteFile(options->out / file.relative, file.bytes);
        std::printf("mkactor: %zu actor file%s written in %s\n", made.size(), made.size() == 1 ? "" : "s",
                    options->out.string().c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkactor: %s\n", failure.what());
        return 1;
    }
    return 0;
}
