// Stand-in insides: the registry works, but no world-object creators are registered
// yet; the world subsystem's own work adds its five factories.
#include "gamebase/componentfactory.h"

#include <memory>

namespace {
std::unique_ptr<COMPONENTFACTORY> g_ComponentFactory;
}

void COMPONENTFACTORY::Register(const std::string& name, Creator creator) { creators[name] = std::move(creator); }

ERRORCLASS* COMPONENTFACTORY::Create(const std::string& name) const {
    auto found = creators.find(name);
    return found == creators.end() || !found->second ? nullptr : found->second();
}

COMPONENTFACTORY* GetComponentFactory() {
    if (!g_ComponentFactory) g_ComponentFactory = std::make_unique<COMPONENTFACTORY>();
    return g_ComponentFactory.get();
}

void RegisterObjectFactories(COMPONENTFACTORY*) {}

void ClearComponentFactory() {
    if (g_ComponentFactory) g_ComponentFactory->Clear();
    g_ComponentFactory.reset();
}
