#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// Both executables take the server path: the headless build always, the
// client with "--server". Each starts the server scene and stops on "stop".
TEST(Executables, ServerPathStartsTheDedicatedServer) {
  testing_support::TempUserDir dir;
  std::vector<std::vector<std::string>> cmds = {{VIRIVEZIR_SERVER_EXE, "--port=0"}};
#ifdef VIRIVEZIR_CLIENT_EXE
  cmds.push_back({VIRIVEZIR_CLIENT_EXE, "--server", "--port=0"});
#endif
  for (auto& cmd : cmds) {
    testing_support::ChildProcess p(cmd, {{"VIRIVEZIR_USER_DIR", dir.path()}});
    ASSERT_TRUE(p.wait_for_output("Type 'help' for commands", std::chrono::seconds(20))) << p.output();
    p.write("stop\n");
    int code = p.wait(std::chrono::seconds(20));
    std::string out = p.output();
    EXPECT_EQ(code, 0) << cmd[0] << "\n" << out;
    EXPECT_NE(out.find("=== Virivezir Dedicated Server ==="), std::string::npos) << out;
    EXPECT_NE(out.find("[INFO] Starting as DEDICATED SERVER"), std::string::npos) << out;
    EXPECT_NE(out.find("] [INFO] Server started successfully on port "), std::string::npos) << out;
    EXPECT_EQ(out.find("Failed to load server scene!"), std::string::npos) << out;
  }
}
