#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/os/platform.h"
#include "scripts/services/player_data.h"
#include "tests/support/temp_dir.h"

namespace {

// The pid of a process that has ended.
pid_t ended_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A save killed mid-write leaves "player_data.json.tmp.<pid>"; the next start
// removes it, leaves a file a live process is still writing, and loads the
// profile, which the rename kept whole.
TEST(InterruptedSave, StaleTemporaryFilesAreRemovedAtTheNextStart) {
  testing_support::TempUserDir dir;
  std::ofstream(dir.file("player_data.json")) << R"({"coins": 42})";
  const std::string stale = dir.file("player_data.json.tmp." + std::to_string(ended_pid()));
  const std::string live = dir.file("player_data.json.tmp." + std::to_string(::getppid()));
  const std::string other = dir.file("player_data.json.tmp.notapid");
  for (const auto& f : {stale, live, other}) std::ofstream(f) << "{\"coins\":";

  vz::SceneTree tree;
  tree.os().quiet = true;
  auto* pd = tree.get_root()->add_child(std::make_unique<game::PlayerData>());
  EXPECT_EQ(pd->coins, 42);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
