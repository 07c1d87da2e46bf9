// platform/tests/support/fuzz_artifacts.h
//
// Where a libFuzzer target writes the input of a finding (crash-*, leak-*,
// timeout-*) when its command line names no place: libFuzzer's default is
// the current directory, so a target run by hand at the top of the tree
// left its findings among the sources. Each target's LLVMFuzzerInitialize
// calls keepArtifactsInBuild first; libFuzzer reads its flags only after
// that call, so the flag added here counts as one given on the command
// line (scripts/run-fuzzers gives its own, which is kept).
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

inline void keepArtifactsInBuild(int* argc, char*** argv, const char* name) {
  if (argc == nullptr || argv == nullptr || *argv == nullptr) return;
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) return;
#ifdef MF_BINARY_DIR
  const std::filesystem::path dir = std::filesystem::path(MF_BINARY_DIR) / "fuzz" / "artifacts";
#else
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
#endif
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The new argument vector lives as long as the process: libFuzzer keeps
  // reading it.
  static std::string flag;
  static std::vector<char*> args;
  flag = "-artifact_prefix=" + (dir / name).string() + "-";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag.data());
  args.push_back(nullptr);
  *argv = args.data();
  *argc += 1;
}

}  // namespace fuzz
