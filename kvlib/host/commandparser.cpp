#include "host/commandparser.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "host/console.h"
#include "host/exception.h"

namespace {

// Console lines: LF, CR, space, the brackets and the double quote.
constexpr char kLineSeparators[] = "\n\r []\"";

constexpr std::int32_t kComma = 1;
constexpr std::int32_t kSemicolon = 2;
constexpr std::int32_t kCommentOpen = 3;
constexpr std::int32_t kCommentClose = 4;
constexpr std::int32_t kFirstCommand = 100;

struct Command {
    const char* word;
    std::int32_t id;
    int arguments;
};
constexpr Command kCommands[] = {
    {"+", 100, 2}, {"-", 101, 2}, {"*", 102, 2}, {"/", 103, 2}, {"set", 104, 2}, {"setrgb", 105, 4}, {"setrgba", 106, 5},
};

int ArgumentsOf(std::int32_t id) {
    for (const Command& command : kCommands)
        if (command.id == id) return command.arguments;
    return 0;
}

bool IsCommand(const TOKEN* token) { return token->kind >= TokenKind::Keyword + kFirstCommand; }

bool IsPlainKeyword(const TOKEN* token) {
    return token->kind >= TokenKind::Keyword && token->kind < TokenKind::Keyword + kFirstCommand;
}

// The first MaxName characters: the part of a name a variable keeps.
std::string StoredName(const char* name) {
    const std::size_t length = strnlen(name, CONSOLEVAR::MaxName);
    return std::string(name, length);
}

bool NameMatches(void* context, void* data) {
    return std::strcmp(static_cast<const char*>(context), static_cast<const CONSOLEVAR*>(data)->name) == 0;
}

std::unique_ptr<char[]> CopyText(const char* text) {
    const std::size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (copy) std::memcpy(copy.get(), text, length + 1);
    return copy;
}

std::unique_ptr<TOKEN> Pop(COMMANDPARSER::Stack& stack) {
    if (stack.empty()) return nullptr;
    std::unique_ptr<TOKEN> top = std::move(stack.back());
    stack.pop_back();
    return top;
}

float PopNumber(COMMANDPARSER::Stack& stack) {
    const std::unique_ptr<TOKEN> top = Pop(stack);
    if (!top) return 0;
    switch (top->kind) {
        case TokenKind::Integer: return static_cast<float>(top->value.integer);
        case TokenKind::Float: return top->value.number;
        case TokenKind::Reference:
            return static_cast<float>(static_cast<CONSOLEVAR*>(top->value.reference)->NumberValue());
        default: return 0;
    }
}

// Truncates toward zero; what does not fit in 32 bits is clamped, not-a-number is 0.
std::int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// A packed colour kept as the bit pattern of a 32-bit float.
double PackedAsValue(std::uint32_t packed) {
    float pattern;
    std::memcpy(&pattern, &packed, sizeof pattern);
    return pattern;
}

}  // namespace

std::int32_t VariableNameHash(const char* name) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; name[i]; ++i) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
        sum += c << (i % 32);
    }
    return static_cast<std::int32_t>(sum);
}

// ---- CONSOLEVAR -----------------------------------------------------------

CONSOLEVAR::CONSOLEVAR(const char* variableName) {
    value.number = 0;
    std::strncpy(name, variableName, MaxName);
    name[MaxName] = '\0';
}

CONSOLEVAR::~CONSOLEVAR() {
    if (kind == Text) delete[] value.text;
}

void CONSOLEVAR::SetNumber(double number) {
    if (kind == Text) delete[] value.text;
    kind = Number;
    value.number = number;
}

bool CONSOLEVAR::SetText(const char* text) {
    std::unique_ptr<char[]> copy = CopyText(text ? text : "");
    if (!copy) return false;
    // The copy is made first: the new text may be the old one.
    if (kind == Text) delete[] value.text;
    kind = Text;
    value.text = copy.release();
    return true;
}

double CONSOLEVAR::NumberValue() const { return kind == Text ? LeadingDecimal(value.text) : value.number; }

// ---- COMMANDPARSER --------------------------------------------------------

COMMANDPARSER::COMMANDPARSER(Owner* parserOwner) : owner(parserOwner) {
    try {
        variables = std::make_unique<HASHLIST>(Buckets);
    } catch (const std::bad_alloc&) {
        throw EXCEPTION("COMMANDPARSER : Hashlist Creation Failed");
    }
    try {
        tokenizer = std::make_unique<PARSER>();
        tokenizer->AddKeyword(",", kComma, 1);
        tokenizer->AddKeyword(";", kSemicolon, 1);
        tokenizer->AddKeyword("/*", kCommentOpen, 1);
        tokenizer->AddKeyword("*/", kCommentClose, 1);
        for (const Command& command : kCommands) tokenizer->AddKeyword(command.word, command.id, 1);
    } catch (const std::bad_alloc&) {
        throw EXCEPTION("COMMANDPARSER : Command Parser Creation Failed");
    }
}

COMMANDPARSER::~COMMANDPARSER() = default;

CONSOLEVAR* COMMANDPARSER::FindVariable(const char* name) {
    if (name == nullptr) return nullptr;
    std::string stored = StoredName(name);
    HASHNODE* node = variables->Find(VariableNameHash(stored.c_str()), stored.data(), &NameMatches);
    return node ? static_cast<CONSOLEVAR*>(node->data) : nullptr;
}

CONSOLEVAR* COMMANDPARSER::FindOrCreate(const char* name) {
    if (CONSOLEVAR* found = FindVariable(name)) return found;
    try {
        auto variable = std::make_unique<CONSOLEVAR>(name);
        CONSOLEVAR* created = variable.get();
        variables->InsertOwned(variable.get(), VariableNameHash(created->name));
        variable.release();
        return created;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void COMMANDPARSER::Announce(const CONSOLEVAR& variable) {
    if (owner) owner->Receive(MSG_CONSOLEVARCHANGED, 0, variable.name);
}

double COMMANDPARSER::GetVariable(const char* name) {
    const CONSOLEVAR* variable = FindVariable(name);
    return variable ? variable->NumberValue() : 0;
}

std::int32_t COMMANDPARSER::GetVariableInt(const char* name) { return TruncateToInt(GetVariable(name)); }

const char* COMMANDPARSER::GetVariableText(const char* name) {
    const CONSOLEVAR* variable = FindVariable(name);
    return variable && variable->kind == CONSOLEVAR::Text ? variable->value.text : nullptr;
}

void COMMANDPARSER::SetVariable(const char* name, double value) {
    if (name == nullptr) return;
    CONSOLEVAR* variable = FindOrCreate(name);
    if (!variable) return;
    variable->SetNumber(value);
    Announce(*variable);
}

void COMMANDPARSER::SetVariableText(const char* name, const char* text) {
    if (name == nullptr || text == nullptr) return;
    // Copied before the variable is made, so a failed copy leaves no trace.
    std::unique_ptr<char[]> copy = CopyText(text);
    if (!copy) return;
    CONSOLEVAR* variable = FindOrCreate(name);
    if (!variable || !variable->SetText(copy.get())) return;
    Announce(*variable);
}

// A text value (null for a number) or a number goes to the variable.
void COMMANDPARSER::Assign(CONSOLEVAR& variable, const TOKEN* value, double number) {
    if (value && value->kind == TokenKind::Text) {
        if (!variable.SetText(value->value.text)) return;
    } else if (value && value->kind == TokenKind::Reference &&
               static_cast<const CONSOLEVAR*>(value->value.reference)->kind == CONSOLEVAR::Text) {
        // Copying a text variable copies its text, not the pointer's bits.
        if (!variable.SetText(static_cast<const CONSOLEVAR*>(value->value.reference)->value.text)) return;
    } else {
        variable.SetNumber(number);
    }
    Announce(variable);
}

// Finds the variable named on the stack: a word names it (and stays), a
// reference is replaced by a fresh one after the assignment; else nothing.
void COMMANDPARSER::AssignNamed(Stack& stack, const TOKEN* value, double number) {
    if (stack.empty()) return;
    if (stack.back()->kind == TokenKind::Text) {
        if (CONSOLEVAR* variable = FindOrCreate(stack.back()->value.text)) Assign(*variable, value, number);
        return;
    }
    const std::unique_ptr<TOKEN> top = Pop(stack);
    if (top->kind != TokenKind::Reference) return;
    auto* variable = static_cast<CONSOLEVAR*>(top->value.reference);
    Assign(*variable, value, number);
    try {
        stack.push_back(std::make_unique<TOKEN>(static_cast<void*>(variable)));
    } catch (const std::bad_alloc&) {
    }
}

void COMMANDPARSER::RunCommand(std::int32_t id, Stack& stack) {
    try {
        switch (id) {
            case 100: case 101: case 102: case 103: {
                const float y = PopNumber(stack);
                const float x = PopNumber(stack);
                float result = 0;
                if (id == 100) result = x + y;
                if (id == 101) result = x - y;
                if (id == 102) result = x * y;
                if (id == 103) result = x * (1.0f / y);
                stack.push_back(std::make_unique<TOKEN>(result));
                break;
            }
            case 104: {
                const std::unique_ptr<TOKEN> value = Pop(stack);
                double number = 0;
                if (value && value->kind == TokenKind::Integer) number = value->value.integer;
                if (value && value->kind == TokenKind::Float) number = value->value.number;
                if (value && value->kind == TokenKind::Reference)
                    number = static_cast<CONSOLEVAR*>(value->value.reference)->NumberValue();
                AssignNamed(stack, value.get(), number);
                break;
            }
            case 105: case 106: {
                const std::uint32_t alpha = id == 106 ? static_cast<std::uint32_t>(TruncateToInt(PopNumber(stack))) : 0;
                const auto blue = static_cast<std::uint32_t>(TruncateToInt(PopNumber(stack)));
                const auto green = static_cast<std::uint32_t>(TruncateToInt(PopNumber(stack)));
                const auto red = static_cast<std::uint32_t>(TruncateToInt(PopNumber(stack)));
                const std::uint32_t packed = (alpha << 24) + (red << 16) + (green << 8) + blue;
                AssignNamed(stack, nullptr, PackedAsValue(packed));
                break;
            }
            default:
                break;
        }
    } catch (const std::bad_alloc&) {
        // A result that can't be pushed is left out; the line goes on.
    }
}

TOKEN* COMMANDPARSER::Evaluate(TOKEN* token, Stack& stack) {
    if (token == nullptr) return nullptr;
    TOKEN* next = token->next;
    if (IsCommand(token)) {
        const int count = ArgumentsOf(token->kind - TokenKind::Keyword);
        // Collection stops at the end of the chain or at a plain keyword, which
        // stands in for every argument still missing.
        for (int argument = 0; argument < count && next && !IsPlainKeyword(next); ++argument) {
            TOKEN* after = Evaluate(next, stack);
            if (after == next) break;
            next = after;
        }
        RunCommand(token->kind - TokenKind::Keyword, stack);
        token->next = nullptr;
        delete token;
        return next;
    }
    switch (token->kind) {
        case TokenKind::Text: {
            token->next = nullptr;
            std::unique_ptr<TOKEN> owned(token);
            try {
                if (CONSOLEVAR* variable = FindVariable(token->value.text))
                    stack.push_back(std::make_unique<TOKEN>(static_cast<void*>(variable)));
                else
                    stack.push_back(std::move(owned));  // the word itself stands for its copy
            } catch (const std::bad_alloc&) {
            }
            return next;
        }
        case TokenKind::Integer:
        case TokenKind::Float:
            token->next = nullptr;
            try {
                stack.push_back(std::unique_ptr<TOKEN>(token));
            } catch (const std::bad_alloc&) {
                delete token;
            }
            return next;
        default:
            return token;
    }
}

void COMMANDPARSER::PrintTop(const Stack& stack) {
    CONSOLE* console = owner ? owner->GetConsole() : nullptr;
    if (console == nullptr || stack.empty()) return;
    const TOKEN* top = stack.back().get();
    switch (top->kind) {
        case TokenKind::Text:
            if (const CONSOLEVAR* variable = FindVariable(top->value.text))
                console->Printf(" %s = %f", variable->name, variable->NumberValue());
            break;
        case TokenKind::Integer: console->Printf(" %i", top->value.integer); break;
        case TokenKind::Float: console->Printf(" %f", static_cast<double>(top->value.number)); break;
        case TokenKind::Reference: {
            const auto* variable = static_cast<const CONSOLEVAR*>(top->value.reference);
            console->Printf(" %s = %f", variable->name, variable->NumberValue());
            break;
        }
        default: break;
    }
}

bool COMMANDPARSER::Execute(const char* line) {
    if (line == nullptr) return true;
    Stack stack;
    TOKEN* token = tokenizer->ParseString(line, kLineSeparators);
    while (token) {
        TOKEN* next = Evaluate(token, stack);
        if (next == token) {
            // Separating keywords, and anything else not evaluated, are dropped.
            next = token->next;
            delete token;
        }
        token = next;
    }
    PrintTop(stack);
    return true;
}
