// The registry of world-object creators: filled once at host construction,
// emptied and destroyed at its end. The world subsystem's own work replaces the
// insides (the creators of its five object factories).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "base/object.h"

class COMPONENTFACTORY {
public:
    using Creator = std::function<ERRORCLASS*()>;

    // A second creator of the same name replaces the first.
    void Register(const std::string& name, Creator creator);
    // Null for an unknown name.
    ERRORCLASS* Create(const std::string& name) const;
    bool Has(const std::string& name) const { return creators.count(name) != 0; }
    std::size_t Count() const { return creators.size(); }
    void Clear() { creators.clear(); }

private:
    std::map<std::string, Creator> creators;
};

// The registry, created on first use.
COMPONENTFACTORY* GetComponentFactory();
void RegisterObjectFactories(COMPONENTFACTORY* registry);
// Empties and destroys the registry; the next GetComponentFactory makes a new one.
void ClearComponentFactory();
