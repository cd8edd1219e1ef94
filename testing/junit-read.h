// A JUnit XML file as a reader this project did not write reads it: testing/junit-read.py, over
// Debian's python3-junitparser.
#ifndef QEL_TESTING_JUNIT_READ_H_
#define QEL_TESTING_JUNIT_READ_H_

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "testing/subprocess.h"

namespace qel::testutil {

// {"suites": [...]} as junit-read.py prints it for the file at `path`; a test failure and an
// empty object when it cannot be read.
inline nlohmann::json ReadJunit(const std::string& path) {
  auto run = RunProgram(
      {"/usr/bin/python3", std::string(QEL_SOURCE_DIR) + "/testing/junit-read.py", path});
  EXPECT_TRUE(run) << run.error().text();
  if (!run) return nlohmann::json::object();
  EXPECT_EQ(run->exit_code, 0) << run->err;
  auto doc = nlohmann::json::parse(run->out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << run->out;
  return doc.is_discarded() ? nlohmann::json::object() : doc;
}

}  // namespace qel::testutil

#endif  // QEL_TESTING_JUNIT_READ_H_
