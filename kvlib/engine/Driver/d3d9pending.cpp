#include "engine/Driver/d3d9pending.h"



namespace Kv::DirectX9 {


}  // namespace Kv::DirectX9
