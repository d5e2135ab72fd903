// The custom-effect script language: expressions compiled into prefix items and
// evaluated against a handle, the element reader and its errors, when an element emits
// for a trigger window, and what each element kind hands the world.
#include "fx/customeffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fx/fxscriptmgr.h"
#include "fx/particlesys.h"
#include "host/exception.h"
#include "host/parser.h"
#include "tests/support/camerashakes.h"
#include "tests/support/fxprobe.h"
#include "tests/support/shotworld.h"

namespace {

// Feeds script text through the effect chain and checks it at three depths. The token holder below
// owns the parsed chain of tokens, and a separate cursor walks it while an expression or a whole
// script is compiled. One fixture compiles and evaluates against a bare chain and a handle filled
// by hand. The next loads a script, runs it over one time window and reads the emissions from a
// probe. The last plays scripts by name in a world and inspects the particles, recorded effects
// and camera shakes. Both of these need CreateEffectChain called before a script is loaded.
struct customeffect_test_Tokens {
    // The parser is gone when the constructor returns, while the tokens stay alive until the
    // destructor releases them. They are split at the chain's own delimiters, so a test sees the
    // same tokens as a real script.
    explicit customeffect_test_Tokens(const std::string& text) {
        PARSER parser;
        head = parser.ParseString(text.c_str(), CUSTOMEFFECTCHAIN::Delimiters);
    }
    ~customeffect_test_Tokens() {
        if (head) head->DeleteChain();
    }
    TOKEN* head = nullptr;
};

class ScriptLanguage : public ::testing::Test {
protected:
    // The expression compiled as an argument (up to its ",") and evaluated.
    FXITEM Value(const std::string& text, OPSTACK* compiled = nullptr) {
        // The added comma gives Parse its terminator. Parse moves the cursor, which must end on a
        // token rather than on null, while tokens.head keeps the start of the chain for its
        // release.
        customeffect_test_Tokens tokens(text + " ,");
        const TOKEN* at = tokens.head;
        OPSTACK local(&chain);
        // A caller that passes its own stack can inspect the compiled items afterwards; otherwise
        // the local one is discarded with the call.
        OPSTACK& op = compiled ? *compiled : local;
        op.Parse(at, ",");
        EXPECT_NE(at, nullptr) << text;
        FXITEM result;
        op.Evaluate(result, handle);
        return result;
    }
    std::string ErrorOf(const std::string& script) {
        customeffect_test_Tokens tokens(script);
        try {
            // Only the outcome matters here, so a parsed element is dropped at once. An empty
            // string therefore means that the script was accepted.
            chain.ParseEffect(tokens.head);
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        return "";
    }
    CUSTOMEFFECTCHAIN chain;
    FXHANDLE handle;
};

TEST_F(ScriptLanguage, ExpressionsSplitAtTheirLeftmostLoosestOperator) {
    // Splitting at the leftmost operator groups equal operators to the right: "8 - 2 - 1" is 8 -
    // (2 - 1) = 7, not 5, and "8 / 4 / 2" is 8 / (4 / 2) = 4. Scripts depend on these results, so
    // a change to the usual left grouping would alter them.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"2 * 3 + 4", 10.0f}, {"2 * (3 + 4)", 14.0f}, {"8 - 2 - 1", 7.0f}, {"8 / 4 / 2", 4.0f},
        {"- 5", -5.0f},       {"- 2 * 1.5", -3.0f},   {"TYPE(7)", 7.0f},   {"VecY(POS(1, 2 + 1, 3))", 3.0f},
        {"Sin(0) + Cos(0)", 1.0f},                    {"Random(0)", 0.0f}, {"Random(1)", 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Value(c.text).Number(), c.value) << c.text;

    OPSTACK op(&chain);
    Value("2 * 3 + 4", &op);
    // Prefix order puts each operator before its operands: + * 2 3 4. The split at + comes first,
    // so its item leads and the product follows as its left operand.
    const std::uint8_t types[] = {FXITEM::OperatorItem, FXITEM::OperatorItem, FXITEM::NumberItem, FXITEM::NumberItem,
                                  FXITEM::NumberItem};
    ASSERT_EQ(op.GetCount(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(op.GetAt(i).type, types[i]) << i;
    EXPECT_EQ(op.GetAt(0).value.index, 0) << "+ over (* over 2 and 3) and 4";
    EXPECT_EQ(op.GetAt(1).value.index, 2);
    OPSTACK negative(&chain);
    Value("- 5", &negative);
    // A leading minus compiles as a subtraction from zero, giving three items: the operator, a
    // zero item and 5.
    ASSERT_EQ(negative.GetCount(), 3u);
    EXPECT_EQ(negative.GetAt(1).type, FXITEM::ZeroItem);
}

TEST_F(ScriptLanguage, BuiltInsReadTheHandleAndMakeVectorsColoursAndTexts) {
    // The vectors and times differ from one another, so a built-in that reads the wrong field of
    // the handle gives a wrong number.
    handle.position = {10, 20, 30};
    handle.from = {1, 2, 3};
    handle.nextPoint = {4, 6, 8};
    handle.direction = {0, 0, -1};
    handle.side = {1, 0, 0};
    handle.up = {0, 1, 0};
    handle.progress = 0.25f;
    handle.emissionTime = 7.5f;
    handle.step = 0.125f;
    // With this frame, a ring point is its centre plus up times cos(angle) times the second
    // argument, plus side times sin(angle) times the third: angle 0 gives Y 20 + 2 = 22, and a
    // quarter turn from the start gives X 1 + 3 = 4. GetRingPosDelta leaves the centre out, hence
    // 5. GetOffsetPos goes against side and direction but along up: 10 - 1, 20 + 2, and 30 + 3
    // because direction is -Z.
    const struct {
        const char* text;
        float value;
    } numbers[] = {
        {"Time()", 0.25f},  {"TimeAbs()", 7.5f},  {"TimeDelta()", 0.125f}, {"PosY()", 20},   {"StartPosZ()", 3},
        {"EndPosX()", 4},   {"DirZ()", -1},       {"VecX(GetPos())", 10},   {"VecZ(GetDir())", -1},
        {"VecX(GetRingPos(0, 2, 3))", 10},        {"VecY(GetRingPos(0, 2, 3))", 22},
        {"VecX(GetStartRingPos(1.5707964, 2, 3))", 4},   {"VecY(GetEndRingPos(0, 2, 3))", 8},
        {"VecY(GetRingPosDelta(0, 5))", 5},       {"VecX(GetEndRingPosDelta(1.5707964, 5))", 8},
        {"VecX(GetOffsetPos(1, 2, 3))", 9},       {"VecY(GetOffsetPos(1, 2, 3))", 22},
        {"VecZ(GetOffsetPos(1, 2, 3))", 33},
    };
    for (const auto& c : numbers) EXPECT_NEAR(Value(c.text).Number(), c.value, 1e-5f) << c.text;

    // Channels lose their fraction and keep the low 8 bits instead of being clamped: 300 - 256 =
    // 44, -1 becomes 255 and 7.9 becomes 7.
    const FXITEM colour = Value("COLORRGBA(300, 255, 0 - 1, 7.9)");
    EXPECT_EQ(colour.type, FXITEM::ColourItem);
    EXPECT_EQ(colour.data[0], 44) << "the low 8 bits of 300";
    EXPECT_EQ(colour.data[1], 255);
    EXPECT_EQ(colour.data[2], 255);
    EXPECT_EQ(colour.data[3], 7);
    // A quoted text longer than its item can hold is cut to 47 characters, not refused.
    const FXITEM text = Value(std::string("\"") + std::string(60, 'x') + "\"");
    EXPECT_EQ(text.type, FXITEM::TextItem);
    EXPECT_EQ(std::strlen(text.Str()), 47u);
    // Random is sampled many times because one draw proves little. A negative argument does not
    // mirror the range: -10 yields 10 + 2k for k from 0 to 9, so even numbers from 10 to 28. A
    // positive 3 yields 0, 1 or 2.
    for (int i = 0; i < 200; ++i) {
        const float r = Value("Random(0 - 10)").Number();
        EXPECT_TRUE(r >= 10 && r <= 28 && static_cast<int>(r) % 2 == 0) << r;
        const float k = Value("Random(3)").Number();
        EXPECT_TRUE(k == 0 || k == 1 || k == 2) << k;
    }
}

TEST_F(ScriptLanguage, MalformedScriptsNameWhatIsWrong) {
    // The two SOUND scripts show one rule from both sides. The ')' that closes a group at the end
    // of an argument also ends the argument list, so a following comma stands where ';' is
    // expected, while "SOUND((1 + 2);" is complete.
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"[0, 1, 0] PARTICLE();", "PARSER : GetType() of an empty OPSTACK"},
        {"[0, 1, 0] SPARKLE(1);", "PARSER : Unknown effect name"},
        {"[0, 1", "PARSER : Unexpected end of token list"},
        {"[0, 1,", "PARSER : Unexpected token"},
        {"[a, 1, 0] PARTICLE(1);", "PARSER : Unexpected data type, expected value"},
        {"[0 1, 0] PARTICLE(1);", "PARSER : Expected string not found"},
        {"[0, 1, 0] 5(1);", "PARSER : Unexpected data type, expected string"},
        {"[0, 1, 0] PARTICLE(1, 2", "PARSER : Unexpected end of token"},
        {"[0, 1, 0] PARTICLE(1) [", "PARSER : Expected string not found"},
        {"[0, 1, 0] PARTICLE(Sin 1);", "PARSER : Expected string not found"},
        {"[0, 1, 0] SOUND((1 + 2), 4, 5, 6);", "PARSER : Expected string not found"},
        {"[0, 1, 0] PARTICLE(1);", ""},
        {"[0, 1, 0] SOUND((1 + 2);", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.script), c.error) << c.script;

    // Nesting deep enough to exhaust the stack is refused.
    const std::string deep = "[0, 1, 0] PARTICLE(" + std::string(5000, '(') + "1" + std::string(5000, ')') + ");";
    EXPECT_EQ(ErrorOf(deep), "PARSER : Expression nested too deeply");
    // No parenthesis is needed to nest deeply: the leftmost minus takes the whole remainder as its
    // right operand, so each added term goes one level deeper.
    std::string chained = "[0, 1, 0] PARTICLE(1";
    for (int i = 0; i < 5000; ++i) chained += " - 1";
    EXPECT_EQ(ErrorOf(chained + ");"), "PARSER : Expression nested too deeply");
}

TEST_F(ScriptLanguage, ElementsKeepTheirBracketAndTheirSlotsOnly) {
    // The script covers an element with one argument too many, one whose group closes the list
    // early, a plain one, and loose words after the last semicolon.
    customeffect_test_Tokens tokens(
        "[0.5, -1, 3] PARTICLE(1, 2, 3, 4, 5, 6, 7, 8, 9); [-2, 4, 0.25] SOUND((1 + 2); [0,1,0] QUAKE(1); x y");
    const std::unique_ptr<CUSTOMEFFECT> first = chain.ParseEffect(tokens.head);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "PARTICLE");
    EXPECT_EQ(first->start, 0.5f);
    EXPECT_EQ(first->end, -1.0f);
    EXPECT_EQ(first->interval, 3.0f);
    // Nine arguments are written and eight slots exist. Slot 7 holding 8 shows that the extra one
    // does not push out or overwrite an earlier one.
    EXPECT_EQ(first->GetArgCount(), 8);
    ASSERT_NE(first->GetArg(7), nullptr);
    EXPECT_EQ(first->GetArg(7)->GetAt(0).value.number, 8.0f) << "the ninth is compiled and dropped";
    const CUSTOMEFFECT* sound = first->GetNext();
    ASSERT_NE(sound, nullptr);
    EXPECT_STREQ(sound->GetName(), "SOUND");
    EXPECT_EQ(sound->start, -2.0f);
    ASSERT_NE(sound->GetArg(0), nullptr);
    EXPECT_EQ(sound->GetArg(1), nullptr) << "the group's ')' ended the list";
    FXITEM three;
    // The early end costs the argument nothing: its stack still holds the full sum, 1 + 2.
    sound->GetArg(0)->Evaluate(three, handle);
    EXPECT_EQ(three.Number(), 3.0f);
    ASSERT_NE(sound->GetNext(), nullptr);
    EXPECT_EQ(sound->GetNext()->GetNext(), nullptr) << "what follows the last ';' is ignored";
}

TEST_F(ScriptLanguage, EvaluationNeverReadsPastTheExpression) {
    // With no items there is neither a type to report nor a value to compute, and both calls throw
    // instead of returning a default.
    OPSTACK empty(&chain);
    EXPECT_THROW(empty.GetType(), EXCEPTION);
    FXITEM result;
    EXPECT_THROW(empty.Evaluate(result, handle), EXCEPTION);
    // This stack is built by hand, so no parser stands between the missing operand and Evaluate,
    // which has to notice the end of the items itself.
    OPSTACK shortOfOne(&chain);
    FXITEM function;
    function.type = FXITEM::FunctionItem;
    function.value.index = 10;  // Sin, one operand
    shortOfOne.Push(function);
    EXPECT_THROW(shortOfOne.Evaluate(result, handle), EXCEPTION);
    // Each short function takes the next as its operand: a long run of them is refused
    // before it exhausts the stack.
    std::string run = "[0, -1, 1] PARTICLE(";
    for (int i = 0; i < 20000; ++i) run += "Sin() ";
    customeffect_test_Tokens tokens(run + ");");
    const std::unique_ptr<CUSTOMEFFECT> shorts = chain.ParseEffect(tokens.head);
    ASSERT_NE(shorts, nullptr);
    // All 20000 functions sit as a flat run in one argument, which shows that parsing accepts them
    // and that the refusal comes from the evaluation.
    ASSERT_EQ(shorts->GetArg(0)->GetCount(), 20000u);
    EXPECT_THROW(shorts->GetArg(0)->Evaluate(result, handle), EXCEPTION);
    // Colours are results, made while evaluating. As an input item the type is unknown, and the
    // message is compared so that another exception cannot pass for this one.
    OPSTACK badType(&chain);
    FXITEM colour;
    colour.type = FXITEM::ColourItem;
    badType.Push(colour);
    try {
        badType.Evaluate(result, handle);
        ADD_FAILURE() << "a colour item is not a compiled item";
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "OPSTACK::GetItem: Unexpected Type in OpStack");
    }
}

// ---- scheduling, through the chain's emission seam

class ScriptTiming : public ::testing::Test {
protected:
    ScriptTiming() { FXSCRIPTMGR::CreateEffectChain(&registry); }
    // The emissions of one trigger of the script.
    std::vector<testsupport::FxEmission> Trigger(const std::string& script, float start, float length,
                                                 float timeBase = 0.0f) {
        // Each call loads the text as a script of its own, so the result depends on the given
        // window and not on earlier triggers.
        const std::int32_t id = registry.GetEffectChain()->LoadScriptText(script.c_str());
        EXPECT_GE(id, 0) << script;
        FXHANDLE handle;
        handle.scriptId = id;
        handle.timeBase = timeBase;
        // The probe keeps collecting across calls; without this, the emissions of an earlier
        // trigger would be counted again.
        probe.emissions.clear();
        handle.windowStart = start;
        handle.windowLength = length;
        // The segment runs from X 0 to X 10 over the window, so an emission's X divided by 10 is
        // the fraction of the window at which it happened.
        handle.from = {0, 0, 0};
        handle.to = {10, 0, 0};
        registry.GetEffectChain()->Execute(nullptr, &handle);
        return probe.emissions;
    }
    // Members are built in this order and destroyed in reverse: the registry holds the address of
    // the context and the probe refers to the registry.
    HOSTCONTEXT context{};
    FXSCRIPTMGR registry{&context};
    testsupport::FxProbe probe{registry};
};

TEST_F(ScriptTiming, AOneShotElementEmitsItsCountOnceItsStartIsInTheWindow) {
    // An end of -1 marks the one-shot form, in which the third number is a count and not an
    // interval. Here three emissions share time 0.5, half of the window from 0 to 1, hence X 5.
    const char* script = "[0.5, -1, 3] PARTICLE(1);";
    const auto hit = Trigger(script, 0.0f, 1.0f);
    ASSERT_EQ(hit.size(), 3u);
    for (const auto& e : hit) {
        EXPECT_FLOAT_EQ(e.position.X, 5.0f) << "the middle of the segment";
        EXPECT_EQ(e.next.X, 10.0f);
        EXPECT_EQ(e.time, 0.5f);
        EXPECT_EQ(e.progress, 0.0f);
        EXPECT_EQ(e.step, 1.0f);
    }
    // The window is half open: it includes its start and excludes its end. With a time base of 1
    // the element starts at 1.5, which lies in the window from 1.2 to 1.7.
    EXPECT_TRUE(Trigger(script, 0.6f, 1.0f).empty());
    EXPECT_TRUE(Trigger(script, 0.0f, 0.5f).empty()) << "the window ends before the start";
    EXPECT_EQ(Trigger(script, 1.2f, 0.5f, 1.0f).size(), 3u) << "the time base moves the element";
    EXPECT_TRUE(Trigger("[0.5, -1, 0.9] PARTICLE(1);", 0.0f, 1.0f).empty()) << "a count below 1";
    // A huge count is cut to MaxEmissions for the trigger, which bounds the work a script can ask
    // for.
    EXPECT_EQ(Trigger("[0, -1, 1000000000] PARTICLE(1);", 0.0f, 1.0f).size(),
              static_cast<std::size_t>(CUSTOMEFFECTCHAIN::MaxEmissions));
}

TEST_F(ScriptTiming, APeriodicElementEmitsOnItsGridAcrossConsecutiveWindows) {
    const char* script = "[0, 10, 0.1] PARTICLE(1);";
    const auto first = Trigger(script, 0.0f, 0.35f);
    ASSERT_EQ(first.size(), 4u);
    // These are the grid times divided by the window length, such as 0.1 / 0.35 = 0.2857. The next
    // point lies one interval further, so for the last emission it passes the end of the segment:
    // 0.4 / 0.35 = 1.1429.
    const float fractions[] = {0.0f, 0.2857143f, 0.5714286f, 0.8571429f, 1.1428571f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(first[i].time, 0.1f * static_cast<float>(i), 1e-6f);
        EXPECT_NEAR(first[i].position.X, 10.0f * fractions[i], 1e-4f);
        EXPECT_NEAR(first[i].next.X, 10.0f * fractions[i + 1], 1e-4f);
        // Progress is measured over the element's life, not the window: 0.1 of 10 is 0.01.
        EXPECT_NEAR(first[i].progress, 0.01f * static_cast<float>(i), 1e-6f);
        EXPECT_FLOAT_EQ(first[i].step, 0.1f);
    }
    // Windows off the grid: each grid point emits once, in the window that holds it.
    std::vector<float> times;
    // The interval 0.125 is exact in binary, which allows the exact comparison below. Times 0.5
    // and 0.75 fall on window borders and belong to the window that begins there; counting them in
    // both would emit them twice.
    for (const auto& [start, length] : {std::pair{0.0f, 0.3f}, {0.3f, 0.2f}, {0.5f, 0.25f}, {0.75f, 0.1f}}) {
        for (const auto& e : Trigger("[0, 10, 0.125] PARTICLE(1);", start, length)) {
            EXPECT_GE(e.time, start);
            EXPECT_LT(e.time, start + length);
            EXPECT_GE(e.position.X, 0.0f);
            EXPECT_LT(e.position.X, 10.0f) << "within the segment";
            times.push_back(e.time);
        }
    }
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f}));
    EXPECT_TRUE(Trigger(script, 10.5f, 1.0f).empty()) << "past its end";
    // The window holds some 50 million grid points, 10000 / 0.0002, so the cap applies to periodic
    // elements too.
    EXPECT_EQ(Trigger("[0, 100000, 0.0002] PARTICLE(1);", 0.0f, 10000.0f).size(),
              static_cast<std::size_t>(CUSTOMEFFECTCHAIN::MaxEmissions));
}

TEST_F(ScriptTiming, AContinuousElementEmitsOncePerTriggerAtTheSegmentsStart) {
    // An interval of 0 ties the emission to the trigger, so the length changes only the step and
    // not the count. Progress runs from start to end: 1.5 / 2 = 0.75 for one element and (1.5 - 1)
    // / (2 - 1) = 0.5 for the other.
    for (const float length : {0.01f, 1.0f, 50.0f}) {
        const auto played = Trigger("[0, 2, 0] PARTICLE(1); [1, 2, 0] PARTICLE(2);", 1.5f, length);
        ASSERT_EQ(played.size(), 2u) << length;
        EXPECT_EQ(played[0].position.X, 0.0f);
        EXPECT_EQ(played[0].next.X, 10.0f);
        EXPECT_EQ(played[0].time, 1.5f);
        EXPECT_EQ(played[0].step, length);
        EXPECT_FLOAT_EQ(played[0].progress, 0.75f);
        EXPECT_FLOAT_EQ(played[1].progress, 0.5f);
    }
    EXPECT_TRUE(Trigger("[0, 2, 0] PARTICLE(1);", 3.0f, 1.0f).empty());
    EXPECT_THROW(registry.GetEffectChain()->Execute(nullptr, nullptr), EXCEPTION);
}

// ---- what the elements hand the world

class ScriptEmitters : public testsupport::ShotWorld {
protected:
    ScriptEmitters() : ShotWorld(true) {
        FXSCRIPTMGR::CreateEffectChain(&registry);
        world.context.effectScripts = &registry;
    }
    // The registry is a member of this class and is destroyed before the base class's world, so
    // the context must let go of it first.
    ~ScriptEmitters() override { world.context.effectScripts = nullptr; }
    void Play(const char* script, const kvVector3& at = {100, 50, 0}) {
        const std::int32_t id = registry.GetEffectChain()->LoadScriptText(script);
        ASSERT_GE(id, 0) << script;
        // The script text doubles as its registered name, which lets PlayEffectOnce find it
        // without a file or a table row.
        registry.RegisterScriptName(script, id);
        registry.PlayEffectOnce(script, at, {0, 0, 1});
    }
    std::vector<PARTICLESYS::Added> Particles() const { return world.world->GetParticleSystem()->GetAdded(); }
    FXSCRIPTMGR registry{&world.context};
};

TEST_F(ScriptEmitters, AParticleElementAddsALitParticleOrATexturedOneWithoutLight) {
    // Six arguments select the lit form by kind. The blue channel 300 wraps to 44, and the
    // lifetime 70000 becomes 4464.
    Play("[0, -1, 2] PARTICLE(7, GetPos(), MOVEMENT(0, 1, 2), COLORRGBA(255, 128, 300, 9), 1.5, 70000);");
    std::vector<PARTICLESYS::Added> added = Particles();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_TRUE(added[0].ofKind);
    EXPECT_EQ(added[0].kind, 7);
    EXPECT_EQ(added[0].position.X, 100.0f);
    EXPECT_EQ(added[0].velocity.Z, 2.0f);
    EXPECT_EQ(added[0].colour[1], 128.0f);
    EXPECT_EQ(added[0].colour[2], 44.0f);
    EXPECT_EQ(added[0].size, 1.5f);
    EXPECT_EQ(added[0].lifetime, 70000u - 65536u) << "cut to 16 bits";
    EXPECT_EQ(added[0].lightRadius, 55.0f);

    // Two more arguments, a texture and a flag, switch to the textured form. The flag alone
    // decides whether 0x20 is set. Added particles pile up across plays, so the count is compared
    // with the one taken before.
    for (const char* flag : {"1", "0"}) {
        const std::size_t before = Particles().size();
        Play((std::string("[0, -1, 1] PARTICLE(8, POS(1, 2, 3), GetDir(), COLORRGBA(1, 2, 3, 4), 2, 300, 12, ") +
              flag + ");")
                 .c_str());
        added = Particles();
        ASSERT_EQ(added.size(), before + 1) << flag;
        const PARTICLESYS::Added& textured = added.back();
        EXPECT_FALSE(textured.ofKind);
        EXPECT_EQ(textured.texture, 12);
        EXPECT_EQ(textured.position.Y, 2.0f);
        EXPECT_EQ(textured.velocity.Z, 1.0f);
        EXPECT_EQ(textured.colour[3], 4.0f);
        EXPECT_EQ(textured.lifetime, 300u);
        EXPECT_EQ(textured.flags, std::string(flag) == "1" ? 0x20u : 0u);
        EXPECT_EQ(textured.lightRadius, 0.0f);
    }
    const std::size_t before = Particles().size();
    Play("[0, -1, 1] PARTICLE(7, GetPos(), GetDir(), COLORRGBA(1, 2, 3, 4), 1);");
    EXPECT_EQ(Particles().size(), before) << "without its lifetime nothing is added";
}

TEST_F(ScriptEmitters, ExplosionSoundAndNestedScriptBecomeWorldEffects) {
    // Four elements share one script, and the last SOUND lacks its fourth argument. It must be
    // skipped without stopping the others.
    Play("[0, -1, 1] EXPLOSION(GetPos(), COLORRGBA(9, 8, 7, 6), 40); [0, -1, 1] SOUND(5, 2, POS(1, 2, 3), 800);"
         "[0, -1, 1] PARTICLEFX(\"sparks\", GetPos(), MOVEMENT(0, 5, 0), 2.5); [0, -1, 1] SOUND(5, 2, GetPos());");
    const std::vector<const RECORDEDWORLDGFX*> explosions = testsupport::shotworld_Made("BITMAPEXPLO");
    ASSERT_EQ(explosions.size(), 1u);
    ASSERT_EQ(explosions[0]->GetArguments().size(), 2u);
    EXPECT_EQ(std::get<float>(explosions[0]->GetArguments()[1]), 40.0f);
    EXPECT_FLOAT_EQ(explosions[0]->GetCreationTime(), world.context.time);
    const std::vector<const RECORDEDWORLDGFX*> sounds = testsupport::shotworld_Made("SOUNDFX");
    ASSERT_EQ(sounds.size(), 1u) << "a sound of three arguments emits nothing";
    const std::vector<GFXARGUMENT>& s = sounds[0]->GetArguments();
    EXPECT_EQ(std::get<std::uint16_t>(s[0]), 5);
    EXPECT_EQ(std::get<std::uint16_t>(s[1]), 2);
    EXPECT_EQ(std::get<std::uint8_t>(s[2]), 1) << "positional";
    EXPECT_EQ(std::get<float>(s[4]), 800.0f);
    EXPECT_EQ(std::get<std::uint8_t>(s[5]), 0) << "no loop";
    EXPECT_EQ(std::get<float>(s[6]), 1.0f);
    const std::vector<const RECORDEDWORLDGFX*> nested = testsupport::shotworld_Made("PARTICLEFX");
    ASSERT_EQ(nested.size(), 1u);
    const std::vector<std::byte>& record = nested[0]->GetRecord();
    ASSERT_EQ(record.size(), 48u);
    // Ten floats after the first 8 bytes fill the 48-byte record exactly: three each for position,
    // velocity and acceleration, then the lifetime. They are copied out because the record is raw
    // bytes.
    float f[10];
    std::memcpy(f, record.data() + 8, sizeof f);
    EXPECT_EQ(f[0], 100.0f) << "position";
    EXPECT_EQ(f[4], 5.0f) << "velocity";
    EXPECT_EQ(f[6], 0.0f) << "no acceleration";
    EXPECT_EQ(f[9], 2.5f) << "lifetime";
}

TEST_F(ScriptEmitters, AQuakeShakesTheLocalPlayersCamera) {
    testsupport::ShakenPlayer player(&world.context, 5, 0, {0, 0, 0});
    Play("[0, -1, 1] QUAKE(GetPos(), 300, 2);");  // no local player: nothing
    // The player is local to this test, so the context may point to it only while it lives. The
    // position differs from Play's default, which shows that GetPos reached the shake.
    world.context.controlledActor = &player;
    Play("[0, -1, 1] QUAKE(GetPos(), 300, 2);", {1, 2, 3});
    world.context.controlledActor = nullptr;
    ASSERT_EQ(player.shakes.size(), 1u);
    EXPECT_EQ(player.shakes[0], (std::vector<float>{1, 2, 3, 300, 2}));
}

}  // namespace
