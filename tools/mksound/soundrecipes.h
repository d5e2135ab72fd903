// The sample installation's sounds: text recipes of short synthesised sounds,
// checked against the names the client opens ("sound/Sound.ini" for effects,
// "ini/bgmusic.ini" for music) and rendered as WAV or MP3.
//
// Recipe lines (blank lines and lines whose first word starts with '#' are skipped):
//   wav NAME rate=HZ bits=8|16 channels=1|2 seconds=S
//   mp3 NAME rate=HZ channels=1|2 seconds=S kbps=K
// start a sound; NAME is spelt as the client opens it, e.g. .\sound\SFX\door_open.wav.
// Then its layers, summed:
//   tone hz=F
//   sweep from=F to=F          (the pitch glides linearly over the layer)
//   noise [seed=N] [lowpass=F]
// each with [amp=A] [start=S] [length=S] [decay=S] [pan=P]; tone and sweep
// also [wave=sine|square|triangle|saw]. decay lets the layer fall by e every S
// seconds; pan (-1 left, 1 right) only matters in stereo.
//   envelope attack=S release=S   a linear rise and fall at the ends of the sound
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace soundrecipes {

// A recipe or an index that cannot be made; the message names the file and line.
class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Below the data folder.
constexpr const char* kRecipeFile = "sound/sounds.txt";
constexpr const char* kSoundIndex = "sound/Sound.ini";
constexpr const char* kMusicIndex = "ini/bgmusic.ini";

enum class Kind { Wav, Mp3 };
enum class Wave { Sine, Square, Triangle, Saw };
enum class LayerKind { Tone, Sweep, Noise };

struct Layer {
    LayerKind kind = LayerKind::Tone;
    Wave wave = Wave::Sine;
    double from = 0, to = 0;  // pitch in Hz; equal for a tone
    double amp = 0.5;
    double start = 0;
    std::optional<double> length;  // to the end of the sound when not given
    double decay = 0;              // 0: none
    double pan = 0;
    std::uint32_t seed = 1;
    double lowpass = 0;  // 0: white noise
};

struct Recipe {
    std::string name;  // as the client spells it
    Kind kind = Kind::Wav;
    std::uint32_t rate = 0;
    std::uint16_t bits = 16;  // WAV only
    std::uint16_t channels = 1;
    double seconds = 0;
    std::uint32_t kbps = 0;  // MP3 only
    std::vector<Layer> layers;
    double attack = 0, release = 0;
    std::string source;  // "file:line" of its wav or mp3 line

    std::size_t Frames() const;
};

// A file the client will open, and where it is named.
struct Wanted {
    std::string name;
    Kind kind = Kind::Wav;
    std::string source;
};

// fileName only names the source in messages.
std::vector<Recipe> ParseRecipes(const std::string& text, const std::string& fileName);
// Every "set" entry's file of a resource index such as Sound.ini.
std::vector<Wanted> ParseSoundIndex(const std::string& text, const std::string& fileName);
// Every value of the music index that names a file under .\sound\.
std::vector<Wanted> ParseMusicIndex(const std::string& text, const std::string& fileName);
// Throws for the first wanted file without a recipe of its kind.
void CheckCovered(const std::vector<Recipe>& recipes, const std::vector<Wanted>& wanted, const std::string& recipeFile);

// The recipes of a data folder, checked against its indexes; none when the
// folder has neither recipes nor sounds the indexes name.
std::vector<Recipe> LoadSoundSet(const std::filesystem::path& data);

// Where a client name lies below the installation: .\sound\SFX\a.wav -> sound/SFX/a.wav.
std::filesystem::path InstalledPath(const std::string& clientName);

// Interleaved samples in [-1, 1] (louder layers are clipped when encoded).
std::vector<float> Synthesise(const Recipe& recipe);
// The bytes of the file.
std::string Encode(const Recipe& recipe);
// Writes the file at path; throws soundwriter::SoundError when it cannot.
void WriteSound(const Recipe& recipe, const std::filesystem::path& path);

}  // namespace soundrecipes
