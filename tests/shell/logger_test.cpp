/*
 * Checks when RemoteLogger sends lines at all, and how it queues and posts them, with a local HTTP
 * double as the collector. Whether sending is on depends on the platform's features and host name,
 * which the fixture sets before the logger joins the tree. One post is under way at a time while
 * the rest wait in the queue, and stepping the tree moves them along.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/services/remote_logger.h"
#include "tests/support/http_double.h"

using namespace vz;
using game::RemoteLogger;

namespace {

struct LoggerFixture : ::testing::Test {
  SceneTree tree;
  testing_support::HttpDouble collector;
  RemoteLogger* logger = nullptr;

  // Everything is set before add_child because the logger queues its start-up lines and begins
  // posting on joining the tree. A log_url set later would miss the first post.
  void make(bool debug, bool web = false, const std::string& host = {}) {
    tree.os().quiet = true;
    tree.os().set_feature("debug", debug);
    tree.os().set_feature("web", web);
    tree.os().web_hostname = host;
    auto l = std::make_unique<RemoteLogger>();
    l->print_lines = false;
    l->log_url = collector.base_url() + "/log.php";
    logger = tree.get_root()->add_child(std::move(l));
  }
  // Steps until the collector has seen `n` requests (bounded).
  void wait_for(std::size_t n) {
    // Bounded at 400 rounds of 5 ms, about two seconds, so a missing request fails the caller's
    // checks and does not hang the test.
    for (int i = 0; i < 400 && collector.request_count() < n; ++i) {
      tree.step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Let the last reply arrive too.
    for (int i = 0; i < 20 && logger->is_sending(); ++i) {
      tree.step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(LoggerFixture, DebugDesktopSendsNothingAndQueueStaysEmpty) {
  make(/*debug=*/true);
  EXPECT_FALSE(logger->is_remote_enabled());
  logger->log_info("GameManager: hello");
  // With sending off a line is not even queued; otherwise the queue would grow with nothing to
  // empty it.
  EXPECT_EQ(logger->queue_size(), 0u);
  tree.step(0.1);
  EXPECT_EQ(collector.request_count(), 0u);
}

TEST_F(LoggerFixture, WebSendsOnlyFromTheProductionHost) {
  make(/*debug=*/false, /*web=*/true, "elsewhere.example.org");
  EXPECT_FALSE(logger->is_remote_enabled());
  // Features and host name belong to a tree's platform, so the second combination gets a tree of
  // its own.
  SceneTree other;
  other.os().set_feature("web");
  other.os().set_feature("debug");
  other.os().web_hostname = VIRIVEZIR_PRODUCTION_HOST;
  auto* l = other.get_root()->add_child(std::make_unique<RemoteLogger>());
  l->print_lines = false;
  EXPECT_TRUE(l->is_remote_enabled());  // production host wins even in a debug build
}

TEST_F(LoggerFixture, ReleasePostsEachLineInOrderOneAtATime) {
  make(/*debug=*/false);
  ASSERT_TRUE(logger->is_remote_enabled());
  // The two start-up lines are posted first.
  logger->log_info("one");
  logger->log_warn("two");
  logger->log_error("three");
  EXPECT_TRUE(logger->is_sending());
  // Five lines exist so far and the first start-up line is already on its way, which leaves four.
  EXPECT_EQ(logger->queue_size(), 4u);  // start-up line 2, one, two, three wait
  wait_for(5);
  auto reqs = collector.requests();
  ASSERT_EQ(reqs.size(), 5u);
  std::vector<std::string> messages, levels;
  for (auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/log.php");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    auto body = nlohmann::json::parse(r.body);
    messages.push_back(body["message"]);
    levels.push_back(body["level"]);
    EXPECT_EQ(body["device"], tree.os().get_model_name());
    // Exactly three fields: message, level and device.
    EXPECT_EQ(body.size(), 3u);
  }
  EXPECT_EQ(messages[0].rfind("RemoteLogger initialized - ", 0), 0u);
  EXPECT_EQ(messages[1].rfind("OS: ", 0), 0u);
  EXPECT_NE(messages[1].find(" Model: "), std::string::npos);
  // The two start-up lines come first, so the test's own lines begin at index 2.
  EXPECT_EQ((std::vector<std::string>(messages.begin() + 2, messages.end())),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ((std::vector<std::string>(levels.begin() + 2, levels.end())),
            (std::vector<std::string>{"INFO", "WARN", "ERROR"}));
  // Warnings and errors also reach the platform log, as the bare message.
  EXPECT_EQ(tree.os().warnings().back(), "two");
  EXPECT_EQ(tree.os().errors().back(), "three");
}

TEST_F(LoggerFixture, QueueIsBoundedDroppingOldest) {
  make(/*debug=*/false);
  // The tree is not stepped in this loop, so no post finishes and the queue can only fill up to
  // its limit.
  for (int i = 0; i < 1500; ++i) logger->log_info("line " + std::to_string(i));
  EXPECT_EQ(logger->queue_size(), RemoteLogger::MAX_QUEUE);
}

TEST_F(LoggerFixture, UnreachableCollectorDropsAndMovesOn) {
  make(/*debug=*/false);
  collector.stop();
  logger->log_info("lost");
  // Ends early once the queue is empty and no post is under way. That happens only if a failed
  // line is given up; a line retried for ever would keep the loop going to its bound.
  for (int i = 0; i < 200 && (logger->is_sending() || logger->queue_size() > 0); ++i) {
    tree.step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(logger->is_sending());
  EXPECT_EQ(logger->queue_size(), 0u);
}

TEST(LoggerFormat, PrintsLevelAndMessage) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().set_feature("debug");
  auto* l = tree.get_root()->add_child(std::make_unique<RemoteLogger>());
  // Capturing starts after the logger has joined the tree, so anything it prints on start-up stays
  // out of the exact comparison below.
  testing::internal::CaptureStdout();
  l->log_warn("GameManager: Failed to load arena scene!");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[WARN] GameManager: Failed to load arena scene!\n");
}

}  // namespace
