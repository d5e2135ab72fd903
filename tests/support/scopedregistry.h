// While it lives, the process's component registry is a new one holding the given
// makers' creators; the registry that was there comes back afterwards. One at a time.
#pragma once

#include <span>

#include "gamebase/componentfactory.h"

namespace testsupport {

class ScopedRegistry {
public:
    explicit ScopedRegistry(std::span<const CREATORMAKER> makers) : saved_(GetComponentFactory()) {
        GetComponentFactory() = new COMPONENTFACTORY();
        GetComponentFactory()->RegisterAll(makers);
    }
    ~ScopedRegistry() {
        COMPONENTFACTORY::Destroy(GetComponentFactory());
        GetComponentFactory() = saved_;
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    COMPONENTFACTORY* saved_;
};

}  // namespace testsupport
