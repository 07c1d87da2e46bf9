// nuvra/shell/tests/fuzz/header_lines_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as the corpus description text a
// server delivers, cut into header lines as the object-API road cuts them,
// built into a corpus description and then asked what the client's views
// ask: every element's attribute walk, element rows with conditions on
// every attribute path, text codes and class words of every taxonomy, the
// colour file written and read back. The stored column setting must read
// back as the same columns. Nothing may crash, leak or hang.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/description_text.h"
#include "nuvra/connections/server.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/list_sink.h"
#include "nuvra/shell/persistent_data.h"
#include "platform/system.h"
#include "platform/tests/support/fuzz_artifacts.h"

namespace {

namespace fs = std::filesystem;

// A server that only delivers the lines.
class LinesServer : public CServer {
 public:
  using CServer::CServer;
  std::u16string Transact(const std::u16string&, bool, bool) override { return u"NO COMMAND"; }
  CStringList GetHeaderLines(const std::string&) override { return lines; }
  CStringList lines;
};

fs::path g_dir;

void cleanUp() {
  std::error_code ec;
  if (!g_dir.empty()) fs::remove_all(g_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "header_lines_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_dir.empty()) {
    if (!platform::makeTempDirectory(platform::systemTempDirectory(), "header-fuzz-", g_dir)) std::abort();
    std::atexit(cleanUp);
  }
  static connections::SilentUi ui;
  static shell::CPersistentData persist(shell::SettingsLocation::InDirectory(g_dir / "settings"),
                                        [] { return std::string("fuzz"); });
  LinesServer server(ui);
  server.lines = connections::SplitDescriptionText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (server.lines.size() > 2000) return 0;  // the cost grows with the lines, not the faults
  shell::CCorpusDesc desc("fuzz", server, persist, g_dir, ui);
  desc.m_bSaveColumns = 0;

  shell::ListCtrlModel ctrl;
  shell::ListBoxModel box;
  CStringList conditions, namespaces;
  for (const std::string& element : desc.m_pElements) {
    desc.FillAttributeListCtrl(element, ctrl, false);
    for (int row = 0; row < ctrl.GetItemCount() && row < 50; ++row) {
      conditions.push_back(ctrl.GetItemText(row, 0) + "=_1|\"v\"|{p}|t/v");
      namespaces.push_back("");
      desc.FormatAttCondition(row, ctrl, nullptr);
    }
    desc.FillAttributeList(element, box, false);
    const auto rows = desc.BuildElementQuery(element, "", conditions, namespaces, 1, 0);
    shell::CCorpusDesc::JoinAlternatives(*rows);
    conditions.clear();
    namespaces.clear();
  }
  desc.FillAttributeListCtrl("0", ctrl, true);
  std::vector<int> codes(desc.m_pTexts.size());
  for (const auto& t : desc.m_taxonomies) {
    desc.GetTextCodes(t->name, static_cast<int>(codes.size()), codes.data());
    for (std::size_t i = 0; i < codes.size(); ++i) desc.GetTextClassName(t->name, static_cast<int>(i));
    desc.CountClassWords(t->name, 1);
  }

  const std::vector<shell::_col> columns = desc.m_columns;
  desc.ParseColumns(desc.FormatColumns());
  if (desc.m_columns.size() != columns.size()) std::abort();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const shell::_col& a = columns[i];
    const shell::_col& b = desc.m_columns[i];
    if (a.heading != b.heading || a.source != b.source || a.width != b.width || a.element != b.element ||
        a.attribute != b.attribute || a.prefix != b.prefix || a.flags != b.flags)
      std::abort();
  }
  if (desc.GetColouredAttCount() > 0 && desc.SaveColours()) desc.LoadColours();
  return 0;
}
