// One frame of a hanging chain of boxes (five sub-steps, one joint block each), against the
// same boxes falling freely in one sub-step, so the cost of the joints and of clearing the
// whole solver matrix shows as the chain grows.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/Actor/physics.h"

namespace physics_bench {

constexpr float kScale = 0.01f;
constexpr float kFrame = 1.0f / 60.0f;

struct Chain {
    kvPhysicsSystem* system = kvPhysicsSystem_Create();
    std::vector<kvPhysicsObject*> boxes;
    std::vector<kvPhysicsJoint*> joints;

    Chain(int count, bool jointed) {
        const kvVector3 min = {-50, -50, -50}, max = {50, 50, 50};
        for (int i = 0; i < count; ++i) {
            const kvVector3 at = {50.0f + 100.0f * i, 0, 0};
            boxes.push_back(kvPhysicsObject_Create(&at, 1.0f, 1, 0, 0.002f, 0.002f, &min, &max, kScale));
            kvPhysicsSystem_AddObject(system, boxes.back());
            if (!jointed) continue;
            const kvVector3 anchor = {100.0f * i, 0, 0};
            joints.push_back(i == 0 ? kvPhysicsJoint_Create(kvPhysicsJoint_FixedPoint, &anchor, 0.01f, boxes[0], nullptr, kScale)
                                    : kvPhysicsJoint_Create(kvPhysicsJoint_Ball, &anchor, 0.01f, boxes[i - 1], boxes[i], kScale));
            kvPhysicsSystem_AddJoint(system, joints.back());
        }
    }
    ~Chain() {
        kvPhysicsSystem_Destroy(&system);
        for (kvPhysicsJoint*& joint : joints) kvPhysicsJoint_Destroy(&joint);
        for (kvPhysicsObject*& box : boxes) kvPhysicsObject_Destroy(&box);
    }
};

void Run(benchmark::State& state, bool jointed) {
    Chain chain(static_cast<int>(state.range(0)), jointed);
    for (auto _ : state) benchmark::DoNotOptimize(kvPhysicsSystem_Iterate(chain.system, kFrame));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void JointedChain(benchmark::State& state) { Run(state, true); }
void FreeBoxes(benchmark::State& state) { Run(state, false); }

BENCHMARK(JointedChain)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(FreeBoxes)->Arg(8)->Arg(64)->Arg(256);

}  // namespace physics_bench
