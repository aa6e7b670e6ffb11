/*
 * Builds tiny scenes and checks what the physics code answers to moves, area events, rays and
 * shape casts. Objects enter a SceneTree through add_object; a test then either moves or queries
 * directly, or sets new positions and calls tree.step, which is when areas report who came and
 * went. The tree owns the objects, so the raw pointers last only as long as it keeps them. Box
 * sizes are full extents, so expected contacts come from halving them. Whoever looks finds others
 * by its own mask against their layer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/kinematic_body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"

using namespace vz;

namespace {

// Position, layers and shape are in place before the object joins the tree, so it enters complete.
// Ownership goes to the tree; the returned pointer keeps the concrete type T for the test.
template <class T>
T* add_object(SceneTree& tree, std::unique_ptr<T> obj, const Shape& shape, glm::vec3 pos, uint32_t layer = 1,
              uint32_t mask = 1) {
  obj->position = pos;
  obj->collision_layer = layer;
  obj->collision_mask = mask;
  obj->add_child(std::make_unique<CollisionShape>("Shape", shape));
  return tree.get_root()->add_child(std::move(obj));
}

// The mask is 0, so a wall looks for nothing itself and is found by others through its layer
// alone.
StaticBody* wall(SceneTree& tree, glm::vec3 pos, glm::vec3 size, uint32_t layer = 1) {
  return add_object(tree, std::make_unique<StaticBody>("Wall"), Shape::box(size), pos, layer, 0);
}

}  // namespace

TEST(Physics, BodySlidesAlongAWallAndReportsIt) {
  SceneTree tree;
  auto* w = wall(tree, {0, 0, -10}, {100, 10, 2});
  auto* body = add_object(tree, std::make_unique<KinematicBody>("Ship"), Shape::box({4, 2, 7}), {0, 0, 0});
  // Per tick this asks for 1 unit along x and 10 into the wall. The body has only 5.5 units of
  // room in z, so the very first tick hits.
  body->velocity = glm::vec3(60, 0, -600);  // into the wall and along it
  // The first contact has to be caught in the loop: it removes the speed into the wall, so a later
  // tick need not report one.
  std::optional<KinematicCollision> first;
  for (int i = 0; i < 10; ++i)
    if (body->move_and_slide(1.0 / 60.0) && !first) first = body->get_slide_collision(0);
  // Stopped at the wall face (z = -9) by its half length 3.5, still sliding in x.
  EXPECT_NEAR(body->position.z, -9.0f + 3.5f, 0.05f);
  // Ten ticks at 1 unit each. The first hit comes after 5.5 of 10 units, so the other 45% of that
  // tick must be spent sliding; dropping it would leave x near 9.55, outside the tolerance.
  EXPECT_NEAR(body->position.x, 10.0f, 0.2f);
  ASSERT_TRUE(first);
  const auto& c = *first;
  EXPECT_EQ(c.get_collider(), w);
  EXPECT_NEAR(c.normal.z, 1.0f, 1e-3f);
  EXPECT_NEAR(c.position.z, -9.0f, 0.1f);
  EXPECT_NEAR(body->velocity.z, 0.0f, 1e-4f);
  // Only the part of the velocity along the normal is taken away.
  EXPECT_NEAR(body->velocity.x, 60.0f, 1e-4f);
}

TEST(Physics, FastBodyDoesNotTunnelThroughThinWall) {
  SceneTree tree;
  wall(tree, {0, 0, -50}, {20, 20, 0.5f});
  auto* bullet = add_object(tree, std::make_unique<KinematicBody>("Bullet"), Shape::sphere(0.5f), {0, 0, 0});
  // 100 units in one tick: the wall sits inside a single step.
  auto c = bullet->move_and_collide({0, 0, -100});
  ASSERT_TRUE(c.has_value());
  // The near face is at -50 + 0.25 = -49.75, and the centre stops one radius of 0.5 before it.
  EXPECT_NEAR(bullet->position.z, -49.25f, 0.05f);
  EXPECT_NEAR(c->normal.z, 1.0f, 1e-3f);
  // The travel is the way really covered, about 49.25, not the 100 asked for.
  EXPECT_LT(glm::length(c->travel), 51.0f);

  // The same as a free query.
  auto& world = tree.extension<PhysicsWorld>();
  glm::mat4 at(1.0f);
  QueryFilter f;
  // The bullet now rests at z = -49.25, in the path of this cast. Left in, it would be met one
  // diameter earlier, at a fraction near 0.4825 instead of 0.4925.
  f.exclude.push_back(bullet);
  auto m = world.cast_motion(Shape::sphere(0.5f), at, {0, 0, -100}, f);
  EXPECT_TRUE(m.hit);
  // A share of the motion, not a distance: 49.25 of 100 units.
  EXPECT_NEAR(m.safe_fraction, 0.4925f, 0.001f);
}

TEST(Physics, FastAreaCrossingABodyWithinOneTickEnters) {
  SceneTree tree;
  auto* target = add_object(tree, std::make_unique<KinematicBody>("Target"), Shape::box({4, 2, 7}), {0, 0, -100});
  // The shot's mask holds the target's layer 1, but the target's mask does not hold the shot's
  // layer 2, so the area alone has to notice the meeting.
  auto* shot = add_object(tree, std::make_unique<Area>("Shot"), Shape::sphere(0.5f), {0, 0, 0}, 2, 1);
  int entered = 0;
  Node* who = nullptr;
  shot->body_entered.connect([&](Node* n) {
    ++entered;
    who = n;
  });
  // This step gives the area a known starting place; the next one needs it to sweep the way
  // between.
  tree.step(1.0 / 60.0);
  // The target fills z from -103.5 to -96.5, so neither end of the jump touches it and a test of
  // end positions alone would miss it.
  shot->position.z = -200;  // jumped clean over the target
  tree.step(1.0 / 60.0);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(who, target);
}

// Whatever crosses a small area within one tick enters it: a body or a shot,
// over a short jump or one spanning many grid cells, with the area moving too.
// What passes beside it does not.
TEST(Physics, MoversCrossingAnAreaWithinOneTickEnterItAndThosePassingByDoNot) {
  // Both the mover and the zone go from their first to their second place in the same tick;
  // entered is how many enter events that must give.
  struct Case {
    const char* what;
    bool mover_is_area;
    glm::vec3 from, to, zone_from, zone_to;
    int entered;
  };
  // Radii 1 and 0.5 touch within 1.5 units. A mover 3 to the side misses, and so does the long
  // diagonal with x - z = 6, which passes 6 / 1.414 = 4.24 away. In the last case the gap along z
  // goes from -20 to 20, so the two meet halfway, both at z = -10.
  const Case cases[] = {
      {"body, short jump", false, {0, 0, -50}, {0, 0, 50}, {0, 0, 0}, {0, 0, 0}, 1},
      {"body, jump over many cells", false, {-340, 0, -340}, {340, 0, 340}, {0, 0, 0}, {0, 0, 0}, 1},
      {"body passing beside", false, {3, 0, -50}, {3, 0, 50}, {0, 0, 0}, {0, 0, 0}, 0},
      {"body passing beside over many cells", false, {-337, 0, -343}, {343, 0, 337}, {0, 0, 0}, {0, 0, 0}, 0},
      {"shots head on", true, {0, 0, -50}, {0, 0, 50}, {0, 0, 50}, {0, 0, -50}, 1},
      {"shots passing each other", true, {3, 0, -50}, {3, 0, 50}, {0, 0, 50}, {0, 0, -50}, 0},
      {"shots on one line, one catching up", true, {0, 0, -60}, {0, 0, 40}, {0, 0, -40}, {0, 0, 20}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneTree tree;
    // The mask takes in layer 1 of the ship and layer 2 of the shot, while both movers have mask
    // 0, so the events come from the zone's side.
    auto* zone = add_object(tree, std::make_unique<Area>("Zone"), Shape::sphere(1), c.zone_from, 8, 1 | 2);
    CollisionObject* mover =
        c.mover_is_area
            ? static_cast<CollisionObject*>(
                  add_object(tree, std::make_unique<Area>("Shot"), Shape::sphere(0.5f), c.from, 2, 0))
            : add_object(tree, std::make_unique<KinematicBody>("Ship"), Shape::sphere(0.5f), c.from, 1, 0);
    int entered = 0;
    // One counter serves both signals and counts the mover alone, so a crossing reported twice
    // would show as 2.
    auto count = [&](Node* n) { entered += n == mover; };
    zone->body_entered.connect(count);
    zone->area_entered.connect(count);
    tree.step(1.0 / 60.0);
    // The starting places lie apart in each case, so whatever is counted later comes from the
    // jump.
    ASSERT_EQ(entered, 0);
    mover->position = c.to;
    zone->position = c.zone_to;
    tree.step(1.0 / 60.0);
    EXPECT_EQ(entered, c.entered);
  }
}

TEST(Physics, AreaReportsEnterExitAndWhoIsInside) {
  SceneTree tree;
  auto* zone = add_object(tree, std::make_unique<Area>("Zone"), Shape::sphere(10), {0, 0, 0}, 8, 1);
  auto* ship = add_object(tree, std::make_unique<KinematicBody>("Ship"), Shape::sphere(1), {50, 0, 0});
  // It stands on layer 1, which the zone's mask covers; its own mask 0 keeps it from looking back.
  auto* other_zone = add_object(tree, std::make_unique<Area>("Other"), Shape::sphere(1), {3, 0, 0}, 1, 0);
  std::vector<std::string> log;
  zone->body_entered.connect([&](Node* n) { log.push_back("in:" + n->get_name()); });
  zone->body_exited.connect([&](Node* n) { log.push_back("out:" + n->get_name()); });
  zone->area_entered.connect([&](Node* n) { log.push_back("area:" + n->get_name()); });
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(zone->overlaps_body(ship));
  EXPECT_TRUE(zone->overlaps_area(other_zone));
  ship->position = {5, 0, 0};
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(zone->overlaps_body(ship));
  ASSERT_EQ(zone->get_overlapping_bodies().size(), 1u);
  ship->position = {50, 0, 0};
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(zone->overlaps_body(ship));
  // The whole log is compared: the other area stays inside through three steps yet is reported
  // once, and the ship's way in and out gives one line each.
  EXPECT_EQ(log, (std::vector<std::string>{"area:Other", "in:Ship", "out:Ship"}));
  // An object that leaves the tree is no longer inside.
  ship->position = {0, 0, 0};
  tree.step(1.0 / 60.0);
  // The returned ownership is dropped here, which destroys the ship, so its pointer must not be
  // used afterwards. The list has to be empty without another step.
  tree.get_root()->remove_child(ship);
  EXPECT_TRUE(zone->get_overlapping_bodies().empty());
}

TEST(Physics, RayHitsNearestShapeOfTheMask) {
  SceneTree tree;
  auto* near_wall = wall(tree, {0, 0, -20}, {10, 10, 2}, 32);
  auto* rock = add_object(tree, std::make_unique<StaticBody>("Rock"), Shape::sphere(5), {0, 0, -10}, 4, 0);
  auto* pill = add_object(tree, std::make_unique<StaticBody>("Pill"), Shape::capsule(1, 6), {30, 0, 0}, 4, 0);
  auto& world = tree.extension<PhysicsWorld>();
  // With no filter given, both the rock on layer 4 and the wall on layer 32 can be hit; the rock's
  // surface at z = -10 + 5 is the nearer.
  auto hit = world.intersect_ray({0, 0, 0}, {0, 0, -100});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, rock);
  EXPECT_NEAR(hit->position.z, -5.0f, 1e-3f);
  EXPECT_NEAR(hit->normal.z, 1.0f, 1e-3f);
  QueryFilter walls_only;
  // The rock's layer 4 shares no bit with 32, so the ray passes through it to the wall's face at
  // -20 + 1 = -19.
  walls_only.mask = 32;
  hit = world.intersect_ray({0, 0, 0}, {0, 0, -100}, walls_only);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, near_wall);
  EXPECT_NEAR(hit->position.z, -19.0f, 1e-3f);
  hit = world.intersect_ray({0, 0, 0}, {100, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, pill);
  EXPECT_NEAR(hit->position.x, 29.0f, 1e-2f);
  EXPECT_FALSE(world.intersect_ray({0, 50, 0}, {0, 50, -100}));
}

TEST(Physics, LayersAndMasksFilterContacts) {
  struct Case {
    uint32_t body_mask, wall_layer;
    bool blocked;
  };
  // One shared bit is enough: 7 & 4 is 4 and blocks, 7 & 32 is 0 and does not. The wall's mask is
  // 0 throughout, so the mover's mask decides.
  for (Case c : {Case{7, 4, true}, Case{7, 32, false}, Case{0, 1, false}, Case{32, 32, true}}) {
    SceneTree tree;
    wall(tree, {0, 0, -10}, {20, 20, 2}, c.wall_layer);
    auto* body = add_object(tree, std::make_unique<KinematicBody>("B"), Shape::sphere(1), {0, 0, 0}, 1, c.body_mask);
    bool hit = body->move_and_collide({0, 0, -20}).has_value();
    EXPECT_EQ(hit, c.blocked) << c.body_mask << " vs " << c.wall_layer;
  }
  // Areas see only the layers of their mask.
  SceneTree tree;
  auto* zone = add_object(tree, std::make_unique<Area>("Z"), Shape::box({10, 10, 10}), {0, 0, 0}, 8, 1);
  add_object(tree, std::make_unique<KinematicBody>("Projectile"), Shape::sphere(1), {0, 0, 0}, 2, 0);
  auto* ship = add_object(tree, std::make_unique<KinematicBody>("Ship"), Shape::sphere(1), {1, 0, 0}, 1, 0);
  tree.step(1.0 / 60.0);
  auto inside = zone->get_overlapping_bodies();
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0], ship);
  QueryFilter f;
  f.mask = 2;
  // The same places seen with mask 2 give the projectile only; the ship is on layer 1 and the zone
  // on layer 8.
  EXPECT_EQ(tree.extension<PhysicsWorld>().intersect_sphere({0, 0, 0}, 3, f).size(), 1u);
}

TEST(Physics, ShapePairsOverlapAsGeometryDemands) {
  auto at = [](glm::vec3 p, float yaw = 0) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
    return glm::rotate(m, yaw, glm::vec3(0, 1, 0));
  };
  struct Case {
    Shape a;
    glm::mat4 ta;
    Shape b;
    glm::mat4 tb;
    bool hit;
  };
  // Several cases sit close to the limit. The box turned by 45 degrees reaches 1.414 along x, so
  // with the other's 1 it still touches at 2.3. The sphere off the corner overlaps the box on each
  // axis taken alone, but its centre is 0.8 * 1.414 = 1.13 from the corner, more than its radius.
  Case cases[] = {
      {Shape::sphere(1), at({0, 0, 0}), Shape::sphere(1), at({1.9f, 0, 0}), true},
      {Shape::sphere(1), at({0, 0, 0}), Shape::sphere(1), at({2.1f, 0, 0}), false},
      {Shape::box({2, 2, 2}), at({0, 0, 0}), Shape::box({2, 2, 2}), at({2.3f, 0, 0}, 0.785f), true},
      {Shape::box({2, 2, 2}), at({0, 0, 0}), Shape::box({2, 2, 2}), at({2.5f, 0, 2.5f}, 0.3f), false},
      {Shape::sphere(1), at({2.8f, 0, 2.8f}), Shape::box({4, 4, 4}), at({0, 0, 0}), false},  // off the corner
      {Shape::sphere(1), at({2.5f, 0, 0}), Shape::box({4, 4, 4}), at({0, 0, 0}), true},
      {Shape::capsule(1, 6), at({0, 0, 0}), Shape::sphere(1), at({0, 3.5f, 0}), true},
      {Shape::cylinder(2, 5), at({0, 2.5f, 0}), Shape::box({1, 1, 1}), at({0, 6, 0}), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Placed a = Placed::make(cases[i].a, cases[i].ta), b = Placed::make(cases[i].b, cases[i].tb);
    EXPECT_EQ(overlap(a, b), cases[i].hit) << "case " << i;
    // The answer must not depend on which shape comes first, even where the two are of different
    // kinds.
    EXPECT_EQ(overlap(b, a), cases[i].hit) << "case " << i << " swapped";
  }
}

TEST(Physics, GridFindsBodiesFarApartAndAfterTheyMove) {
  SceneTree tree;
  std::vector<KinematicBody*> bodies;
  for (int i = 0; i < 50; ++i) {
    std::string name = "B";  // appended: "B" + temporary trips a false -Wrestrict at -O3
    name += std::to_string(i);
    // Bodies stand 100 apart from x = -2500 to 2400, so a query of radius 3 can reach just one.
    bodies.push_back(add_object(tree, std::make_unique<KinematicBody>(name), Shape::sphere(2),
                                {i * 100.0f - 2500.0f, 0, 0}));
  }
  auto& world = tree.extension<PhysicsWorld>();
  EXPECT_EQ(world.intersect_sphere({-2500, 0, 0}, 3).size(), 1u);
  bodies[0]->position = {4000, 0, 4000};
  tree.step(1.0 / 60.0);
  // The old place must be given up as well as the new one taken, or the body would be found twice.
  EXPECT_TRUE(world.intersect_sphere({-2500, 0, 0}, 3).empty());
  EXPECT_EQ(world.intersect_sphere({4000, 0, 4000}, 3).size(), 1u);
}

TEST(Physics, TurnedBoxMeetsAWallWithTheWallsNormal) {
  for (float yaw : {0.3f, 0.785f, 1.2f, 2.5f}) {
    SceneTree tree;
    wall(tree, {0, 0, -30}, {200, 20, 2});
    auto* body = add_object(tree, std::make_unique<KinematicBody>("Ship"), Shape::box({4, 2, 7}), {0, 0, 0});
    body->rotation.y = yaw;
    // The motion leans a little in x, so a normal copied from the motion, or from a face of the
    // turned box, would not pass as straight z.
    auto c = body->move_and_collide({3, 0, -60});
    ASSERT_TRUE(c) << yaw;
    EXPECT_NEAR(c->normal.z, 1.0f, 1e-3f) << yaw;
    EXPECT_NEAR(c->position.z, -29.0f, 0.2f) << yaw;
  }
}

// Placements are kept between queries; moving or turning the body, or
// changing the shape, must show in the next one.
TEST(Physics, ShapePlacementFollowsBodyAndShapeChanges) {
  SceneTree tree;
  auto* body = add_object(tree, std::make_unique<KinematicBody>("Ship"), Shape::box({4, 2, 8}), {0, 0, 0});
  CollisionShape* shape = body->get_shapes().at(0);
  auto& world = tree.extension<PhysicsWorld>();
  // These reads come with no step or sync between them, so a change to a plain field has to be
  // noticed by the read itself.
  EXPECT_NEAR(body->placed_shapes().at(0).half.z, 4.0f, 1e-5f);
  body->position = {1, 0, 0};
  EXPECT_NEAR(body->placed_shapes().at(0).center.x, 1.0f, 1e-5f);
  body->rotation.y = 1.5707963f;
  // A quarter turn lays the local z axis along world x; the sign does not matter here, hence the
  // absolute value.
  EXPECT_NEAR(std::abs(body->placed_shapes().at(0).axes[2].x), 1.0f, 1e-5f);
  shape->shape.size = {4, 2, 20};
  EXPECT_NEAR(body->placed_shapes().at(0).half.z, 10.0f, 1e-5f);
  shape->position = {0, 3, 0};
  EXPECT_NEAR(body->placed_shapes().at(0).center.y, 3.0f, 1e-5f);
  // Now 20 long across x: a sphere from x = -12 meets it at x = -9.
  world.sync();
  glm::mat4 at(1.0f);
  at[3] = glm::vec4(-12, 3, 0, 1);
  MotionResult m = world.cast_motion(Shape::sphere(0.5f), at, {5, 0, 0});
  ASSERT_TRUE(m.hit);
  // The box centre is at x = 1 and reaches to -9; the sphere's centre stops at -9.5, which is 2.5
  // from -12.
  EXPECT_NEAR(m.safe_fraction * 5.0f, 2.5f, 0.05f);

  // The world keeps each object's shapes between steps while nothing moved:
  // turning a shape off or on, adding one, or moving the body's parent must
  // still show after the next refresh.
  shape->disabled = true;
  world.sync();
  EXPECT_FALSE(world.cast_motion(Shape::sphere(0.5f), at, {5, 0, 0}).hit);
  shape->disabled = false;
  world.sync();
  EXPECT_TRUE(world.cast_motion(Shape::sphere(0.5f), at, {5, 0, 0}).hit);
  auto* extra = body->add_child(std::make_unique<CollisionShape>("Extra", Shape::sphere(1.0f)));
  // The body stands at x = 1, so this sphere is one unit off the line of the cast at x = 0. They
  // touch at a height difference of sqrt(1.5^2 - 1^2) = 1.12, at y = 31.12, just before the cast
  // ends at 31.
  extra->position = {0, 30, 0};
  world.sync();
  glm::mat4 above(1.0f);
  above[3] = glm::vec4(0, 36, 0, 1);
  EXPECT_TRUE(world.cast_motion(Shape::sphere(0.5f), above, {0, -5, 0}).hit);
  auto* holder = tree.get_root()->add_child(std::make_unique<Node3D>("Holder"));
  // remove_child hands the ownership over to the new parent, so body and its shapes stay alive and
  // the pointers remain good.
  holder->add_child(tree.get_root()->remove_child(body));
  // Syncing before the holder moves lets the world take in the new parent first; after that only
  // the parent's position changes, none of the body's own fields.
  world.sync();
  holder->position = {0, 100, 0};
  world.sync();
  EXPECT_FALSE(world.cast_motion(Shape::sphere(0.5f), above, {0, -5, 0}).hit);
  // The same cast raised by the holder's 100 units must hit again, which shows the shape moved and
  // was not just lost.
  above[3] = glm::vec4(0, 136, 0, 1);
  EXPECT_TRUE(world.cast_motion(Shape::sphere(0.5f), above, {0, -5, 0}).hit);
}
