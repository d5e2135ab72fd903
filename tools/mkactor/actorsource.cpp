/*
 * Reads the line-based text of an actor into a Source, stopping at the first bad statement with a
 * SourceError, and makes from a Source the variant that one output file needs. The parser goes
 * through the numbered lines once and looks names up among what it has read so far, so bones,
 * materials and bitmaps must be declared before the lines that use them. A closing pass then
 * checks what only the whole text can show and works out the boxes that were not given. Scale and
 * z-up are only noted while parsing; ForOutput applies them later to a copy, so one parsed source
 * serves several outputs.
 */
#include "tools/mkactor/actorsource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "tools/mkpictures/picturewriter.h"
#include "tools/sourcetext/sourceparser.h"

namespace actorsource {

namespace {

using sourcetext::Line;
using sourcetext::Words;

// Colours are written #rrggbb, so not every '#' may open a comment. One that is the line's first
// word always does; a later one must stand alone between blanks or at the end. In "bitmap skin
// solid #ff8000 # tan" only the second '#' starts a comment, and in "a#b" none does.
bool StartsComment(const std::string& raw, std::size_t at) {
    if (raw[at] != '#') return false;
    const bool wordStart = at == 0 || raw[at - 1] == ' ' || raw[at - 1] == '\t';
    const bool firstWord = raw.find_first_not_of(" \t") == at;
    const bool blankAfter = at + 1 == raw.size() || raw[at + 1] == ' ' || raw[at + 1] == '\t';
    return wordStart && (firstWord || blankAfter);
}

// Comments stripped, continuations joined.
std::vector<Line> SplitLines(const std::string& text) {
    return sourcetext::SplitLines(text, [](std::string& raw) {
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (StartsComment(raw, i)) {
                raw.erase(i);
                break;
            }
    });
}

constexpr float kPi = 3.14159265358979f;

// The quaternion product, with w at index 0. The order matters: the product turns by b first and
// then by a.
std::array<float, 4> Multiply(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3], a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1], a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// Computes q * p * conjugate(q) with the vector as a quaternion of w 0. The conjugate stands in
// for the inverse, which holds only for a q of length 1; another length would also scale the
// vector.
Vec Rotate(const std::array<float, 4>& q, const Vec& v) {
    const std::array<float, 4> p{0, v.x, v.y, v.z};
    const std::array<float, 4> conjugate{q[0], -q[1], -q[2], -q[3]};
    const std::array<float, 4> r = Multiply(Multiply(q, p), conjugate);
    return {r[1], r[2], r[3]};
}

// Expects a box that starts inside out, lo huge and hi hugely negative, so that the first point
// sets both corners.
void Grow(Vec& lo, Vec& hi, const Vec& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

// Accepts relative names with '/' between the parts: "a/b.act" passes, while "/b.act", "../b.act",
// "a//b.act" and a bare ".act" do not. The ending is compared with case, so "b.ACT" is refused
// too.
bool SafeOutput(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos)
        return false;
    std::istringstream parts(name);
    for (std::string part; std::getline(parts, part, '/');)
        if (part.empty() || part == "." || part == "..") return false;
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".act") == 0;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Holds the state of one parse. Parse moves the Source out at the end, so an instance serves for a
// single text. The lookups and readers rely on Fail not returning: several end in it without a
// return value, and the code after a check takes the check as passed.
class Parser : public sourcetext::ParserBase<SourceError, Vec> {
public:
    Parser(std::string name, Options options) : ParserBase(std::move(name)), options_(std::move(options)) {}

    void BoxOrder(int line, const Vec& lo, const Vec& hi) const {
        // Written as a negated "all in order" so that a NaN, for which every comparison is false,
        // is refused as well. Equal corners pass: a flat box is allowed.
        if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
            Fail(line, "the box's first corner is not below its second on every axis");
    }

    // The upper bound is the largest value a signed 16-bit field holds, which is what the flags
    // are narrowed to when the file is built.
    int Flags(int line, const std::string& word) const {
        const int flags = Integer(line, word);
        if (flags < 0 || flags > 0x7fff) Fail(line, "flags " + word + " are outside 0..32767");
        return flags;
    }

    float Colour(int line, const std::string& word) const {
        const float value = Number(line, word);
        if (value < 0 || value > 255) Fail(line, "colour " + word + " is outside 0..255");
        return value;
    }

    // Searches only the bones read so far. As ParseBone adds a bone after looking up its parent, a
    // parent's index is always below its child's and a bone cannot be its own parent; Finish
    // depends on that.
    int BoneIndex(int line, const std::string& name) const {
        if (name == "-") return kRoot;
        for (std::size_t i = 0; i < source_.bones.size(); ++i)
            if (source_.bones[i].name == name) return static_cast<int>(i);
        Fail(line, "unknown bone '" + name + "'");
    }

    int MaterialIndex(int line, const std::string& name) const {
        for (std::size_t i = 0; i < source_.materials.size(); ++i)
            if (source_.materials[i].name == name) return static_cast<int>(i);
        Fail(line, "unknown material '" + name + "'");
    }

    int BitmapIndex(int line, const std::string& name) const {
        for (std::size_t i = 0; i < source_.bitmaps.size(); ++i)
            if (source_.bitmaps[i].name == name) return static_cast<int>(i);
        Fail(line, "unknown bitmap '" + name + "'");
    }

    void Size(int line, const std::string& word, int& width, int& height) const {
        if (!picturewriter::detail::ParseSize(word, width, height) || width > kMaxBitmapSide ||
            height > kMaxBitmapSide)
            Fail(line, "bad size '" + word + "' (WIDTHxHEIGHT, 1 to " + std::to_string(kMaxBitmapSide) + ")");
    }

    Level& CurrentLevel() { return source_.levels.back(); }  // the statement loop made one

    // Called before anything is added and with the whole amount, so a cube that does not fit is
    // refused before its first vertex goes in.
    void Room(int line, std::size_t have, std::size_t adding, const char* what) const {
        if (have + adding > static_cast<std::size_t>(kMaxCount))
            Fail(line, std::string("a level holds at most ") + std::to_string(kMaxCount) + " " + what);
    }

    // Words 1 to 3 are vertices, 4 to 6 normals, 7 the material and 8 the optional flags. The
    // indices count from 0 within the level and are checked against what it holds now, so a face
    // must come after its vertices and normals.
    Face ReadFace(int line, const std::vector<std::string>& w, const Level& level) const {
        Count(line, w, 8, 9);
        Face face;
        for (int k = 0; k < 3; ++k) {
            face.vertices[k] = Integer(line, w[1 + k]);
            if (face.vertices[k] < 0 || face.vertices[k] >= static_cast<int>(level.vertices.size()))
                Fail(line, "vertex " + w[1 + k] + " is not in this level (it has " +
                               std::to_string(level.vertices.size()) + ")");
            face.normals[k] = Integer(line, w[4 + k]);
            if (face.normals[k] < 0 || face.normals[k] >= static_cast<int>(level.normals.size()))
                Fail(line, "normal " + w[4 + k] + " is not in this level (it has " +
                               std::to_string(level.normals.size()) + ")");
        }
        face.material = MaterialIndex(line, w[7]);
        if (w.size() == 9) face.flags = Flags(line, w[8]);
        return face;
    }

    // Loads the recipe file at the first bitmap that asks for a picture and keeps it, so a source
    // without such bitmaps needs no recipes. A failure to load is reported at the line that asked.
    const std::vector<picturewriter::Picture>& Pictures(int line) {
        if (!pictures_) {
            if (options_.pictureRecipes.empty()) Fail(line, "no picture recipes are given to take pictures from");
            try {
                pictures_ = picturewriter::LoadRecipeFile(options_.pictureRecipes);
            } catch (const picturewriter::RecipeError& failure) {
                Fail(line, failure.what());
            }
        }
        return *pictures_;
    }

    static Bitmap FromCanvas(std::string name, const picturewriter::Canvas& canvas) {
        Bitmap bitmap{std::move(name), canvas.width, canvas.height, {}};
        bitmap.pixels.reserve(canvas.pixels.size());
        for (const picturewriter::Rgb& p : canvas.pixels) bitmap.pixels.push_back({p.r, p.g, p.b});
        return bitmap;
    }

    // The drawing lines up to "end" go to the picture drawer with their own line numbers.
    Bitmap DrawnBitmap(const std::vector<Line>& lines, std::size_t& i, const std::string& name, int width,
                       int height) {
        // On entry i is at the bitmap statement and on return at its 'end', so the caller's loop
        // goes on with the line after the drawing.
        const int first = lines[i].number;
        std::string recipe(static_cast<std::size_t>(first - 1), '\n');
        recipe += "picture drawn kvbm " + std::to_string(width) + "x" + std::to_string(height) + "\n";
        int at = first + 1;  // the line the recipe text has reached
        for (++i; i < lines.size(); ++i) {
            const std::vector<std::string> w = Words(lines[i].text);
            if (w.empty()) continue;
            if (w.size() == 1 && w[0] == "end") {
                picturewriter::Picture picture;
                try {
                    std::vector<picturewriter::Picture> drawn = picturewriter::ParseRecipes(recipe, name_);
                    // The text holds one heading, so the drawing is the first and only picture in
                    // it.
                    picture = drawn.at(0);
                } catch (const picturewriter::RecipeError& failure) {
                    // Passed on unchanged: the recipe parser was given this source's name and text
                    // with matching line numbers, so its message already points to the right
                    // place.
                    throw SourceError(failure.what());
                }
                return FromCanvas(name, picturewriter::Draw(picture));
            }
            // It would start a second recipe in the text, of which only the first is used.
            if (w[0] == "picture") Fail(lines[i].number, "'picture' inside a drawn bitmap");
            for (; at < lines[i].number; ++at) recipe += '\n';
            recipe += lines[i].text + "\n";
            ++at;
        }
        Fail(first, "bitmap '" + name + "' has no 'end'");
    }

    // Takes the line index by reference because the 'draw' kind uses up the lines that follow.
    void ParseBitmap(const std::vector<Line>& lines, std::size_t& i, const std::vector<std::string>& w) {
        const int n = lines[i].number;
        if (w.size() < 3) Fail(n, "'bitmap' takes a name, a kind and its values");
        for (const Bitmap& b : source_.bitmaps)
            if (b.name == w[1]) Fail(n, "bitmap '" + w[1] + "' is declared twice");
        const std::string& kind = w[2];
        if (kind == "solid") {
            Count(n, w, 4, 5);
            picturewriter::Rgb colour;
            if (!picturewriter::detail::ParseColor(w[3], colour)) Fail(n, "bad colour '" + w[3] + "' (#rrggbb)");
            // A solid bitmap without a size is 8 by 8.
            int width = 8, height = 8;
            if (w.size() == 5) Size(n, w[4], width, height);
            Bitmap bitmap{w[1], width, height, {}};
            bitmap.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                 Rgb{colour.r, colour.g, colour.b});
            source_.bitmaps.push_back(std::move(bitmap));
        } else if (kind == "picture") {
            Count(n, w, 4, 4);
            const std::vector<picturewriter::Picture>& pictures = Pictures(n);
            // Picture names are compared without case; the first recipe that matches is taken.
            const auto found = std::find_if(pictures.begin(), pictures.end(), [&](const picturewriter::Picture& p) {
                return Lower(p.name) == Lower(w[3]);
            });
            if (found == pictures.end()) Fail(n, "no picture recipe makes '" + w[3] + "'");
            // This size comes from the recipe file and has not been through Size, so the limit is
            // checked here, before anything is drawn.
            if (found->width > kMaxBitmapSide || found->height > kMaxBitmapSide)
                Fail(n, "picture '" + w[3] + "' is larger than " + std::to_string(kMaxBitmapSide) + " a side");
            source_.bitmaps.push_back(FromCanvas(w[1], picturewriter::Draw(*found)));
        } else if (kind == "draw") {
            Count(n, w, 4, 4);
            int width = 0, height = 0;
            Size(n, w[3], width, height);
            source_.bitmaps.push_back(DrawnBitmap(lines, i, w[1], width, height));
        } else {
            Fail(n, "bitmap kind '" + kind + "' is not solid, picture or draw");
        }
    }

    // Adds a box as 24 vertices, 6 normals and 12 triangles to the current level. The eight
    // corners are not shared between sides because one corner takes different texture coordinates
    // on different sides: the lowest corner has (0, 1) on the -x side and (1, 1) on the -z side.
    void Cube(int n, const std::vector<std::string>& w) {
        Count(n, w, 9, 10);
        const int bone = BoneIndex(n, w[1]);
        const int material = MaterialIndex(n, w[2]);
        const Vec lo = Point(n, w, 3), hi = Point(n, w, 6);
        // Stricter than BoxOrder: with equal coordinates some sides would have no area.
        if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z))
            Fail(n, "the box's first corner is not below its second on every axis");
        const int flags = w.size() == 10 ? Flags(n, w[9]) : 0;
        Level& level = CurrentLevel();
        Room(n, level.vertices.size(), 24, "vertices");
        Room(n, level.normals.size(), 6, "normals");
        Room(n, level.faces.size(), 12, "faces");
        // Each side: its normal and its corners counter-clockwise seen from outside,
        // starting at the corner that takes texture (0, 1).
        struct Side {
            Vec normal;
            std::array<Vec, 4> corners;
        };
        const std::array<Side, 6> sides{{
            {{-1, 0, 0}, {{{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}}},
            {{1, 0, 0}, {{{hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}}}},
            {{0, -1, 0}, {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}}},
            {{0, 1, 0}, {{{lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}}},
            {{0, 0, -1}, {{{hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}}}},
            {{0, 0, 1}, {{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}},
        }};
        // Texture coordinates by corner: (0, 1), (1, 1), (1, 0), (0, 0). They run once over each
        // side whatever its size.
        constexpr float kU[4] = {0, 1, 1, 0};
        constexpr float kV[4] = {1, 1, 0, 0};
        for (const Side& side : sides) {
            // Taken before the side is added, so the new indices follow on from what the level
            // already holds.
            const int first = static_cast<int>(level.vertices.size());
            const int normal = static_cast<int>(level.normals.size());
            level.normals.push_back(side.normal);
            for (int k = 0; k < 4; ++k) level.vertices.push_back(Vertex{bone, side.corners[k], kU[k], kV[k]});
            // The side is cut from corner 0 to corner 2, which keeps both triangles in the
            // corners' winding. For the second side in an empty level, the faces are 4, 5, 6 and
            // 4, 6, 7 with normal 1.
            level.faces.push_back(Face{{first, first + 1, first + 2}, {normal, normal, normal}, material, flags});
            level.faces.push_back(Face{{first, first + 2, first + 3}, {normal, normal, normal}, material, flags});
        }
    }

    // Makes a flat rectangle at z 0 that faces +z and hangs on the root. The indices are fixed at
    // 0 to 3, which is right only in an empty level, hence the check below.
    void Quad(int n, const std::vector<std::string>& w) {
        Count(n, w, 6, 7);
        const int material = MaterialIndex(n, w[1]);
        const float x0 = Number(n, w[2]), y0 = Number(n, w[3]), x1 = Number(n, w[4]), y1 = Number(n, w[5]);
        if (!(x0 < x1 && y0 < y1)) Fail(n, "the quad's first corner is not below its second");
        const int flags = w.size() == 7 ? Flags(n, w[6]) : 0;
        Level& level = CurrentLevel();
        if (!level.vertices.empty() || !level.normals.empty() || !level.faces.empty() || !level.alphaFaces.empty())
            Fail(n, "a quad is a level of its own: start it with 'level'");
        level.normals.push_back({0, 0, 1});
        level.vertices = {Vertex{kRoot, {x0, y0, 0}, 0, 1}, Vertex{kRoot, {x1, y0, 0}, 1, 1},
                          Vertex{kRoot, {x1, y1, 0}, 1, 0}, Vertex{kRoot, {x0, y1, 0}, 0, 0}};
        level.faces = {Face{{0, 1, 2}, {0, 0, 0}, material, flags}, Face{{0, 2, 3}, {0, 0, 0}, material, flags}};
        // Remembered so that Parse refuses further geometry in this level.
        quadLevel_ = static_cast<int>(source_.levels.size()) - 1;
    }

    void ParseKey(int n, const std::vector<std::string>& w) {
        Count(n, w, 6, 9);
        // Count only holds the number of words to 6..9. A move has three numbers, so 7 or 8 words
        // are a move cut short.
        if (w.size() != 6 && w.size() != 9) Fail(n, "'key' takes a bone, a time, a turn and an optional move");
        if (source_.motions.empty()) Fail(n, "'key' before the first 'motion'");
        const int bone = BoneIndex(n, w[1]);
        if (bone == kRoot) Fail(n, "a key belongs to a bone, not to the root");
        Key key;
        key.time = Number(n, w[2]);
        if (key.time < 0) Fail(n, "a key's time is below 0");
        key.turn = Point(n, w, 3);
        if (w.size() == 9) key.hasMove = true, key.move = Point(n, w, 6);
        Motion& motion = source_.motions.back();
        // Bones may still be declared after a motion has begun, so the lists are brought up to the
        // current number of bones at each key. Growing keeps the keys already there.
        motion.keys.resize(source_.bones.size());
        std::vector<Key>& keys = motion.keys[static_cast<std::size_t>(bone)];
        // Keys are compared within one bone only, so the bones' keys may be mixed in the text.
        // Equal times are refused too: after a key at 0.5 the next must be later than 0.5.
        if (!keys.empty() && key.time <= keys.back().time) Fail(n, "a bone's keys must come in rising time");
        keys.push_back(key);
    }

    // Runs once after the last line. The checks come first because the box work below needs at
    // least one level and sound bone indices.
    void Finish(int lastLine) {
        if (source_.outputs.empty()) Fail(lastLine, "the source writes no actor file ('writes FILE')");
        if (source_.bones.empty()) Fail(lastLine, "the source has no bone");
        if (source_.levels.empty()) Fail(lastLine, "the source has no level");
        // Checked here and not at the 'writes' line because the bone may be declared after it.
        for (const bool zUp : source_.outputsZUp)
            for (const Bone& bone : source_.bones)
                if (zUp && bone.name == kZUpBone)
                    Fail(lastLine, std::string("a 'zup' output adds the bone '") + kZUpBone + "' the source has");
        // Alpha faces alone do not fill a level: it needs vertices and ordinary faces. The error
        // points to the line where the level began.
        for (std::size_t l = 0; l < source_.levels.size(); ++l) {
            const Level& level = source_.levels[l];
            if (level.vertices.empty() || level.faces.empty())
                Fail(levelLines_[l], "level " + std::to_string(l) + " has no vertices or no faces");
        }
        // Gives an empty list to bones that came after a motion's last key, and to all bones of a
        // motion without keys, so that the keys can be indexed by bone from here on.
        for (Motion& motion : source_.motions) motion.keys.resize(source_.bones.size());

        // The rest pose: every joint at its attachment, the root at the origin.
        std::vector<std::array<float, 4>> rotation(source_.bones.size());
        std::vector<Vec> position(source_.bones.size());
        // One pass forward is enough, because a parent always stands before its children and is
        // already worked out.
        for (std::size_t b = 0; b < source_.bones.size(); ++b) {
            const Bone& bone = source_.bones[b];
            const std::array<float, 4> turn = TurnQuaternion(bone.turn);
            if (bone.parent == kRoot) {
                rotation[b] = turn;
                position[b] = bone.offset;
            } else {
                const std::size_t p = static_cast<std::size_t>(bone.parent);
                // The child's turn happens in its parent's space, so the parent's rotation stands
                // on the left. The offset is turned by the parent alone: under a parent at (0, 2,
                // 0) turned 90 degrees about z, an offset of (1, 0, 0) puts the child at (0, 3,
                // 0).
                rotation[b] = Multiply(rotation[p], turn);
                const Vec moved = Rotate(rotation[p], bone.offset);
                position[b] = {position[p].x + moved.x, position[p].y + moved.y, position[p].z + moved.z};
            }
        }
        constexpr float kFar = 3.0e38f;
        // The boxes start inside out. One that no vertex reaches stays so, and the test further
        // down tells it by its lower x being above its upper x.
        std::vector<Vec> boneLo(source_.bones.size(), Vec{kFar, kFar, kFar});
        std::vector<Vec> boneHi(source_.bones.size(), Vec{-kFar, -kFar, -kFar});
        Vec lo{kFar, kFar, kFar}, hi{-kFar, -kFar, -kFar};
        // Only the first level shapes the boxes; a vertex of a later level that sticks out does
        // not widen them.
        for (const Vertex& v : source_.levels[0].vertices) {
            Vec world = v.position;
            if (v.bone != kRoot) {
                const std::size_t b = static_cast<std::size_t>(v.bone);
                // A bone's box is in the bone's own space and takes the position as written, while
                // the body's box needs it in the rest pose. Vertices on the root count for the
                // body's box only.
                Grow(boneLo[b], boneHi[b], v.position);
                const Vec moved = Rotate(rotation[b], v.position);
                world = {position[b].x + moved.x, position[b].y + moved.y, position[b].z + moved.z};
            }
            Grow(lo, hi, world);
        }
        for (std::size_t b = 0; b < source_.bones.size(); ++b) {
            Bone& bone = source_.bones[b];
            // A box given in the source is kept, even if vertices lie outside it.
            if (bone.hasBox) continue;
            if (boneLo[b].x <= boneHi[b].x) {
                bone.boxMin = boneLo[b];
                bone.boxMax = boneHi[b];
            } else {
                bone.boxMin = {1, 0, 0};  // a minimum x above the maximum: no box
                bone.boxMax = {0, 0, 0};
            }
        }
        if (!hasBox_) {
            source_.boxMin = lo;
            source_.boxMax = hi;
        }
    }

    // Handles one statement per round; a drawn bitmap moves the index on past its own lines.
    // Errors that belong to no single statement, such as a missing output, are reported at the
    // last line read.
    Source Parse(const std::string& text) {
        const std::vector<Line> lines = SplitLines(text);
        int lastLine = 1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> w = Words(lines[i].text);
            const int n = lines[i].number;
            lastLine = n;
            if (w.empty()) continue;
            const std::string& what = w[0];
            if (what == "writes") {
                Count(n, w, 2, 5);
                if (!SafeOutput(w[1]))
                    Fail(n, "'" + w[1] + "' is no relative path with '/' separators ending in \".act\"");
                // Compared without case, since "Body.act" and "body.act" are one file on a file
                // system that ignores case.
                for (const std::string& output : source_.outputs)
                    if (Lower(output) == Lower(w[1])) Fail(n, "'" + w[1] + "' is written twice");
                float scale = 1.0f;
                bool scaled = false, zUp = false;
                // The options may come in either order, but each only once. "writes a.act zup
                // scale 2" gives scale 2 and z-up; a repeated option, or 'scale' without a number,
                // ends in the error.
                for (std::size_t k = 2; k < w.size(); ++k) {
                    if (w[k] == "scale" && k + 1 < w.size() && !scaled) {
                        scaled = true;
                        scale = Number(n, w[++k]);
                        if (!(scale > 0.0f)) Fail(n, "a scale must be above 0");
                    } else if (w[k] == "zup" && !zUp) {
                        zUp = true;
                    } else {
                        Fail(n, "'writes FILE' takes only 'scale F' and 'zup' after it");
                    }
                }
                // The three lists grow together, so one index finds an output's name, scale and
                // z-up flag; ForOutput is given that index.
                source_.outputs.push_back(w[1]);
                source_.outputScales.push_back(scale);
                source_.outputsZUp.push_back(zUp);
            } else if (what == "box") {
                Count(n, w, 7, 7);
                if (hasBox_) Fail(n, "the body's box is declared twice");
                source_.boxMin = Point(n, w, 1);
                source_.boxMax = Point(n, w, 4);
                BoxOrder(n, source_.boxMin, source_.boxMax);
                hasBox_ = true;
            } else if (what == "bitmap") {
                ParseBitmap(lines, i, w);
            } else if (what == "material") {
                Count(n, w, 5, 6);
                for (const Material& m : source_.materials)
                    if (m.name == w[1]) Fail(n, "material '" + w[1] + "' is declared twice");
                if (w[1].size() > 254) Fail(n, "a material's name is longer than 254 bytes");
                if (source_.materials.size() >= static_cast<std::size_t>(kMaxCount)) Fail(n, "too many materials");
                // The bitmap index stays -1 when the statement names none, which the builder reads
                // as no bitmap.
                Material material{w[1], Colour(n, w[2]), Colour(n, w[3]), Colour(n, w[4]), -1};
                if (w.size() == 6) material.bitmap = BitmapIndex(n, w[5]);
                source_.materials.push_back(material);
            } else if (what == "bone") {
                ParseBone(n, w);
            } else if (what == "level") {
                Count(n, w, 1, 1);
                if (static_cast<int>(source_.levels.size()) >= kMaxLevels)
                    Fail(n, "a body has at most " + std::to_string(kMaxLevels) + " levels");
                source_.levels.emplace_back();
                // Kept in step with the levels, so that Finish can name the line of a faulty one.
                levelLines_.push_back(n);
            } else if (what == "vertex" || what == "normal" || what == "face" || what == "alphaface" ||
                       what == "cube" || what == "quad") {
                // A source with one level may leave out 'level': the first geometry statement
                // starts it, and its line then counts as the level's.
                if (source_.levels.empty()) {
                    source_.levels.emplace_back();
                    levelLines_.push_back(n);
                }
                // Before any quad the mark is -1 and cannot match, as there is at least one level
                // here. A new 'level' moves the last index past the mark and so allows geometry
                // again.
                if (quadLevel_ == static_cast<int>(source_.levels.size()) - 1)
                    Fail(n, "a quad level holds nothing else");
                Level& level = source_.levels.back();
                if (what == "vertex") {
                    Count(n, w, 7, 7);
                    Room(n, level.vertices.size(), 1, "vertices");
                    level.vertices.push_back(
                        Vertex{BoneIndex(n, w[1]), Point(n, w, 2), Number(n, w[5]), Number(n, w[6])});
                } else if (what == "normal") {
                    Count(n, w, 4, 4);
                    Room(n, level.normals.size(), 1, "normals");
                    level.normals.push_back(Point(n, w, 1));
                } else if (what == "face") {
                    Room(n, level.faces.size(), 1, "faces");
                    level.faces.push_back(ReadFace(n, w, level));
                } else if (what == "alphaface") {
                    Room(n, level.alphaFaces.size(), 1, "alpha faces");
                    level.alphaFaces.push_back(ReadFace(n, w, level));
                } else if (what == "cube") {
                    Cube(n, w);
                } else {
                    Quad(n, w);
                }
            } else if (what == "motion") {
                Count(n, w, 2, 3);
                if (w.size() == 3 && w[2] != "looped") Fail(n, "motion option '" + w[2] + "' is not 'looped'");
                if (w[1].size() > 255) Fail(n, "a motion's name is longer than 255 bytes");
                for (const Motion& m : source_.motions)
                    if (m.name == w[1]) Fail(n, "motion '" + w[1] + "' is declared twice");
                // The third word has been checked to be 'looped', so the number of words alone
                // says whether it was given.
                source_.motions.push_back(Motion{w[1], w.size() == 3, {}});
            } else if (what == "key") {
                ParseKey(n, w);
            } else if (what == "end") {
                Fail(n, "'end' outside a drawn bitmap");
            } else {
                Fail(n, "unknown statement '" + what + "'");
            }
        }
        Finish(lastLine);
        return std::move(source_);
    }

    // Adds one bone, with its parent looked up among those before it. After the offset come
    // optional groups in any order; a repeated one replaces the earlier.
    void ParseBone(int n, const std::vector<std::string>& w) {
        if (w.size() < 6) Fail(n, "'bone' takes a name, a parent and an offset");
        // A level started without a 'level' line, by a vertex or a cube, closes the list of bones
        // as well.
        if (!source_.levels.empty()) Fail(n, "bones come before the levels");
        if (w[1] == "-") Fail(n, "'-' names the root, not a bone");
        if (w[1].size() > 254) Fail(n, "a bone's name is longer than 254 bytes");
        for (const Bone& b : source_.bones)
            if (b.name == w[1]) Fail(n, "bone '" + w[1] + "' is declared twice");
        if (source_.bones.size() >= static_cast<std::size_t>(kMaxCount)) Fail(n, "too many bones");
        Bone bone;
        bone.name = w[1];
        bone.parent = BoneIndex(n, w[2]);
        bone.offset = Point(n, w, 3);
        std::size_t at = 6;
        while (at < w.size()) {
            // The keyword and its three numbers must all be there. "bone arm body 0 1 0 turn 0 0
            // 90" has 10 words, so the group at word 6 just fits; with a number missing it falls
            // through to the error.
            if (w[at] == "turn" && at + 4 <= w.size()) {
                bone.turn = Point(n, w, at + 1);
                at += 4;
            } else if (w[at] == "box" && at + 7 <= w.size()) {
                bone.boxMin = Point(n, w, at + 1);
                bone.boxMax = Point(n, w, at + 4);
                BoxOrder(n, bone.boxMin, bone.boxMax);
                // Stops Finish from replacing this box with one worked out from the vertices.
                bone.hasBox = true;
                at += 7;
            } else {
                Fail(n, "after a bone's offset come 'turn RX RY RZ' and 'box X0 Y0 Z0 X1 Y1 Z1', not '" + w[at] +
                            "'");
            }
        }
        source_.bones.push_back(bone);
    }

private:
    Options options_;
    Source source_;
    // Empty until the first bitmap of kind 'picture' loads the recipes.
    std::optional<std::vector<picturewriter::Picture>> pictures_;
    std::vector<int> levelLines_;
    bool hasBox_ = false;
    // The index of the level last filled by a quad, or -1.
    int quadLevel_ = -1;
};

}  // namespace

// Returns w, x, y, z for turns about the fixed x, y and z axes in that order.
std::array<float, 4> TurnQuaternion(const Vec& degrees) {
    auto about = [](float angle, int axis) {
        // Turns degrees into radians and halves them in one step: 90 gives pi / 4, so 90 degrees
        // about x is about (0.707, 0.707, 0, 0). The axis numbers 1 to 3 are the places of x, y
        // and z behind w.
        const float half = angle * kPi / 360.0f;
        std::array<float, 4> q{std::cos(half), 0, 0, 0};
        q[static_cast<std::size_t>(axis)] = std::sin(half);
        return q;
    };
    // x is turned first, so it stands rightmost.
    return Multiply(Multiply(about(degrees.z, 3), about(degrees.y, 2)), about(degrees.x, 1));
}

Source ParseSource(const std::string& text, const std::string& name, const Options& options) {
    return Parser(name, options).Parse(text);
}

Source LoadSourceFile(const std::filesystem::path& path, const Options& options) {
    // Opened as binary so that the parser gets the bytes as they are, without line ends being
    // converted.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SourceError("cannot open '" + path.string() + "'");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw SourceError("cannot read '" + path.string() + "'");
    return ParseSource(text, path.string(), options);
}

// Returns a changed copy and leaves the source alone. An index without an entry in the lists gives
// scale 1 and no z-up.
Source ForOutput(const Source& source, std::size_t output) {
    const float f = output < source.outputScales.size() ? source.outputScales[output] : 1.0f;
    const bool zUp = output < source.outputsZUp.size() && source.outputsZUp[output];
    Source scaled = source;
    // Lengths are scaled: boxes, offsets, vertex positions and key moves. Turns, normals, texture
    // coordinates and key times do not depend on size and stay.
    if (f != 1.0f) {
        auto grow = [f](Vec& v) { v = Vec{v.x * f, v.y * f, v.z * f}; };
        grow(scaled.boxMin);
        grow(scaled.boxMax);
        // A bone marked as having no box keeps that mark, as the scale is above 0: a minimum x of
        // 1 over a maximum of 0 becomes 2 over 0 at scale 2.
        for (Bone& bone : scaled.bones) {
            grow(bone.offset);
            grow(bone.boxMin);
            grow(bone.boxMax);
        }
        for (Level& level : scaled.levels)
            for (Vertex& vertex : level.vertices) grow(vertex.position);
        for (Motion& motion : scaled.motions)
            for (std::vector<Key>& keys : motion.keys)
                for (Key& key : keys) grow(key.move);
    }
    if (!zUp) return scaled;

    // A new first bone turned 90 degrees about x carries what hung on the root, so the
    // bones' own spaces, their motions and the normals stay as they are.
    for (const Bone& bone : scaled.bones)
        if (bone.name == kZUpBone)
            throw SourceError(std::string("a 'zup' output adds the bone '") + kZUpBone + "' the source has");
    // The list must have room for one bone more.
    if (scaled.bones.size() >= static_cast<std::size_t>(kMaxCount)) throw SourceError("too many bones for 'zup'");
    // Relies on the root being -1: -1 becomes 0, the new bone, and parent 0 becomes 1, where that
    // bone will stand. Done before the insertion, so that the new bone's own parent stays the
    // root.
    for (Bone& bone : scaled.bones) ++bone.parent;  // the root's children become the new bone's
    Bone turned;
    turned.name = kZUpBone;
    turned.parent = kRoot;
    turned.turn = Vec{90, 0, 0};
    turned.boxMin = {1, 0, 0};  // no box
    // Placed first, which also keeps every parent before its children.
    scaled.bones.insert(scaled.bones.begin(), turned);
    // The same shift as for the parents: a vertex on the root now belongs to the new bone and is
    // turned with it.
    for (Level& level : scaled.levels)
        for (Vertex& vertex : level.vertices) ++vertex.bone;
    // The new bone has no keys, but its empty list keeps the keys in step with the bones.
    for (Motion& motion : scaled.motions) motion.keys.insert(motion.keys.begin(), std::vector<Key>{});
    // y up becomes z up: (x, y, z) -> (x, -z, y).
    const Vec lo = scaled.boxMin, hi = scaled.boxMax;
    // Negating z swaps its ends, so the new lowest y comes from the old highest z. A box from (-1,
    // 0, -2) to (1, 4, 3) becomes (-1, -3, 0) to (1, 2, 4).
    scaled.boxMin = Vec{lo.x, -hi.z, lo.y};
    scaled.boxMax = Vec{hi.x, -lo.z, hi.y};
    return scaled;
}

}  // namespace actorsource
