/*
 * Checks the packing of angles, positions and vectors into bytes and words, the conversions
 * between angles, directions and rotations, and a few vector helpers. Most tests walk a table of
 * inputs with results worked out by hand; others run a conversion and its inverse over a whole
 * range and compare the ends. The random-vector tests replay the C runtime's generator from a
 * known seed, so they can predict both the vector and how many numbers a call consumes. That
 * generator is shared state, so a test seeds it again right before the call it examines. Outputs
 * are often pre-filled with values that cannot pass, to expose a result that was not written.
 */
#include "engine/Engine/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/crt/crt.h"
#include "tests/support/vecmath_expect.h"

// A named namespace: in a unity batch the helpers would meet other files' file-local names.
namespace anglestest {

using testsupport::ExpectNear;

// Besides being an input, NaN serves as the starting value of outputs: EXPECT_NEAR fails on it, so
// an output left unwritten cannot pass.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Returns a reference, so the tests both set and read one component by index; an axis other than 0
// or 1 means Z.
float& Component(kvVector3& v, int axis) { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; }

// ---- wire encodings ----

enum class Wire { Pitch, Yaw, Coordinate, VectorByte };

const char* WireName(Wire wire) {
    switch (wire) {
        case Wire::Pitch: return "pitch byte";
        case Wire::Yaw: return "yaw word";
        case Wire::Coordinate: return "coordinate word";
        case Wire::VectorByte: return "vector byte";
    }
    return "?";
}

// One row drives two separate checks: value must pack to encoded, and encoded must unpack to
// decoded. The second starts from the table and not from the packed result, so a broken encoder
// does not hide what the decoder does.
struct WireCase {
    Wire wire;
    float value;
    // Wide enough for a byte or a word. The ordinary rows are a floored, scaled value plus half
    // the field's range. Pitch 89 is 44.5 steps of 2 degrees, floored to 44, plus 128 gives 172.
    // Yaw -10 is -640 steps of 1/64 degree, plus 32768 gives 32128. Coordinate -1.5 floors to -2
    // and gives 32766. Vector byte 100 is 3 whole steps of 32, plus 128 gives 131. Vector bytes
    // clamp to 0 and 255 where the other kinds wrap.
    unsigned encoded;
    // The bias is taken off and the step multiplied back, so this is the lower edge of the step
    // and not the input: pitch byte 172 gives (172 - 128) * 2 = 88 for an input of 89.
    float decoded;
};

// The encodings every peer relies on, including the wrap of the low bits and, for values a
// float-to-int conversion cannot represent, the saturated results.
const WireCase kWireCases[] = {
    {Wire::Pitch, -90, 83, -90},
    {Wire::Pitch, 89, 172, 88},  // always to the step below
    {Wire::Pitch, 0, 128, 0},
    {Wire::Pitch, -0.5f, 127, -2},
    {Wire::Pitch, 254, 255, 254},
    {Wire::Pitch, 256, 0, -256},  // low 8 bits of 256
    {Wire::Pitch, -256, 0, -256},
    {Wire::Pitch, 2e9f, 128, 0},
    {Wire::Pitch, kNan, 0, -256},
    {Wire::Pitch, 1e30f, 255, 254},
    {Wire::Pitch, -1e30f, 0, -256},
    {Wire::Pitch, kInf, 255, 254},
    {Wire::Pitch, -kInf, 0, -256},

    {Wire::Yaw, -10, 32128, -10},
    {Wire::Yaw, 725, 33088, 5},
    {Wire::Yaw, -725, 32448, -5},  // the remainder keeps the sign of the yaw
    {Wire::Yaw, 0, 32768, 0},
    {Wire::Yaw, 0.015625f, 32769, 0.015625f},
    {Wire::Yaw, -0.01f, 32767, -0.015625f},
    {Wire::Yaw, 359.984375f, 55807, 359.984375f},
    {Wire::Yaw, 1e30f, 40448, 120},  // 1e30 as a float is 120 past a multiple of 360
    {Wire::Yaw, -1e30f, 25088, -120},
    {Wire::Yaw, kNan, 0, -512},
    {Wire::Yaw, kInf, 0, -512},  // the remainder of infinity is NaN
    {Wire::Yaw, -kInf, 0, -512},

    {Wire::Coordinate, -0.5f, 32767, -1},
    {Wire::Coordinate, 0.5f, 32768, 0},
    {Wire::Coordinate, 40000, 7232, -25536},  // no clamp: low 16 bits of 72768
    {Wire::Coordinate, -40000, 58304, 25536},
    {Wire::Coordinate, 0, 32768, 0},
    {Wire::Coordinate, -1.5f, 32766, -2},
    {Wire::Coordinate, -32768, 0, -32768},
    {Wire::Coordinate, 32767.5f, 65535, 32767},
    {Wire::Coordinate, 32768, 0, -32768},
    // Large values inside the 32-bit range keep their low bits; past it they saturate.
    {Wire::Coordinate, 2e9f, 5120, -27648},
    {Wire::Coordinate, -2e9f, 60416, 27648},
    {Wire::Coordinate, 2147450000.0f, 64640, 31872},
    {Wire::Coordinate, 2147483520.0f, 65535, 32767},
    {Wire::Coordinate, kNan, 0, -32768},
    {Wire::Coordinate, 1e30f, 65535, 32767},
    {Wire::Coordinate, -1e30f, 0, -32768},
    {Wire::Coordinate, kInf, 65535, 32767},
    {Wire::Coordinate, -kInf, 0, -32768},

    {Wire::VectorByte, 5000, 255, 4064},
    {Wire::VectorByte, -5000, 0, -4096},
    {Wire::VectorByte, 100, 131, 96},
    {Wire::VectorByte, 0, 128, 0},
    {Wire::VectorByte, -1, 127, -32},
    {Wire::VectorByte, 4064, 255, 4064},
    {Wire::VectorByte, 4096, 255, 4064},
    {Wire::VectorByte, -4096, 0, -4096},
    {Wire::VectorByte, kNan, 0, -4096},
    {Wire::VectorByte, 1e30f, 255, 4064},
    {Wire::VectorByte, -1e30f, 0, -4096},
    {Wire::VectorByte, kInf, 255, 4064},
    {Wire::VectorByte, -kInf, 0, -4096},
};

TEST(WireEncoding, EncodesAndDecodesEveryField) {
    for (const WireCase& c : kWireCases) {
        SCOPED_TRACE(testing::Message() << WireName(c.wire) << " of " << c.value);
        switch (c.wire) {
            case Wire::Pitch:
            case Wire::Yaw: {
                // The other angle sits at a value of its own, so a mixed-up field shows.
                const bool pitch = c.wire == Wire::Pitch;
                // The fixed partner values have known encodings: yaw 100 packs to 100 * 64 + 32768
                // = 39168, and pitch 45 packs to 22 + 128 = 150, which unpacks to 44. The roll of
                // 12 has no field to travel in.
                const kvVector3 angles{pitch ? c.value : 45.0f, pitch ? 100.0f : c.value, 12.0f};
                std::uint8_t pitchByte = 0;
                std::uint16_t yawWord = 0;
                PackAngles(&angles, &pitchByte, &yawWord);
                EXPECT_EQ(pitch ? pitchByte : yawWord, c.encoded);
                EXPECT_EQ(pitch ? yawWord : pitchByte, pitch ? 39168u : 150u);
                // Starting at 1 makes the later check on Z prove that unpacking writes a zero
                // roll, where a start of 0 would pass even if Z were left alone.
                kvVector3 back{1, 1, 1};
                UnpackAngles(pitch ? static_cast<std::uint8_t>(c.encoded) : std::uint8_t{150},
                             pitch ? std::uint16_t{39168} : static_cast<std::uint16_t>(c.encoded), &back);
                EXPECT_FLOAT_EQ(pitch ? back.X : back.Y, c.decoded);
                EXPECT_FLOAT_EQ(pitch ? back.Y : back.X, pitch ? 100.0f : 44.0f);
                EXPECT_EQ(back.Z, 0.0f);
                break;
            }
            case Wire::Coordinate: {
                // No coordinate row expects 1, neither as a word nor as a decoded value, so an
                // output that is not written fails.
                std::uint16_t word = 1;
                PackCoordinate16(c.value, &word);
                EXPECT_EQ(word, c.encoded);
                float value = 1;
                UnpackCoordinate16(static_cast<std::uint16_t>(c.encoded), &value);
                EXPECT_FLOAT_EQ(value, c.decoded);
                // A position packs each component the same way, into its own word.
                for (int axis = 0; axis < 3; ++axis) {
                    SCOPED_TRACE(testing::Message() << "position axis " << axis);
                    kvVector3 position{0, 0, 0};
                    Component(position, axis) = c.value;
                    std::uint16_t words[3] = {1, 1, 1};
                    PackPosition16(&position, &words[0], &words[1], &words[2]);
                    // The two axes left at zero must give 32768, the word for 0, which shows that
                    // a value does not spill into a neighbouring word.
                    for (int i = 0; i < 3; ++i) EXPECT_EQ(words[i], i == axis ? c.encoded : 32768u);
                    words[axis] = static_cast<std::uint16_t>(c.encoded);
                    kvVector3 back{1, 1, 1};
                    UnpackPosition16(words[0], words[1], words[2], &back);
                    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Component(back, i), i == axis ? c.decoded : 0.0f);
                }
                break;
            }
            case Wire::VectorByte:
                for (int axis = 0; axis < 3; ++axis) {
                    SCOPED_TRACE(testing::Message() << "axis " << axis);
                    kvVector3 v{0, 0, 0};
                    Component(v, axis) = c.value;
                    std::uint8_t bytes[3] = {1, 1, 1};
                    PackVectorBytes(&v, &bytes[0], &bytes[1], &bytes[2]);
                    // A zero component packs to 128, the middle of the byte, so the untouched axes
                    // are checked along with the one under test.
                    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes[i], i == axis ? c.encoded : 128u);
                    bytes[axis] = static_cast<std::uint8_t>(c.encoded);
                    kvVector3 back{1, 1, 1};
                    UnpackVectorBytes(bytes[0], bytes[1], bytes[2], &back);
                    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Component(back, i), i == axis ? c.decoded : 0.0f);
                }
                break;
        }
    }
}

// Both angles are negative and packed in one call: -90 gives -45 + 128 = 83, and -10 gives -640 +
// 32768 = 32128. The roll of 33 is lost, and the 7 waiting in Z must be replaced by 0.
TEST(WireEncoding, PitchAndYawTravelTogetherWithoutRoll) {
    const kvVector3 angles{-90, -10, 33};
    std::uint8_t pitch = 0;
    std::uint16_t yaw = 0;
    PackAngles(&angles, &pitch, &yaw);
    EXPECT_EQ(pitch, 83);
    EXPECT_EQ(yaw, 32128);
    kvVector3 back{7, 7, 7};
    UnpackAngles(pitch, yaw, &back);
    EXPECT_FLOAT_EQ(back.X, -90);
    EXPECT_FLOAT_EQ(back.Y, -10);
    EXPECT_EQ(back.Z, 0.0f);
}

// Whatever a peer decodes, encoding it again gives the same bits: the decode is the exact
// inverse of the encode on every value the field can hold.
TEST(WireEncoding, EveryFieldValueSurvivesDecodeAndEncode) {
    // The counter is wider than the field because a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would not end. The asserts stop at the first bad word instead of reporting thousands.
    for (unsigned w = 0; w <= 0xFFFF; ++w) {
        const auto word = static_cast<std::uint16_t>(w);
        float value;
        UnpackCoordinate16(word, &value);
        std::uint16_t again;
        PackCoordinate16(value, &again);
        ASSERT_EQ(again, word) << "coordinate word " << w;

        // Yaws of a full turn or more are folded by the remainder, so only those below.
        kvVector3 angles;
        UnpackAngles(128, word, &angles);
        // Decoded yaws start at -512, and word 0 shows the fold: -512 leaves a remainder of -152,
        // which packs to 23040 and not to 0. The words that pass this condition run from 9729 to
        // 55807.
        if (std::fabs(angles.Y) < 360.0f) {
            std::uint8_t pitch;
            PackAngles(&angles, &pitch, &again);
            ASSERT_EQ(again, word) << "yaw word " << w;
            ASSERT_EQ(pitch, 128);
        }
    }
    for (unsigned b = 0; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        kvVector3 angles;
        UnpackAngles(byte, 32768, &angles);
        std::uint8_t pitch;
        std::uint16_t yaw;
        PackAngles(&angles, &pitch, &yaw);
        ASSERT_EQ(pitch, byte) << "pitch byte " << b;

        kvVector3 v;
        // The other two bytes hold the middle and the top of the range, 0 and 4064 once decoded,
        // so swapped components would show.
        UnpackVectorBytes(byte, 128, 255, &v);
        std::uint8_t x, y, z;
        PackVectorBytes(&v, &x, &y, &z);
        ASSERT_EQ(x, byte) << "vector byte " << b;
        ASSERT_EQ(y, 128);
        ASSERT_EQ(z, 255);
    }
}

// ---- angles and directions ----

TEST(Direction, AnglesToDirectionFollowsTheAxisConventions) {
    // The rows fit (-sin yaw * cos pitch, sin pitch, -cos yaw * cos pitch): yaw 0 looks along -Z,
    // yaw 90 along -X, and positive pitch looks up. At pitch 90 the cosine is zero, so the yaw of
    // 37 leaves no trace. A yaw of 720 acts like 0.
    const struct {
        float pitch, yaw;
        kvVector3 direction;
    } cases[] = {
        {0, 0, {0, 0, -1}},
        {0, 90, {-1, 0, 0}},
        {0, 180, {0, 0, 1}},
        {0, -90, {1, 0, 0}},
        {90, 37, {0, 1, 0}},
        {-90, 0, {0, -1, 0}},
        {30, 45, {-0.8660254f * 0.70710678f, 0.5f, -0.8660254f * 0.70710678f}},
        {-45, 720, {0, -0.70710678f, -0.70710678f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        kvVector3 d;
        AnglesToDirection(c.pitch, c.yaw, &d);
        ExpectNear(d, c.direction);
    }
}

// Expected yaws lie from -90 up to, but not including, 270. The seam is at +X: exactly sideways
// reads as -90, while a Z of 0.0002 gives 270 - 0.01146 = 269.98854, almost a full turn away as a
// number though nearly the same direction. A vertical direction has no yaw of its own, so its
// result comes from the sideways rule, which looks only at the sign of X.
TEST(Direction, DirectionToAnglesHandlesVerticalAndAxisDirections) {
    const struct {
        kvVector3 direction;
        float pitch, yaw;
    } cases[] = {
        {{0, 0, -1}, 0, 0},
        {{-1, 0, 0}, 0, 90},
        {{1, 0, 0}, 0, -90},
        {{0, 0, 1}, 0, 180},
        {{0, 1, 0}, 90, 90},  // X is not > 0
        {{0, -1, 0}, -90, 90},
        {{0.00005f, 0.00001f, 0}, 90, -90},  // horizontal part under the threshold: vertical
        {{0.00005f, 0, 0}, -90, -90},        // ... and Y not > 0 counts as down
        {{0, 3, -3}, 45, 0},                 // need not be unit
        {{-2, 0, -2}, 0, 45},
        {{2, 0, 2}, 0, 225},
        {{1, 0, 0.00005f}, 0, -90},  // Z inside the threshold: straight sideways
        {{-1, 0, -0.00009f}, 0, 90},
        {{1, 0, 0.0002f}, 0, 269.98854f},  // just outside it the arctangent decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction.X << ", " << c.direction.Y << ", "
                                        << c.direction.Z);
        float pitch = kNan, yaw = kNan;
        DirectionToAngles(&c.direction, &pitch, &yaw);
        EXPECT_NEAR(pitch, c.pitch, 1e-3f);
        EXPECT_NEAR(yaw, c.yaw, 1e-3f);
    }
}

// The ranges stay where the inverse is unique. Pitch stops at 85 because yaw cannot be recovered
// from a vertical direction, and yaw runs from -90 to 260, inside the span DirectionToAngles
// returns, so the angles compare directly without allowing for a full turn.
TEST(Direction, DirectionToAnglesInvertsAnglesToDirection) {
    for (int pitch = -85; pitch <= 85; pitch += 5) {
        for (int yaw = -90; yaw < 270; yaw += 10) {
            SCOPED_TRACE(testing::Message() << "pitch " << pitch << " yaw " << yaw);
            kvVector3 d;
            AnglesToDirection(static_cast<float>(pitch), static_cast<float>(yaw), &d);
            EXPECT_NEAR(kvVector3_Length(&d), 1.0f, 1e-5f);
            float p, y;
            DirectionToAngles(&d, &p, &y);
            EXPECT_NEAR(p, pitch, 1e-3f);
            EXPECT_NEAR(y, yaw, 1e-3f);
        }
    }
}

// The rotation the game builds from view angles: roll about the view axis first, then pitch,
// then yaw.
kvTransform ViewTransform(float pitch, float yaw, float roll) {
    kvTransform t;
    // Rotations do not commute, so these three calls must keep their order; the tests below expect
    // GetTransformAngles to undo exactly this sequence.
    kvTransform_SetRotationZ(&t, Radians(roll));
    kvTransform_RotateX(&t, Radians(pitch));
    kvTransform_RotateY(&t, Radians(yaw));
    return t;
}

TEST(TransformAngles, GivesBackTheAnglesTheRotationWasBuiltFrom) {
    // Roll comes back in the same span as yaw, so -80 stays as it is while -135 is reported as
    // -135 + 360 = 225.
    const struct {
        float roll, expectedRoll;
    } rolls[] = {{0, 0}, {-80, -80}, {30, 30}, {135, 135}, {-135, 225}, {180, 180}};
    for (float pitch : {-60.0f, -20.0f, 0.0f, 35.0f, 80.0f}) {
        for (float yaw : {-80.0f, 0.0f, 45.0f, 135.0f, 200.0f, 260.0f}) {
            for (const auto& r : rolls) {
                SCOPED_TRACE(testing::Message() << "pitch " << pitch << " yaw " << yaw << " roll " << r.roll);
                kvTransform t = ViewTransform(pitch, yaw, r.roll);
                t.Translation = {500, -20, 3};  // ignored
                float p = kNan, y = kNan, roll = kNan;
                GetTransformAngles(&t, &p, &y, &roll);
                EXPECT_NEAR(p, pitch, 1e-3f);
                EXPECT_NEAR(y, yaw, 1e-3f);
                EXPECT_NEAR(roll, r.expectedRoll, 1e-2f);
            }
        }
    }
}

// At these pitches many pairs of yaw and roll describe one rotation, so the test does not compare
// them with the inputs. It requires numbers that are not NaN and checks that they rebuild the same
// matrix.
TEST(TransformAngles, LookingStraightUpOrDownGivesNinetyAndKeepsTheRotation) {
    for (float pitch : {90.0f, -90.0f}) {
        for (float yaw : {0.0f, 70.0f, -150.0f}) {
            for (float roll : {0.0f, 25.0f, -60.0f}) {
                SCOPED_TRACE(testing::Message() << "pitch " << pitch << " yaw " << yaw << " roll " << roll);
                const kvTransform t = ViewTransform(pitch, yaw, roll);
                float p = kNan, y = kNan, r = kNan;
                GetTransformAngles(&t, &p, &y, &r);
                // Exact equality: the pitch must be 90 or -90 itself, not an arcsine result close
                // to it.
                EXPECT_EQ(p, pitch);
                ASSERT_FALSE(std::isnan(y));
                ASSERT_FALSE(std::isnan(r));
                // Yaw and roll turn about the same axis here; together they still rebuild it.
                const kvTransform rebuilt = ViewTransform(p, y, r);
                // Walks the rotation as nine consecutive floats starting at AX, so it depends on
                // those members staying adjacent and first in that order; the translation is not
                // looked at.
                const float* a = &rebuilt.AX;
                const float* e = &t.AX;
                for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], e[i], 1e-4f) << "element " << i;
            }
        }
    }
}

// ---- vector helpers ----

TEST(PerpendicularAxes, SideAndUpAreUnitAndAcrossTheDirection) {
    // The rows fit a side of normalised (Z, 0, -X) and an up of direction cross side. For (3, 0,
    // 4) the side is (4, 0, -3) / 5, the cross product is (0, 5, 0), and the function returns that
    // 5 before scaling up to unit length. Straight up or down would make (Z, 0, -X) zero, hence
    // the fixed side (0, 0, -1) there.
    const struct {
        kvVector3 direction, side, up;
        float length;
    } cases[] = {
        {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, 1},
        {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}, 1},
        {{0, 0, -2}, {-1, 0, 0}, {0, 1, 0}, 2},  // the length is the up vector's before normalising
        {{3, 0, 4}, {0.8f, 0, -0.6f}, {0, 1, 0}, 5},
        // Nearly vertical: the fixed side, not the normalised (Z, 0, -X).
        {{0.004f, 1, 0.004f}, {0, 0, -1}, {-1 / std::sqrt(1.000016f), 0.004f / std::sqrt(1.000016f), 0},
         std::sqrt(1.000016f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction.X << ", " << c.direction.Y << ", "
                                        << c.direction.Z);
        kvVector3 side{9, 9, 9}, up{9, 9, 9};
        EXPECT_NEAR(GetPerpendicularAxes(&c.direction, &side, &up), c.length, 1e-5f);
        ExpectNear(side, c.side);
        ExpectNear(up, c.up);
    }

    // A direction with no special alignment and not of unit length: only the properties are
    // checked, that both axes are unit and that the three are mutually perpendicular.
    const kvVector3 d{0.3f, -0.7f, 2.5f};
    kvVector3 side, up;
    GetPerpendicularAxes(&d, &side, &up);
    EXPECT_NEAR(kvVector3_Length(&side), 1, 1e-5f);
    EXPECT_NEAR(kvVector3_Length(&up), 1, 1e-5f);
    EXPECT_NEAR(kvVector3_DotProduct(&side, &d), 0, 1e-5f);
    EXPECT_NEAR(kvVector3_DotProduct(&up, &d), 0, 1e-5f);
    EXPECT_NEAR(kvVector3_DotProduct(&side, &up), 0, 1e-5f);
}

// Records what the generator yields after a seed. It leaves the generator advanced by count
// numbers, so callers seed again before the function they test.
std::vector<int> RandSequence(unsigned seed, int count) {
    crt::srand(seed);
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(crt::rand());
    return values;
}

// The vector of the given try as the C runtime's sequence from the seed gives it.
kvVector3 Draw(const std::vector<int>& sequence, int attempt, int range) {
    // A try uses three numbers in the order X, Y, Z and maps them to a span around zero: range 10
    // gives -5 to 4, range 21 gives -10 to 10, range 2 gives -1 or 0, and range 1 gives only 0.
    const auto c = [&](int i) { return static_cast<float>(sequence[3 * attempt + i] % range - (range >> 1)); };
    return {c(0), c(1), c(2)};
}

// A range of zero would be a division by zero in the remainder, so the call must return early. The
// 7, 8, 9 show that nothing is written, and the next number being the first of the sequence shows
// that none was drawn.
TEST(RandomHemisphere, RangeZeroWritesNothingAndDrawsNothing) {
    const std::vector<int> sequence = RandSequence(77, 1);
    crt::srand(77);
    const kvVector3 normal{0, 1, 0};
    kvVector3 out{7, 8, 9};
    RandomVectorInHemisphere(&normal, &out, 0);
    EXPECT_EQ(out.X, 7);
    EXPECT_EQ(out.Y, 8);
    EXPECT_EQ(out.Z, 9);
    EXPECT_EQ(crt::rand(), sequence[0]);
}

// Any number modulo 1 is 0, and the zero vector has a dot product of 0 with any normal, including
// a zero one. It is therefore accepted at the first try.
TEST(RandomHemisphere, RangeOneIsAlwaysTheZeroVector) {
    const std::vector<int> sequence = RandSequence(5, 4);
    crt::srand(5);
    for (const kvVector3 normal : {kvVector3{0, 1, 0}, kvVector3{-1, -1, -1}, kvVector3{0, 0, 0}}) {
        kvVector3 out{7, 8, 9};
        RandomVectorInHemisphere(&normal, &out, 1);
        EXPECT_EQ(out.X, 0);
        EXPECT_EQ(out.Y, 0);
        EXPECT_EQ(out.Z, 0);
    }
    // Each call took one try: three numbers.
    crt::srand(5);
    const kvVector3 normal{0, 1, 0};
    kvVector3 out;
    RandomVectorInHemisphere(&normal, &out, 1);
    EXPECT_EQ(crt::rand(), sequence[3]);
}

// The expected vector doubles as the normal: its dot product with itself cannot be negative, so
// the first try must be accepted and the fourth number of the sequence comes next.
TEST(RandomHemisphere, FirstAcceptedDrawFollowsTheRandSequence) {
    const int range = 10;
    const std::vector<int> sequence = RandSequence(12345, 4);
    const kvVector3 expected = Draw(sequence, 0, range);
    crt::srand(12345);
    kvVector3 out;
    RandomVectorInHemisphere(&expected, &out, range);  // a vector never points away from itself
    EXPECT_EQ(out.X, expected.X);
    EXPECT_EQ(out.Y, expected.Y);
    EXPECT_EQ(out.Z, expected.Z);
    EXPECT_EQ(crt::rand(), sequence[3]);
}

// With range 2 every component is -1 or 0, so against (1, 1, 1) only the zero vector is
// accepted: the seeds below are found from the sequence itself.
TEST(RandomHemisphere, RedrawsAwayPointingVectorsAndGivesUpAfterTwentyTries) {
    const int range = 2;
    const kvVector3 normal{1, 1, 1};
    bool sawRedraw = false, sawGiveUp = false;
    // Looks for one seed whose first tries are rejected before one succeeds, and one whose twenty
    // tries all fail. A try succeeds about once in eight, so both turn up early in the search.
    for (unsigned seed = 1; seed < 5000 && !(sawRedraw && sawGiveUp); ++seed) {
        // Twenty tries of three numbers, plus one more to compare with the number that follows the
        // call.
        const std::vector<int> sequence = RandSequence(seed, 61);
        int accepted = -1;
        for (int attempt = 0; attempt < 20 && accepted < 0; ++attempt) {
            const kvVector3 v = Draw(sequence, attempt, range);
            if (kvVector3_DotProduct(&v, &normal) >= 0) accepted = attempt;
        }
        // Skips seeds accepted at once, which show nothing new, and seeds of a kind already
        // checked.
        if (accepted == 0 || (accepted > 0 && sawRedraw) || (accepted < 0 && sawGiveUp)) continue;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " accepted try " << accepted);
        // On giving up, the twentieth vector is the one that stays, so the expected result is the
        // last try in both outcomes.
        const int tries = accepted < 0 ? 20 : accepted + 1;
        const kvVector3 expected = Draw(sequence, tries - 1, range);
        crt::srand(seed);
        kvVector3 out{7, 8, 9};
        RandomVectorInHemisphere(&normal, &out, range);
        EXPECT_EQ(out.X, expected.X);
        EXPECT_EQ(out.Y, expected.Y);
        EXPECT_EQ(out.Z, expected.Z);
        // The next number tells how many tries were made: after a third-try success nine are used
        // up and index 9 follows; after giving up it is index 60.
        EXPECT_EQ(crt::rand(), sequence[3 * tries]);
        if (accepted < 0) {
            EXPECT_LT(kvVector3_DotProduct(&out, &normal), 0);  // the last draw stays, pointing away
            sawGiveUp = true;
        } else {
            ExpectNear(out, {0, 0, 0});
            sawRedraw = true;
        }
    }
    // Without these two checks the test would pass silently if the search met neither kind of
    // seed.
    EXPECT_TRUE(sawRedraw);
    EXPECT_TRUE(sawGiveUp);
}

// Range 21 is odd, so the grid is symmetric, -10 to 10. The fixed seed makes the 500 draws
// repeatable; a call that gave up after twenty tries would break the first assertion.
TEST(RandomHemisphere, StaysOnTheNormalsSideOnTheIntegerGrid) {
    crt::srand(2024);
    const kvVector3 normal{0.3f, -0.5f, 0.8f};
    for (int i = 0; i < 500; ++i) {
        kvVector3 v;
        RandomVectorInHemisphere(&normal, &v, 21);
        ASSERT_GE(kvVector3_DotProduct(&v, &normal), 0) << "draw " << i;
        for (float c : {v.X, v.Y, v.Z}) {
            ASSERT_EQ(c, std::floor(c));
            ASSERT_GE(c, -10);
            ASSERT_LE(c, 10);
        }
    }
}

// The result is v - normal * (v . normal) * factor, with small components then set to zero. For
// (2, 0, 0) against (0.6, 0.8, 0) the dot product is 1.2, giving (2 - 0.72, -0.96, 0) = (1.28,
// -0.96, 0). The snap limit lies between the 0.05 that vanishes and the 0.15 that stays. Factor 0
// leaves the vector alone.
TEST(ClipToPlane, RemovesTheScaledNormalPartAndZeroesSmallComponents) {
    const struct {
        kvVector3 v, normal;
        float factor;
        kvVector3 expected;
    } cases[] = {
        {{1, -1, 0}, {0, 1, 0}, 1, {1, 0, 0}},
        {{1, -1, 0}, {0, 1, 0}, 0.5f, {1, -0.5f, 0}},
        {{1, -1, 0.05f}, {0, 1, 0}, 1, {1, 0, 0}},  // small component snapped
        {{1, -1, -0.15f}, {0, 1, 0}, 1, {1, 0, -0.15f}},
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 1, {0, 0, 0}},   // straight into the plane
        {{2, 0, 0}, {0.6f, 0.8f, 0}, 1, {1.28f, -0.96f, 0}},
        {{1, -1, 0}, {0, 1, 0}, 0, {1, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vector " << c.v.X << ", " << c.v.Y << ", " << c.v.Z << " factor "
                                        << c.factor);
        kvVector3 out{9, 9, 9};
        ClipVectorToPlane(&c.v, &c.normal, &out, c.factor);
        ExpectNear(out, c.expected);
        // In place, with the output being either input.
        kvVector3 v = c.v;
        // Writing over an input is allowed, so the function must not read a component again after
        // storing its result there.
        ClipVectorToPlane(&v, &c.normal, &v, c.factor);
        ExpectNear(v, c.expected);
        kvVector3 n = c.normal;
        ClipVectorToPlane(&c.v, &n, &n, c.factor);
        ExpectNear(n, c.expected);
    }
}

// The limit itself survives: with epsilon 0.1, both 0.1 and -0.1 stay while 0.0999 becomes 0. It
// follows that epsilon 0 changes nothing, however small the component.
TEST(SnapSmall, ZeroesOnlyComponentsStrictlyInsideEpsilon) {
    const struct {
        kvVector3 v;
        float epsilon;
        kvVector3 expected;
    } cases[] = {
        {{0.05f, -0.05f, 0.5f}, 0.1f, {0, 0, 0.5f}},
        {{0.1f, -0.1f, 0.0999f}, 0.1f, {0.1f, -0.1f, 0}},
        {{1e-7f, -1e-7f, 2}, 0, {1e-7f, -1e-7f, 2}},
        {{-3, 2.9f, 3.1f}, 3, {-3, 0, 3.1f}},
    };
    for (const auto& c : cases) {
        kvVector3 v = c.v;
        SnapSmallComponents(&v, c.epsilon);
        EXPECT_EQ(v.X, c.expected.X);
        EXPECT_EQ(v.Y, c.expected.Y);
        EXPECT_EQ(v.Z, c.expected.Z);
    }
    // Comparisons with NaN are false, so a NaN component is not mistaken for a small one, and it
    // does not stop the others from being handled.
    kvVector3 v{kNan, 0.01f, 5};
    SnapSmallComponents(&v, 1);
    EXPECT_TRUE(std::isnan(v.X));
    EXPECT_EQ(v.Y, 0);
    EXPECT_EQ(v.Z, 5);
}

}  // namespace anglestest
