// Stand-in insides: nothing to write; the world subsystem's own work replaces them.
#include "gamebase/cameraset.h"

bool CAMERASET::Save() {
    ++saves;
    return true;
}
