/*
 * Funnels six shorthands into one function that picks where a message goes.
 */
#include "scripts/main/log.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/services/remote_logger.h"

namespace game {

namespace {
void emit(vz::SceneTree* tree, int level, const std::string& message) {
  // A null node, or one outside a tree, arrives here as a null tree and therefore falls through to
  // the printed form.
  RemoteLogger* logger = tree ? tree->service<RemoteLogger>() : nullptr;
  if (logger) {
    if (level == 0) logger->log_info(message);
    else if (level == 1) logger->log_warn(message);
    else logger->log_error(message);
    // Leaving here keeps a logged message from being printed a second time below.
    return;
  }
  static const char* names[] = {"INFO", "WARN", "ERROR"};
  // The level doubles as the index into the names, so it must stay within 0 to 2.
  std::printf("[%s] %s\n", names[level], message.c_str());
  if (tree && level == 1) tree->os().push_warning(message);
  if (tree && level == 2) tree->os().push_error(message);
}
}  // namespace

void log_info(vz::SceneTree* tree, const std::string& m) { emit(tree, 0, m); }
void log_warn(vz::SceneTree* tree, const std::string& m) { emit(tree, 1, m); }
void log_error(vz::SceneTree* tree, const std::string& m) { emit(tree, 2, m); }
void log_info(const vz::Node* n, const std::string& m) { emit(n ? n->get_tree() : nullptr, 0, m); }
void log_warn(const vz::Node* n, const std::string& m) { emit(n ? n->get_tree() : nullptr, 1, m); }
void log_error(const vz::Node* n, const std::string& m) { emit(n ? n->get_tree() : nullptr, 2, m); }

}  // namespace game
