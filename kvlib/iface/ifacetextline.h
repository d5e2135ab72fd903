// The edit line: a text of at most 767 typed characters with a cursor, fed key codes by
// the console and reporting to its receiver; with a receiver that keeps a history (the
// text buffer) its history keys walk the lines the player typed.
#pragma once

#include <cstdint>

#include "iface/ifaceobject.h"

class IFACETEXTLINE {
public:
    // The key codes the console hands on; any other code is a character.
    static constexpr BYTE KeyDelete = 5;
    static constexpr BYTE KeyEnd = 6;
    static constexpr BYTE KeyHome = 7;
    static constexpr BYTE KeyBackspace = 8;
    static constexpr BYTE KeyRight = 11;
    static constexpr BYTE KeyHistoryForward = 12;
    static constexpr BYTE KeyEnter = 13;
    static constexpr BYTE KeyLeft = 14;
    static constexpr BYTE KeyHistoryBack = 15;
    static constexpr std::int32_t TextSize = 1024;
    static constexpr std::int32_t MaxTyped = 767;

    // The receiver is not owned and may be null.
    IFACETEXTLINE(IFACETEXTLINERECEIVER* receiver, BYTE numeric);
    virtual ~IFACETEXTLINE() = default;
    IFACETEXTLINE(const IFACETEXTLINE&) = delete;
    IFACETEXTLINE& operator=(const IFACETEXTLINE&) = delete;

    // Every character through OnKey.
    virtual void TypeString(const char* text);
    virtual void OnKey(BYTE code);

    // Empty text, cursor 0; nobody is told.
    void Clear();
    void SetCursor(std::int32_t n);
    std::int32_t GetCursor() const { return cursor; }
    const char* GetText() const { return text; }
    std::int32_t GetLength() const { return length; }

private:
    void Changed();
    // Takes a stored line's text as the edit text, cursor at its end.
    void TakeText(const char* line);

    IFACETEXTLINERECEIVER* receiver;
    char text[TextSize] = {};
    std::int32_t length = 0;
    std::int32_t cursor = 0;
    BYTE numeric;
};
