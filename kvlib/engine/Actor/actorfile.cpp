// Skeleton: no actor file reads yet; replaced by the real reader.
#include <cstdint>

struct kvActor_Def;
struct kvVFile;

kvActor_Def* kvActor_DefCreateFromFile(kvVFile*, std::int32_t) { return nullptr; }
