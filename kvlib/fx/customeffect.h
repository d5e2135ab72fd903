// The custom-effect script language: scripts are chains of timed elements, each naming
// an emitter (particles, a nested particle script, an explosion bitmap, a sound, a camera
// quake) whose arguments are expressions over the moment of emission. CUSTOMEFFECTCHAIN
// holds the loaded scripts and runs one of them for a trigger of an effect handle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/vecmath.h"

struct HOSTCONTEXT;
struct FXHANDLE;
class TOKEN;
class CUSTOMEFFECTCHAIN;

// One value of an expression: an item of a compiled expression or an evaluation result.
// Whatever the type says, a number is read from value, a vector from the first three
// floats of data, a colour from its first four bytes and a text from data.
struct FXITEM {
    enum : std::uint8_t { OperatorItem = 0, FunctionItem, ZeroItem, NumberItem, VectorItem, TextItem, ColourItem };
    static constexpr std::size_t TextRoom = 48;  // 47 characters and the NUL

    std::uint8_t type = ZeroItem;
    union {
        float number;
        std::int32_t index;  // operator or function index
    } value{0.0f};
    alignas(4) std::uint8_t data[TextRoom] = {};

    float Number() const { return value.number; }
    kvVector3 Vec() const;
    void SetNumber(float n) {
        type = NumberItem;
        value.number = n;
    }
    void SetVector(const kvVector3& v);
    const char* Str() const { return reinterpret_cast<const char*>(data); }
};
static_assert(sizeof(FXITEM) == 56);

// One compiled expression: its items in prefix order (an operator or function precedes
// its operands).
class OPSTACK {
public:
    // Past this nesting an expression is refused as malformed: evaluation recurses once
    // per level and a script must not be able to exhaust the stack.
    static constexpr int MaxDepth = 128;

    explicit OPSTACK(const CUSTOMEFFECTCHAIN* chain) : chain(chain) {}

    // Compiles one expression from token up to terminator or an unmatched ")", leaving
    // token on that token. Throws EXCEPTION on malformed text.
    void Parse(const TOKEN*& token, const char* terminator, int depth = 0);
    // The first item's type; throws "PARSER : GetType() of an empty OPSTACK" when empty.
    std::uint8_t GetType() const;
    // Evaluates the expression with the handle's cursor; throws
    // "OPSTACK::GetItem: Unexpected Type in OpStack" on a malformed item.
    void Evaluate(FXITEM& result, FXHANDLE& handle) const;
    void GetItem(FXITEM& result, FXHANDLE& handle) const;

    std::size_t GetCount() const { return items.size(); }
    const FXITEM& GetAt(std::size_t i) const { return items[i]; }
    void Push(const FXITEM& item);

private:
    void GetItem(FXITEM& result, FXHANDLE& handle, int depth) const;

    std::vector<FXITEM> items;
    const CUSTOMEFFECTCHAIN* chain;
};

// One element of a script: when it emits (start, end, interval) and its argument
// expressions by position.
class CUSTOMEFFECT {
public:
    CUSTOMEFFECT(const char* name, std::int32_t argCount) : name(name), args(static_cast<std::size_t>(argCount)) {}
    virtual ~CUSTOMEFFECT();
    CUSTOMEFFECT(const CUSTOMEFFECT&) = delete;
    CUSTOMEFFECT& operator=(const CUSTOMEFFECT&) = delete;

    // Keeps the expression when the index is one of this kind's slots; drops it otherwise.
    virtual void SetArg(std::uint8_t type, std::int32_t index, std::unique_ptr<OPSTACK> expression);
    // One emission at the handle's current moment.
    virtual void Emit(HOSTCONTEXT* context, FXHANDLE* handle) const = 0;

    const char* GetName() const { return name; }
    std::int32_t GetArgCount() const { return static_cast<std::int32_t>(args.size()); }
    const OPSTACK* GetArg(std::int32_t i) const {
        return i >= 0 && i < GetArgCount() ? args[static_cast<std::size_t>(i)].get() : nullptr;
    }
    CUSTOMEFFECT* GetNext() const { return next.get(); }

    float start = 0.0f;
    float end = 0.0f;
    float interval = 0.0f;
    std::unique_ptr<CUSTOMEFFECT> next;

protected:
    // True when the first count slots all hold an expression.
    bool HasArgs(std::int32_t count) const;
    void Eval(std::int32_t i, FXITEM& out, FXHANDLE& handle) const { args[static_cast<std::size_t>(i)]->Evaluate(out, handle); }

private:
    const char* name;
    std::vector<std::unique_ptr<OPSTACK>> args;
};

class CUSTOMEFFECTPARTICLE : public CUSTOMEFFECT {
public:
    CUSTOMEFFECTPARTICLE() : CUSTOMEFFECT("PARTICLE", 8) {}
    void Emit(HOSTCONTEXT* context, FXHANDLE* handle) const override;
};
class CUSTOMEFFECTPARTICLEFX : public CUSTOMEFFECT {
public:
    CUSTOMEFFECTPARTICLEFX() : CUSTOMEFFECT("PARTICLEFX", 5) {}
    void Emit(HOSTCONTEXT* context, FXHANDLE* handle) const override;
};
class CUSTOMEFFECTEXPLOSION : public CUSTOMEFFECT {
public:
    CUSTOMEFFECTEXPLOSION() : CUSTOMEFFECT("EXPLOSION", 3) {}
    void Emit(HOSTCONTEXT* context, FXHANDLE* handle) const override;
};
class CUSTOMEFFECTSOUND : public CUSTOMEFFECT {
public:
    CUSTOMEFFECTSOUND() : CUSTOMEFFECT("SOUND", 4) {}
    void Emit(HOSTCONTEXT* context, FXHANDLE* handle) const override;
};
class CUSTOMEFFECTQUAKE : public CUSTOMEFFECT {
public:
    CUSTOMEFFECTQUAKE() : CUSTOMEFFECT("QUAKE", 3) {}
    void Emit(HOSTCONTEXT* context, FXHANDLE* handle) const override;
};

// The 52-byte particle-decal record of WORLDMGR::AddDecal kind 2.
struct CUSTOMEFFECTDECALRECORD {
    kvVector3 position;
    kvVector3 velocity;
    std::uint16_t kind;
    std::uint16_t texture;
    float colour[4];
    float size;
    std::uint16_t lifetime;
    std::uint8_t flag;
    std::uint8_t pad;
};
static_assert(sizeof(CUSTOMEFFECTDECALRECORD) == 52);

class CUSTOMEFFECTCHAIN {
public:
    static constexpr std::int32_t MaxScripts = 400;
    // Scripts are tokenized at these characters, each a token of its own.
    static constexpr const char* Delimiters = "\n\r [](),\",;+-*/";
    // One element emits at most this often per trigger: a script's interval or count
    // must not be able to stall the frame.
    static constexpr std::int32_t MaxEmissions = 4096;

    struct SYMBOL {
        const char* name;
        std::int32_t id;
        std::int32_t arity;  // argument count of a function, precedence of an operator
        std::int32_t index;
        void (*evaluate)(FXITEM& result, const FXITEM* operands, const FXHANDLE& handle);
    };

    CUSTOMEFFECTCHAIN();
    ~CUSTOMEFFECTCHAIN();
    CUSTOMEFFECTCHAIN(const CUSTOMEFFECTCHAIN&) = delete;
    CUSTOMEFFECTCHAIN& operator=(const CUSTOMEFFECTCHAIN&) = delete;

    // The file's script in the next free slot, its index; -1 when the file is missing,
    // yields no tokens or every slot is taken. A null path stores the placeholder that
    // emits nothing. Malformed text throws EXCEPTION.
    std::int32_t LoadScriptFile(const char* path);
    // As LoadScriptFile for a script held as text.
    std::int32_t LoadScriptText(const char* text);
    // The elements of a token chain; throws EXCEPTION on malformed text.
    std::unique_ptr<CUSTOMEFFECT> ParseEffect(const TOKEN* tokens) const;
    // Runs the handle's script for the handle's window; throws
    // "CUSTOMEFFECTCHAIN: Effect doesn't exist" for an empty slot.
    void Execute(HOSTCONTEXT* context, FXHANDLE* handle) const;

    std::int32_t GetScriptCount() const { return scriptCount; }
    const CUSTOMEFFECT* GetScript(std::int32_t id) const;
    const SYMBOL* FindFunction(const char* name) const;
    const SYMBOL* FindOperator(const char* name) const;
    const SYMBOL& GetFunction(std::int32_t i) const { return functions[static_cast<std::size_t>(i)]; }
    const SYMBOL& GetOperator(std::int32_t i) const { return operators[static_cast<std::size_t>(i)]; }
    std::size_t GetFunctionCount() const { return functions.size(); }

    // Test seam: called for every emission, with the handle at that moment, before the
    // element emits.
    using OBSERVER = std::function<void(const CUSTOMEFFECT& element, const FXHANDLE& handle)>;
    void SetEmissionObserver(OBSERVER seam) { observer = std::move(seam); }

private:
    std::int32_t Store(std::unique_ptr<CUSTOMEFFECT> script);
    std::int32_t LoadTokens(TOKEN* tokens);
    void Emit(const CUSTOMEFFECT& element, HOSTCONTEXT* context, FXHANDLE* handle) const;

    std::vector<SYMBOL> functions;
    std::vector<SYMBOL> operators;
    std::int32_t scriptCount = 0;
    std::array<std::unique_ptr<CUSTOMEFFECT>, MaxScripts> slots;
    OBSERVER observer;
};
