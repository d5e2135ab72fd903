#include "worldactor/player/ctrlactor.h"

#include <algorithm>
#include <vector>

namespace {

// The handles alive now. Never destroyed: a controller that goes at the program's end
// still walks it.
std::vector<CTRLACTORHANDLE*>& ctrlactor_Handles() {
    static auto* handles = new std::vector<CTRLACTORHANDLE*>();
    return *handles;
}

}  // namespace

CTRLACTOR::~CTRLACTOR() { CTRLACTORHANDLE::Forget(this); }

CTRLACTORHANDLE::CTRLACTORHANDLE(CTRLACTOR* actor) : actor(actor) { ctrlactor_Handles().push_back(this); }

CTRLACTORHANDLE::~CTRLACTORHANDLE() {
    auto& handles = ctrlactor_Handles();
    handles.erase(std::remove(handles.begin(), handles.end(), this), handles.end());
}

void CTRLACTORHANDLE::Forget(const CTRLACTOR* gone) {
    if (!gone) return;
    for (CTRLACTORHANDLE* handle : ctrlactor_Handles())
        if (handle->actor == gone) handle->actor = nullptr;
}
