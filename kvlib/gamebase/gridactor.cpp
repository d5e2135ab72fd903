/*
 * Sets the mask in both places and gives the base send its plain success.
 */
#include "gamebase/gridactor.h"

void GRIDACTOR::SetTypeMask(std::uint16_t mask) {
    typeMask = mask;
    gridNode.typeMask = mask;
}

bool GRIDACTOR::SendUpdate(BYTE) { return true; }
