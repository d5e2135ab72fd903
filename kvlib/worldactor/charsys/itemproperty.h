// The item property queries: one entry point, a query code and a query record laid out
// by the code. Only code 1 is answered so far; every other code answers false.
#pragma once

#include <cstdint>

struct HOSTCONTEXT;

// Code 1, 8 bytes: {i32 item type; i32 result}. The result becomes the type's maximum
// load: Items `Type` 1 its Value2 when stackable, else 0; `Type` 2 or 5 its Value2;
// `Type` 3 its Value1; other types leave it as it was. False without a definition.
constexpr std::int32_t ITEMPROPERTY_MAXLOAD = 1;

bool GetItemProperty(HOSTCONTEXT* context, std::int32_t code, std::int32_t size, void* record);
