// Being rewritten; the stand-in is gone.
#include "engine/Engine/camera.h"
