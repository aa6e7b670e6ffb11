#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/kinematic_body.h"
#include "engine/physics/physics_world.h"

using namespace vz;

namespace {

// A body at a position no grid cell can name (infinite, NaN, or a finite
// float past any arena) takes part in nothing, and neither does a query
// there; under UBSan a cast of such a value to a cell index is the fault.
TEST(PhysicsPlacement, NonFiniteOrFarPlacementsCollideWithNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (glm::vec3 bad : {glm::vec3(0, 0, inf), glm::vec3(nan, 0, 0), glm::vec3(-inf, 0, 3), glm::vec3(0, 0, 3.0e38f)}) {
    SCOPED_TRACE(bad.x + bad.z);
    SceneTree tree;
    auto make = [&](const char* name, glm::vec3 at) {
      auto b = std::make_unique<KinematicBody>(name);
      b->position = at;
      b->add_child(std::make_unique<CollisionShape>("Shape", Shape::sphere(2)));
      return tree.get_root()->add_child(std::move(b));
    };
    auto* lost = make("Lost", bad);
    auto* here = make("Here", {0, 0, 0});
    tree.step(1.0 / 60.0);
    auto& world = tree.extension<PhysicsWorld>();
    EXPECT_EQ(world.intersect_sphere({0, 0, 0}, 3).size(), 1u);
    EXPECT_TRUE(world.intersect_sphere(bad, 3).empty());
    EXPECT_FALSE(lost->move_and_collide({1, 0, 0}));
    // Back to a real place, it collides again.
    lost->position = {1, 0, 0};
    tree.step(1.0 / 60.0);
    EXPECT_EQ(world.intersect_sphere({0, 0, 0}, 3).size(), 2u);
    (void)here;
  }
}

}  // namespace
