// Stand-in insides: the caches stay empty; the GUI subsystem's own work replaces them.
#include "iface/ifacefontmanager.h"

IFACEFontManager::IFACEFontManager()
    : fonts(InitialBuckets), fontResources(InitialBuckets), fontTableFile(DefaultFontTable) {
    fonts.max_load_factor(1.0f);
    fontResources.max_load_factor(1.0f);
}
