/*
 * Turns text recipes into finished sound files in three stages: parse, check, render. LoadSoundSet
 * reads the two index files for the names the client wants, reads the recipes, and hands both to
 * CheckCovered, so a wanted file without a fitting recipe fails before the caller gets anything to
 * write. WriteSound then takes one recipe at a time through Encode, which has Synthesise mix the
 * layers into floating-point samples and soundwriter pack them. Parsing puts the bounds on rates,
 * times and pitches that Synthesise relies on without checking again. Errors while reading carry a
 * file name, mostly with a line number, and no state outlives a call.
 */
#include "tools/mksound/soundrecipes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "tools/mksound/soundwriter.h"

namespace soundrecipes {

namespace fs = std::filesystem;

namespace {

// Also the cap for a layer's length and decay. It bounds memory too: 30 s of stereo at 96000 Hz is
// 5,760,000 samples, about 46 MB while Synthesise mixes in doubles.
constexpr double kMaxSeconds = 30;
constexpr double kPi = 3.14159265358979323846;
// The rates an MPEG audio stream can have.
constexpr std::uint32_t kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The client matches names without regard to case or the kind of slash.
std::string Key(const std::string& name) {
    std::string key = Lower(name);
    // Slashes are unified before the prefix test, so "./" is caught as well as ".\":
    // "./Sound/Hit.WAV" becomes "sound\hit.wav". Use the result for comparing only; files are
    // written under InstalledPath, which keeps the case.
    std::replace(key.begin(), key.end(), '/', '\\');
    if (key.rfind(".\\", 0) == 0) key.erase(0, 2);
    return key;
}

// Splits at white space and knows no quotes, so neither a file name nor a field value in a recipe
// can contain a space. A trailing carriage return counts as white space and disappears here.
std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string ReadFile(const fs::path& path) {
    // Binary mode can leave carriage returns in the text, so each parser has to drop them itself:
    // SplitWords, Trim and TokeniseIndex all do.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RecipeError("cannot open '" + path.string() + "'");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw RecipeError("cannot read '" + path.string() + "'");
    return text;
}

// The key=value words after a line's first ones, checked against what the verb takes.
class Fields {
public:
    // All words are checked here, before any value is read, so a misspelt or repeated field is an
    // error even if nobody asks for it. The set of allowed names must therefore be complete before
    // construction. Values stay text until Number or Whole converts them.
    Fields(const std::vector<std::string>& words, std::size_t first, const std::string& verb,
           std::set<std::string> allowed, const std::string& where)
        : verb_(verb), where_(where) {
        for (std::size_t i = first; i < words.size(); ++i) {
            // Splits at the first equals sign, so a value may contain more of them; a word that
            // starts with one has no key and is refused.
            const std::size_t equals = words[i].find('=');
            if (equals == std::string::npos || equals == 0)
                Fail("'" + words[i] + "' is no field (fields are written key=value)");
            const std::string key = words[i].substr(0, equals);
            if (!allowed.count(key)) Fail(verb + " has no field '" + key + "'");
            if (!values_.emplace(key, words[i].substr(equals + 1)).second) Fail("field '" + key + "' given twice");
        }
    }

    // Being noreturn lets Text end its failure branch here and then use the iterator without a
    // further test.
    [[noreturn]] void Fail(const std::string& why) const { throw RecipeError(where_ + ": " + why); }

    bool Has(const std::string& key) const { return values_.count(key) != 0; }

    // A missing field is an error, so optional ones must be asked for with Has first or through
    // the Number overload with a fallback. The reference points into this object and lives no
    // longer than it does.
    const std::string& Text(const std::string& key) const {
        const auto found = values_.find(key);
        if (found == values_.end()) Fail(verb_ + " needs " + key + "=");
        return found->second;
    }

    double Number(const std::string& key, double low, double high) const {
        const std::string& text = Text(key);
        double value = 0;
        std::size_t used = 0;
        try {
            value = std::stod(text, &used);
        } catch (const std::exception&) {
            // An empty value or one too large for a double makes std::stod throw; both are then
            // reported as not being a number.
            used = 0;
        }
        // std::stod stops quietly at the first character it can't use: for "12abc" it reports 2
        // used of 5, which this comparison refuses. It also accepts "inf" and "nan", hence the
        // test for finite.
        if (used == 0 || used != text.size() || !std::isfinite(value))
            Fail(key + "=" + text + " is not a number");
        if (value < low || value > high)
            Fail(key + "=" + text + " lies outside " + Short(low) + " to " + Short(high));
        return value;
    }

    // The fallback isn't held against the range, so it can be a value that may not be written out.
    // ParseLayer uses this for lowpass: left out it is 0, meaning no filter, while lowpass=0 in
    // the file is refused.
    double Number(const std::string& key, double low, double high, double fallback) const {
        return Has(key) ? Number(key, low, high) : fallback;
    }

    std::uint32_t Whole(const std::string& key, std::uint32_t low, std::uint32_t high) const {
        const std::string& text = Text(key);
        // Ten digits are enough for 4294967295 and can't overflow std::stoull. Checking the digits
        // first also keeps out "-1", which std::stoull would accept and wrap to a huge number.
        if (text.empty() || text.size() > 10 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            Fail(key + "=" + text + " is not a whole number");
        const unsigned long long value = std::stoull(text);
        if (value < low || value > high)
            Fail(key + "=" + text + " lies outside " + std::to_string(low) + " to " + std::to_string(high));
        // The cast loses nothing, because the value is at most high, itself a 32-bit number.
        return static_cast<std::uint32_t>(value);
    }

private:
    // Default stream formatting gives error texts "0.5" where std::to_string would give
    // "0.500000".
    static std::string Short(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }

    std::string verb_;
    std::string where_;
    std::map<std::string, std::string> values_;
};

bool SafeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos)
        return false;
    const fs::path path = InstalledPath(name);
    if (path.empty()) return false;
    // Compares whole path parts, after InstalledPath has turned backslashes into slashes:
    // "sound\..\a.wav" is refused, while "a..b.wav" passes.
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".." || part == "."; });
}

// Expects words[0] to be tone, sweep or noise, as ParseRecipes ensures; any other verb would be
// read as noise. The recipe's rate and seconds must be set already, since they limit the layer's
// pitches and start.
Layer ParseLayer(const std::vector<std::string>& words, const Recipe& recipe, const std::string& where) {
    const std::string& verb = words[0];
    std::set<std::string> allowed = {"amp", "start", "length", "decay", "pan"};
    Layer layer;
    if (verb == "tone") {
        layer.kind = LayerKind::Tone;
        allowed.insert({"hz", "wave"});
    } else if (verb == "sweep") {
        layer.kind = LayerKind::Sweep;
        allowed.insert({"from", "to", "wave"});
    } else {
        layer.kind = LayerKind::Noise;
        allowed.insert({"seed", "lowpass"});
    }
    const Fields fields(words, 1, verb, allowed, where);
    // Half the sample rate is the highest pitch the samples can hold; at 22050 Hz a tone may go up
    // to 11025 Hz.
    const double nyquist = recipe.rate / 2.0;
    if (layer.kind == LayerKind::Tone) {
        // A tone is a sweep with equal ends, so Synthesise needs one pitch formula for both.
        layer.from = layer.to = fields.Number("hz", 1, nyquist);
    } else if (layer.kind == LayerKind::Sweep) {
        layer.from = fields.Number("from", 1, nyquist);
        layer.to = fields.Number("to", 1, nyquist);
    } else {
        // Noise layers without a seed all get 1 and so draw the same sequence; give them different
        // seeds to make them differ.
        layer.seed = fields.Has("seed") ? fields.Whole("seed", 0, 0xFFFFFFFFu) : 1;
        layer.lowpass = fields.Number("lowpass", 1, nyquist, 0);
    }
    // Noise never gets here, as "wave" isn't among its allowed fields.
    if (fields.Has("wave")) {
        const std::string& wave = fields.Text("wave");
        if (wave == "sine") layer.wave = Wave::Sine;
        else if (wave == "square") layer.wave = Wave::Square;
        else if (wave == "triangle") layer.wave = Wave::Triangle;
        else if (wave == "saw") layer.wave = Wave::Saw;
        else fields.Fail("unknown wave '" + wave + "' (sine, square, triangle or saw)");
    }
    layer.amp = fields.Number("amp", 0, 1, 0.5);
    layer.start = fields.Number("start", 0, recipe.seconds, 0);
    // Length is set only when written, because its absence tells Synthesise to run the layer to
    // the end of the sound. It may reach past that end and is cut there. The lower bound keeps a
    // written length or decay above zero.
    if (fields.Has("length")) layer.length = fields.Number("length", 1e-6, kMaxSeconds);
    if (fields.Has("decay")) layer.decay = fields.Number("decay", 1e-6, kMaxSeconds);
    layer.pan = fields.Number("pan", -1, 1, 0);
    return layer;
}

// The line's quoted or bare words, "//" and "/* */" being comments as the client reads them.
struct IndexToken {
    std::string text;
    bool quoted = false;
    int line = 0;
};

// Works on the whole text instead of line by line, since a block comment can span lines. Brackets
// and commas only separate, so set [12] "a.wav"; gives the tokens set, 12, a.wav and a semicolon.
std::vector<IndexToken> TokeniseIndex(const std::string& text, const std::string& fileName) {
    std::vector<IndexToken> tokens;
    int line = 1;
    std::size_t i = 0;
    auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '[' || c == ']' || c == ','; };
    while (i < text.size()) {
        const char c = text[i];
        // Tested before isSeparator, which also accepts a line break but wouldn't count it.
        if (c == '\n') {
            ++line;
            ++i;
        } else if (isSeparator(c)) {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const int opened = line;
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) throw RecipeError(fileName + ":" + std::to_string(opened) + ": comment never closed");
            // The jump past the comment skips the branch that counts lines, so its line breaks are
            // added here; otherwise later errors would name too low a line.
            line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                                text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            i = end + 2;
        } else if (c == '"') {
            const std::size_t end = text.find('"', i + 1);
            // A name must close on its own line. If no line break follows, find returns npos, the
            // largest value, and the comparison is false. There are no escapes: backslashes in a
            // name stand for themselves.
            if (end == std::string::npos || text.find('\n', i + 1) < end)
                throw RecipeError(fileName + ":" + std::to_string(line) + ": quoted name never closed");
            tokens.push_back({text.substr(i + 1, end - i - 1), true, line});
            i = end + 1;
        } else if (c == ';') {
            tokens.push_back({";", false, line});
            ++i;
        } else {
            // The first character can't be one the loop stops at, because the branches above took
            // all of those. So a bare word has at least one character and the outer loop always
            // moves on.
            const std::size_t start = i;
            while (i < text.size() && !isSeparator(text[i]) && text[i] != '"' && text[i] != ';' &&
                   text.compare(i, 2, "//") != 0 && text.compare(i, 2, "/*") != 0)
                ++i;
            tokens.push_back({text.substr(start, i - start), false, line});
        }
    }
    return tokens;
}

// Returns an empty string for blank text, so callers can test the result without a special case.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A fixed sequence, so the same recipe gives the same file.
class Noise {
public:
    // The multiplication wraps in unsigned arithmetic and spreads neighbouring seeds apart. The
    // state must never be 0, since the shifts and exclusive ors in Next would then give 0 forever.
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
        if (state_ == 0) state_ = 1;
    }
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // A state from 1 to 4294967295 maps to a value strictly between -1 and 1.
        return state_ / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

double Shape(Wave wave, double phase) {
    switch (wave) {
        case Wave::Sine: return std::sin(2 * kPi * phase);
        case Wave::Square: return phase < 0.5 ? 1.0 : -1.0;
        case Wave::Triangle: return 1.0 - 4.0 * std::fabs(phase - 0.5);
        case Wave::Saw: return 2.0 * phase - 1.0;
    }
    return 0;
}

}  // namespace

// Rounds to the nearest frame: 0.1 s at 11025 Hz is 1102.5 and gives 1103. The smallest wave
// recipe allowed, 0.001 s at 1000 Hz, still has one frame.
std::size_t Recipe::Frames() const { return static_cast<std::size_t>(std::llround(seconds * rate)); }

// Reads line by line with the last recipe as the current one: a wav or mp3 line opens it, and the
// layer and envelope lines after it add to it. Throws at the first error, so a returned list is
// complete, with at least one layer in every recipe and no name twice.
std::vector<Recipe> ParseRecipes(const std::string& text, const std::string& fileName) {
    std::vector<Recipe> recipes;
    std::map<std::string, std::string> names;  // key -> where first given
    std::istringstream in(text);
    std::string line;
    bool enveloped = false;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = fileName + ":" + std::to_string(number);
        auto fail = [&](const std::string& why) { throw RecipeError(where + ": " + why); };
        const std::vector<std::string> words = SplitWords(line);
        // A "#" makes a comment only at the start of the line's first word; after other words it
        // is read as a field and refused.
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& verb = words[0];

        if (verb == "wav" || verb == "mp3") {
            // A recipe is known to have no layers only when the next one opens or the text ends,
            // hence the same test after the loop. The error names the line that opened the recipe.
            if (!recipes.empty() && recipes.back().layers.empty())
                throw RecipeError(recipes.back().source + ": " + recipes.back().name + " has no tone, sweep or noise");
            // An equals sign in the second word means the name was left out, as in "wav
            // rate=22050".
            if (words.size() < 2 || words[1].find('=') != std::string::npos) fail(verb + " needs a file name");
            Recipe recipe;
            recipe.name = words[1];
            recipe.source = where;
            if (!SafeName(recipe.name)) fail("'" + recipe.name + "' is no file name below the installation");
            // When the key is present already, emplace changes nothing and returns the earlier
            // entry, which supplies the line for the message. "Sound\A.wav" and "sound/a.wav"
            // share a key and so collide.
            const auto [earlier, added] = names.emplace(Key(recipe.name), where);
            if (!added) fail("'" + recipe.name + "' has a recipe already at " + earlier->second);
            if (verb == "wav") {
                recipe.kind = Kind::Wav;
                const Fields fields(words, 2, verb, {"rate", "bits", "channels", "seconds"}, where);
                recipe.rate = fields.Whole("rate", 1000, 96000);
                recipe.bits = static_cast<std::uint16_t>(fields.Whole("bits", 8, 16));
                if (recipe.bits != 8 && recipe.bits != 16) fail("bits=" + fields.Text("bits") + " is not 8 or 16");
                recipe.channels = static_cast<std::uint16_t>(fields.Whole("channels", 1, 2));
                recipe.seconds = fields.Number("seconds", 0.001, kMaxSeconds);
            } else {
                recipe.kind = Kind::Mp3;
                const Fields fields(words, 2, verb, {"rate", "channels", "seconds", "kbps"}, where);
                recipe.rate = fields.Whole("rate", 8000, 48000);
                if (std::find(std::begin(kMp3Rates), std::end(kMp3Rates), recipe.rate) == std::end(kMp3Rates))
                    fail("rate=" + fields.Text("rate") + " is no MPEG rate");
                recipe.channels = static_cast<std::uint16_t>(fields.Whole("channels", 1, 2));
                recipe.seconds = fields.Number("seconds", 0.1, kMaxSeconds);
                recipe.kbps = fields.Whole("kbps", 8, 320);
            }
            recipes.push_back(std::move(recipe));
            // The flag belongs to the current recipe, so each new one may have its own envelope.
            enveloped = false;
            continue;
        }
        const bool layer = verb == "tone" || verb == "sweep" || verb == "noise";
        if (!layer && verb != "envelope") fail("unknown kind '" + verb + "' (wav, mp3, tone, sweep, noise or envelope)");
        if (recipes.empty()) fail(verb + " before any wav or mp3 line");
        // Fetched anew for each line, because adding a recipe can move the vector's contents and
        // leave an older reference dangling.
        Recipe& recipe = recipes.back();
        if (layer) {
            recipe.layers.push_back(ParseLayer(words, recipe, where));
        } else {
            if (enveloped) fail("the sound has an envelope already");
            const Fields fields(words, 1, verb, {"attack", "release"}, where);
            // Neither time has a fallback, so an envelope line must give both; write attack=0 for
            // a sound that only fades out.
            recipe.attack = fields.Number("attack", 0, recipe.seconds);
            recipe.release = fields.Number("release", 0, recipe.seconds);
            if (recipe.attack + recipe.release > recipe.seconds) fail("attack and release are longer than the sound");
            enveloped = true;
        }
    }
    if (!recipes.empty() && recipes.back().layers.empty())
        throw RecipeError(recipes.back().source + ": " + recipes.back().name + " has no tone, sweep or noise");
    return recipes;
}

// Picks out each "set", its index and its file name, and passes over all other tokens. The index
// must be there but is neither checked nor kept.
std::vector<Wanted> ParseSoundIndex(const std::string& text, const std::string& fileName) {
    const std::vector<IndexToken> tokens = TokeniseIndex(text, fileName);
    std::vector<Wanted> wanted;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A quoted "set" is a name, not the command; the bare word counts in any case.
        if (tokens[i].quoted || Lower(tokens[i].text) != "set") continue;
        const std::string where = fileName + ":" + std::to_string(tokens[i].line);
        if (i + 2 >= tokens.size() || tokens[i + 1].quoted || tokens[i + 2].text == ";" ||
            (!tokens[i + 2].quoted && tokens[i + 2].text.empty()))
            throw RecipeError(where + ": set needs an index and a file name");
        wanted.push_back({tokens[i + 2].text, Kind::Wav, where});
        // Steps over the index and the name, so a file whose name is a bare "set" isn't taken for
        // another command.
        i += 2;
    }
    return wanted;
}

std::vector<Wanted> ParseMusicIndex(const std::string& text, const std::string& fileName) {
    std::vector<Wanted> wanted;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || Trim(line).rfind('[', 0) == 0 || Trim(line).rfind(';', 0) == 0) continue;
        std::string value = Trim(line.substr(equals + 1));
        // The size test keeps a lone quotation mark, which is both first and last character, from
        // being cut as a pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Only values below ".\sound\", in any case but with backslashes, count as music files;
        // other settings are passed over.
        if (Lower(value).rfind(".\\sound\\", 0) == 0)
            wanted.push_back({value, Kind::Mp3, fileName + ":" + std::to_string(number)});
    }
    return wanted;
}

// Checks one way only: a recipe no index names is no error and is still made.
void CheckCovered(const std::vector<Recipe>& recipes, const std::vector<Wanted>& wanted, const std::string& recipeFile) {
    std::map<std::string, const Recipe*> byName;
    // The map points into recipes, which stays unchanged for the whole call. ParseRecipes has
    // refused equal keys, so emplace drops none of its recipes.
    for (const Recipe& recipe : recipes) byName.emplace(Key(recipe.name), &recipe);
    for (const Wanted& file : wanted) {
        const auto found = byName.find(Key(file.name));
        if (found == byName.end())
            throw RecipeError(file.source + ": no recipe for '" + file.name + "' in " + recipeFile);
        if (found->second->kind != file.kind)
            throw RecipeError(file.source + ": '" + file.name + "' is played as " +
                              (file.kind == Kind::Wav ? "a wave file" : "MP3 music") + ", but its recipe at " +
                              found->second->source + " makes " +
                              (found->second->kind == Kind::Wav ? "a wave file" : "MP3 music"));
    }
}

// A file that isn't there counts as empty. With no index nothing is demanded, and a missing recipe
// file fails only once an index names a sound. With the error code passed, exists returns false
// instead of throwing when it can't tell.
std::vector<Recipe> LoadSoundSet(const fs::path& data) {
    std::error_code error;
    std::vector<Wanted> wanted;
    const fs::path soundIndex = data / kSoundIndex;
    if (fs::exists(soundIndex, error)) wanted = ParseSoundIndex(ReadFile(soundIndex), soundIndex.string());
    const fs::path musicIndex = data / kMusicIndex;
    if (fs::exists(musicIndex, error)) {
        const std::vector<Wanted> music = ParseMusicIndex(ReadFile(musicIndex), musicIndex.string());
        wanted.insert(wanted.end(), music.begin(), music.end());
    }
    const fs::path recipeFile = data / kRecipeFile;
    std::vector<Recipe> recipes;
    if (fs::exists(recipeFile, error)) recipes = ParseRecipes(ReadFile(recipeFile), recipeFile.string());
    CheckCovered(recipes, wanted, recipeFile.string());
    return recipes;
}

fs::path InstalledPath(const std::string& clientName) {
    std::string name = clientName;
    // Backslashes are ordinary name characters outside Windows, so they must become slashes for
    // the path to split into folders.
    std::replace(name.begin(), name.end(), '\\', '/');
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    return fs::path(name);
}

// Returns interleaved samples, left then right for stereo. Layers are added up without clamping,
// so the sum can pass 1: two layers at the default amp of 0.5 reach at most 1, two at full amp can
// reach 2.
std::vector<float> Synthesise(const Recipe& recipe) {
    const std::size_t frames = recipe.Frames();
    const std::size_t channels = recipe.channels;
    std::vector<double> mix(frames * channels, 0.0);
    const double rate = recipe.rate;
    for (const Layer& layer : recipe.layers) {
        // Both ends are clamped to the sound, since start may equal its full length; count is then
        // 0 and the loop that divides by it doesn't run. In 1 s at 8000 Hz, start=0.5 and
        // length=0.25 give frames 4000 to 5999.
        const std::size_t first = std::min(frames, static_cast<std::size_t>(std::llround(layer.start * rate)));
        std::size_t end = frames;
        if (layer.length) end = std::min(frames, first + static_cast<std::size_t>(std::llround(*layer.length * rate)));
        const std::size_t count = end - first;
        // Panning only turns down the far side: pan=0.5 gives left 0.5 and right 1, and the centre
        // leaves both at 1. Mono ignores pan.
        const double left = channels == 2 ? std::min(1.0, 1.0 - layer.pan) : 1.0;
        const double right = std::min(1.0, 1.0 + layer.pan);
        // One-pole low-pass: the fraction of the step taken each sample.
        const double smoothing = layer.lowpass > 0 ? 1.0 - std::exp(-2 * kPi * layer.lowpass / rate) : 1.0;
        // Generator, phase and filter start afresh for each layer, so a layer's sound doesn't
        // depend on those before it.
        Noise noise(layer.seed);
        double phase = 0, smoothed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            double value;
            if (layer.kind == LayerKind::Noise) {
                // With no low-pass the step is 1 and the raw noise goes through. For lowpass=1000
                // at 44100 Hz it is about 0.13, so fast changes are flattened.
                smoothed += smoothing * (noise.Next() - smoothed);
                value = smoothed;
            } else {
                value = Shape(layer.wave, phase);
                // Rises in a straight line and stops one step short of the end: 200 to 400 Hz over
                // 4 frames gives 200, 250, 300 and 350.
                const double pitch = layer.from + (layer.to - layer.from) * static_cast<double>(i) / static_cast<double>(count);
                // Phase is summed up frame by frame, so the wave stays unbroken while the pitch
                // changes. Computing it from the current pitch times the elapsed time would make a
                // sweep run too fast.
                phase += pitch / rate;
                phase -= std::floor(phase);
            }
            double gain = layer.amp;
            // Decay is the time in which the layer falls to 1/e, about 37 percent, counted from
            // the layer's own start.
            if (layer.decay > 0) gain *= std::exp(-static_cast<double>(i) / rate / layer.decay);
            const std::size_t at = (first + i) * channels;
            if (channels == 1) {
                mix[at] += gain * value;
            } else {
                mix[at] += gain * value * left;
                mix[at + 1] += gain * value * right;
            }
        }
    }
    const double attack = recipe.attack * rate, release = recipe.release * rate;
    std::vector<float> samples(mix.size());
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double gain = 1.0;
        // With an attack of 4 frames the gains are 0, 0.25, 0.5 and 0.75, then full.
        if (attack > 0 && static_cast<double>(frame) < attack) gain = static_cast<double>(frame) / attack;
        // Counts the current frame too, so the last one has 1 left: a release of 4 frames ends on
        // 0.75, 0.5 and 0.25, not on silence. Taking the smaller gain covers a frame that lies in
        // both ramps.
        const double left = static_cast<double>(frames - frame);
        if (release > 0 && left < release) gain = std::min(gain, left / release);
        for (std::size_t c = 0; c < channels; ++c)
            samples[frame * channels + c] = static_cast<float>(mix[frame * channels + c] * gain);
    }
    return samples;
}

// The kind chooses the container: wave files are first packed to PCM at the recipe's bit depth,
// while MP3 takes the samples directly with a bit rate.
std::string Encode(const Recipe& recipe) {
    const std::vector<float> samples = Synthesise(recipe);
    if (recipe.kind == Kind::Wav) {
        const soundwriter::PcmFormat format{recipe.rate, recipe.bits, recipe.channels};
        return soundwriter::EncodeWav(format, soundwriter::EncodePcm(format, samples));
    }
    return soundwriter::EncodeMp3({recipe.rate, recipe.channels, recipe.kbps}, samples);
}

void WriteSound(const Recipe& recipe, const fs::path& path) {
    // Encoding comes before the file is opened, so a recipe that fails to encode neither creates
    // nor empties a file.
    const std::string bytes = Encode(recipe);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This one test covers opening, writing and flushing, because a stream that failed earlier
    // stays failed. Without the flush, an error on bytes still in the buffer would go unnoticed.
    if (!file.flush()) throw soundwriter::SoundError("cannot write '" + path.string() + "'");
}

}  // namespace soundrecipes
