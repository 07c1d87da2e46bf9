// nuvra/shell/tests/support/shell_fixture.h
//
// Shared pieces of the shell tests: a private scratch directory, a server
// object whose header lines and command replies a test scripts, and a
// corpus description built from given lines with its settings in the
// scratch directory.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/connections/server.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/settings_location.h"
#include "platform/file.h"
#include "platform/system.h"

namespace shell::testing {

class Scratch {
 public:
  Scratch() {
    platform::Status s = platform::makeTempDirectory(platform::systemTempDirectory(), "shell-test-", path_);
    EXPECT_TRUE(s) << s.message();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A server whose commands are answered by a script (the reply of a
// command, "NO COMMAND" for any other) and whose header lines are given,
// or read by the base operation when none are.
class ScriptedServer : public CServer {
 public:
  explicit ScriptedServer(connections::ClientUi& ui) : CServer(ui) {}

  std::u16string Transact(const std::u16string& command, bool, bool) override {
    const std::string c = connections::Narrow(command);
    commands.push_back(c);
    if (answer) return connections::Widen(answer(c));
    auto r = replies.find(c);
    return connections::Widen(r != replies.end() ? r->second : std::string("NO COMMAND"));
  }
  CStringList GetHeaderLines(const std::string& path) override {
    headerPaths.push_back(path);
    if (useBaseHeaderLines) return CServer::GetHeaderLines(path);
    return lines;
  }
  bool Connect(CServerEntry* entry, bool logging) override {
    if (!connects) return false;
    m_strCorpusName = corpusName;
    if (entry != nullptr) m_strUserDir = entry->userDir;
    return CServer::Connect(entry, logging);
  }

  CStringList lines;
  bool useBaseHeaderLines = false;
  std::map<std::string, std::string> replies;
  std::function<std::string(const std::string&)> answer;
  std::vector<std::string> commands;
  std::vector<std::string> headerPaths;
  std::string corpusName = "Demo";
  bool connects = true;
};

// A description of the given lines, with its settings in a scratch
// directory of its own (per corpus "Demo").
class DescFixture {
 public:
  explicit DescFixture(CStringList lines = {}) : server(ui), persist(Location(), [] { return std::string("Demo"); }) {
    server.lines = std::move(lines);
  }
  SettingsLocation Location() const { return SettingsLocation::InDirectory(scratch.path() / "settings"); }
  std::unique_ptr<CCorpusDesc> Make() {
    return std::make_unique<CCorpusDesc>((scratch.path() / "Demo").string(), server, persist, scratch.path(), ui);
  }

  Scratch scratch;
  connections::testing::RecordingUi ui;
  ScriptedServer server;
  CPersistentData persist;
};

}  // namespace shell::testing
