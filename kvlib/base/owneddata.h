// A data pointer a node may own, with the function that releases it.
#pragma once

#include <cstdlib>

class OWNEDDATA {
public:
    // How the owner releases the data; null means the node does not own it.
    using DataRelease = void (*)(void* data);

    explicit OWNEDDATA(void* payload = nullptr) : data(payload) {}

    // The node does not own data set here.
    void SetData(void* newData) {
        data = newData;
        release = nullptr;
    }
    // Hands the object to the node: its release deletes it as a T.
    template <class T>
    void SetOwnedData(T* object) {
        data = object;
        release = [](void* p) { delete static_cast<T*>(p); };
    }
    // Hands memory from malloc to the node: its release frees it.
    void SetOwnedRawData(void* block) {
        data = block;
        release = [](void* p) { std::free(p); };
    }
    // Releases the data if the node owns it, and forgets it either way.
    void ReleaseData() {
        if (release && data) release(data);
        data = nullptr;
    }

    void* data;
    DataRelease release = nullptr;
};
