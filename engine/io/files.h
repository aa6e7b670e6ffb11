#pragma once
// Files of the application. "user://" is the per-user data folder (XDG data
// home + the application's name, or the folder that <ENV>_USER_DIR names);
// "res://" is the folder of its own assets (<ENV>_RES_DIR, else the build's
// copy). The application passes its name and environment prefix in at build
// time (VZ_APP_NAME, VZ_APP_ENV).
// Every write goes to a temporary file in the same folder, is flushed to disk,
// then renamed over the old file, so a failed write leaves the old file whole.
#include <optional>
#include <string>
#include <string_view>

namespace vz::files {

std::string user_data_dir();
std::string resource_dir();
// Turns "user://x" and "res://x" into real paths; other paths pass through.
std::string globalize(std::string_view path);

std::optional<std::string> read_text(std::string_view path);
bool write_atomic(std::string_view path, std::string_view data, std::string* error = nullptr);
// Removes the temporary files that write_atomic of `path` left behind when
// its process was killed mid-write (their writer is no longer running).
// Returns how many were removed.
int remove_stale_temporaries(std::string_view path);
bool exists(std::string_view path);
bool remove(std::string_view path);
bool make_dirs(std::string_view path);

}  // namespace vz::files
