// The ids and layouts of the messages the players exchange with the rest of the game:
// the control sub-types they send and read, and the local messages of the controllers.
// Declared once here, with their sizes, for every sender.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playermsg {

// --- control sub-types the controller reads from the server

// --- local messages of the controllers

// --- local damage, death and respawn

// --- console and gamemaster commands

// --- item moves

}  // namespace playermsg
