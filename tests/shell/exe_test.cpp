#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

TEST(Executables, ServerPathWithoutServerSceneFails) {
  testing_support::TempUserDir dir;
  std::vector<std::vector<std::string>> cmds = {{VIRIVEZIR_SERVER_EXE}};
#ifdef VIRIVEZIR_CLIENT_EXE
  cmds.push_back({VIRIVEZIR_CLIENT_EXE, "--server"});
#endif
  for (auto& cmd : cmds) {
    testing_support::ChildProcess p(cmd);
    int code = p.wait(std::chrono::seconds(20));
    std::string out = p.output();
    EXPECT_EQ(code, 1) << cmd[0] << "\n" << out;
    EXPECT_NE(out.find("=== Virivezir Dedicated Server ==="), std::string::npos) << out;
    EXPECT_NE(out.find("Failed to load server scene!"), std::string::npos) << out;
    EXPECT_NE(out.find("[INFO] Starting as DEDICATED SERVER"), std::string::npos) << out;
  }
}
