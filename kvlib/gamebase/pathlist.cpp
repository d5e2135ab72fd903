/*
 * Keeps route points as linked nodes behind a head that is a member and holds no point. The tail
 * equals the head's address while the list is empty, and additions and removals keep tail and
 * count in step. The cursor is null before a walk starts and after it runs off either end.
 */
#include "gamebase/pathlist.h"

#include "engine/World/userpoly.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"

PATHLIST::~PATHLIST() {
    while (tail != &head) {
        PATHNODE* node = tail;
        tail = node->Prev();
        delete node;
    }
}

void PATHLIST::Append(const kvVector3& point) {
    auto* node = new PATHNODE(point);
    tail->InsertAfter(node);
    tail = node;
    ++count;
}

void PATHLIST::Prepend(const kvVector3& point) {
    auto* node = new PATHNODE(point);
    head.InsertAfter(node);
    // In an empty list the new node is also the last; a tail left at the head would make the next
    // Append insert in front of it.
    if (tail == &head) tail = node;
    ++count;
}

void PATHLIST::RemoveLast() {
    if (tail == &head) return;
    PATHNODE* node = tail;
    tail = node->Prev();
    // A cursor on the deleted node would dangle; as null it makes the following Next() start at
    // the first point.
    if (cursor == node) cursor = nullptr;
    delete node;
    --count;
}

const kvVector3* PATHLIST::Next() {
    cursor = cursor ? cursor->Next() : head.Next();
    return cursor ? &cursor->position : nullptr;
}

const kvVector3* PATHLIST::Prev() {
    if (!cursor || cursor->Prev() == &head) {
        cursor = nullptr;
        return nullptr;
    }
    cursor = cursor->Prev();
    return &cursor->position;
}

void PATHLIST::DrawDebug(HOSTCONTEXT* context) const {
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!world) return;
    for (const PATHNODE* node = head.Next(); node && node->Next(); node = node->Next()) {
        const PATHNODE* next = node->Next();
        const float other = next == cursor ? 0.0f : 255.0f;  // red toward the cursor, else white
        const kvVector3& a = node->position;
        const kvVector3& b = next->position;
        const kvUserVertex vertices[3] = {
            {a.X, a.Y, a.Z, 0, 0, 0, 0, 0, 255, 0},
            {a.X, a.Y - 10.0f, a.Z, 0, 0, 0, 0, 0, 255, 0},
            {b.X, b.Y, b.Z, 0, 0, 255, other, other, 255, 0},
        };
        kvWorld_QueueUserPoly(world, vertices, 3, nullptr, kvUserPoly_Gouraud, 0, 1.0f);
    }
}
