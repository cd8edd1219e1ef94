// A test fixture that runs each test in a private temporary folder of its own, which is the
// working folder until the test ends.
//
//   class ScriptFileTest : public testutil::TempDirTest {};
//   TEST_F(ScriptFileTest, ...) { ... "qel-api.sh" is dir_->Join("qel-api.sh") ... }
#ifndef QEL_TESTING_TEMP_DIR_TEST_H_
#define QEL_TESTING_TEMP_DIR_TEST_H_

#include <gtest/gtest.h>

#include <optional>

#include "testing/temp-dir.h"

namespace qel::testutil {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Expected<TempDir> dir = TempDir::Create();
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
    cwd_.emplace(dir_->path());
  }
  void TearDown() override { cwd_.reset(); }

  std::optional<TempDir> dir_;

 private:
  std::optional<WorkingDir> cwd_;  // declared after dir_, so it goes first
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_TEMP_DIR_TEST_H_
