/*
 * Picks the desktop keyring as the secret store when one answers on the session bus and returns
 * null otherwise, so callers must cope with having no store. open_platform probes the bus first;
 * after that the keyring is reached through blocking libsecret calls. An entry is found by three
 * attributes, application, profile and key, which load and store must pass alike.
 */
#include "engine/os/credential_store.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/io/files.h"

#ifdef VZ_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace vz {

#ifdef VZ_HAVE_LIBSECRET
namespace {

const SecretSchema* schema() {
  // The entry with a null name ends the attribute list; being static, the schema outlives the
  // calls that are handed its address.
  static const SecretSchema s = {"org." VZ_APP_NAME ".Credentials",
                                 SECRET_SCHEMA_NONE,
                                 {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Is a secret service on the session bus right now? Without a session bus
// address we do not let the bus library start one, and every step is bounded
// so a silent bus cannot stall the start-up.
bool secret_service_running() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return false;
  // A private context, made the thread default before the async call starts, receives its
  // completion, so the loops below run no sources of the application's main context.
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  struct Pending {
    GDBusConnection* conn = nullptr;
    bool done = false;
  } pending;
  GCancellable* cancel = g_cancellable_new();
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel,
      [](GObject*, GAsyncResult* res, gpointer user) {
        auto* p = static_cast<Pending*>(user);
        // Null on failure or cancellation, which leaves the answer at false; done is set either
        // way so that the waits end.
        p->conn = g_dbus_connection_new_for_address_finish(res, nullptr);
        p->done = true;
      },
      &pending);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (!pending.done && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(ctx, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!pending.done) {
    // The callback writes to `pending` on this stack frame, so even after cancelling we must wait
    // until it has run before returning.
    g_cancellable_cancel(cancel);
    while (!pending.done) g_main_context_iteration(ctx, TRUE);
  }
  bool running = false;
  if (pending.conn) {
    // NameHasOwner only asks and does not start the service, so one that is installed but not
    // running counts as absent. The call gives up after 500 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        pending.conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr,
        nullptr);
    if (reply) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      running = owned;
      g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(pending.conn, nullptr, nullptr);
    g_object_unref(pending.conn);
  }
  g_object_unref(cancel);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  return running;
}

class KeyringStore : public CredentialStore {
 public:
  KeyringStore(std::string application, std::string profile)
      : application_(std::move(application)), profile_(std::move(profile)) {}
  bool is_persistent() const override { return true; }

  std::optional<std::string> load(const std::string& key) override {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "application", application_.c_str(),
                                               "profile", profile_.c_str(), "key", key.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!value) return std::nullopt;
    // Copied because the buffer belongs to libsecret and has to go back through
    // secret_password_free.
    std::string out = value;
    secret_password_free(value);
    return out;
  }

  bool store(const std::string& key, const std::string& value) override {
    GError* error = nullptr;
    gboolean ok;
    if (value.empty()) {
      secret_password_clear_sync(schema(), nullptr, &error, "application", application_.c_str(), "profile",
                                 profile_.c_str(), "key", key.c_str(), nullptr);
      // The clear call returns false when there was nothing to remove, so success is judged by the
      // error instead; removing an absent key returns true.
      ok = error == nullptr;
    } else {
      std::string label = application_ + " " + key;
      ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                      &error, "application", application_.c_str(), "profile", profile_.c_str(),
                                      "key", key.c_str(), nullptr);
    }
    if (error) g_error_free(error);
    return ok;
  }

 private:
  std::string application_;
  std::string profile_;
};

}  // namespace
#endif

std::unique_ptr<CredentialStore> CredentialStore::open_platform(const std::string& application) {
#ifdef VZ_HAVE_LIBSECRET
  // The user data folder serves as the profile, so two data folders keep separate entries for the
  // same key.
  if (secret_service_running()) return std::make_unique<KeyringStore>(application, files::user_data_dir());
#else
  (void)application;
#endif
  return nullptr;
}

}  // namespace vz
