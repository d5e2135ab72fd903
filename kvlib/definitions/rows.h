// The row classes of every definition table, by area.
#pragma once

#include "definitions/itemdefs.h"
#include "definitions/weapondefs.h"
#include "definitions/characterdefs.h"
#include "definitions/npcdefs.h"
#include "definitions/worlddefs.h"
#include "definitions/vehicledefs.h"
#include "definitions/gameplaysettingdefs.h"
