#pragma once
// An optional hook of the active camera: big explosions ask it to shake.
namespace game {

class CameraShake {
 public:
  virtual ~CameraShake() = default;
  virtual void shake(float strength, float duration) = 0;
};

}  // namespace game
