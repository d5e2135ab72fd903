// The world's path graphs: the ground graph (filled from the description file) and the
// air graph of the "AirPathPoint" entities, with the route searches over them.
#include "gamebase/pathgraph.h"
#include "gamebase/pathlist.h"
#include "gamebase/pathroute.h"
#include "gamebase/worldmgr.h"

PATHGRAPH* WORLDMGR::GetPathGraph(int graph) const {
    switch (graph) {
        case AirGraph:
            return airGraph;
        case GroundGraph:
            return groundGraph;
        default:
            return nullptr;
    }
}

PATHLIST* WORLDMGR::FindPath(int graph, const kvVector3& from, const kvVector3& to) {
    PATHGRAPH* g = GetPathGraph(graph);
    return g ? g->FindRoute(from, to) : nullptr;
}

PATHLIST* WORLDMGR::FindShortestPath(int graph, const kvVector3& from, const kvVector3& to) {
    PATHGRAPH* g = GetPathGraph(graph);
    return g ? g->FindShortestRoute(from, to) : nullptr;
}

PATHROUTE* WORLDMGR::CreatePath(int graph) {
    PATHGRAPH* g = GetPathGraph(graph);
    return g ? new PATHROUTE(g) : nullptr;
}

void WORLDMGR::CreateGroundPathGraph() {
    delete groundGraph;
    groundGraph = new PATHGRAPH(context);
}

void WORLDMGR::CreateAirPathGraph() {
    delete airGraph;
    airGraph = new PATHGRAPH(context, "AirPathPoint");
}

void WORLDMGR::DeletePathGraphs() {
    delete airGraph;
    airGraph = nullptr;
    delete groundGraph;
    groundGraph = nullptr;
}
