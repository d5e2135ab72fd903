// The sample installation's pictures: text recipes of simple shapes, gradients
// and blocky lettering, drawn here and written as the client reads them: the
// engine's own "KvBm" stream (through the client's writer), BMP (8-bit with a
// colour table or 24-bit) and DDS (DXT1 with every mip).
// Header only, so mkpictures and mkinstall share it.
//
// Recipe lines (blank lines and '#' comments are skipped):
//   picture NAME KIND WxH [WxH ...]   starts a picture, once per size; "{w}" and
//                                     "{h}" in NAME become the size
//   fill #rrggbb
//   gradient vertical|horizontal #from #to [bands]
//   rect X Y W H #rrggbb
//   frame X Y W H THICKNESS #rrggbb
//   disc CX CY R #rrggbb
//   text X|center Y HEIGHT #rrggbb WORDS...
//   noise SEED #from #to              every pixel a shade between the two colours,
//                                     the same for the same seed (0 to 65535)
// KIND is kvbm, bmp8, bmp24 or dds. A number may end in '%': of the width for
// x and widths, of the height for y, heights and text, of the shorter side for
// radii and thicknesses.
#pragma once

// The block compressor, compiled static into each program that includes this.
#include <cstring>  // the compressor uses memcpy without including it
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"

namespace picturewriter {

namespace fs = std::filesystem;

// A recipe that cannot be drawn; the message names the file and line.
class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind picks the encoder in WritePicture. KvBm and Bmp8 go through ToIndexed and so hold at
// most 256 colours. Dds needs power-of-two sides, which ParseRecipes checks.
enum class Kind { KvBm, Bmp8, Bmp24, Dds };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    // Lets ToIndexed and its run shortcut compare whole pixels. With the ordering below, it has to
    // cover the same three channels, or equal colours could get separate palette entries.
    bool operator==(const Rgb&) const = default;
    bool operator<(const Rgb& o) const {
        // Orders by red, then green, then blue. This makes Rgb usable as a std::map key in
        // ToIndexed, and the order has no effect on the palette's order.
        return std::array{r, g, b} < std::array{o.r, o.g, o.b};
    }
};

// A length as written: pixels, or a percentage of the side it belongs to.
struct Length {
    // ParseLength keeps this between 0 and 100000, for percentages too, so Resolve can round
    // without caring about negative values.
    double value = 0;
    bool percent = false;
};

// One drawing line of a recipe, already checked by ParseRecipes. Draw reads numbers and colors by
// position without testing their sizes, so a command built elsewhere must hold the same entries in
// the same order.
struct Command {
    std::string name;
    // In the order written: x, y, w, h and thickness for frame; cx, cy and r for disc. A gradient
    // keeps its band count here, noise its seed, and text its x, y and height.
    std::vector<Length> numbers;
    std::vector<Rgb> colors;
    std::string word;  // direction of a gradient, or the text
    // When set, the x in numbers[0] is a placeholder and DrawText works out the left edge from the
    // text width.
    bool centred = false;
    int line = 0;
};

// One output file. A picture line with three sizes gives three of these, each with its own copy of
// the commands that follow.
struct Picture {
    std::string name;  // relative path below the installation, '/' separators
    Kind kind = Kind::KvBm;
    int width = 0, height = 0;
    std::vector<Command> commands;
    std::string source;  // "file:line" of its picture line, for messages
};

// Bounds what one canvas can take: 4096 x 4096 pixels of three bytes is about 50 MB. It also keeps
// the 32-bit size fields of the BMP and DDS headers far from overflow.
constexpr int kMaxSide = 4096;

// ---- recipes ---------------------------------------------------------------

namespace detail {

// Splits at any run of whitespace, so tabs and repeated blanks count as one separator and an empty
// line gives an empty vector.
inline std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Accepts a number with an optional trailing '%', such as "12", "2.5" or "50%". On false, out may
// already be partly changed, so callers must not use it.
inline bool ParseLength(const std::string& text, Length& out) {
    std::string digits = text;
    out.percent = !digits.empty() && digits.back() == '%';
    if (out.percent) digits.pop_back();
    if (digits.empty()) return false;
    std::size_t used = 0;
    try {
        // Throws for text that does not start with a number and for values out of double's range.
        // Both are turned into a plain false, so the caller can report the recipe line.
        out.value = std::stod(digits, &used);
    } catch (const std::exception&) {
        return false;
    }
    // The used count rejects trailing characters: "12px" parses as 12 but uses two of four
    // characters. The range test also turns down NaN, since its comparisons are false.
    return used == digits.size() && out.value >= 0 && out.value <= 100000;
}

inline bool ParseColor(const std::string& text, Rgb& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    // Checked by hand because std::stoul would take a sign or a "0x" prefix and would stop quietly
    // at the first bad character.
    for (std::size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
    // The casts keep the low eight bits: "#ff8000" is 0xff8000, which gives red 0xff, green 0x80
    // (from 0xff80) and blue 0x00.
    out = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value)};
    return true;
}

inline bool ParseSize(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    // Both parts must be non-empty here, because the digit test in the lambda is true for an empty
    // string and std::stoi would then throw.
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
    auto number = [](const std::string& part, int& value) {
        // The five-digit limit keeps std::stoi from overflowing. A second 'x', as in "64x64x2",
        // lands in the height part and fails the digit test.
        if (part.size() > 5 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        value = std::stoi(part);
        return value >= 1 && value <= kMaxSide;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// Replaces each placeholder wherever it occurs: "ui/{w}x{h}.bmp" at 64 x 32 becomes
// "ui/64x32.bmp". A name without placeholders comes back unchanged.
inline std::string Expand(std::string name, int width, int height) {
    for (const auto& [key, value] : {std::pair<std::string, int>{"{w}", width}, {"{h}", height}}) {
        // Searches from the start again after a replacement. This ends because the inserted digits
        // cannot form a new placeholder.
        for (std::size_t at; (at = name.find(key)) != std::string::npos;)
            name.replace(at, key.size(), std::to_string(value));
    }
    return name;
}

inline bool SafeName(const std::string& name) {
    // A leading '/' would make the joined path drop the output folder, and a trailing one would
    // leave no file name to write.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos || name.back() == '/') return false;
    const fs::path path(name);
    // Compares whole path parts, so "a/../b" is refused while "a..b" passes.
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".." || part == "."; });
}

inline std::string Lower(std::string text) {
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, and a plain char may be negative.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Declared ahead of the glyph table so that ParseRecipes can refuse a character while it still
// knows the recipe line. DrawText relies on that check.
bool HasGlyph(char c);

}  // namespace detail

// Parses a whole recipe text; fileName only names the source in messages.
inline std::vector<Picture> ParseRecipes(const std::string& text, const std::string& fileName) {
    // Describes the commands that are just lengths followed by colours. Commands with optional
    // words or value limits of their own have separate branches below.
    struct Shape {
        const char* name;
        std::size_t numbers;  // lengths before the colours
        std::size_t colors;
    };
    static constexpr Shape kShapes[] = {
        {"fill", 0, 1}, {"rect", 4, 1}, {"frame", 5, 1}, {"disc", 3, 1},
    };

    std::vector<Picture> pictures;
    // Indices rather than pointers, because pictures may reallocate while the sizes of one picture
    // line are being added.
    std::vector<std::size_t> current;  // the pictures the commands go to
    // Covers the whole recipe text, so a clash between two distant picture lines is found as well.
    std::set<std::string> names;       // lower case: the client matches names without case
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = fileName + ":" + std::to_string(number);
        // Throws on every call. The code below depends on this: after a failed check it goes on to
        // use the words, the shape or the parsed value without another test.
        auto fail = [&](const std::string& why) { throw RecipeError(where + ": " + why); };
        // A comment is a line whose first word starts with '#'.
        const std::vector<std::string> words = detail::SplitWords(line);
        // The split leaves no empty words, so words[0][0] exists. A '#' further along the line is
        // no comment, which is what lets colours be written as #rrggbb.
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& verb = words[0];

        if (verb == "picture") {
            if (words.size() < 4) fail("picture needs a name, a kind and at least one size");
            Picture base;
            base.source = where;
            const std::string kind = words[2];
            if (kind == "kvbm") base.kind = Kind::KvBm;
            else if (kind == "bmp8") base.kind = Kind::Bmp8;
            else if (kind == "bmp24") base.kind = Kind::Bmp24;
            else if (kind == "dds") base.kind = Kind::Dds;
            else fail("unknown picture kind '" + kind + "' (kvbm, bmp8, bmp24 or dds)");
            // Ends the previous picture's command list; from here on, commands go to the pictures
            // of this line.
            current.clear();
            // Every size after the kind makes a picture of its own, with its own name, and all of
            // them share the commands that follow.
            for (std::size_t i = 3; i < words.size(); ++i) {
                Picture picture = base;
                if (!detail::ParseSize(words[i], picture.width, picture.height))
                    fail("bad size '" + words[i] + "' (WIDTHxHEIGHT, 1 to " + std::to_string(kMaxSide) + ")");
                // A power of two has a single bit set, so n & (n - 1) is zero: 64 & 63 is 0, while
                // 96 & 95 is 64. ParseSize has already ruled out zero.
                if (picture.kind == Kind::Dds && ((picture.width & (picture.width - 1)) != 0 ||
                                                  (picture.height & (picture.height - 1)) != 0))
                    fail("a dds picture needs power-of-two sizes, not " + words[i]);
                // Expanded before the checks below, so they judge the final path. Two sizes under
                // a name without "{w}" or "{h}" give the same path and fail as made twice.
                picture.name = detail::Expand(words[1], picture.width, picture.height);
                if (!detail::SafeName(picture.name))
                    fail("picture name '" + picture.name + "' must be a relative path with '/' separators");
                if (!names.insert(detail::Lower(picture.name)).second)
                    fail("picture '" + picture.name + "' is made twice");
                // Taken before the push, when the size is the index the new picture is about to
                // get.
                current.push_back(pictures.size());
                pictures.push_back(std::move(picture));
            }
            continue;
        }

        // A command needs at least one picture to go to; without this check it would be dropped
        // silently.
        if (current.empty()) fail("'" + verb + "' before the first picture line");
        Command command;
        command.name = verb;
        command.line = number;
        if (verb == "gradient") {
            if (words.size() != 4 && words.size() != 5) fail("gradient needs a direction, two colours and optional bands");
            command.word = words[1];
            if (command.word != "vertical" && command.word != "horizontal")
                fail("gradient direction must be vertical or horizontal, not '" + command.word + "'");
            for (std::size_t i = 2; i < 4; ++i) {
                Rgb color;
                if (!detail::ParseColor(words[i], color)) fail("bad colour '" + words[i] + "' (#rrggbb)");
                command.colors.push_back(color);
            }
            // Sixteen bands when the line gives no count.
            Length bands{16, false};
            // The range tests come before the cast, so the conversion to int is within range.
            // Comparing with the cast value then rejects fractions such as 2.5.
            if (words.size() == 5 && (!detail::ParseLength(words[4], bands) || bands.percent || bands.value < 1 ||
                                      bands.value > 256 || bands.value != static_cast<int>(bands.value)))
                fail("bad band count '" + words[4] + "' (1 to 256)");
            command.numbers.push_back(bands);
        } else if (verb == "noise") {
            if (words.size() != 4) fail("noise needs a seed and two colours");
            // Goes through ParseLength like other numbers, then has the percent form, fractions
            // and values above 65535 ruled out. Draw can therefore convert it to an unsigned
            // integer without loss.
            Length seed;
            if (!detail::ParseLength(words[1], seed) || seed.percent || seed.value > 65535 ||
                seed.value != static_cast<int>(seed.value))
                fail("bad seed '" + words[1] + "' (a whole number from 0 to 65535)");
            command.numbers.push_back(seed);
            for (std::size_t i = 2; i < 4; ++i) {
                Rgb color;
                if (!detail::ParseColor(words[i], color)) fail("bad colour '" + words[i] + "' (#rrggbb)");
                command.colors.push_back(color);
            }
        } else if (verb == "text") {
            if (words.size() < 6) fail("text needs x or center, y, height, colour and words");
            command.centred = words[1] == "center";
            // Stays 0 for "center" but is pushed all the same, so that y and height are at
            // numbers[1] and numbers[2] in both forms.
            Length x{};
            if (!command.centred && !detail::ParseLength(words[1], x)) fail("bad number '" + words[1] + "'");
            command.numbers.push_back(x);
            for (std::size_t i = 2; i < 4; ++i) {
                Length value;
                if (!detail::ParseLength(words[i], value)) fail("bad number '" + words[i] + "'");
                command.numbers.push_back(value);
            }
            Rgb color;
            if (!detail::ParseColor(words[4], color)) fail("bad colour '" + words[4] + "' (#rrggbb)");
            command.colors.push_back(color);
            // The line was split at whitespace, so several blanks between words come out as one in
            // the drawn text.
            for (std::size_t i = 5; i < words.size(); ++i) command.word += (i > 5 ? " " : "") + words[i];
            for (char c : command.word)
                if (!detail::HasGlyph(c)) fail(std::string("the lettering has no '") + c + "'");
        } else {
            const Shape* shape = nullptr;
            for (const Shape& s : kShapes)
                if (verb == s.name) shape = &s;
            if (!shape) fail("unknown command '" + verb + "'");
            // The count must match exactly, the command word included: a frame takes 1 + 5 + 1 = 7
            // words. This is also what keeps the indexing below within words.
            if (words.size() != 1 + shape->numbers + shape->colors)
                fail(verb + " needs " + std::to_string(shape->numbers) + " numbers and a colour");
            for (std::size_t i = 1; i <= shape->numbers; ++i) {
                Length value;
                if (!detail::ParseLength(words[i], value)) fail("bad number '" + words[i] + "'");
                command.numbers.push_back(value);
            }
            Rgb color;
            const std::string& colorWord = words[1 + shape->numbers];
            if (!detail::ParseColor(colorWord, color)) fail("bad colour '" + colorWord + "' (#rrggbb)");
            command.colors.push_back(color);
        }
        // Copied with its lengths unresolved, because a percentage depends on the picture: a width
        // of "50%" is 32 pixels in a 64-pixel picture and 64 in one of 128.
        for (std::size_t index : current) pictures[index].commands.push_back(command);
    }
    return pictures;
}

// Reads the whole file before parsing, so a read error is reported as such and not as a broken
// recipe line. The path given here is what the messages show.
inline std::vector<Picture> LoadRecipeFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RecipeError("cannot open picture recipes '" + path.string() + "'");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw RecipeError("cannot read picture recipes '" + path.string() + "'");
    return ParseRecipes(text, path.string());
}

// ---- drawing ---------------------------------------------------------------

struct Canvas {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // rows top-down

    // The default Rgb makes a new canvas black, which is what remains wherever no command paints.
    // The factors are widened before multiplying.
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    // Does no bounds check; callers must clip first, as Fill and the disc loop do.
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
    const Rgb& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    }
    // Clipped to the canvas.
    void Fill(int x0, int y0, int x1, int y1, Rgb color) {
        // The right and bottom edges are exclusive: x from -2 to 3 paints columns 0, 1 and 2. A
        // rectangle wholly outside, or one with no width or height, ends up with an empty loop.
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) at(x, y) = color;
    }
};

namespace detail {

// Blocky capitals, digits and a little punctuation, 5 x 7 dots each.
struct Glyph {
    char c;
    // Top row first, five characters each; DrawText paints a dot for '#' and leaves the background
    // alone for anything else.
    const char* rows[7];
};

// Returns a pointer into a static table, valid for the whole run, or null when there is no such
// character.
inline const Glyph* FindGlyph(char c) {
    static constexpr Glyph kGlyphs[] = {
        {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
        {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
        {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
        {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
        {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
        {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
        {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
        {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
        {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
        {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
        {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
        {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
        {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
        {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
        {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    };
    // The table has capitals only, so small letters are drawn as capitals.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& glyph : kGlyphs)
        if (glyph.c == upper) return &glyph;
    return nullptr;
}

inline bool HasGlyph(char c) { return FindGlyph(c) != nullptr; }

// Turns a written length into whole pixels of the given side: 33% of 64 is 21.12 and becomes 21,
// while a plain 2.5 becomes 3. Adding a half and truncating rounds properly because lengths are
// not negative.
inline int Resolve(const Length& length, int side) {
    const double value = length.percent ? length.value * side / 100.0 : length.value;
    return static_cast<int>(value + 0.5);
}

inline std::uint8_t Mix(std::uint8_t a, std::uint8_t b, double t) {
    return static_cast<std::uint8_t>(a + (b - a) * t + (b >= a ? 0.5 : -0.5));
}

inline void DrawText(Canvas& canvas, const Command& command) {
    const int capHeight = Resolve(command.numbers[2], canvas.height);
    // Dots are whole pixels, so the height is rounded down to a multiple of seven: a height of 20
    // gives dots of 2 and letters 14 pixels high. Below 14 the dot stays at one pixel, so letters
    // do not get smaller than seven.
    const int dot = std::max(1, capHeight / 7);
    const int advance = 6 * dot;  // five dots and one of space
    // The space after the last letter is taken off so that centring is even. With dots of 2, "OK"
    // is 2 * 12 - 2 = 22 pixels wide and starts at 21 in a 64-pixel picture.
    const int textWidth = static_cast<int>(command.word.size()) * advance - dot;
    // Negative when centred text is wider than the picture; Fill then clips it at both sides.
    const int left = command.centred ? (canvas.width - textWidth) / 2 : Resolve(command.numbers[0], canvas.width);
    const int top = Resolve(command.numbers[1], canvas.height);
    for (std::size_t i = 0; i < command.word.size(); ++i) {
        // Not null for commands from ParseRecipes, which checked every character of the text with
        // HasGlyph.
        const Glyph* glyph = FindGlyph(command.word[i]);
        const int x0 = left + static_cast<int>(i) * advance;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (glyph->rows[row][col] == '#')
                    canvas.Fill(x0 + col * dot, top + row * dot, x0 + (col + 1) * dot, top + (row + 1) * dot,
                                command.colors[0]);
    }
}

}  // namespace detail

// Runs the commands in recipe order on a fresh canvas, so later ones cover earlier ones. Lengths
// become pixels here, against this picture's own size.
inline Canvas Draw(const Picture& picture) {
    using detail::Resolve;
    Canvas canvas(picture.width, picture.height);
    const int w = picture.width, h = picture.height, shorter = std::min(w, h);
    for (const Command& c : picture.commands) {
        if (c.name == "fill") {
            canvas.Fill(0, 0, w, h, c.colors[0]);
        } else if (c.name == "gradient") {
            // In bands, so a palettized picture keeps few colours.
            const bool vertical = c.word == "vertical";
            const int side = vertical ? h : w;
            // No more bands than pixels along the side, so every band is at least one pixel wide.
            const int bands = std::min(static_cast<int>(c.numbers[0].value), side);
            for (int band = 0; band < bands; ++band) {
                // Runs from 0 at the first band to 1 at the last, so four bands use 0, 1/3, 2/3
                // and 1. A single band would divide by zero and takes the first colour instead.
                const double t = bands > 1 ? static_cast<double>(band) / (bands - 1) : 0.0;
                const Rgb color{detail::Mix(c.colors[0].r, c.colors[1].r, t), detail::Mix(c.colors[0].g, c.colors[1].g, t),
                                detail::Mix(c.colors[0].b, c.colors[1].b, t)};
                // Multiplying before dividing spreads the remainder: 10 pixels in 4 bands split at
                // 0, 2, 5, 7 and 10. Each end is the next start, so there are no gaps and the last
                // band reaches the edge.
                const int from = band * side / bands, to = (band + 1) * side / bands;
                if (vertical) canvas.Fill(0, from, w, to, color);
                else canvas.Fill(from, 0, to, h, color);
            }
        } else if (c.name == "rect" || c.name == "frame") {
            const int x = Resolve(c.numbers[0], w), y = Resolve(c.numbers[1], h);
            const int rw = Resolve(c.numbers[2], w), rh = Resolve(c.numbers[3], h);
            if (c.name == "rect") {
                canvas.Fill(x, y, x + rw, y + rh, c.colors[0]);
            } else {
                // At least one pixel, so a small percentage on a small picture does not make the
                // frame vanish.
                const int t = std::max(1, Resolve(c.numbers[4], shorter));
                // Four strips lying inside the rectangle: top, bottom, left, right. With x 10,
                // width 20 and thickness 2, the sides cover columns 10 to 11 and 28 to 29. The
                // corners are painted twice in the same colour.
                canvas.Fill(x, y, x + rw, y + t, c.colors[0]);
                canvas.Fill(x, y + rh - t, x + rw, y + rh, c.colors[0]);
                canvas.Fill(x, y, x + t, y + rh, c.colors[0]);
                canvas.Fill(x + rw - t, y, x + rw, y + rh, c.colors[0]);
            }
        } else if (c.name == "disc") {
            const int cx = Resolve(c.numbers[0], w), cy = Resolve(c.numbers[1], h), r = Resolve(c.numbers[2], shorter);
            // Clipped in the loop bounds because at() does not check. The centre pixel counts on
            // top of the radius, so a radius of 3 spans 7 pixels and a radius of 0 paints one.
            for (int y = std::max(0, cy - r); y < std::min(h, cy + r + 1); ++y)
                for (int x = std::max(0, cx - r); x < std::min(w, cx + r + 1); ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) canvas.at(x, y) = c.colors[0];
        } else if (c.name == "noise") {
            // A hash of seed and pixel, so a picture comes out the same on every run.
            const auto seed = static_cast<std::uint32_t>(c.numbers[0].value);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Unsigned arithmetic throughout, so overflow wraps in a defined way and gives
                    // the same bits on every platform. Changing any constant or shift here changes
                    // every noise picture already described by a recipe.
                    std::uint32_t v = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                                      static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
                    v ^= v >> 15;
                    v *= 0x2C1B3C6Du;
                    v ^= v >> 12;
                    v *= 0x297A2D39u;
                    v ^= v >> 15;
                    // Takes the low byte as one of 256 steps from 0 to 1. The same step serves all
                    // three channels, so the shades lie on the line between the two colours.
                    const double t = static_cast<double>(v & 0xFF) / 255.0;
                    canvas.at(x, y) = Rgb{detail::Mix(c.colors[0].r, c.colors[1].r, t),
                                          detail::Mix(c.colors[0].g, c.colors[1].g, t),
                                          detail::Mix(c.colors[0].b, c.colors[1].b, t)};
                }
        } else if (c.name == "text") {
            detail::DrawText(canvas, c);
        }
    }
    return canvas;
}

// ---- encoders --------------------------------------------------------------

// Palette and indices: the picture's own colours when it has at most 256,
// else a fixed 3-3-2 palette.
struct Indexed {
    // At most 256 entries, since an index is one byte. Encoders write it in this order, so it must
    // not be sorted without renumbering the indices.
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> indices;  // rows top-down
};

// Works in two passes: the first collects the distinct colours and gives up at the 257th, the
// second writes one index per pixel. The canvas must have at least one pixel, which ParseSize
// ensures.
inline Indexed ToIndexed(const Canvas& canvas) {
    Indexed out;
    std::map<Rgb, std::uint8_t> seen;
    bool exact = true;
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
        const Rgb& p = canvas.pixels[i];
        // The cheap comparison with the previous pixel comes first and spares the map lookup
        // inside flat areas.
        if ((i > 0 && p == canvas.pixels[i - 1]) || seen.count(p)) continue;
        // Reached only with a colour not yet seen, so exactly 256 colours still count as exact.
        if (seen.size() == 256) {
            exact = false;
            break;
        }
        // Numbers colours in order of first appearance. The size is at most 255 here, so it fits
        // the byte.
        seen.emplace(p, static_cast<std::uint8_t>(seen.size()));
    }
    out.indices.reserve(canvas.pixels.size());
    if (exact) {
        out.palette.resize(seen.size());
        // The map iterates in colour order, not in index order, so entries are placed by index
        // rather than appended.
        for (const auto& [color, index] : seen) out.palette[index] = color;
        // Shapes are flat, so most pixels repeat the colour before them.
        Rgb last = canvas.pixels.front();
        std::uint8_t lastIndex = seen[last];
        for (const Rgb& p : canvas.pixels) {
            if (!(p == last)) last = p, lastIndex = seen[p];
            out.indices.push_back(lastIndex);
        }
        return out;
    }
    // Entry i spreads its bits, three red, three green and two blue, over 0 to 255. Entry 146 is
    // binary 100 100 10, which gives 4 * 255 / 7 = 145 for red and green and 2 * 255 / 3 = 170 for
    // blue.
    for (int i = 0; i < 256; ++i)
        out.palette.push_back({static_cast<std::uint8_t>((i >> 5) * 255 / 7),
                               static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7),
                               static_cast<std::uint8_t>((i & 3) * 255 / 3)});
    // Rounds each channel to the nearest level and packs the bits the way the palette above is
    // laid out. A grey of 128 gives (896 + 127) / 255 = 4 for red and green and (384 + 127) / 255
    // = 2 for blue, so index 146.
    for (const Rgb& p : canvas.pixels)
        out.indices.push_back(static_cast<std::uint8_t>(((p.r * 7 + 127) / 255) << 5 | ((p.g * 7 + 127) / 255) << 2 |
                                                        ((p.b * 3 + 127) / 255)));
    return out;
}

namespace detail {

// Little-endian writer over a growing byte string.
struct ByteWriter {
    std::string bytes;
    // Takes a wide value and keeps its low byte, so U16 can pass shifted values without masking.
    void U8(std::uint32_t v) { bytes.push_back(static_cast<char>(v & 0xFF)); }
    void U16(std::uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    // Low half first: 0x01020304 is written as 04 03 02 01, whatever the byte order of the
    // machine.
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Text(std::string_view text) { bytes.append(text); }
};

}  // namespace detail

// BMP, bottom-up rows padded to four bytes; 8 bits with a colour table of the
// picture's colours, or 24 bits.
inline std::string EncodeBmp(const Canvas& canvas, bool palettized) {
    detail::ByteWriter out;
    // Stays empty for 24 bits, which makes the table size and the colour count in the header zero
    // without further cases.
    const Indexed indexed = palettized ? ToIndexed(canvas) : Indexed{};
    const std::uint32_t bytesPerPixel = palettized ? 1 : 3;
    // Rounds up to a multiple of four: a 24-bit row of 5 pixels is 15 bytes and becomes 16, an
    // 8-bit row of 5 becomes 8.
    const std::uint32_t rowBytes = (bytesPerPixel * static_cast<std::uint32_t>(canvas.width) + 3) & ~3u;
    const std::uint32_t tableBytes = static_cast<std::uint32_t>(indexed.palette.size()) * 4;
    // Where the pixels start: the 14-byte file header, the 40-byte info header, then the colour
    // table. The writes below must add up to exactly this.
    const std::uint32_t offset = 14 + 40 + tableBytes;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(canvas.height);
    out.Text("BM");
    out.U32(offset + imageBytes);
    out.U32(0);
    out.U32(offset);
    out.U32(40);
    out.U32(static_cast<std::uint32_t>(canvas.width));
    out.U32(static_cast<std::uint32_t>(canvas.height));  // positive: bottom-up
    out.U16(1);
    out.U16(bytesPerPixel * 8);
    out.U32(0);  // no compression
    out.U32(imageBytes);
    out.U32(2835);  // 72 dpi
    out.U32(2835);
    out.U32(static_cast<std::uint32_t>(indexed.palette.size()));
    out.U32(0);
    // Table entries and 24-bit pixels are stored blue first; a table entry has a fourth byte that
    // is zero.
    for (const Rgb& c : indexed.palette) {
        out.U8(c.b);
        out.U8(c.g);
        out.U8(c.r);
        out.U8(0);
    }
    // The canvas is stored top-down, so its last row goes out first to match the positive height
    // in the header.
    for (int y = canvas.height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < canvas.width; ++x) {
            if (palettized) {
                out.U8(indexed.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) + x]);
                written += 1;
            } else {
                const Rgb& p = canvas.at(x, y);
                out.U8(p.b);
                out.U8(p.g);
                out.U8(p.r);
                written += 3;
            }
        }
        // Pads by the bytes actually written, so every row is exactly rowBytes long and the sizes
        // in the header hold.
        for (; written < rowBytes; ++written) out.U8(0);
    }
    return out.bytes;
}

// Half size, each pixel the average of the (up to) four below it.
inline Canvas HalfSize(const Canvas& source) {
    // A side of 1 stays 1 while the other goes on halving, so 4 x 1 is followed by 2 x 1 and 1 x
    // 1.
    Canvas half(std::max(1, source.width / 2), std::max(1, source.height / 2));
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // Where the source is a single pixel wide or high, the clamp reads that pixel
                    // twice, so four samples are summed in every case.
                    const int sx = std::min(source.width - 1, 2 * x + dx), sy = std::min(source.height - 1, 2 * y + dy);
                    const Rgb& p = source.at(sx, sy);
                    r += p.r, g += p.g, b += p.b, ++n;
                }
            // Adding half of n rounds to the nearest value: a sum of 6 over 4 pixels gives (6 + 2)
            // / 4 = 2.
            half.at(x, y) = {static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                             static_cast<std::uint8_t>((b + n / 2) / n)};
        }
    return half;
}

// The client keeps at most eight mips of a texture.
constexpr int kMaxDdsMips = 8;

// DDS with DXT1 blocks, mip 0 down to 1 x 1 or the eighth mip.
inline std::string EncodeDds(const Canvas& canvas) {
    std::vector<Canvas> mips{canvas};
    // A 64 x 16 picture gets seven mips, down to 1 x 1. A 256 x 256 one stops at the eighth, which
    // is 2 x 2.
    while (static_cast<int>(mips.size()) < kMaxDdsMips && (mips.back().width > 1 || mips.back().height > 1))
        mips.push_back(HalfSize(mips.back()));
    // Counts 4 x 4 blocks, rounding each side up, so a 1 x 1 mip still takes one whole block.
    auto blocksOf = [](const Canvas& c) {
        return static_cast<std::uint32_t>(((c.width + 3) / 4) * ((c.height + 3) / 4));
    };

    detail::ByteWriter out;
    out.Text("DDS ");
    // Size of the header after the four magic bytes. The fields from here to the last zeros must
    // come to exactly 31 32-bit values, or readers would look for the first block in the wrong
    // place.
    out.U32(124);
    out.U32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);  // caps, height, width, pixel format, mip count, linear size
    out.U32(static_cast<std::uint32_t>(canvas.height));
    out.U32(static_cast<std::uint32_t>(canvas.width));
    // Bytes of the top mip alone, at eight per DXT1 block: 16 x 16 pixels are 16 blocks, or 128
    // bytes.
    out.U32(blocksOf(canvas) * 8);
    out.U32(0);
    out.U32(static_cast<std::uint32_t>(mips.size()));
    for (int i = 0; i < 11; ++i) out.U32(0);
    out.U32(32);   // pixel format record size
    out.U32(0x4);  // four-character code present
    out.Text("DXT1");
    for (int i = 0; i < 5; ++i) out.U32(0);
    out.U32(0x1000 | 0x8 | 0x400000);  // texture, complex, mip-mapped
    for (int i = 0; i < 4; ++i) out.U32(0);

    // Mips follow one another from largest to smallest with no padding; a reader finds each one
    // from the sizes of those before it.
    for (const Canvas& mip : mips) {
        for (int by = 0; by < mip.height; by += 4)
            for (int bx = 0; bx < mip.width; bx += 4) {
                // Small mips repeat their edge pixels to fill the block.
                std::array<unsigned char, 64> block{};
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x) {
                        const Rgb& p = mip.at(std::min(mip.width - 1, bx + x), std::min(mip.height - 1, by + y));
                        // The compressor takes 16 RGBA texels, row by row. Alpha is set to 255
                        // although DXT1 is written without it.
                        unsigned char* texel = &block[static_cast<std::size_t>((y * 4 + x) * 4)];
                        texel[0] = p.r, texel[1] = p.g, texel[2] = p.b, texel[3] = 255;
                    }
                std::array<unsigned char, 8> packed{};
                // The 0 asks for no alpha block, so the result is the eight bytes of a DXT1 block
                // and fits packed.
                stb_compress_dxt_block(packed.data(), block.data(), 0, STB_DXT_HIGHQUAL);
                out.bytes.append(reinterpret_cast<const char*>(packed.data()), packed.size());
            }
    }
    return out.bytes;
}

// ---- files -----------------------------------------------------------------

inline void WriteBytes(const fs::path& target, const std::string& bytes) {
    // Replaces an existing file and does not create folders; WritePicture's caller has to do that.
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create '" + target.string() + "'");
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed explicitly because the stream's destructor would swallow a late write error, such as
    // a full disk.
    if (!file.flush()) throw std::runtime_error("cannot write '" + target.string() + "'");
}

// The engine's own stream of an 8-bit palettized bitmap, written by the client's writer.
inline void WriteKvBm(const Canvas& canvas, const fs::path& target) {
    const Indexed indexed = ToIndexed(canvas);
    kvBitmap* bitmap = kvBitmap_Create(canvas.width, canvas.height, 1, kvPixelFormat_Pal8);
    if (!bitmap) throw std::runtime_error("cannot make a " + std::to_string(canvas.width) + "x" +
                                          std::to_string(canvas.height) + " bitmap for '" + target.string() + "'");
    // Destroys the bitmap on every way out, including the throws below. It has to be declared
    // after the null check and before anything else that can fail.
    struct Release {
        kvBitmap*& bitmap;
        ~Release() { kvBitmap_Destroy(&bitmap); }
    } release{bitmap};

    kvBitmap_Palette* palette =
        kvBitmap_Palette_Create(kvPixelFormat_XRGB32, static_cast<std::int32_t>(indexed.palette.size()));
    if (!palette) throw std::runtime_error("cannot make the palette of '" + target.string() + "'");
    bool ok = true;
    for (std::size_t i = 0; i < indexed.palette.size(); ++i) {
        const Rgb& c = indexed.palette[i];
        // After one failure the remaining entries are skipped. The error is not thrown here,
        // because the palette must be destroyed first.
        ok = ok && kvBitmap_Palette_SetEntryColor(palette, static_cast<std::int32_t>(i), c.r, c.g, c.b, 255);
    }
    ok = ok && kvBitmap_SetPalette(bitmap, palette);
    kvBitmap_Palette_Destroy(&palette);  // the bitmap holds its own reference
    if (!ok) throw std::runtime_error("cannot set the palette of '" + target.string() + "'");

    // Pixels are written through the locked bitmap, and it is unlocked before the bitmap is
    // written to the file.
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWrite(bitmap, &lock, 0, 0))
        throw std::runtime_error("cannot lock the bitmap of '" + target.string() + "'");
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    // Rows in the bitmap may be longer than the width, so the target advances by the stride while
    // the indices advance by the width.
    const std::size_t stride = static_cast<std::size_t>(lock->Info.Stride);
    for (int y = 0; y < canvas.height; ++y)
        std::copy_n(indexed.indices.begin() + static_cast<std::ptrdiff_t>(y) * canvas.width, canvas.width,
                    bits + static_cast<std::size_t>(y) * stride);
    if (!kvBitmap_UnLock(lock)) throw std::runtime_error("cannot unlock the bitmap of '" + target.string() + "'");

    // Opened at its host path: the tool writes outside any installation folder.
    kvVFile* file = kvVFile_FromStream(OpenDiskFileAt(target.filename().string(), VFileAccess::Write, target).release());
    if (!file) throw std::runtime_error("cannot create '" + target.string() + "'");
    // The result is kept until after the close, so the file is closed on failure too and is no
    // longer held open when the caller renames it.
    ok = kvBitmap_WriteToFile(bitmap, file);
    kvVFile_Close(file);
    if (!ok) throw std::runtime_error("cannot write '" + target.string() + "'");
}

// Draws the picture and writes it to target (its folder must exist).
inline void WritePicture(const Picture& picture, const fs::path& target) {
    // Drawn in full before the target is opened, so an error in drawing creates no file.
    const Canvas canvas = Draw(picture);
    switch (picture.kind) {
        case Kind::KvBm: WriteKvBm(canvas, target); break;
        case Kind::Bmp8: WriteBytes(target, EncodeBmp(canvas, true)); break;
        case Kind::Bmp24: WriteBytes(target, EncodeBmp(canvas, false)); break;
        case Kind::Dds: WriteBytes(target, EncodeDds(canvas)); break;
    }
}

}  // namespace picturewriter
