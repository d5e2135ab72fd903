// comment
#include "Scripts/FX/input.fx"
[0, 1, 0] PARTICLE(Sin() Sin() Cos(), SIZE(1));