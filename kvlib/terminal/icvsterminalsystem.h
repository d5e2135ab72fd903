// The in-game terminal system the world client makes through the component factory
// (category 9, type id 40000). It records its context until the real class lands.
#pragma once

#include <cstdint>

#include "gamebase/component.h"

struct HOSTCONTEXT;

class ICVSTERMINALSYSTEM : public COMPONENT {
public:
    explicit ICVSTERMINALSYSTEM(HOSTCONTEXT* context) : context(context) {}
    ICVSTERMINALSYSTEM(const ICVSTERMINALSYSTEM&) = delete;
    ICVSTERMINALSYSTEM& operator=(const ICVSTERMINALSYSTEM&) = delete;

    // 1: the component part.
    void* QueryInterface(std::uint32_t kind) override { return kind == 1 ? static_cast<COMPONENT*>(this) : nullptr; }
    HOSTCONTEXT* GetContext() const { return context; }

private:
    HOSTCONTEXT* context;
};
