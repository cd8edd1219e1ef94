#include "gate/ca-bundle.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

constexpr std::string_view kPem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

TEST(CaBundleTest, AReadableFileWithACertificate) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  const std::string good = dir->Join("ca.pem"), late = dir->Join("late.pem"),
                    cut = dir->Join("cut.pem"), none = dir->Join("none.pem"),
                    empty = dir->Join("empty.pem"), missing = dir->Join("missing.pem");
  ASSERT_TRUE(testutil::WriteFile(good, kPem));
  // The marker past the first block read, and across two blocks.
  ASSERT_TRUE(testutil::WriteFile(late, std::string(200000, '#') + std::string(kPem)));
  ASSERT_TRUE(testutil::WriteFile(cut, std::string(65536 - 5, '#') + std::string(kPem)));
  ASSERT_TRUE(testutil::WriteFile(none, "-----BEGIN PRIVATE KEY-----\nMIIB\n"));
  ASSERT_TRUE(testutil::WriteFile(empty, ""));
  for (const std::string& path : {good, late, cut}) EXPECT_FALSE(CheckCaBundle(path)) << path;
  const std::pair<std::string, std::string> faults[] = {
      {missing, "--cacert " + missing + ": no such file or directory"},
      {dir->path(), "--cacert " + dir->path() + " is a folder, not a file of CA certificates"},
      {"/dev/null", "--cacert /dev/null is not a regular file"},
      {none, "--cacert " + none + " holds no PEM certificate (\"-----BEGIN CERTIFICATE-----\")"},
      {empty, "--cacert " + empty + " holds no PEM certificate (\"-----BEGIN CERTIFICATE-----\")"},
      {"", "--cacert needs a file"},
      {std::string("ca\0.pem", 7), "--cacert " + std::string("ca\0.pem", 7) + ": invalid argument"},
  };
  for (const auto& [path, text] : faults) EXPECT_EQ(CheckCaBundle(path).text(), text) << path;
}

}  // namespace
}  // namespace qel::gate
