/*
 * Turns the text of a world into a Source in one forward pass. Both entry points end in
 * Parser::Parse, which takes the joined lines in order, picks a branch by the first word and
 * appends the result to the one Source the parser holds. Names and numbers are looked up in what
 * has been read so far, so a texture, model or area must be declared above the statement that
 * refers to it. The first fault ends the parse with an exception, so a caller gets a complete
 * Source or none.
 */
#include "tools/mkworld/worldsource.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/sourcetext/sourceparser.h"

namespace worldsource {

namespace {

using sourcetext::Line;
using sourcetext::Words;

// Comments stripped, continuations joined; '#' inside a quoted entity value is text.
std::vector<Line> SplitLines(const std::string& text) {
    // The quote state starts afresh at each call and flips at each quote mark. In "tint" "#40" #
    // dim the first '#' stands between quotes and stays, while the second cuts the text from there
    // to its end.
    return sourcetext::SplitLines(text, [](std::string& raw) {
        bool quoted = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '"') quoted = !quoted;
            if (raw[i] == '#' && !quoted) {
                raw.erase(i);
                break;
            }
        }
    });
}

class Parser : public sourcetext::ParserBase<SourceError, Vec> {
public:
    explicit Parser(std::string name) : ParserBase(std::move(name)) {}

    // The index is the position in order of declaration, which is what faces and patches store.
    // Nothing is returned after Fail, so this relies on Fail throwing.
    int TextureIndex(int line, const std::string& name) const {
        for (std::size_t i = 0; i < source_.textures.size(); ++i)
            if (source_.textures[i].name == name) return static_cast<int>(i);
        Fail(line, "unknown texture '" + name + "'");
    }

    bool ModelDeclared(int number) const {
        // Model 0 is never in the list but counts as declared, so that brushes can name it.
        // Statements that need a real model test for a number below 1 themselves.
        if (number == 0) return true;
        for (const Model& model : source_.models)
            if (model.number == number) return true;
        return false;
    }

    bool AreaDeclared(int number) const {
        for (const Area& area : source_.areas)
            if (area.number == number) return true;
        return false;
    }

    // Splits the word at its colons: wall:16:128 gives texture wall, flags 16 and alpha 128. Parts
    // left off keep the FaceStyle defaults, so plain wall has flags 0 and alpha 255.
    FaceStyle Face(int line, const std::string& word) const {
        FaceStyle face;
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = word.find(':', start);
            // With no further colon the length wraps to a huge count, which substr clips to the
            // rest of the word; the last part therefore needs no case of its own.
            parts.push_back(word.substr(start, colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (parts.size() > 3) Fail(line, "face '" + word + "' has more than texture, flags and alpha");
        face.texture = TextureIndex(line, parts[0]);
        if (parts.size() > 1) face.flags = Integer(line, parts[1]);
        if (parts.size() > 2) {
            face.alpha = Number(line, parts[2]);
            if (face.alpha < 0 || face.alpha > 255) Fail(line, "alpha " + parts[2] + " is outside 0..255");
        }
        return face;
    }

    // A quoted string starting at pos; pos moves past its closing quote.
    std::string Quoted(int line, const std::string& text, std::size_t* pos) const {
        std::size_t at = text.find_first_not_of(" \t", *pos);
        if (at == std::string::npos || text[at] != '"') Fail(line, "an entity line is \"key\" \"value\"");
        // No escape is recognised, so a key or value cannot contain a quote mark. For "a" "b" the
        // first call returns a and leaves pos at 3; the second starts there, returns b and leaves
        // pos at 7.
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string::npos) Fail(line, "unterminated quote");
        *pos = close + 1;
        return text.substr(at + 1, close - at - 1);
    }

    // Good for one call per parser, since the collected Source is moved out at the end. The entity
    // branch advances the same index i as the loop, because an entity spans several lines.
    Source Parse(const std::string& text) {
        const std::vector<Line> lines = SplitLines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            const std::vector<std::string> w = Words(line.text);
            if (w.empty()) continue;
            const std::string& what = w[0];
            const int n = line.number;
            if (what == "texture") {
                // The limits given to Count include the keyword: four operands make 5 words, and
                // the optional last one makes 6.
                Count(n, w, 5, 6);
                if (w.size() == 6 && w[5] != "plain") Fail(n, "texture option '" + w[5] + "' is not 'plain'");
                if (w[1].size() > 31) Fail(n, "texture name '" + w[1] + "' is longer than 31 bytes");
                if (w[2].size() > 127) Fail(n, "texture file '" + w[2] + "' is longer than 127 bytes");
                for (const Texture& t : source_.textures)
                    if (t.name == w[1]) Fail(n, "texture '" + w[1] + "' is declared twice");
                const int width = Integer(n, w[3]);
                const int height = Integer(n, w[4]);
                if (width < 1 || height < 1) Fail(n, "a texture's size must be above 0");
                // The sixth word's presence is enough to set the flag, as any word other than
                // 'plain' was refused above.
                source_.textures.push_back(Texture{w[1], w[2], width, height, w.size() == 6});
            } else if (what == "brush") {
                Count(n, w, 15, 15);
                Brush brush;
                brush.line = n;
                brush.model = Integer(n, w[1]);
                if (!ModelDeclared(brush.model)) Fail(n, "model " + w[1] + " is not declared");
                if (w[2] == "solid") brush.contents = Contents::Solid;
                else if (w[2] == "window") brush.contents = Contents::Window;
                else if (w[2] == "sky") brush.contents = Contents::Sky;
                else if (w[2] == "water") brush.contents = Contents::Water;
                else if (w[2] == "ladder") brush.contents = Contents::Ladder;
                else if (w[2] == "climbup") brush.contents = Contents::ClimbUp;
                else if (w[2] == "climbdown") brush.contents = Contents::ClimbDown;
                else Fail(n, "contents '" + w[2] + "' is not solid, window, sky, water, ladder, climbup or climbdown");
                brush.min = Point(n, w, 3);
                brush.max = Point(n, w, 6);
                // Written as a negated "below on every axis" so that a flat box fails too, such as
                // one with both z values at 64, and so would a NaN, for which every comparison is
                // false.
                if (!(brush.min.x < brush.max.x && brush.min.y < brush.max.y && brush.min.z < brush.max.z))
                    Fail(n, "the box's first corner is not below its second on every axis");
                // Words 9 to 14 are the six faces, after the keyword, model, contents and two
                // corners of three numbers each; their order is the one Brush::faces documents.
                for (int f = 0; f < 6; ++f) brush.faces[f] = Face(n, w[9 + f]);
                source_.brushes.push_back(brush);
            } else if (what == "area") {
                Count(n, w, 8, 10);
                Area area{Integer(n, w[1]), Point(n, w, 2), Point(n, w, 5)};
                if (w.size() > 8) {
                    // Count lets nine words through, as when 'zone' has no number after it.
                    // Testing for exactly ten here refuses that and makes w[9] valid below.
                    if (w.size() != 10 || w[8] != "zone") Fail(n, "an area ends in 'zone Z' or nothing");
                    area.zone = Integer(n, w[9]);
                    if (area.zone < 0 || area.zone > 7) Fail(n, "zone " + w[9] + " is outside 0..7");
                }
                if (area.number < 1 || area.number > 255) Fail(n, "area " + w[1] + " is outside 1..255");
                if (AreaDeclared(area.number)) Fail(n, "area " + w[1] + " is declared twice");
                source_.areas.push_back(area);
            } else if (what == "portal") {
                Count(n, w, 4, 4);
                Portal portal{Integer(n, w[1]), Integer(n, w[2]), Integer(n, w[3])};
                // Model 0 has to be excluded by hand, because ModelDeclared accepts it.
                if (portal.model < 1 || !ModelDeclared(portal.model)) Fail(n, "model " + w[1] + " is not declared");
                if (!AreaDeclared(portal.areaA)) Fail(n, "area " + w[2] + " is not declared");
                if (!AreaDeclared(portal.areaB)) Fail(n, "area " + w[3] + " is not declared");
                if (portal.areaA == portal.areaB) Fail(n, "a portal joins two different areas");
                source_.portals.push_back(portal);
            } else if (what == "model") {
                Count(n, w, 5, 5);
                Model model{Integer(n, w[1]), Point(n, w, 2), {}};
                if (model.number < 1 || model.number > 255) Fail(n, "model " + w[1] + " is outside 1..255");
                if (ModelDeclared(model.number)) Fail(n, "model " + w[1] + " is declared twice");
                // Numbers must run without gaps so that model N sits at index N - 1, which the key
                // statement uses to find it. With two models read, only 3 is accepted next.
                if (model.number != static_cast<int>(source_.models.size()) + 1)
                    Fail(n, "model " + w[1] + " is out of order; models are numbered 1, 2, ...");
                source_.models.push_back(model);
            } else if (what == "key") {
                Count(n, w, 6, 6);
                const int number = Integer(n, w[1]);
                if (number < 1 || !ModelDeclared(number)) Fail(n, "model " + w[1] + " is not declared");
                MotionKey key{Number(n, w[2]), Point(n, w, 3)};
                std::vector<MotionKey>& keys = source_.models[number - 1].keys;
                // Compared only with the same model's last key, so keys of different models may be
                // interleaved. An equal time is refused as well.
                if (!keys.empty() && key.time <= keys.back().time) Fail(n, "motion keys must come in rising time");
                keys.push_back(key);
            } else if (what == "light") {
                Count(n, w, 5, 6);
                Light light{Point(n, w, 1), Number(n, w[4]), w.size() == 6 ? Integer(n, w[5]) : 0};
                if (light.radius <= 0) Fail(n, "a light's radius must be above 0");
                // w[5] exists whenever this fails: a light without a style gets 0, which passes.
                if (light.style < 0 || light.style > 254) Fail(n, "light style " + w[5] + " is outside 0..254");
                source_.lights.push_back(light);
            } else if (what == "ambient") {
                Count(n, w, 2, 2);
                // May be given more than once, unlike the sky; the last level read stands.
                source_.ambient = Number(n, w[1]);
                if (source_.ambient < 0 || source_.ambient > 255) Fail(n, "ambient level is outside 0..255");
            } else if (what == "sky") {
                Count(n, w, 6, 6);
                if (source_.hasSky) Fail(n, "the sky is declared twice");
                source_.hasSky = true;
                source_.sky = Sky{Point(n, w, 1), Number(n, w[4]), Number(n, w[5])};
            } else if (what == "patch") {
                // 42 words are the keyword, the texture, the flags and 13 points of three numbers.
                // Corners start at word 3, controls at 15 and colours at 30.
                Count(n, w, 42, 42);
                Patch patch;
                patch.texture = TextureIndex(n, w[1]);
                patch.flags = Integer(n, w[2]);
                std::size_t at = 3;
                for (Vec& v : patch.corners) v = Point(n, w, at), at += 3;
                for (Vec& v : patch.controls) v = Point(n, w, at), at += 3;
                for (Vec& v : patch.colours) v = Point(n, w, at), at += 3;
                source_.patches.push_back(patch);
            } else if (what == "entity") {
                Count(n, w, 1, 1);
                Entity entity;
                bool closed = false;
                // Reads the entity's own lines up to 'end' and leaves i on that line, so the outer
                // loop's increment steps past it. If the text runs out first, the error names the
                // line where the entity began.
                for (++i; i < lines.size(); ++i) {
                    const Line& inner = lines[i];
                    const std::vector<std::string> iw = Words(inner.text);
                    if (iw.empty()) continue;
                    if (iw.size() == 1 && iw[0] == "end") {
                        closed = true;
                        break;
                    }
                    std::size_t pos = 0;
                    // Read from the line's text and not from its split words, since a quoted value
                    // may contain spaces.
                    std::string key = Quoted(inner.number, inner.text, &pos);
                    std::string value = Quoted(inner.number, inner.text, &pos);
                    if (inner.text.find_first_not_of(" \t", pos) != std::string::npos)
                        Fail(inner.number, "text after the entity pair's value");
                    // Only the key must have text; an empty value is kept.
                    if (key.empty()) Fail(inner.number, "an entity key is empty");
                    entity.pairs.emplace_back(std::move(key), std::move(value));
                }
                if (!closed) Fail(n, "entity has no 'end'");
                source_.entities.push_back(std::move(entity));
            } else if (what == "end") {
                Fail(n, "'end' outside an entity");
            } else {
                Fail(n, "unknown statement '" + what + "'");
            }
        }
        // A member is not moved implicitly on return, so without std::move the whole Source would
        // be copied.
        return std::move(source_);
    }

private:
    Source source_;
};

}  // namespace

Source ParseSource(const std::string& text, const std::string& name) { return Parser(name).Parse(text); }

// The path also serves as the name that error messages start with. Binary mode hands the bytes
// over without newline translation.
Source LoadSourceFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SourceError("cannot open '" + path.string() + "'");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw SourceError("cannot read '" + path.string() + "'");
    return ParseSource(text, path.string());
}

}  // namespace worldsource
