// The main-menu definition component (category 9, type id 40002). It records its
// context until the real class lands.
#pragma once

#include <cstdint>

#include "gamebase/component.h"

struct HOSTCONTEXT;

class MAINMENUDEF : public COMPONENT {
public:
    explicit MAINMENUDEF(HOSTCONTEXT* context) : context(context) {}
    MAINMENUDEF(const MAINMENUDEF&) = delete;
    MAINMENUDEF& operator=(const MAINMENUDEF&) = delete;

    // 1: the component part.
    void* QueryInterface(std::uint32_t kind) override { return kind == 1 ? static_cast<COMPONENT*>(this) : nullptr; }
    HOSTCONTEXT* GetContext() const { return context; }

private:
    HOSTCONTEXT* context;
};
