// The console command language: named console variables (numbers and texts) and
// prefix-notation commands over a value stack that change and show them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/hashlist.h"
#include "host/parser.h"
#include "platform/win32/types.h"

class CONSOLE;

// Sent to the owner after every assignment, with size 0 and the variable's name.
constexpr int MSG_CONSOLEVARCHANGED = 10001;

class CONSOLEVAR {
public:
    static constexpr std::size_t MaxName = 31;
    static constexpr BYTE Number = 0;
    static constexpr BYTE Text = 1;

    explicit CONSOLEVAR(const char* name);  // a number variable holding 0
    ~CONSOLEVAR();
    CONSOLEVAR(const CONSOLEVAR&) = delete;
    CONSOLEVAR& operator=(const CONSOLEVAR&) = delete;

    void SetNumber(double number);
    // False, with the variable unchanged, when the copy can't be allocated.
    bool SetText(const char* text);
    // A number variable's value; a text variable's leading decimal number.
    double NumberValue() const;

    BYTE kind = Number;
    union {
        double number;
        char* text;  // owned, new[]
    } value;
    char name[MaxName + 1] = {};
};

class COMMANDPARSER {
public:
    // What the parser reaches through its owner: the host's local receiver and
    // the console results are printed on. The host fills it in.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual bool Receive(int id, int size, const void* data) = 0;
        virtual CONSOLE* GetConsole() = 0;  // null: results are not printed
    };

    using Stack = std::vector<std::unique_ptr<TOKEN>>;  // top at the back

    static constexpr int Buckets = 512;

    // Throws EXCEPTION "COMMANDPARSER : Hashlist Creation Failed" or
    // "COMMANDPARSER : Command Parser Creation Failed". A null owner hears no
    // announcements and prints nothing.
    explicit COMMANDPARSER(Owner* owner);
    ~COMMANDPARSER();
    COMMANDPARSER(const COMMANDPARSER&) = delete;
    COMMANDPARSER& operator=(const COMMANDPARSER&) = delete;

    // Tokenizes, evaluates and prints one line. Always true.
    bool Execute(const char* line);
    // Evaluates one token (a command with its arguments), taking over what it
    // consumes; returns the token to go on with, the token itself when it is
    // not one to evaluate.
    TOKEN* Evaluate(TOKEN* token, Stack& stack);

    double GetVariable(const char* name);
    std::int32_t GetVariableInt(const char* name);  // truncated, clamped to 32 bits
    const char* GetVariableText(const char* name);  // null when missing or a number
    void SetVariable(const char* name, double value);
    void SetVariableText(const char* name, const char* text);

    // Names longer than CONSOLEVAR::MaxName count by their first MaxName characters.
    CONSOLEVAR* FindVariable(const char* name);

private:
    CONSOLEVAR* FindOrCreate(const char* name);
    void Announce(const CONSOLEVAR& variable);
    void Assign(CONSOLEVAR& variable, const TOKEN* value, double number);
    void AssignNamed(Stack& stack, const TOKEN* value, double number);
    void RunCommand(std::int32_t id, Stack& stack);
    void PrintTop(const Stack& stack);

    Owner* owner;
    std::unique_ptr<HASHLIST> variables;
    std::unique_ptr<PARSER> tokenizer;
};

// The variable table's key: each character (signed 8-bit) shifted left by its
// index modulo 32, summed with 32-bit wrap-around.
std::int32_t VariableNameHash(const char* name);
