#pragma once
// Shorthands that log through the tree's RemoteLogger, or print when there is
// none (a node outside the tree, a tool).
#include <string>

namespace vz {
class Node;
class SceneTree;
}  // namespace vz

namespace game {

void log_info(const vz::Node* context, const std::string& message);
void log_warn(const vz::Node* context, const std::string& message);
void log_error(const vz::Node* context, const std::string& message);
void log_info(vz::SceneTree* tree, const std::string& message);
void log_warn(vz::SceneTree* tree, const std::string& message);
void log_error(vz::SceneTree* tree, const std::string& message);

}  // namespace game
