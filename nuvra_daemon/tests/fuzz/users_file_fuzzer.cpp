// nuvra_daemon/tests/fuzz/users_file_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as the users file nuvra_users.xml,
// loaded as the daemon loads it at start-up (written to a file of the
// owner's alone, as a users file must be). The file is refused or read;
// nothing may crash, leak, hang or fetch anything. Once read: the attempt
// limit is a number, the download address fits its buffer, every user has
// a hash that libcrypt knows (a password in plain text is hashed as it is
// read) and a login with a wrong password fails. Each load hashes at
// least once (the decoy that hides which names exist), so inputs run at
// yescrypt's pace; the ones with many plain-text passwords are left out.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra_daemon/password_hash.h"
#include "nuvra_daemon/users_file.h"
#include "platform/tests/support/fuzz_artifacts.h"

namespace {

std::string g_path;

void cleanUp() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(g_path).parent_path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "users_file_fuzzer");
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/users-fuzz-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  g_path = dir + "/nuvra_users.xml";
  std::atexit(cleanUp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Each user element may cost a hash of its own.
  std::size_t users = 0;
  for (std::size_t at = bytes.find("<user"); at != std::string_view::npos; at = bytes.find("<user", at + 1)) ++users;
  if (users > 8) return 0;
  {
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  ::chmod(g_path.c_str(), 0600);
  nuvra_daemon::UsersTable table;
  std::vector<std::string> notices;
  if (!table.load(g_path, notices)) return 0;
  if (table.downloadUrl().size() >= nuvra_daemon::kDownloadUrlBuffer) std::abort();
  for (const nuvra_daemon::UsersTable::User& u : table.users())
    if (!nuvra_daemon::isPasswordHash(u.hash)) std::abort();
  if (!table.users().empty() && table.CheckUser("anna", "a password no seed holds \x01")) std::abort();
  return 0;
}
