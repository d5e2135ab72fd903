// mkinstall --data DIR --exe FILE --out DIR
//
// Assembles the client's installation folder: the text sources, the executable
// as "kelvara" and the fonts under the names the client opens. The models
// folder goes in as the archive "models.pak", so the sample installation
// exercises the client's packed-data reading. The pictures are drawn from the
// recipes in "gfx/pictures.txt" and the sounds made from those in
// "sound/sounds.txt" (neither recipe file is installed); each world source
// "worlds/<name>.bsp.txt" is compiled to "worlds/<name>.bsp" and not installed itself, and
// its description "worlds/<name>.dat" is made by mkworlddesc's writer from the recipe
// "worlds/<name>.desc.txt" (not installed; a header without chunks when the data has no
// recipe, so the world does not wait out the retries for a missing file); each
// actor source "models/.../<name>.act.txt" is built into the actor files it names, which
// go into "models.pak" in its place, and every model "models/models.ini" names must be
// among them or the folder's own files. The binary
// files the start-up opens are made here too: the shader noise volume, the
// terrain zone archive "terrain/c_08.tfl" (made by mkterrain's writer from the recipe
// "terrain/c_08.txt", which is not installed; an empty marker container when the data
// has no recipe) and an empty model cache. The route table "worlds/worldroute.dat" is
// written by the client's own route table from the list "worlds/worldroute.txt" (not
// installed), when the data has one. Last comes "ini\hash.ini", the
// digest table the client checks at start-up. What a player's
// runs wrote (logs, settings, the product INI file) is never touched, but for one
// thing: when the data has the world list "worlds/worlds.ini", the product INI file
// "KELVARA.INI" gets world 1 of it as its start world "WORLDFILE1" if it has no such
// key yet. Files an earlier run installed and the sources no longer have are removed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "host/diskpath.h"
#include "host/exception.h"
#include "host/inifile.h"
#include "kelvara/baseclient.h"
#include "tools/mkactor/actorbuild.h"
#include "tools/mkactor/actorsource.h"
#include "tools/mkhash/hashwriter.h"
#include "tools/mkpictures/picturewriter.h"
#include "tools/mksound/soundrecipes.h"
#include "tools/mkpak/pakwriter.h"
#include "tools/mkroutes/routelist.h"
#include "tools/mkterrain/terrainrecipe.h"
#include "tools/mkterrain/terrainwriter.h"
#include "tools/mkinstall/startupfiles.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"
#include "tools/mkworlddesc/descwriter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: mkinstall --data DIR --exe FILE --out DIR\n";

// What the previous run installed, so the next run can take back exactly that.
constexpr const char* kManifestName = ".mkinstall-files";

constexpr const char* kSystemFontFolder = "/usr/share/fonts/truetype/liberation2";

struct FontCopy {
    const char* installedAs;  // relative to the installation folder
    const char* systemFile;   // in the system font folder
};

// The client opens these by file name; the faces are the closest Liberation ones.
constexpr FontCopy kFonts[] = {
    {"Fonts/ARIBLK.ttf", "LiberationSans-Bold.ttf"},      // heavy sans for hints
    {"Fonts/arial.ttf", "LiberationSans-Regular.ttf"},    // plain sans
    {"Fonts/KVLOGI18.ttf", "LiberationSans-Regular.ttf"}, // login screen text
    {"Fonts/Kvgoth__.ttf", "LiberationSans-Bold.ttf"},    // bold interface face
    {"courbd.ttf", "LiberationMono-Bold.ttf"},            // hacking terminal, opened by bare name
};

// Data folders installed as "<folder>.pak" at the top, where the client looks
// for "<folder>\..." when no loose file answers.
constexpr const char* kPackedFolders[] = {"models"};

// Below the data folder: the recipes of the pictures mkinstall draws.
constexpr const char* kPictureRecipes = "gfx/pictures.txt";

// Below the data folder: the recipes of the sounds mkinstall makes.
constexpr const char* kSoundRecipes = soundrecipes::kRecipeFile;

// Below the data folder: world sources "<name>.bsp.txt", compiled to "<name>.bsp".
constexpr const char* kWorldFolder = "worlds";
constexpr std::string_view kWorldSourceEnding = ".bsp.txt";
// Beside a world source: the recipe "<name>.desc.txt" of its description "<name>.dat".
constexpr std::string_view kWorldDescEnding = ".desc.txt";

// Below the data folder: actor sources "<name>.act.txt" anywhere in the models folder,
// and the index of the models the client loads.
constexpr const char* kModelFolder = "models";
constexpr std::string_view kActorSourceEnding = ".act.txt";
constexpr const char* kModelIndex = "models/models.ini";

// Below the data folder: the route table's text list, and the table made from it.
constexpr const char* kRouteList = "worlds/worldroute.txt";
constexpr const char* kRouteTable = "worlds/worldroute.dat";

// Below the data folder: the world list, under the name the client opens it by, and
// the product INI key that names the world an offline start loads.
constexpr const char* kWorldListClientName = ".\\Worlds\\worlds.ini";
constexpr std::int32_t kStartWorldIndex = 1;
constexpr const char* kStartWorldKey = "WORLDFILE1";
constexpr const char* kProductIni = "KELVARA.INI";

// Top-level entries a player's runs own; the client matches names without case.
// The model cache is the engine's own once installed: it rewrites it as it renders.
constexpr const char* kPlayerOwned[] = {"logs", "kelvara.yaml", "KELVARA.INI", "models.tmp"};
// Files below the top level that the client rewrites: the HUD layout. The sample one is
// installed only when the player has none yet.
constexpr const char* kPlayerOwnedFiles[] = {"ini/iface.ini"};

enum class MadeKind { NoiseVolume, EmptyContainer, TerrainZone };

struct MadeFile {
    const char* installedAs;  // relative to the installation folder
    MadeKind kind;
};

// Binary files the start-up opens that no source holds.
constexpr MadeFile kMadeFiles[] = {
    {"gfx/shader/noisevolume.dds", MadeKind::NoiseVolume},  // the driver will not start without it
    {"terrain/c_08.tfl", MadeKind::TerrainZone},            // the sample zone; its presence says the terrain data is installed
    {"models.tmp", MadeKind::EmptyContainer},                // present, so the first start needs no pre-cache
};

// 32 texels a side in 8 noise cells: small, and smooth enough for the water.
constexpr std::uint32_t kNoiseEdge = 32;
constexpr std::uint32_t kNoisePeriod = 8;
constexpr std::uint32_t kNoiseSeed = 0x4B56u;

class InstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A zone archive "<name>.tfl" is made from the recipe "<name>.txt" beside where it goes.
fs::path TerrainRecipeFor(const fs::path& archive) { return fs::path(archive).replace_extension(".txt"); }

bool IsTerrainRecipe(const fs::path& relative) {
    return std::any_of(std::begin(kMadeFiles), std::end(kMadeFiles), [&](const MadeFile& made) {
        return made.kind == MadeKind::TerrainZone && relative == TerrainRecipeFor(made.installedAs);
    });
}

// The zones of the recipes the data has, read before anything is installed.
using TerrainZones = std::map<std::string, terrainwriter::Zone>;

struct Options {
    fs::path data;
    fs::path exe;
    fs::path out;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsPlayerOwned(const fs::path& relative) {
    if (relative.empty()) return false;
    const std::string top = relative.begin()->string();
    const std::string whole = relative.lexically_normal().generic_string();
    return std::any_of(std::begin(kPlayerOwned), std::end(kPlayerOwned),
                       [&](const char* name) { return EqualsNoCase(top, name); }) ||
           std::any_of(std::begin(kPlayerOwnedFiles), std::end(kPlayerOwnedFiles),
                       [&](const char* name) { return EqualsNoCase(whole, name); });
}

// Returns nothing after printing the reason; the caller exits with the usage code.
std::optional<Options> ParseArguments(int argc, char** argv) {
    std::map<std::string, fs::path> values;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (flag != "--data" && flag != "--exe" && flag != "--out") {
            std::fprintf(stderr, "mkinstall: unknown argument '%s'\n%s", flag.c_str(), kUsage);
            return std::nullopt;
        }
        if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
            std::fprintf(stderr, "mkinstall: %s needs a value\n%s", flag.c_str(), kUsage);
            return std::nullopt;
        }
        if (values.count(flag) != 0) {
            std::fprintf(stderr, "mkinstall: %s given twice\n%s", flag.c_str(), kUsage);
            return std::nullopt;
        }
        values[flag] = argv[++i];
    }
    for (const char* flag : {"--data", "--exe", "--out"}) {
        if (values.count(flag) == 0) {
            std::fprintf(stderr, "mkinstall: missing %s\n%s", flag, kUsage);
            return std::nullopt;
        }
    }
    return Options{values["--data"], values["--exe"], values["--out"]};
}

bool IsPackedFolder(const fs::path& relative) {
    return std::any_of(std::begin(kPackedFolders), std::end(kPackedFolders),
                       [&](const char* name) { return relative == name; });
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw InstallError("cannot open '" + path.string() + "'");
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw InstallError("cannot read '" + path.string() + "'");
    return bytes;
}

bool IsInside(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// Checks every input before anything in the output folder changes.
void CheckInputs(const Options& options) {
    std::error_code error;
    if (!fs::is_directory(options.data, error))
        throw InstallError("data folder '" + options.data.string() + "' does not exist or is no folder");
    if (!fs::is_regular_file(options.exe, error))
        throw InstallError("executable '" + options.exe.string() + "' does not exist or is no file");
    if (fs::exists(options.out, error) && !fs::is_directory(options.out, error))
        throw InstallError("output '" + options.out.string() + "' exists and is no folder");

    const fs::path data = fs::weakly_canonical(options.data);
    const fs::path out = fs::weakly_canonical(options.out);
    if (IsInside(out, data) || IsInside(data, out))
        throw InstallError("output folder and data folder must not contain each other");

    for (const char* name : kPackedFolders) {
        const fs::path archive = options.data / (std::string(name) + ".pak");
        if (fs::is_directory(options.data / name, error) && fs::exists(archive, error))
            throw InstallError("'" + archive.string() + "' would be replaced by the archive of folder '" + name + "'");
    }

    for (const MadeFile& made : kMadeFiles) {
        if (fs::exists(options.data / made.installedAs, error))
            throw InstallError("'" + (options.data / made.installedAs).string() + "' would be replaced by the " +
                               "file mkinstall makes there");
    }

    if (fs::exists(options.data / kRouteList, error) && fs::exists(options.data / kRouteTable, error))
        throw InstallError("'" + (options.data / kRouteTable).string() + "' would be replaced by the route table of '" +
                           (options.data / kRouteList).string() + "'");

    for (const FontCopy& font : kFonts) {
        const fs::path source = fs::path(kSystemFontFolder) / font.systemFile;
        if (!fs::is_regular_file(source, error))
            throw InstallError("system font '" + source.string() + "' is missing (needed as " + font.installedAs +
                               "; Debian package fonts-liberation2)");
    }
}

// The pictures to draw, read and checked before anything is installed.
std::vector<picturewriter::Picture> LoadPictures(const Options& options) {
    const fs::path recipes = options.data / kPictureRecipes;
    std::error_code error;
    if (!fs::exists(recipes, error)) return {};
    std::vector<picturewriter::Picture> pictures;
    try {
        pictures = picturewriter::LoadRecipeFile(recipes);
    } catch (const picturewriter::RecipeError& failure) {
        throw InstallError(failure.what());
    }
    for (const picturewriter::Picture& picture : pictures) {
        if (fs::exists(options.data / picture.name, error))
            throw InstallError("'" + (options.data / picture.name).string() + "' would be replaced by picture '" +
                               picture.name + "' of " + picture.source);
        if (IsPlayerOwned(picture.name) || IsPackedFolder(*fs::path(picture.name).begin()))
            throw InstallError("picture '" + picture.name + "' of " + picture.source +
                               " lies where the installation keeps no loose files");
    }
    return pictures;
}

// The sounds to make, read and checked against the sound and music indexes
// before anything is installed.
std::vector<soundrecipes::Recipe> LoadSounds(const Options& options) {
    std::vector<soundrecipes::Recipe> sounds;
    try {
        sounds = soundrecipes::LoadSoundSet(options.data);
    } catch (const soundrecipes::RecipeError& failure) {
        throw InstallError(failure.what());
    }
    std::error_code error;
    for (const soundrecipes::Recipe& sound : sounds) {
        const fs::path relative = soundrecipes::InstalledPath(sound.name);
        if (fs::exists(options.data / relative, error))
            throw InstallError("'" + (options.data / relative).string() + "' would be replaced by sound '" +
                               sound.name + "' of " + sound.source);
        if (IsPlayerOwned(relative) || IsPackedFolder(*relative.begin()))
            throw InstallError("sound '" + sound.name + "' of " + sound.source +
                               " lies where the installation keeps no loose files");
    }
    return sounds;
}

bool IsWorldSource(const fs::path& relative) {
    const std::string name = relative.filename().string();
    return relative.parent_path() == kWorldFolder && name.size() > kWorldSourceEnding.size() &&
           name.compare(name.size() - kWorldSourceEnding.size(), kWorldSourceEnding.size(), kWorldSourceEnding) == 0;
}

bool IsWorldDescRecipe(const fs::path& relative) {
    const std::string name = relative.filename().string();
    return relative.parent_path() == kWorldFolder && name.size() > kWorldDescEnding.size() &&
           name.compare(name.size() - kWorldDescEnding.size(), kWorldDescEnding.size(), kWorldDescEnding) == 0;
}

struct CompiledWorld {
    fs::path relative;  // the installed world file
    std::string bytes;
    std::optional<std::string> description;  // nothing: the world has no recipe
};

// The worlds, compiled before anything is installed so that a bad source changes nothing.
std::vector<CompiledWorld> CompileWorlds(const Options& options) {
    std::vector<CompiledWorld> worlds;
    const fs::path folder = options.data / kWorldFolder;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return worlds;
    std::vector<fs::path> sources;
    std::vector<fs::path> recipes;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        if (IsWorldSource(fs::path(kWorldFolder) / it->path().filename())) sources.push_back(it->path());
        if (IsWorldDescRecipe(fs::path(kWorldFolder) / it->path().filename())) recipes.push_back(it->path());
    }
    if (error) throw InstallError("cannot read '" + folder.string() + "': " + error.message());
    // A recipe is neither installed nor made into anything without its world.
    for (const fs::path& recipe : recipes) {
        const std::string name = recipe.filename().string();
        const std::string world = name.substr(0, name.size() - kWorldDescEnding.size()) + std::string(kWorldSourceEnding);
        if (!fs::exists(recipe.parent_path() / world, error))
            throw InstallError("'" + recipe.string() + "' describes a world there is no source '" + world + "' for");
    }
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources) {
        const std::string name = source.filename().string();
        const fs::path relative = fs::path(kWorldFolder) / name.substr(0, name.size() - 4);  // drop ".txt"
        if (fs::exists(options.data / relative, error))
            throw InstallError("'" + (options.data / relative).string() + "' would be replaced by the world of '" +
                               source.string() + "'");
        try {
            worlds.push_back(CompiledWorld{relative, worldcompiler::CompileWorld(worldsource::LoadSourceFile(source)), {}});
        } catch (const std::runtime_error& failure) {
            throw InstallError("world of " + source.string() + ": " + failure.what());
        }
        const fs::path recipe = source.parent_path() / (name.substr(0, name.size() - kWorldSourceEnding.size()) +
                                                        std::string(kWorldDescEnding));
        if (!fs::exists(recipe, error)) continue;
        try {
            worlds.back().description = descwriter::DescriptionBytes(descwriter::LoadRecipeFile(recipe));
        } catch (const std::runtime_error& failure) {
            throw InstallError("description of " + source.string() + ": " + failure.what());
        }
    }
    return worlds;
}

bool IsActorSource(const fs::path& name) {
    const std::string text = name.filename().string();
    return text.size() > kActorSourceEnding.size() &&
           text.compare(text.size() - kActorSourceEnding.size(), kActorSourceEnding.size(), kActorSourceEnding) == 0;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct BuiltModel {
    std::string relative;  // below the models folder, '/' separators
    std::string bytes;
    std::string source;
};

// The model files the index names, below the models folder: '/' separators, lower case.
std::vector<std::string> IndexedModels(const fs::path& index) {
    std::vector<std::string> names;
    std::istringstream lines(ReadWhole(index));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || !EqualsNoCase(line.substr(first, 4), "set ")) continue;
        const std::size_t open = line.find('"');
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) continue;
        std::string name = line.substr(open + 1, close - open - 1);
        for (char& c : name)
            if (c == '\\') c = '/';
        if (name.rfind("./", 0) == 0) name.erase(0, 2);
        name = Lower(name);
        const std::string folder = std::string(kModelFolder) + "/";
        if (name.rfind(folder, 0) == 0) names.push_back(name.substr(folder.size()));
    }
    return names;
}

// The actor files of every actor source, built before anything is installed; then every
// model the index names must be one of them or a file of the models folder.
std::vector<BuiltModel> BuildModels(const Options& options) {
    std::vector<BuiltModel> models;
    const fs::path folder = options.data / kModelFolder;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return models;
    std::vector<fs::path> sources;
    std::set<std::string> loose;  // lower case, below the folder
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        if (IsActorSource(it->path())) sources.push_back(it->path());
        else loose.insert(Lower(it->path().lexically_relative(folder).generic_string()));
    }
    if (error) throw InstallError("cannot read '" + folder.string() + "': " + error.message());
    std::sort(sources.begin(), sources.end());

    std::map<std::string, std::string> madeBy;  // lower-case output -> its source
    const actorsource::Options read{options.data / kPictureRecipes};
    for (const fs::path& path : sources) {
        std::vector<std::string> built;  // per output
        actorsource::Source source;
        try {
            source = actorsource::LoadSourceFile(path, read);
            for (std::size_t i = 0; i < source.outputs.size(); ++i)
                built.push_back(actorbuild::ActorFileBytes(actorsource::ForOutput(source, i), path.string()));
        } catch (const std::runtime_error& failure) {
            throw InstallError(std::string("model ") + failure.what());
        }
        for (std::size_t i = 0; i < source.outputs.size(); ++i) {
            const std::string& output = source.outputs[i];
            const std::string& bytes = built[i];
            const std::string key = Lower(output);
            if (loose.count(key))
                throw InstallError("'" + (folder / output).string() + "' would be replaced by the model of '" +
                                   path.string() + "'");
            auto [earlier, added] = madeBy.emplace(key, path.string());
            if (!added)
                throw InstallError("'" + path.string() + "' and '" + earlier->second + "' both make model '" +
                                   output + "'");
            models.push_back(BuiltModel{output, bytes, path.string()});
        }
    }

    const fs::path index = options.data / kModelIndex;
    if (fs::is_regular_file(index, error))
        for (const std::string& named : IndexedModels(index))
            if (!madeBy.count(named) && !loose.count(named))
                throw InstallError("'" + index.string() + "' names model '" + named +
                                   "', which no actor source makes and the models folder does not hold");
    return models;
}

class Installer {
public:
    explicit Installer(fs::path out) : out_(std::move(out)) {}

    void CopyDataTree(const fs::path& data) {
        std::error_code error;
        fs::recursive_directory_iterator it(data, error), end;
        if (error) throw InstallError("cannot read '" + data.string() + "': " + error.message());
        for (; it != end; it.increment(error)) {
            if (error) throw InstallError("cannot read '" + data.string() + "': " + error.message());
            const fs::path relative = it->path().lexically_relative(data);
            if (it->is_directory() && IsPackedFolder(relative)) {
                it.disable_recursion_pending();  // PackFolders installs it
            } else if (it->is_directory()) {
                MakeFolder(relative);
            } else if (it->is_regular_file()) {
                if (relative == kPictureRecipes) continue;  // drawn by MakePictures, not content itself
                if (relative == kSoundRecipes) continue;    // made by MakeSounds
                if (IsWorldSource(relative)) continue;      // compiled by MakeWorlds
                if (IsWorldDescRecipe(relative)) continue;  // made into the description by MakeWorlds
                if (IsTerrainRecipe(relative)) continue;    // made into its zone by MakeStartupFiles
                if (relative == kRouteList) continue;       // made into the route table by MakeRouteTable
                if (IsPlayerOwned(relative) && fs::exists(out_ / relative)) continue;
                CopyFile(it->path(), relative, !IsPlayerOwned(relative));
            } else {
                throw InstallError("'" + it->path().string() + "' is neither a file nor a folder");
            }
        }
        if (error) throw InstallError("cannot read '" + data.string() + "': " + error.message());
    }

    // Each packed folder of the sources becomes one archive; members are named
    // by their path below the folder, compressed where that makes them smaller.
    // The models folder also takes the built models, and not their sources.
    void PackFolders(const fs::path& data, const std::vector<BuiltModel>& models) {
        for (const char* name : kPackedFolders) {
            const fs::path folder = data / name;
            std::error_code error;
            if (!fs::is_directory(folder, error)) continue;
            const bool isModels = std::string_view(name) == kModelFolder;
            WriteArchive(PackFolder(folder, isModels ? models : std::vector<BuiltModel>{}), std::string(name) + ".pak");
        }
    }

    void MakePictures(const std::vector<picturewriter::Picture>& pictures) {
        for (const picturewriter::Picture& picture : pictures) {
            const fs::path relative = picture.name;
            MakeFolder(relative.parent_path());
            const fs::path target = out_ / relative;
            const fs::path temporary = TemporaryFor(target);
            try {
                picturewriter::WritePicture(picture, temporary);
            } catch (const std::runtime_error& failure) {
                std::error_code error;
                fs::remove(temporary, error);
                throw InstallError("picture of " + picture.source + ": " + failure.what());
            }
            Replace(temporary, target);
            installed_.insert(relative.generic_string());
        }
    }

    void MakeSounds(const std::vector<soundrecipes::Recipe>& sounds) {
        for (const soundrecipes::Recipe& sound : sounds) {
            const fs::path relative = soundrecipes::InstalledPath(sound.name);
            MakeFolder(relative.parent_path());
            const fs::path target = out_ / relative;
            const fs::path temporary = TemporaryFor(target);
            try {
                soundrecipes::WriteSound(sound, temporary);
            } catch (const std::runtime_error& failure) {
                std::error_code error;
                fs::remove(temporary, error);
                throw InstallError("sound of " + sound.source + ": " + failure.what());
            }
            Replace(temporary, target);
            installed_.insert(relative.generic_string());
        }
    }

    void MakeWorlds(const std::vector<CompiledWorld>& worlds) {
        for (const CompiledWorld& world : worlds) {
            MakeFolder(world.relative.parent_path());
            const fs::path target = out_ / world.relative;
            const fs::path temporary = TemporaryFor(target);
            try {
                WriteBytes(world.bytes, temporary);
            } catch (const std::runtime_error&) {
                std::error_code error;
                fs::remove(temporary, error);
                throw;
            }
            Replace(temporary, target);
            installed_.insert(world.relative.generic_string());
            MakeDescription(world);
        }
    }

    // The description file the client reads beside each world: the recipe's, or a header
    // with no chunks, so that a world loads without waiting out the retries for a missing file.
    void MakeDescription(const CompiledWorld& world) {
        fs::path relative = world.relative;
        relative.replace_extension(".dat");
        const std::string empty{'\x08', '\0', '\0', '\0', '\xCF', '\xCF', '\x0F', '\0', '\0', '\0', '\0', '\0'};
        const std::string& bytes = world.description ? *world.description : empty;
        const fs::path target = out_ / relative;
        const fs::path temporary = TemporaryFor(target);
        try {
            WriteBytes(bytes, temporary);
        } catch (const std::runtime_error&) {
            std::error_code error;
            fs::remove(temporary, error);
            throw;
        }
        Replace(temporary, target);
        installed_.insert(relative.generic_string());
    }

    void MakeRouteTable(const std::optional<std::vector<routelist::Entity>>& routes) {
        if (!routes) return;
        const fs::path relative = kRouteTable;
        MakeFolder(relative.parent_path());
        const fs::path target = out_ / relative;
        const fs::path temporary = TemporaryFor(target);
        try {
            routelist::WriteRouteFile(*routes, temporary);
        } catch (const std::runtime_error& failure) {
            std::error_code error;
            fs::remove(temporary, error);
            throw InstallError(failure.what());
        }
        Replace(temporary, target);
        installed_.insert(relative.generic_string());
    }

    // The start world goes into the player's product INI file only when it names none yet;
    // the client's own INI code writes it, so the file reads back as the client expects.
    void MakeStartWorld(const std::optional<std::string>& startWorld) {
        if (!startWorld) return;
        std::error_code error;
        if (!SetBaseFolder(out_.string()))
            throw InstallError("cannot use '" + out_.string() + "' as the client's base folder");
        if (const auto path = ResolveDiskPath(out_, kProductIni); path && fs::is_regular_file(*path, error)) {
            std::ifstream file(*path, std::ios::binary);
            if (!file) throw InstallError("cannot read '" + path->string() + "'");
            if (FindIniKey(file, kStartWorldKey) >= 0) return;
        }
        SetIniValue(kStartWorldKey, *startWorld);
        if (GetIniValue(kStartWorldKey) != *startWorld)
            throw InstallError("cannot write " + std::string(kStartWorldKey) + " into '" + (out_ / kProductIni).string() +
                               "'");
    }

    // A made file that belongs to the player's runs is only made when it is missing.
    void MakeStartupFiles(const TerrainZones& zones) {
        for (const MadeFile& made : kMadeFiles) {
            const fs::path relative = made.installedAs;
            const bool playerOwned = IsPlayerOwned(relative);
            std::error_code error;
            if (playerOwned && fs::exists(out_ / relative, error)) continue;
            MakeFolder(relative.parent_path());
            const fs::path target = out_ / relative;
            const fs::path temporary = TemporaryFor(target);
            try {
                const auto zone = zones.find(made.installedAs);
                if (made.kind == MadeKind::NoiseVolume)
                    WriteBytes(startupfiles::EncodeNoiseVolume(kNoiseEdge, kNoisePeriod, kNoiseSeed), temporary);
                else if (made.kind == MadeKind::TerrainZone && zone != zones.end())
                    terrainwriter::WriteZone(temporary, zone->second, relative.generic_string());
                else
                    startupfiles::WriteEmptyContainer(temporary, relative.generic_string());
            } catch (const std::runtime_error& failure) {
                fs::remove(temporary, error);
                throw InstallError(std::string("cannot make '") + made.installedAs + "': " + failure.what());
            }
            Replace(temporary, target);
            if (!playerOwned) installed_.insert(relative.generic_string());
        }
    }

    void CopyExecutable(const fs::path& exe) {
        CopyFile(exe, "kelvara", true);
        std::error_code error;
        fs::permissions(out_ / "kelvara",
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, error);
        if (error) throw InstallError("cannot make '" + (out_ / "kelvara").string() + "' executable: " + error.message());
    }

    void CopyFonts() {
        for (const FontCopy& font : kFonts) {
            const fs::path relative = font.installedAs;
            MakeFolder(relative.parent_path());
            CopyFile(fs::path(kSystemFontFolder) / font.systemFile, relative, true);
        }
    }

    // Files of the previous run that this run did not install again.
    void RemoveStaleFiles() {
        std::ifstream manifest(out_ / kManifestName);
        std::string line;
        while (std::getline(manifest, line)) {
            const fs::path relative = fs::path(line).lexically_normal();
            if (!IsSafeRelative(relative) || IsPlayerOwned(relative) || installed_.count(relative.generic_string()))
                continue;
            const fs::path target = out_ / relative;
            std::error_code error;
            if (!fs::is_regular_file(fs::symlink_status(target, error)) && !fs::is_symlink(target, error)) continue;
            if (!fs::remove(target, error) && error)
                throw InstallError("cannot remove old '" + target.string() + "': " + error.message());
            PruneEmptyFolders(relative.parent_path());
        }
    }

    std::vector<std::string> Installed() const { return {installed_.begin(), installed_.end()}; }

    void WriteManifest() {
        const fs::path target = out_ / kManifestName;
        const fs::path temporary = TemporaryFor(target);
        {
            std::ofstream manifest(temporary, std::ios::binary | std::ios::trunc);
            for (const std::string& relative : installed_) manifest << relative << '\n';
            if (!manifest.flush()) throw InstallError("cannot write '" + temporary.string() + "'");
        }
        Replace(temporary, target);
    }

private:
    static bool IsSafeRelative(const fs::path& relative) {
        if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
        return std::none_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
    }

    static fs::path TemporaryFor(const fs::path& target) {
        fs::path temporary = target;
        temporary += ".mkinstall-tmp";
        return temporary;
    }

    // Renaming over the old file also works while an old client still runs from it.
    static void Replace(const fs::path& temporary, const fs::path& target) {
        std::error_code error;
        fs::rename(temporary, target, error);
        if (error) {
            fs::remove(temporary, error);
            throw InstallError("cannot replace '" + target.string() + "'");
        }
    }

    static void WriteBytes(const std::string& bytes, const fs::path& path) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) throw InstallError("cannot write '" + path.string() + "'");
    }

    static std::vector<pakwriter::PakRecord> PackFolder(const fs::path& folder, const std::vector<BuiltModel>& built) {
        std::vector<fs::path> files;
        std::error_code error;
        fs::recursive_directory_iterator it(folder, error), end;
        if (error) throw InstallError("cannot read '" + folder.string() + "': " + error.message());
        for (; it != end; it.increment(error)) {
            if (error) throw InstallError("cannot read '" + folder.string() + "': " + error.message());
            if (it->is_regular_file() && IsActorSource(it->path()))
                continue;  // built into models instead
            if (it->is_regular_file())
                files.push_back(it->path().lexically_relative(folder));
            else if (!it->is_directory())
                throw InstallError("'" + it->path().string() + "' is neither a file nor a folder");
        }
        if (error) throw InstallError("cannot read '" + folder.string() + "': " + error.message());
        std::sort(files.begin(), files.end());  // the same sources give the same archive

        std::vector<pakwriter::PakRecord> records;
        std::map<std::string, fs::path> seen;
        for (const fs::path& relative : files) {
            pakwriter::PakRecord record;
            try {
                record = pakwriter::PackMember(relative.generic_string(), ReadWhole(folder / relative));
            } catch (const std::length_error& tooLarge) {
                throw InstallError("cannot pack '" + (folder / relative).string() + "': " + tooLarge.what());
            }
            // The client would only ever find the first of two names that differ by case.
            auto [earlier, added] = seen.emplace(record.name, relative);
            if (!added)
                throw InstallError("'" + (folder / relative).string() + "' and '" + (folder / earlier->second).string() +
                                   "' would both be member " + record.name);
            records.push_back(std::move(record));
        }
        for (const BuiltModel& model : built) {
            pakwriter::PakRecord record;
            try {
                record = pakwriter::PackMember(model.relative, model.bytes);
            } catch (const std::length_error& tooLarge) {
                throw InstallError("cannot pack model '" + model.relative + "' of '" + model.source +
                                   "': " + tooLarge.what());
            }
            auto [earlier, added] = seen.emplace(record.name, model.relative);
            if (!added)
                throw InstallError("model '" + model.relative + "' of '" + model.source + "' and '" +
                                   (folder / earlier->second).string() + "' would both be member " + record.name);
            records.push_back(std::move(record));
        }
        return records;
    }

    void WriteArchive(const std::vector<pakwriter::PakRecord>& records, const fs::path& relative) {
        std::string bytes;
        try {
            bytes = pakwriter::EncodeArchive(records);
        } catch (const std::length_error& tooLarge) {
            throw InstallError("cannot pack '" + relative.string() + "': " + tooLarge.what());
        }
        const fs::path target = out_ / relative;
        const fs::path temporary = TemporaryFor(target);
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!file.flush()) {
                file.close();
                std::error_code error;
                fs::remove(temporary, error);
                throw InstallError("cannot write '" + temporary.string() + "'");
            }
        }
        Replace(temporary, target);
        installed_.insert(relative.generic_string());
    }

    void MakeFolder(const fs::path& relative) {
        std::error_code error;
        const fs::path folder = out_ / relative;
        fs::create_directories(folder, error);
        if (error || !fs::is_directory(folder))
            throw InstallError("cannot create folder '" + folder.string() + "'" +
                               (error ? ": " + error.message() : std::string(": a file is in the way")));
        for (fs::path part = relative; !part.empty(); part = part.parent_path()) folders_.insert(part.generic_string());
    }

    void CopyFile(const fs::path& source, const fs::path& relative, bool record) {
        const fs::path target = out_ / relative;
        const fs::path temporary = TemporaryFor(target);
        std::error_code error;
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
        if (error) {
            fs::remove(temporary, error);
            throw InstallError("cannot copy '" + source.string() + "' to '" + target.string() + "'");
        }
        Replace(temporary, target);
        if (record) installed_.insert(relative.generic_string());
    }

    void PruneEmptyFolders(fs::path relative) {
        std::error_code error;
        while (!relative.empty() && !IsPlayerOwned(relative) && !folders_.count(relative.generic_string())) {
            const fs::path folder = out_ / relative;
            if (!fs::is_directory(folder, error) || !fs::is_empty(folder, error)) return;
            if (!fs::remove(folder, error)) return;
            relative = relative.parent_path();
        }
    }

    fs::path out_;
    std::set<std::string> installed_;  // files, as generic relative paths
    std::set<std::string> folders_;    // folders this run needs, never pruned
};

TerrainZones LoadTerrainZones(const Options& options) {
    TerrainZones zones;
    for (const MadeFile& made : kMadeFiles) {
        if (made.kind != MadeKind::TerrainZone) continue;
        const fs::path recipe = options.data / TerrainRecipeFor(made.installedAs);
        std::error_code error;
        if (!fs::exists(recipe, error)) continue;
        try {
            zones.emplace(made.installedAs, terrainrecipe::LoadRecipeFile(recipe));
        } catch (const std::runtime_error& failure) {
            throw InstallError(failure.what());
        }
    }
    return zones;
}

// The route list, read before anything is installed; nothing when the data has none.
std::optional<std::vector<routelist::Entity>> LoadRoutes(const Options& options) {
    const fs::path list = options.data / kRouteList;
    std::error_code error;
    if (!fs::exists(list, error)) return std::nullopt;
    try {
        return routelist::LoadListFile(list);
    } catch (const std::runtime_error& failure) {
        throw InstallError(failure.what());
    }
}

// World 1 of the data's world list, read as the client reads the list, before anything is
// installed; nothing when the data has no list or the list has no world 1.
std::optional<std::string> LoadStartWorld(const Options& options) {
    std::error_code error;
    const auto list = ResolveDiskPath(options.data, kWorldListClientName);
    if (!list || !fs::is_regular_file(*list, error)) return std::nullopt;
    if (!SetSearchFolders({options.data.string()}))
        throw InstallError("cannot read '" + options.data.string() + "' as the client's search folder");
    std::int32_t index = kStartWorldIndex;
    char name[256] = {};
    bool found = false;
    try {
        found = BASECLIENT::FindWorldFile(kWorldListClientName, &index, name, sizeof name, true);
    } catch (const EXCEPTION& failure) {
        throw InstallError(list->string() + ": " + failure.GetText());
    }
    SetSearchFolders({});
    if (!found) return std::nullopt;
    // The client reads back at most this many characters of a product INI value.
    constexpr std::size_t kLongestValue = 99;
    if (std::strlen(name) > kLongestValue)
        throw InstallError(list->string() + ": world " + std::to_string(kStartWorldIndex) +
                           " is named by more than " + std::to_string(kLongestValue) + " characters");
    return std::string(name);
}

void Install(const Options& options) {
    CheckInputs(options);
    const TerrainZones zones = LoadTerrainZones(options);
    const std::vector<picturewriter::Picture> pictures = LoadPictures(options);
    const std::vector<soundrecipes::Recipe> sounds = LoadSounds(options);
    const std::vector<CompiledWorld> worlds = CompileWorlds(options);
    const std::vector<BuiltModel> models = BuildModels(options);
    const std::optional<std::vector<routelist::Entity>> routes = LoadRoutes(options);
    const std::optional<std::string> startWorld = LoadStartWorld(options);
    std::error_code error;
    fs::create_directories(options.out, error);
    if (error) throw InstallError("cannot create '" + options.out.string() + "': " + error.message());

    Installer installer(options.out);
    installer.CopyDataTree(options.data);
    installer.PackFolders(options.data, models);
    installer.MakePictures(pictures);
    installer.MakeSounds(sounds);
    installer.MakeWorlds(worlds);
    installer.MakeRouteTable(routes);
    installer.MakeStartupFiles(zones);
    installer.MakeStartWorld(startWorld);
    installer.CopyExecutable(options.exe);
    installer.CopyFonts();
    installer.RemoveStaleFiles();
    installer.WriteManifest();
    // Last, and only what this run installed: files the client wrote beside them
    // (its keys, its detail settings) would fail the next start's check.
    try {
        hashwriter::WriteHashTableOf(options.out, installer.Installed());
    } catch (const std::runtime_error& failure) {
        throw InstallError(failure.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) return 2;
    try {
        Install(*options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "mkinstall: %s\n", failure.what());
        return 1;
    }
    std::printf("mkinstall: installation ready in %s\n", options->out.string().c_str());
    return 0;
}
