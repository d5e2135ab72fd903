// The way points of one route, from near the start to near the goal, with a cursor
// that a walker moves along them.
#pragma once

#include <cstddef>

#include "engine/Engine/vecmath.h"
#include "gamebase/pathgraph.h"

struct HOSTCONTEXT;

class PATHLIST {
public:
    PATHLIST() = default;
    ~PATHLIST();  // deletes the points and the head
    PATHLIST(const PATHLIST&) = delete;
    PATHLIST& operator=(const PATHLIST&) = delete;

    void Append(const kvVector3& point);
    void Prepend(const kvVector3& point);
    void RemoveLast();

    // The point after the cursor (the first without one); past the last the cursor
    // becomes none and the result is null, so the next call starts again.
    const kvVector3* Next();
    // The point before the cursor; from the first, or without a cursor, null and none.
    const kvVector3* Prev();
    // One triangle per pair of consecutive points for one frame.
    void DrawDebug(HOSTCONTEXT* context) const;

    std::size_t GetCount() const { return count; }
    const PATHNODE* First() const { return head.Next(); }
    const PATHNODE* Cursor() const { return cursor; }

private:
    PATHNODE head;
    PATHNODE* tail = &head;
    PATHNODE* cursor = nullptr;
    std::size_t count = 0;
};
