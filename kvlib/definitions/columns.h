// The column lists of every definition row class, by area: for the code that
// reads rows from a file or inspects what a table reads (rows.h has the fields).
#pragma once

#include "definitions/itemcolumns.h"
#include "definitions/weaponcolumns.h"
#include "definitions/charactercolumns.h"
#include "definitions/npccolumns.h"
#include "definitions/worldcolumns.h"
#include "definitions/vehiclecolumns.h"
#include "definitions/gameplaysettingcolumns.h"
