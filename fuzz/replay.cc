// Replays saved inputs through a fuzz target without libFuzzer, so that the normal build and its
// test suite run every target on its corpus with any compiler.
//
//   TARGET_replay PATH...
//
// Each PATH is an input file or a folder whose regular files (in name order, not descending into
// subfolders) are inputs. The target's LLVMFuzzerInitialize runs first when it has one; then each
// input, in a buffer of exactly its size as libFuzzer gives it, goes to LLVMFuzzerTestOneInput.
// Each input's path is printed before it runs, so a target that aborts names the input last.
// Exit status: 0 when every input ran and the target returned 0 (or -1, "do not keep this
// input") for each; 1 when a path cannot be read, no input was found at all, or the target
// returned anything else; a target that finds a fault ends the process itself (abort or a
// sanitizer's report).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The input files that `path` names, or an error line on standard error and false.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    inputs.push_back(path);
    return true;
  }
  if (!fs::is_directory(path, ec)) {
    std::fprintf(stderr, "%s: not a file or folder\n", path.c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) found.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.clear();
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, in.gcount());
  if (in.bad() || !in.eof()) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH...  (input files or folders of input files)\n", argv[0]);
    return 1;
  }
  std::vector<fs::path> inputs;
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = CollectInputs(argv[i], inputs) && ok;
  if (!ok) return 1;
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs found\n");
    return 1;
  }

  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::string bytes;
  for (const fs::path& input : inputs) {
    if (!ReadFile(input, bytes)) return 1;
    std::printf("%s\n", input.c_str());
    std::fflush(stdout);
    // A copy of exactly the input's size, so that the sanitizers see a read past its end.
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    int result = LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    if (result != 0 && result != -1) {
      std::fprintf(stderr, "%s: the target returned %d\n", input.c_str(), result);
      return 1;
    }
  }
  std::printf("%zu inputs, no failures\n", inputs.size());
  return 0;
}
