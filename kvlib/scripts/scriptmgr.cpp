// Stand-in: the script subsystem's own work replaces the insides of SCRIPTMGR,
// which has nothing to run yet.
#include "scripts/scriptmgr.h"
