#include "engine/Actor/vkframe.h"

// Bodies follow; until then every operation fails.

kvTKArray* kvVKFrame_CreateLinear() {
     return nullptr;
}

kvTKArray* kvVKFrame_CreateHermite() {
     return nullptr;
}

bool kvVKFrame_InsertKeyframe(kvTKArray** Handle, float Time, const kvVector3* Value, std::int32_t* OutIndex) {
    (void)Handle; (void)Time; (void)Value; (void)OutIndex; return false;
}

void kvVKFrame_Modify(kvTKArray* Keys, std::int32_t Index, const kvVector3* Value) {
    (void)Keys; (void)Index; (void)Value; 
}

void kvVKFrame_Query(const kvTKArray* Keys, std::int32_t Index, float* Time, kvVector3* Value) {
    (void)Keys; (void)Index; (void)Time; (void)Value; 
}

void kvVKFrame_HermiteRecompute(std::int32_t Looped, bool ZeroTangents, kvTKArray* Keys) {
    (void)Looped; (void)ZeroTangents; (void)Keys; 
}

void kvVKFrame_LinearInterpolate(const void* KeyA, const void* KeyB, float T, kvVector3* Out) {
    (void)KeyA; (void)KeyB; (void)T; (void)Out; 
}

void kvVKFrame_HermiteInterpolate(const void* KeyA, const void* KeyB, float T, kvVector3* Out) {
    (void)KeyA; (void)KeyB; (void)T; (void)Out; 
}

kvTKArray* kvVKFrame_CreateFromBinaryFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    (void)File; (void)Kind; (void)Looped; return nullptr;
}

bool kvVKFrame_WriteToBinaryFile(kvVFile* File, const kvTKArray* Keys, std::int32_t Kind, std::int32_t Looped) {
    (void)File; (void)Keys; (void)Kind; (void)Looped; return false;
}

kvTKArray* kvVKFrame_CreateFromFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    (void)File; (void)Kind; (void)Looped; return nullptr;
}

bool kvVKFrame_LinearRead(kvVFile* File, void* Key) {
    (void)File; (void)Key; return false;
}

bool kvVKFrame_HermiteRead(kvVFile* File, void* Key) {
    (void)File; (void)Key; return false;
}
