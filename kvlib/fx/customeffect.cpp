/*
 * Turns effect scripts into chains of timed elements and plays them over a handle's time window.
 * Loading splits a file or text into tokens, builds one element for each bracketed entry with its
 * arguments compiled to prefix-ordered items, and stores the chain in a numbered slot. Execute
 * finds the slot by the handle's scriptId, works out which emissions of each element fall in the
 * window, writes their position, time and step into the handle and lets the element emit.
 * Arguments are evaluated against that same handle, so its fields must be set before each Emit.
 */
#include "fx/customeffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fx/fxscriptmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/parser.h"
#include "host/vfile.h"
#include "platform/crt/crt.h"

namespace {

constexpr std::uint32_t customeffect_EffectCategory = 7;
constexpr std::uint32_t customeffect_ParticleFxType = 65579;
constexpr std::uint32_t customeffect_BitmapExploType = 65577;
constexpr std::uint32_t customeffect_QuakeMessage = 30;
// Passed with particles that go through AddParticles; the decal route of CUSTOMEFFECTPARTICLE does
// not use it.
constexpr float customeffect_ParticleLight = 55.0f;

// A script's numbers may be anything; a float out of the int range must not reach a
// conversion that is undefined for it.
std::int64_t customeffect_Cut(float v) {
    // NaN is unequal even to itself, so it is caught here and becomes 0.
    if (!(v == v)) return 0;
    // The limits lie just inside the 64-bit range of about 9.22e18, so the cast below gets only
    // values it can hold. Infinities end at the two extremes.
    if (v >= 9.2e18f) return INT64_MAX;
    if (v <= -9.2e18f) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}
// Keeps the low 16 bits, so values wrap and are not clamped: 65537 gives 1 and -1 gives 65535.
std::uint16_t customeffect_Cut16(float v) { return static_cast<std::uint16_t>(customeffect_Cut(v) & 0xFFFF); }

// False for a null token and for a number, so callers can test at the end of the list without a
// null check of their own.
bool customeffect_Is(const TOKEN* t, const char* text) {
    return t && t->kind == TokenKind::Text && t->value.text && std::strcmp(t->value.text, text) == 0;
}
bool customeffect_IsNumber(const TOKEN* t) {
    return t && (t->kind == TokenKind::Integer || t->kind == TokenKind::Float);
}
// Needs a token that customeffect_IsNumber has accepted: null is not checked, and whatever is not
// an integer is read as a float.
float customeffect_NumberOf(const TOKEN* t) {
    return t->kind == TokenKind::Integer ? static_cast<float>(t->value.integer) : t->value.number;
}

kvVector3 customeffect_Add(const kvVector3& a, const kvVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
kvVector3 customeffect_Scale(const kvVector3& a, float s) { return {a.X * s, a.Y * s, a.Z * s}; }
// t is not clamped, so a value above 1 carries on past b. Execute relies on this for a nextPoint
// that lies beyond the window.
kvVector3 customeffect_Lerp(const kvVector3& a, const kvVector3& b, float t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t};
}
// up × (cos angle × a) + side × (sin angle × b)
kvVector3 customeffect_Ring(const FXHANDLE& h, float angle, float a, float b) {
    // The angle is in radians, 0 along up and pi/2 along side. With perpendicular unit vectors,
    // equal a and b trace a circle of that radius and different ones an ellipse.
    return customeffect_Add(customeffect_Scale(h.up, std::cos(angle) * a), customeffect_Scale(h.side, std::sin(angle) * b));
}

// ---- built-ins: each takes its evaluated operands in order

using customeffect_Op = void (*)(FXITEM&, const FXITEM*, const FXHANDLE&);

void customeffect_Random(FXITEM& r, const FXITEM* a, const FXHANDLE&) {
    // The fraction is cut off first, so 5.9 draws a whole number from 0 to 4, and anything
    // strictly between -1 and 1 gives 0. One number is taken from the generator on each call, even
    // when the result is 0.
    const std::int64_t n = std::clamp<std::int64_t>(customeffect_Cut(a[0].Number()), -2147483647, 2147483647);
    const std::int64_t random = crt::rand();
    if (n > 0) r.SetNumber(static_cast<float>(random % n));
    else if (n < 0) r.SetNumber(static_cast<float>(2 * (random % -n) + -n));
    else r.SetNumber(0.0f);
}
// Serves the script functions that merely label a value: SIZE(3) evaluates to 3. The whole item is
// copied, so vectors and text pass through with their type.
void customeffect_Same(FXITEM& r, const FXITEM* a, const FXHANDLE&) { r = a[0]; }
void customeffect_Vector3(FXITEM& r, const FXITEM* a, const FXHANDLE&) {
    r.SetVector({a[0].Number(), a[1].Number(), a[2].Number()});
}
void customeffect_Rgba(FXITEM& r, const FXITEM* a, const FXHANDLE&) {
    r.type = FXITEM::ColourItem;
    // A colour is kept as four bytes. Each component loses its fraction and keeps its low eight
    // bits, so 255.9 gives 255 but 256 gives 0.
    for (int i = 0; i < 4; ++i) r.data[i] = static_cast<std::uint8_t>(customeffect_Cut(a[i].Number()) & 0xFF);
}
// The handle's field is a template argument, which lets one body serve several table entries and
// still have the plain signature of customeffect_Op.
template <float FXHANDLE::*Field>
void customeffect_Scalar(FXITEM& r, const FXITEM*, const FXHANDLE& h) {
    r.SetNumber(h.*Field);
}
template <kvVector3 FXHANDLE::*Field, int Axis>
void customeffect_Axis(FXITEM& r, const FXITEM*, const FXHANDLE& h) {
    const kvVector3& v = h.*Field;
    r.SetNumber(Axis == 0 ? v.X : Axis == 1 ? v.Y : v.Z);
}
template <kvVector3 FXHANDLE::*Field>
void customeffect_Whole(FXITEM& r, const FXITEM*, const FXHANDLE& h) {
    r.SetVector(h.*Field);
}
void customeffect_Sin(FXITEM& r, const FXITEM* a, const FXHANDLE&) { r.SetNumber(std::sin(a[0].Number())); }
void customeffect_Cos(FXITEM& r, const FXITEM* a, const FXHANDLE&) { r.SetNumber(std::cos(a[0].Number())); }
template <int Axis>
void customeffect_VecAxis(FXITEM& r, const FXITEM* a, const FXHANDLE&) {
    const kvVector3 v = a[0].Vec();
    r.SetNumber(Axis == 0 ? v.X : Axis == 1 ? v.Y : v.Z);
}
template <kvVector3 FXHANDLE::*Field>
void customeffect_RingAt(FXITEM& r, const FXITEM* a, const FXHANDLE& h) {
    r.SetVector(customeffect_Add(h.*Field, customeffect_Ring(h, a[0].Number(), a[1].Number(), a[2].Number())));
}
void customeffect_RingDelta(FXITEM& r, const FXITEM* a, const FXHANDLE& h) {
    // The second operand is the radius on both axes. The result is an offset alone, without the
    // handle's position added.
    r.SetVector(customeffect_Ring(h, a[0].Number(), a[1].Number(), a[1].Number()));
}
void customeffect_EndRingDelta(FXITEM& r, const FXITEM* a, const FXHANDLE& h) {
    // The result is a displacement too: the way from the window's start position to nextPoint,
    // plus the ring offset.
    const kvVector3 span{h.nextPoint.X - h.from.X, h.nextPoint.Y - h.from.Y, h.nextPoint.Z - h.from.Z};
    r.SetVector(customeffect_Add(span, customeffect_Ring(h, a[0].Number(), a[1].Number(), a[1].Number())));
}
void customeffect_OffsetPos(FXITEM& r, const FXITEM* a, const FXHANDLE& h) {
    kvVector3 v = h.position;
    // Side and direction are subtracted while up is added. With side along +X, a first operand of
    // 2 moves the point by -2 in X.
    v = customeffect_Add(v, customeffect_Scale(h.side, -a[0].Number()));
    v = customeffect_Add(v, customeffect_Scale(h.up, a[1].Number()));
    v = customeffect_Add(v, customeffect_Scale(h.direction, -a[2].Number()));
    r.SetVector(v);
}

void customeffect_Plus(FXITEM& r, const FXITEM* a, const FXHANDLE&) { r.SetNumber(a[0].Number() + a[1].Number()); }
void customeffect_Minus(FXITEM& r, const FXITEM* a, const FXHANDLE&) { r.SetNumber(a[0].Number() - a[1].Number()); }
void customeffect_Times(FXITEM& r, const FXITEM* a, const FXHANDLE&) { r.SetNumber(a[0].Number() * a[1].Number()); }
// This is float division, so a zero divisor yields an infinity or NaN and does not trap. Where
// such a result is later turned into an integer, customeffect_Cut brings it into range.
void customeffect_Divide(FXITEM& r, const FXITEM* a, const FXHANDLE&) { r.SetNumber(a[0].Number() / a[1].Number()); }

// One row of the tables below. For a function, arity is the number of operands Parse demands and
// GetItem reads; for an operator it holds the binding rank instead.
struct customeffect_Builtin {
    const char* name;
    std::int32_t arity;
    customeffect_Op op;
};

// In id order: a function's id is its place here.
const customeffect_Builtin customeffect_Functions[] = {
    {"Random", 1, customeffect_Random},
    {"Time", 0, customeffect_Scalar<&FXHANDLE::progress>},
    {"TYPE", 1, customeffect_Same},
    {"POS", 3, customeffect_Vector3},
    {"MOVEMENT", 3, customeffect_Vector3},
    {"COLORRGBA", 4, customeffect_Rgba},
    {"SIZE", 1, customeffect_Same},
    {"LIFESPAN", 1, customeffect_Same},
    {"GetPos", 0, customeffect_Whole<&FXHANDLE::position>},
    {"TimeAbs", 0, customeffect_Scalar<&FXHANDLE::emissionTime>},
    {"Sin", 1, customeffect_Sin},
    {"Cos", 1, customeffect_Cos},
    {"VecX", 1, customeffect_VecAxis<0>},
    {"VecY", 1, customeffect_VecAxis<1>},
    {"VecZ", 1, customeffect_VecAxis<2>},
    {"GetDir", 0, customeffect_Whole<&FXHANDLE::direction>},
    {"GetRingPos", 3, customeffect_RingAt<&FXHANDLE::position>},
    {"PosX", 0, customeffect_Axis<&FXHANDLE::position, 0>},
    {"PosY", 0, customeffect_Axis<&FXHANDLE::position, 1>},
    {"PosZ", 0, customeffect_Axis<&FXHANDLE::position, 2>},
    {"StartPosX", 0, customeffect_Axis<&FXHANDLE::from, 0>},
    {"StartPosY", 0, customeffect_Axis<&FXHANDLE::from, 1>},
    {"StartPosZ", 0, customeffect_Axis<&FXHANDLE::from, 2>},
    {"EndPosX", 0, customeffect_Axis<&FXHANDLE::nextPoint, 0>},
    {"EndPosY", 0, customeffect_Axis<&FXHANDLE::nextPoint, 1>},
    {"EndPosZ", 0, customeffect_Axis<&FXHANDLE::nextPoint, 2>},
    {"GetStartRingPos", 3, customeffect_RingAt<&FXHANDLE::from>},
    {"GetEndRingPos", 3, customeffect_RingAt<&FXHANDLE::nextPoint>},
    {"GetRingPosDelta", 2, customeffect_RingDelta},
    {"GetEndRingPosDelta", 2, customeffect_EndRingDelta},
    {"TimeDelta", 0, customeffect_Scalar<&FXHANDLE::step>},
    {"BITMAP", 1, customeffect_Same},
    {"GLOW", 1, customeffect_Same},
    {"LENGTH", 1, customeffect_Same},
    {"DISTANCE", 1, customeffect_Same},
    {"RSCID", 1, customeffect_Same},
    {"RSCSECTION", 1, customeffect_Same},
    {"DirX", 0, customeffect_Axis<&FXHANDLE::direction, 0>},
    {"DirY", 0, customeffect_Axis<&FXHANDLE::direction, 1>},
    {"DirZ", 0, customeffect_Axis<&FXHANDLE::direction, 2>},
    {"GetOffsetPos", 3, customeffect_OffsetPos},
};
// Compiled expressions refer to functions by position, so the order matters as well as the count.
// This check notices an added or dropped row, but not two rows that changed places.
static_assert(std::size(customeffect_Functions) == 41);

// Each operator takes two operands. The number is how tightly it binds: Parse splits at the lowest
// rank first, so + and - (0) end up outside * and / (1). GetItem accepts indices 0 to 3, so a
// fifth row would need that limit raised as well.
const customeffect_Builtin customeffect_Operators[] = {
    {"+", 0, customeffect_Plus},
    {"-", 0, customeffect_Minus},
    {"*", 1, customeffect_Times},
    {"/", 1, customeffect_Divide},
};

[[noreturn]] void customeffect_BadItem() { throw EXCEPTION("OPSTACK::GetItem: Unexpected Type in OpStack"); }

// Deletes a token list through its head, so the list is released on an exception as well as on a
// normal return.
struct customeffect_ChainDeleter {
    void operator()(TOKEN* t) const {
        if (t) t->DeleteChain();
    }
};

}  // namespace

// ---- items

kvVector3 FXITEM::Vec() const {
    // The floats are copied out as bytes, which needs no alignment or aliasing rule for data. The
    // item's type is not checked here; the caller must know that it holds a vector.
    float v[3];
    std::memcpy(v, data, sizeof v);
    return {v[0], v[1], v[2]};
}

void FXITEM::SetVector(const kvVector3& v) {
    type = VectorItem;
    const float f[3] = {v.X, v.Y, v.Z};
    std::memcpy(data, f, sizeof f);
}

// ---- expressions

void OPSTACK::Push(const FXITEM& item) {
    try {
        // Room grows 8, 16, 32 and so on. A reserve that fails leaves the existing items as they
        // were.
        if (items.size() == items.capacity()) items.reserve(items.empty() ? 8 : items.capacity() * 2);
        items.push_back(item);
    } catch (const std::bad_alloc&) {
        LogMessage("OPSTACK . Not enough memory to expand stack");
    }
}

std::uint8_t OPSTACK::GetType() const {
    // In prefix order the first item is the outermost operation, so this is the type of the
    // expression's root and not of the value it will give. ParseEffect calls it for each argument,
    // which is how an empty one such as in QUAKE() gets rejected.
    if (items.empty()) throw EXCEPTION("PARSER : GetType() of an empty OPSTACK");
    return items.front().type;
}

// Compiles tokens up to the terminator, or up to a ")" that closes the caller's group, and leaves
// token on that stopping token for the caller to check and skip. Items go out in prefix order: 2 +
// 3 * 4 becomes + 2 * 3 4. Running off the end of the list throws.
void OPSTACK::Parse(const TOKEN*& token, const char* terminator, int depth) {
    if (depth > MaxDepth) throw EXCEPTION("PARSER : Expression nested too deeply");
    // The leftmost operator of the loosest binding outside parentheses splits the expression.
    const TOKEN* split = nullptr;
    const CUSTOMEFFECTCHAIN::SYMBOL* splitOp = nullptr;
    int level = 0;
    for (const TOKEN* t = token; t; t = t->next) {
        if (t->kind != TokenKind::Text || !t->value.text) continue;
        // Tested before parentheses are counted: at level 0 a ")" belongs to the caller, whereas a
        // comma inside nested parentheses must not end the search.
        if (level == 0 && (customeffect_Is(t, terminator) || customeffect_Is(t, ")"))) break;
        if (customeffect_Is(t, "(")) {
            ++level;
        } else if (customeffect_Is(t, ")")) {
            --level;
        } else if (level == 0) {
            const CUSTOMEFFECTCHAIN::SYMBOL* op = chain ? chain->FindOperator(t->value.text) : nullptr;
            if (op && (!splitOp || op->arity < splitOp->arity)) {
                split = t;
                splitOp = op;
            }
        }
    }

    if (split) {
        FXITEM item;
        item.type = FXITEM::OperatorItem;
        item.value.index = splitOp->index;
        Push(item);
        if (split == token) {
            // A sign with nothing before it gets a default item as its left operand. So -5 is
            // stored as operator, filler, 5, and evaluation still finds two operands.
            Push(FXITEM{});
        } else {
            // Parsed through a copy of the pointer with the operator's own text as terminator, so
            // the left part stops at the split while token can jump straight to what follows it.
            const TOKEN* left = token;
            Parse(left, split->value.text, depth + 1);
        }
        token = split->next;
        Parse(token, terminator, depth + 1);
        return;
    }

    // Reached when no operator stands at this level, which leaves numbers, groups, function calls
    // and plain words.
    while (token && !customeffect_Is(token, terminator) && !customeffect_Is(token, ")")) {
        if (customeffect_IsNumber(token)) {
            FXITEM item;
            item.SetNumber(customeffect_NumberOf(token));
            Push(item);
            token = token->next;
            continue;
        }
        if (token->kind != TokenKind::Text || !token->value.text)
            throw EXCEPTION("PARSER : Unexpected data type, expected value");
        if (customeffect_Is(token, "(")) {
            token = token->next;
            Parse(token, ")", depth + 1);
            // The group ends where its ")" is; the caller sees that ")".
            if (!token) throw EXCEPTION("PARSER : Unexpected end of token");
            continue;
        }
        if (const CUSTOMEFFECTCHAIN::SYMBOL* function = chain ? chain->FindFunction(token->value.text) : nullptr) {
            FXITEM item;
            item.type = FXITEM::FunctionItem;
            item.value.index = function->index;
            Push(item);
            token = token->next;
            // The parentheses are required even for a function without operands: Time() parses,
            // Time alone throws.
            if (!token) throw EXCEPTION("PARSER : Unexpected end of token");
            if (!customeffect_Is(token, "(")) throw EXCEPTION("PARSER : Expected string not found");
            token = token->next;
            // Operands land directly behind the function item, in the order GetItem reads them.
            // The commas must match the arity: with too few operands a ")" is found where a "," is
            // due, and with too many a "," where the closing ")" is due.
            for (std::int32_t i = 0; i < function->arity; ++i) {
                Parse(token, ",", depth + 1);
                if (!token) throw EXCEPTION("PARSER : Unexpected end of token");
                if (i + 1 < function->arity) {
                    if (!customeffect_Is(token, ",")) throw EXCEPTION("PARSER : Expected string not found");
                    token = token->next;
                }
            }
            if (!token) throw EXCEPTION("PARSER : Unexpected end of token");
            if (!customeffect_Is(token, ")")) throw EXCEPTION("PARSER : Expected string not found");
            token = token->next;
            continue;
        }
        // A word that names neither an operator nor a function is kept as text, such as the script
        // name given to PARTICLEFX. At most TextRoom - 1 characters of it are copied.
        FXITEM item;
        item.type = FXITEM::TextItem;
        std::strncpy(reinterpret_cast<char*>(item.data), token->value.text, FXITEM::TextRoom - 1);
        Push(item);
        token = token->next;
    }
    if (!token) throw EXCEPTION("PARSER : Unexpected end of token");
}

void OPSTACK::Evaluate(FXITEM& result, FXHANDLE& handle) const {
    // The reading position lives in the handle, so evaluation leaves the stored expression
    // unchanged. It must return to 0 here because each argument has its own item list and the
    // previous one left the cursor at its end.
    handle.cursor = 0;
    GetItem(result, handle);
}

void OPSTACK::GetItem(FXITEM& result, FXHANDLE& handle) const { GetItem(result, handle, 0); }

void OPSTACK::GetItem(FXITEM& result, FXHANDLE& handle, int depth) const {
    // A function short of its operands would read past the end, or take the operands that
    // follow it as its own, one level deeper for each.
    if (depth > 2 * MaxDepth) customeffect_BadItem();
    if (handle.cursor < 0 || static_cast<std::size_t>(handle.cursor) >= items.size()) customeffect_BadItem();
    // The cursor passes the item before its operands are read, so each nested call starts on the
    // next unread one. For + 2 * 3 4 the plus takes 2, then the call that meets * consumes 3 and 4
    // and hands back 12, giving 14.
    const FXITEM& item = items[static_cast<std::size_t>(handle.cursor++)];
    switch (item.type) {
    case FXITEM::ZeroItem:
    case FXITEM::NumberItem:
    case FXITEM::VectorItem:
    case FXITEM::TextItem:
        result = item;
        return;
    case FXITEM::OperatorItem: {
        if (!chain || item.value.index < 0 || item.value.index >= 4) customeffect_BadItem();
        FXITEM operands[2];
        // The left operand was stored first and must be read first; the other order would swap the
        // two sides of - and /.
        GetItem(operands[0], handle, depth + 1);
        GetItem(operands[1], handle, depth + 1);
        chain->GetOperator(item.value.index).evaluate(result, operands, handle);
        return;
    }
    case FXITEM::FunctionItem: {
        if (!chain || item.value.index < 0 || static_cast<std::size_t>(item.value.index) >= chain->GetFunctionCount())
            customeffect_BadItem();
        const CUSTOMEFFECTCHAIN::SYMBOL& function = chain->GetFunction(item.value.index);
        // The operand array below holds four, the largest arity in the function table. A function
        // with more operands needs both this limit and the array widened.
        if (function.arity < 0 || function.arity > 4) customeffect_BadItem();
        FXITEM operands[4];
        for (std::int32_t i = 0; i < function.arity; ++i) GetItem(operands[i], handle, depth + 1);
        function.evaluate(result, operands, handle);
        return;
    }
    default:
        customeffect_BadItem();
    }
}

// ---- elements

CUSTOMEFFECT::~CUSTOMEFFECT() {
    // Unlinked one by one: a long script would otherwise recurse once per element.
    std::unique_ptr<CUSTOMEFFECT> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

// Takes ownership of the expression. One whose index lies beyond the element's argument count is
// freed on return, so surplus script arguments are parsed and then ignored. The type is not used
// here.
void CUSTOMEFFECT::SetArg(std::uint8_t, std::int32_t index, std::unique_ptr<OPSTACK> expression) {
    if (index >= 0 && index < GetArgCount()) args[static_cast<std::size_t>(index)] = std::move(expression);
}

// Elements ask this for their mandatory arguments before evaluating, so a script line with too few
// of them emits nothing.
bool CUSTOMEFFECT::HasArgs(std::int32_t count) const {
    for (std::int32_t i = 0; i < count; ++i)
        if (!GetArg(i)) return false;
    return true;
}

namespace {

WORLDMGR* customeffect_World(HOSTCONTEXT* context) { return context ? context->worldManager : nullptr; }

void customeffect_Colour(const FXITEM& item, float out[4]) {
    // The components stay on the byte scale of 0 to 255; they are not brought down to 0 to 1.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(item.data[i]);
}

// Made through the effect factory and handed to the world; one the world refuses is ours to delete.
void customeffect_AddEffect(HOSTCONTEXT* context, std::uint32_t type, const void* record, std::int32_t size,
                            float creationTime) {
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, customeffect_EffectCategory, type, 0, size,
                                      static_cast<const std::byte*>(record), creationTime);
    // Casting null gives null and deleting null does nothing, so this one test covers a failed
    // creation, a component that is no WORLDGFX and a refusal by the world.
    auto* effect = dynamic_cast<WORLDGFX*>(made);
    if (!effect || !context->worldManager->AddWorldGfx(effect, false)) delete made;
}

}  // namespace

void CUSTOMEFFECTPARTICLE::Emit(HOSTCONTEXT* context, FXHANDLE* handle) const {
    WORLDMGR* world = customeffect_World(context);
    if (!world || !handle || !HasArgs(6)) return;
    FXITEM kind, position, velocity, colour, size, lifetime;
    Eval(0, kind, *handle);
    Eval(1, position, *handle);
    Eval(2, velocity, *handle);
    Eval(3, colour, *handle);
    Eval(4, size, *handle);
    Eval(5, lifetime, *handle);
    float rgba[4];
    customeffect_Colour(colour, rgba);
    // The seventh argument picks the route: without it the particle goes to AddParticles, with it
    // a record that also carries the texture goes to AddDecal.
    if (!GetArg(6)) {
        world->AddParticles(customeffect_Cut16(kind.Number()), position.Vec(), velocity.Vec(), rgba, size.Number(),
                            customeffect_Cut16(lifetime.Number()), customeffect_ParticleLight);
        return;
    }
    FXITEM texture, flag;
    Eval(6, texture, *handle);
    if (GetArg(7)) Eval(7, flag, *handle);
    CUSTOMEFFECTDECALRECORD record{};
    record.position = position.Vec();
    record.velocity = velocity.Vec();
    record.kind = customeffect_Cut16(kind.Number());
    record.texture = customeffect_Cut16(texture.Number());
    std::memcpy(record.colour, rgba, sizeof rgba);
    record.size = size.Number();
    record.lifetime = customeffect_Cut16(lifetime.Number());
    // A missing eighth argument counts as 0, and so does one that is zero or negative.
    record.flag = GetArg(7) && flag.Number() > 0.0f ? 1 : 0;
    world->AddDecal(WORLDMGR::DecalParticle, &record, sizeof record);
}

void CUSTOMEFFECTPARTICLEFX::Emit(HOSTCONTEXT* context, FXHANDLE* handle) const {
    if (!customeffect_World(context) || !handle || !HasArgs(4)) return;
    FXITEM name, position, velocity, lifetime, acceleration;
    Eval(0, name, *handle);
    Eval(1, position, *handle);
    Eval(2, velocity, *handle);
    Eval(3, lifetime, *handle);
    if (GetArg(4)) Eval(4, acceleration, *handle);
    // The factory receives this record as raw bytes, so field order and size are part of the
    // agreement with the effect that reads it. The script pointer comes from the local item name
    // and must not be used after this function returns.
    struct {
        const char* script;
        kvVector3 position, velocity, acceleration;
        float lifetime;
    } record{name.Str(), position.Vec(), velocity.Vec(), GetArg(4) ? acceleration.Vec() : kvVector3{0, 0, 0},
             lifetime.Number()};
    // An 8-byte pointer, three vectors of 12 bytes and a 4-byte float make 48, with no padding in
    // between.
    static_assert(sizeof record == 48);
    customeffect_AddEffect(context, customeffect_ParticleFxType, &record, sizeof record, 0.0f);
}

void CUSTOMEFFECTEXPLOSION::Emit(HOSTCONTEXT* context, FXHANDLE* handle) const {
    if (!customeffect_World(context) || !handle || !HasArgs(3)) return;
    FXITEM position, colour, size;
    Eval(0, position, *handle);
    Eval(1, colour, *handle);
    Eval(2, size, *handle);
    const kvVector3 at = position.Vec();
    float rgba[4];
    customeffect_Colour(colour, rgba);
    // Both pointers lead to locals of this function, so the record is good only until it returns.
    struct {
        const kvVector3* position;
        float size;
        // Fills the gap that puts the colour pointer on an 8-byte boundary: 8 + 4 + 4 + 8 = 24.
        std::uint32_t pad;
        const float* colour;
    } record{&at, size.Number(), 0, rgba};
    static_assert(sizeof record == 24);
    customeffect_AddEffect(context, customeffect_BitmapExploType, &record, sizeof record, context->time);
}

void CUSTOMEFFECTSOUND::Emit(HOSTCONTEXT* context, FXHANDLE* handle) const {
    WORLDMGR* world = customeffect_World(context);
    if (!world || !handle || !HasArgs(4)) return;
    FXITEM index, bank, position, range;
    Eval(0, index, *handle);
    Eval(1, bank, *handle);
    Eval(2, position, *handle);
    Eval(3, range, *handle);
    const kvVector3 at = position.Vec();
    WORLDGFX* sound = CreateSoundFx(context, customeffect_Cut16(index.Number()), customeffect_Cut16(bank.Number()), 1,
                                    &at, range.Number(), 0, 1.0f, 1.0f);
    // The world takes over a sound it accepts; a refused one is still owned here.
    if (sound && !world->AddWorldGfx(sound, false)) delete sound;
}

void CUSTOMEFFECTQUAKE::Emit(HOSTCONTEXT* context, FXHANDLE* handle) const {
    // The shake is sent to the controlled actor and not to the world, so this element needs an
    // actor where the others need a world manager.
    BASEWORLDACTOR* player = context ? context->controlledActor : nullptr;
    if (!player || !handle || !HasArgs(3)) return;
    FXITEM position, range, strength;
    Eval(0, position, *handle);
    Eval(1, range, *handle);
    Eval(2, strength, *handle);
    const kvVector3 at = position.Vec();
    // The message body is five floats in this order, 20 bytes, sent along with its size.
    float block[5] = {at.X, at.Y, at.Z, range.Number(), strength.Number()};
    player->ProcessMessage(customeffect_QuakeMessage, sizeof block, block);
}

// ---- the chain

CUSTOMEFFECTCHAIN::CUSTOMEFFECTCHAIN() {
    std::int32_t id = 0;
    for (const customeffect_Builtin& f : customeffect_Functions) {
        // The id is the row's position, and GetFunction is later called with that same number, so
        // entries must be added in table order. Parse holds pointers into these vectors while it
        // works, so they must not grow during a parse.
        functions.push_back({f.name, id, f.arity, id, f.op});
        ++id;
    }
    id = 0;
    for (const customeffect_Builtin& o : customeffect_Operators) {
        operators.push_back({o.name, id, o.arity, id, o.op});
        ++id;
    }
}

CUSTOMEFFECTCHAIN::~CUSTOMEFFECTCHAIN() = default;

const CUSTOMEFFECTCHAIN::SYMBOL* CUSTOMEFFECTCHAIN::FindFunction(const char* name) const {
    // The match is exact and case-sensitive. The linear search is paid while parsing; evaluation
    // goes by index.
    for (const SYMBOL& s : functions)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

const CUSTOMEFFECTCHAIN::SYMBOL* CUSTOMEFFECTCHAIN::FindOperator(const char* name) const {
    for (const SYMBOL& s : operators)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

const CUSTOMEFFECT* CUSTOMEFFECTCHAIN::GetScript(std::int32_t id) const {
    // An id out of range and a slot not yet filled both give null, which Execute turns into an
    // exception.
    return id >= 0 && id < MaxScripts ? slots[static_cast<std::size_t>(id)].get() : nullptr;
}

std::int32_t CUSTOMEFFECTCHAIN::Store(std::unique_ptr<CUSTOMEFFECT> script) {
    // Slots fill in order, so scriptCount is both the number stored and the next id. When they are
    // full the script is freed on return and the caller gets -1.
    if (scriptCount >= MaxScripts) {
        LogMessage("@W CUSTOMEFFECTCHAIN : no room for another script");
        return -1;
    }
    slots[static_cast<std::size_t>(scriptCount)] = std::move(script);
    return scriptCount++;
}

std::int32_t CUSTOMEFFECTCHAIN::LoadTokens(TOKEN* tokens) {
    // Takes over the tokens at once, so they are released even when ParseEffect throws.
    std::unique_ptr<TOKEN, customeffect_ChainDeleter> owned(tokens);
    if (!owned) return -1;
    std::unique_ptr<CUSTOMEFFECT> script = ParseEffect(owned.get());
    // The tokens can go before the script is stored: expressions hold copies of the numbers and
    // words, and indices for functions and operators.
    owned.reset();
    return Store(std::move(script));
}

std::int32_t CUSTOMEFFECTCHAIN::LoadScriptFile(const char* path) {
    if (!path) {
        // A null path still uses up a slot and returns a valid id, so Execute finds a script and
        // does not throw. The element has no arguments, so HasArgs fails and it emits nothing even
        // when time 1000 comes.
        auto placeholder = std::make_unique<CUSTOMEFFECTPARTICLE>();
        placeholder->start = 1000.0f;
        placeholder->end = -1.0f;
        return Store(std::move(placeholder));
    }
    // A missing file is "nothing to read", not a malformed script.
    kvVFile* probe = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, path, nullptr, VFileOpen::ReadOnly);
    // A handle can come back without an open file behind it, so both are tested, and the handle is
    // closed either way. A missing file returns -1 and uses no slot.
    const bool found = probe && probe->file;
    if (probe) kvVFile_Close(probe);
    if (!found) return -1;
    PARSER parser;
    return LoadTokens(parser.ParseFile(path, Delimiters));
}

std::int32_t CUSTOMEFFECTCHAIN::LoadScriptText(const char* text) {
    if (!text) return -1;
    PARSER parser;
    return LoadTokens(parser.ParseString(text, Delimiters));
}

namespace {

// "[" start "," end "," interval "]" numbers: an optional "-" and a number.
float customeffect_BracketNumber(const TOKEN*& t) {
    if (!t) throw EXCEPTION("PARSER : Unexpected token");
    float sign = 1.0f;
    // Bracket numbers are not expressions, so the sign is handled here. In [0, -1, 5] it produces
    // the negative end that marks a one-shot element.
    if (customeffect_Is(t, "-")) {
        sign = -1.0f;
        t = t->next;
        if (!t) throw EXCEPTION("PARSER : Unexpected token");
    }
    if (!customeffect_IsNumber(t)) throw EXCEPTION("PARSER : Unexpected data type, expected value");
    const float value = sign * customeffect_NumberOf(t);
    t = t->next;
    // A bracket number is followed by a comma or bracket, so ending here means the script was cut
    // short.
    if (!t) throw EXCEPTION("PARSER : Unexpected end of token list");
    return value;
}

void customeffect_Expect(const TOKEN*& t, const char* text, const char* missing) {
    // The caller chooses the message for a list that has ended; a token that is present but wrong
    // has its own. The text goes through "%s" so that it is not read as a format.
    if (!t) throw EXCEPTION("%s", missing);
    if (!customeffect_Is(t, text)) throw EXCEPTION("PARSER : Expected string not found");
    t = t->next;
}

// An unknown name throws, which rejects the whole script and not just the one element.
std::unique_ptr<CUSTOMEFFECT> customeffect_Make(const char* name) {
    if (std::strcmp(name, "PARTICLE") == 0) return std::make_unique<CUSTOMEFFECTPARTICLE>();
    if (std::strcmp(name, "PARTICLEFX") == 0) return std::make_unique<CUSTOMEFFECTPARTICLEFX>();
    if (std::strcmp(name, "EXPLOSION") == 0) return std::make_unique<CUSTOMEFFECTEXPLOSION>();
    if (std::strcmp(name, "SOUND") == 0) return std::make_unique<CUSTOMEFFECTSOUND>();
    if (std::strcmp(name, "QUAKE") == 0) return std::make_unique<CUSTOMEFFECTQUAKE>();
    throw EXCEPTION("PARSER : Unknown effect name");
}

}  // namespace

// Reads elements of the form [start, end, interval] NAME(argument, ...); and links them in script
// order, which is also the order Execute runs them in. The first mistake throws, and the elements
// already linked are freed through first.
std::unique_ptr<CUSTOMEFFECT> CUSTOMEFFECTCHAIN::ParseEffect(const TOKEN* tokens) const {
    constexpr const char* before = "PARSER : Unexpected token";
    constexpr const char* after = "PARSER : Unexpected end of token";
    std::unique_ptr<CUSTOMEFFECT> first;
    CUSTOMEFFECT* last = nullptr;
    const TOKEN* t = tokens;
    do {
        customeffect_Expect(t, "[", before);
        const float start = customeffect_BracketNumber(t);
        customeffect_Expect(t, ",", before);
        const float end = customeffect_BracketNumber(t);
        customeffect_Expect(t, ",", before);
        const float interval = customeffect_BracketNumber(t);
        customeffect_Expect(t, "]", before);

        if (!t) throw EXCEPTION("%s", after);
        if (t->kind != TokenKind::Text || !t->value.text) throw EXCEPTION("PARSER : Unexpected data type, expected string");
        std::unique_ptr<CUSTOMEFFECT> element = customeffect_Make(t->value.text);
        element->start = start;
        element->end = end;
        element->interval = interval;
        t = t->next;
        customeffect_Expect(t, "(", after);

        for (std::int32_t index = 0;; ++index) {
            // The expression refers back to this chain for symbols, both while parsing and when
            // evaluated, so the chain must stay in place for as long as its scripts live.
            auto expression = std::make_unique<OPSTACK>(this);
            expression->Parse(t, ",");
            const std::uint8_t type = expression->GetType();
            element->SetArg(type, index, std::move(expression));
            if (!t) throw EXCEPTION("%s", after);
            if (t->kind != TokenKind::Text || !t->value.text)
                throw EXCEPTION("PARSER : Unexpected data type, expected string");
            // Parse stops at a comma or a ")", so whatever is not a comma closes the argument
            // list.
            const bool more = customeffect_Is(t, ",");
            t = t->next;
            if (!more) break;
        }
        customeffect_Expect(t, ";", after);

        // Taken before the move because element is empty afterwards. The object itself stays where
        // it is on the heap, so the pointer remains good for linking the next one.
        CUSTOMEFFECT* placed = element.get();
        if (last) last->next = std::move(element);
        else first = std::move(element);
        last = placed;
    } while (customeffect_Is(t, "["));
    return first;
}

void CUSTOMEFFECTCHAIN::Emit(const CUSTOMEFFECT& element, HOSTCONTEXT* context, FXHANDLE* handle) const {
    // The observer sees the handle as prepared for this emission, before any argument is
    // evaluated. The handle must not be null.
    if (observer) observer(element, *handle);
    element.Emit(context, handle);
}

// Plays the part of a script that falls between windowStart and windowStart + windowLength. Script
// times are relative to timeBase, and from and to are the positions at the two ends of the window.
// The handle is overwritten for each emission and keeps the last one's values afterwards.
void CUSTOMEFFECTCHAIN::Execute(HOSTCONTEXT* context, FXHANDLE* handle) const {
    const CUSTOMEFFECT* script = handle ? GetScript(handle->scriptId) : nullptr;
    if (!script) throw EXCEPTION("CUSTOMEFFECTCHAIN: Effect doesn't exist");
    const float c = handle->timeBase;
    const float W = handle->windowStart;
    const float L = handle->windowLength;
    const kvVector3 from = handle->from;
    const kvVector3 to = handle->to;
    for (const CUSTOMEFFECT* e = script; e; e = e->GetNext()) {
        const float s = e->start, end = e->end, v = e->interval;
        // A negative end marks a one-shot: everything is emitted at the single moment c + s, and
        // interval is the number of emissions. The window's end is excluded, so a moment on the
        // border of two adjoining windows belongs to the later one.
        if (end < 0.0f) {
            if (!(W <= c + s && c + s < W + L)) continue;
            handle->step = L;
            handle->emissionTime = s;
            handle->progress = 0.0f;
            // With c = 10, s = 1, W = 10.5 and L = 1 the moment 11 lies at 0.5, halfway between
            // from and to.
            handle->position = customeffect_Lerp(from, to, (c + s - W) / L);
            handle->nextPoint = to;
            // A count of 3.7 gives 3 emissions, while a negative one or NaN gives none.
            // MaxEmissions bounds what a script can ask for in one call.
            const std::int64_t count = std::min<std::int64_t>(customeffect_Cut(v), MaxEmissions);
            for (std::int64_t i = 0; i < count; ++i) Emit(*e, context, handle);
            continue;
        }
        if (!(c + end >= W && W + L > c + s)) continue;
        // An interval this close to zero means one emission per window at its start position; the
        // code below would divide by it.
        if (v <= 0.0001f) {
            handle->emissionTime = W;
            handle->position = from;
            handle->nextPoint = to;
            handle->progress = (W - s) / (end - s);
            handle->step = L;
            Emit(*e, context, handle);
            continue;
        }
        // m is the time from the element's start to its first emission in this window, a whole
        // multiple of v. With c = 0, s = 0, v = 0.5 and W = 1.2 it is 0.5 * ceil(2.4) = 1.5. An
        // element that starts after W begins with m = 0.
        const float m = s > W - c ? 0.0f : v * static_cast<float>(customeffect_Cut(std::ceil((W - c - s) / v)));
        if (W + L <= m) continue;
        // Counted from the first emission rather than from the window start: a window
        // that starts between two emissions would otherwise emit one past its end, and
        // the next window would emit it again.
        const float D = std::min(c + end, W + L) - (c + s + m);
        // n is the index of the last emission. Continuing with L = 1 and a later end, D is 2.2 -
        // 1.5 = 0.7 and ceil(1.4) - 1 = 1, so emissions fall at 1.5 and 2.0. If D is an exact
        // multiple of v, the one on the border is left out, and D of 0 gives -1 and no emission.
        const std::int64_t n = std::min<std::int64_t>(customeffect_Cut(std::ceil(D / v)) - 1, MaxEmissions - 1);
        for (std::int64_t i = 0; i <= n; ++i) {
            // Times are worked out from the index and not summed up, so rounding errors do not
            // build up over many emissions.
            const float k = static_cast<float>(i);
            handle->emissionTime = k * v + m + s;
            handle->progress = (k * v + m) / (end - s);
            handle->step = v;
            handle->position = customeffect_Lerp(from, to, (k * v + m + s + c - W) / L);
            // One interval after position. In the example the emission at 2.0 lies at 0.8 of the
            // way and its nextPoint at 1.3, past to on the same straight line.
            handle->nextPoint = customeffect_Lerp(from, to, ((k + 1.0f) * v + m + s + c - W) / L);
            Emit(*e, context, handle);
        }
    }
}
