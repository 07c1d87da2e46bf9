// corpus_model/tests/header_fixture.h
//
// Helpers of the header reader's tests: headers written to a scratch
// directory, a callback that records what the reader reports, and the
// reading sequence both programs run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/tarv_header_reader.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace corpus_model::testing {

// A scratch directory for the whole test program, removed at its end.
struct ScratchDir {
  std::filesystem::path path;
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

inline const std::filesystem::path& ScratchDirectory() {
  static const ScratchDir dir{[] {
    std::filesystem::path made;
    platform::Status s =
        platform::makeTempDirectory(platform::systemTempDirectory(), "header-test-", made);
    EXPECT_TRUE(s.isOk()) << s.message();
    return made;
  }()};
  return dir.path;
}

// Writes bytes to a scratch file and returns its path as the reader takes it.
inline std::u16string WriteScratch(const std::string& name, const std::string& bytes) {
  std::filesystem::path p = ScratchDirectory() / name;
  platform::Status s = platform::replaceFileContents(p, bytes);
  EXPECT_TRUE(s.isOk()) << s.message();
  return platform::pathText(p);
}

inline std::u16string FixturePath(const std::string& name) {
  return platform::pathText(std::filesystem::path(MF_SOURCE_DIR) / "corpus_model/tests/data" /
                            name);
}

// A header whose encodingDesc holds the given specification lists; other
// sections (profileDesc content, classDecl) go in after.
inline std::string MakeHeader(const std::string& lists, const std::string& encodingExtra = "",
                              const std::string& after = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<teiHeader><fileDesc><titleStmt><title/>"
         "</titleStmt></fileDesc><encodingDesc>" +
         encodingExtra + "<nuvraSpecification version=\"1.0\">" + lists +
         "</nuvraSpecification></encodingDesc>" + after + "</teiHeader>\n";
}

// The header with a document type declaration after its XML declaration.
inline std::string WithDoctype(const std::string& doctype, const std::string& header) {
  std::size_t end = header.find("?>");
  return header.substr(0, end + 2) + "\n" + doctype + header.substr(end + 2);
}

// An element specification declaring the elements given as raw items.
inline std::string ElementSpec(const std::string& items) {
  return "<nuvraList type=\"elementSpec\">" + items + "</nuvraList>";
}

struct Reported {
  int code;
  std::u16string message;
};

// Records every report; answers goOn.
struct ReportLog {
  std::vector<Reported> reports;
  bool goOn = true;
  static bool Callback(int code, std::u16string_view message, void* self) {
    auto* log = static_cast<ReportLog*>(self);
    log->reports.push_back({code, std::u16string(message)});
    return log->goOn;
  }
};

// Runs the section readers in the order the programs run them. Returns
// false when a CHeaderError ended the reading.
inline bool ReadAllSections(CTarvHeaderReader& reader) {
  try {
    reader.ReadElementSpec();
    reader.ReadRefSpec();
    reader.ReadKeySpec();
    reader.ReadIndexPolicies();
    reader.ReadTaxonomies();
    reader.ReadLanguages();
    reader.ReadCodeBooks();
  } catch (CHeaderError* e) {
    delete e;
    return false;
  }
  return true;
}

}  // namespace corpus_model::testing
