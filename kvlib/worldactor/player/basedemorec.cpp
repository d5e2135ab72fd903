#include "worldactor/player/basedemorec.h"

BASEDEMOREC::BASEDEMOREC(HOSTCONTEXT* context, const char* fileName)
    : context(context), fileName(fileName ? fileName : "") {}
