#pragma once
// A tree with the logger and the account client pointed at a local double of
// the account service, with tokens in memory and short time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/os/memory_credential_store.h"
#include "engine/os/platform.h"
#include "scripts/services/api_client.h"
#include "scripts/services/remote_logger.h"
#include "tests/support/account_service_double.h"
#include "tests/support/temp_dir.h"

namespace account_test {

using json = nlohmann::ordered_json;

struct AccountFixture : ::testing::Test {
  testing_support::TempUserDir user_dir;
  vz::SceneTree tree;
  testing_support::AccountServiceDouble service;
  game::RemoteLogger* logger = nullptr;
  game::APIClient* api = nullptr;
  vz::MemoryCredentialStore* store = nullptr;

  AccountFixture() {
    tree.os().quiet = true;
    // Lines stay on this machine whatever the build: no collector.
    tree.os().set_feature("debug", true);
    auto l = std::make_unique<game::RemoteLogger>();
    l->print_lines = false;
    l->log_url = "http://127.0.0.1:1/log.php";
    logger = tree.get_root()->add_child(std::move(l));
  }

  // Makes the client; `prepare` may fill the token store first.
  game::APIClient* make_client(std::function<void(vz::MemoryCredentialStore&)> prepare = {},
                               int timeout_ms = 2000) {
    auto c = std::make_unique<game::APIClient>();
    c->base_url_override = service.base_url();
    c->request_timeout_ms = timeout_ms;
    auto s = std::make_unique<vz::MemoryCredentialStore>();
    store = s.get();
    if (prepare) prepare(*s);
    c->credential_store = std::move(s);
    api = c.get();
    tree.get_root()->add_child(std::unique_ptr<vz::Node>(std::move(c)));
    return api;
  }

  // Steps frames (real time passes for the sockets) until `done`, bounded.
  bool pump(const std::function<bool()>& done, int max_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      tree.step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Runs an awaitable on a holder node and waits for its result.
  json await(vz::Task<vz::Variant> task) {
    auto* holder = tree.get_root()->add_child(std::make_unique<vz::Node>("Holder"));
    auto result = std::make_shared<std::optional<json>>();
    holder->run([](vz::Task<vz::Variant> t, std::shared_ptr<std::optional<json>> out) -> vz::Task<> {
      *out = co_await t;
    }(std::move(task), result));
    pump([&] { return result->has_value(); });
    holder->queue_free();
    tree.step(0.0);
    return result->value_or(json());
  }

  std::string token(const std::string& key) const { return store->load(key).value_or(""); }
};

// Records every signal of the client in the order they came.
struct ClientEvents {
  std::vector<std::string> order;
  std::vector<std::tuple<std::string, bool, json>> completed;
  std::vector<std::string> login_failed, registration_failed;
  std::vector<json> login_ok, registration_ok;

  explicit ClientEvents(game::APIClient& api) {
    api.request_completed.connect([this](std::string e, bool ok, vz::Variant d) {
      order.push_back("request_completed");
      completed.emplace_back(e, ok, d);
    });
    api.login_successful.connect([this](vz::Variant u) {
      order.push_back("login_successful");
      login_ok.push_back(u);
    });
    api.login_failed.connect([this](std::string e) {
      order.push_back("login_failed");
      login_failed.push_back(e);
    });
    api.registration_successful.connect([this](vz::Variant u) {
      order.push_back("registration_successful");
      registration_ok.push_back(u);
    });
    api.registration_failed.connect([this](std::string e) {
      order.push_back("registration_failed");
      registration_failed.push_back(e);
    });
  }
};

}  // namespace account_test
