#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/services/api_client.h"
#include "scripts/services/clan_manager.h"
#include "scripts/services/galaxy_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/remote_logger.h"
#include "scripts/services/services.h"
#include "tests/support/temp_dir.h"

namespace {

// The services list: every account service exists under its name, and the
// profile follows the client's login from the start.
TEST(GlobalServices, AccountServicesAreInPlaceAndWired) {
  testing_support::TempUserDir dir;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no keyring: tokens in memory
  vz::SceneTree tree;
  tree.os().quiet = true;
  tree.os().set_feature("debug", true);  // no remote log collector
  game::add_global_services(tree);
  if (auto* l = tree.service<game::RemoteLogger>()) l->print_lines = false;
  auto* api = tree.service<game::APIClient>();
  auto* pd = tree.service<game::PlayerData>();
  ASSERT_NE(api, nullptr);
  ASSERT_NE(pd, nullptr);
  ASSERT_NE(tree.service<game::GalaxyManager>(), nullptr);
  ASSERT_NE(tree.service<game::ClanManager>(), nullptr);
  EXPECT_EQ(api->get_pool_size(), game::APIClient::MAX_CONCURRENT_REQUESTS);
  api->login_successful.emit(nlohmann::ordered_json{{"id", 3}, {"username", "nova"}});
  EXPECT_EQ(pd->username, "nova");
}

}  // namespace
