// A listener on the component factory's creation announcements for the time it lives:
// every {category, type id, object} heard, in order, and a count of any other
// notification. Header only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/hashlist.h"
#include "gamebase/componentfactory.h"

namespace testsupport {

class Announcements : public MUTEXLISTENER {
public:
    Announcements() { ComponentCreatedListeners().AddListener(this); }
    ~Announcements() override { ComponentCreatedListeners().RemoveListener(this); }
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;

    void OnNotify(MUTEXLIST*, std::uint32_t a, std::uint32_t b, void* data) override {
        if (a != 3 || b != 16 || !data) {
            ++malformed;
            return;
        }
        heard.push_back(*static_cast<const COMPONENTANNOUNCEMENT*>(data));
    }

    std::vector<COMPONENTANNOUNCEMENT> heard;
    int malformed = 0;  // notifications that were not (3, 16, block)
};

}  // namespace testsupport
