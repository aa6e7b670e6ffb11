#pragma once
// What the entry needs of the profile service: a way to write it out now.
namespace game {

class LocalDataOwner {
 public:
  virtual ~LocalDataOwner() = default;
  virtual void _save_local_data() = 0;
};

}  // namespace game
