/*
 * Checks the in-memory credential store, the platform store's refusal to open when the session bus
 * is missing or silent, and the client's fall back to memory in that case. The bus address is
 * changed through ScopedEnv, which restores the process environment at the end of its scope, so
 * later tests see the address they started with.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/os/credential_store.h"
#include "engine/os/memory_credential_store.h"
#include "engine/os/platform.h"
#include "scripts/services/api_client.h"
#include "tests/support/temp_dir.h"

namespace {

// Sets an environment variable for one scope.
struct ScopedEnv {
  // The old value is copied because a later setenv may invalidate the pointer from getenv. The
  // flag keeps an unset variable apart from an empty one, so the destructor can unset it again.
  std::string name, old;
  bool had;
  ScopedEnv(const char* n, const char* value) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    if (had) old = o;
    if (value) ::setenv(n, value, 1);
    else ::unsetenv(n);
  }
  ~ScopedEnv() {
    if (had) ::setenv(name.c_str(), old.c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

TEST(MemoryCredentialStore, EmptyValueRemovesTheEntry) {
  vz::MemoryCredentialStore s;
  EXPECT_FALSE(s.is_persistent());
  EXPECT_FALSE(s.load("k"));
  s.store("k", "v");
  EXPECT_EQ(s.load("k").value_or(""), "v");
  s.store("k", "");
  EXPECT_FALSE(s.load("k"));
}

TEST(PlatformCredentialStore, AbsentWithoutASessionBusOrWithASilentOne) {
  {
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EXPECT_EQ(vz::CredentialStore::open_platform("virivezir-test"), nullptr);
  }
  {
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vz-bus");
    EXPECT_EQ(vz::CredentialStore::open_platform("virivezir-test"), nullptr);
  }
  // A bus socket that accepts and never answers: the check gives up instead
  // of hanging the start-up.
  testing_support::TempUserDir dir;
  std::string path = dir.file("bus");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // Nothing ever calls accept. The kernel still completes connections up to the backlog, so the
  // client connects and then waits for an answer that never comes.
  ASSERT_EQ(::listen(fd, 4), 0);
  {
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str());
    EXPECT_EQ(vz::CredentialStore::open_platform("virivezir-test"), nullptr);
  }
  ::close(fd);
}

TEST(PlatformCredentialStore, ClientWithoutAStoreWarnsWithoutTokenTextAndKeepsTokensInMemory) {
  ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", nullptr);
  testing_support::TempUserDir dir;
  vz::SceneTree t;
  t.os().quiet = true;
  auto c = std::make_unique<game::APIClient>();
  // The address is set before the node joins the tree, while credential_store is left unset, so
  // the client has to find a store by itself.
  c->base_url_override = "http://127.0.0.1:1/api";
  auto* api = t.get_root()->add_child(std::move(c));
  ASSERT_NE(api->credential_store, nullptr);
  EXPECT_FALSE(api->credential_store->is_persistent());
  ASSERT_FALSE(t.os().warnings().empty());
  EXPECT_NE(t.os().warnings().back().find("in memory only"), std::string::npos);
  // Nothing is written to the user folder in its place.
  api->access_token = "tok-SECRET";
  api->logout();
  EXPECT_FALSE(vz::files::exists("user://auth.cfg"));
}

}  // namespace
