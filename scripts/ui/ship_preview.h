#pragma once
// The model a ship-selection preview shows: the type's procedural model, the
// same shared meshes the ships in the arena draw, and nothing else (nothing
// in it flies, collides, thinks or makes a sound).
#include <memory>

#include <glm/glm.hpp>

namespace vz {
class Node3D;
}

namespace game {

// The model's box in its own units (bow toward -z).
struct PreviewBounds {
  glm::vec3 min{0.0f}, max{0.0f};
  glm::vec3 size() const { return max - min; }
  glm::vec3 centre() const { return (min + max) * 0.5f; }
};

// The longest side every preview is scaled to, in preview units.
inline constexpr float PREVIEW_SPAN = 4.6f;

// The box around the merged model of a ship type id.
PreviewBounds ship_model_bounds(int ship_id);

// The preview of a ship type id: a root at the origin holding the model,
// centred on it and scaled so its longest side is PREVIEW_SPAN; null for a
// type without a model (the training ship).
std::unique_ptr<vz::Node3D> build_ship_preview(int ship_id);

}  // namespace game
