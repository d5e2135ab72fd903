#include "engine/Actor/qkframe.h"

// Bodies follow; until then every operation fails.

kvTKArray* kvQKFrame_CreateLinear() {
     return nullptr;
}

kvTKArray* kvQKFrame_CreateSquad() {
     return nullptr;
}

bool kvQKFrame_InsertKeyframe(kvTKArray** Handle, float Time, const kvQuat* Rotation, std::int32_t* OutIndex) {
    (void)Handle; (void)Time; (void)Rotation; (void)OutIndex; return false;
}

void kvQKFrame_Modify(kvTKArray* Keys, std::int32_t Index, const kvQuat* Rotation) {
    (void)Keys; (void)Index; (void)Rotation; 
}

void kvQKFrame_Query(const kvTKArray* Keys, std::int32_t Index, float* Time, kvQuat* Rotation) {
    (void)Keys; (void)Index; (void)Time; (void)Rotation; 
}

void kvQKFrame_SlerpRecompute(kvTKArray* Keys) {
    (void)Keys; 
}

void kvQKFrame_SquadRecompute(std::int32_t Looped, kvTKArray* Keys) {
    (void)Looped; (void)Keys; 
}

void kvQKFrame_LinearInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out) {
    (void)KeyA; (void)KeyB; (void)T; (void)Out; 
}

void kvQKFrame_SlerpInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out) {
    (void)KeyA; (void)KeyB; (void)T; (void)Out; 
}

void kvQKFrame_SquadInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out) {
    (void)KeyA; (void)KeyB; (void)T; (void)Out; 
}

std::uint32_t kvQKFrame_CompressionFlags(const kvTKArray* Keys) {
    (void)Keys; return 0;
}

kvTKArray* kvQKFrame_CreateFromBinaryFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    (void)File; (void)Kind; (void)Looped; return nullptr;
}

bool kvQKFrame_WriteToBinaryFile(kvVFile* File, const kvTKArray* Keys, std::int32_t Kind, std::int32_t Looped) {
    (void)File; (void)Keys; (void)Kind; (void)Looped; return false;
}

kvTKArray* kvQKFrame_CreateFromFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    (void)File; (void)Kind; (void)Looped; return nullptr;
}

bool kvQKFrame_LinearRead(kvVFile* File, void* Key) {
    (void)File; (void)Key; return false;
}

bool kvQKFrame_SlerpRead(kvVFile* File, void* Key) {
    (void)File; (void)Key; return false;
}

bool kvQKFrame_SquadRead(kvVFile* File, void* Key) {
    (void)File; (void)Key; return false;
}
