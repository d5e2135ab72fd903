/*
 * Multiplies the rotation part by a diagonal scale from the right, so that each column takes one
 * component of the scale and the translation stays.
 */
#include "engine/Actor/transformscale.h"

void kvTransform_ScaleColumns(const kvTransform* T, const kvVector3* Scale, kvTransform* Out) {
    const kvTransform in = *T;  // Out may be T
    Out->AX = in.AX * Scale->X;
    Out->BX = in.BX * Scale->X;
    Out->CX = in.CX * Scale->X;
    Out->AY = in.AY * Scale->Y;
    Out->BY = in.BY * Scale->Y;
    Out->CY = in.CY * Scale->Y;
    Out->AZ = in.AZ * Scale->Z;
    Out->BZ = in.BZ * Scale->Z;
    Out->CZ = in.CZ * Scale->Z;
    Out->Translation = in.Translation;
}
