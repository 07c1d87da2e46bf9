// setup_tool/model/indexer_launch.cpp
#include "setup_tool/model/indexer_launch.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/format.h"
#include "setup_tool/model/kettrel_texts.h"

namespace kettrel {

namespace fs = std::filesystem;

namespace {

// The index in this table is the exit code, so the order is a contract with the indexer: 6 must
// stay "At least one file skipped". A new code goes at the end, with the array size raised to
// match.
constexpr std::array<std::u16string_view, 12> kExitTexts = {
    u"OK",
    u"Bad command line",
    u"Could not initialise parser",
    u"Error reading parameters",
    u"Error reading file list",
    u"Error reading header",
    u"At least one file skipped",
    u"XML errors detected",
    u"Out of memory",
    u"Disk full",
    u"Unknown error",
    u"Index write protected",
};

}  // namespace

std::u16string_view IndexerExitText(std::int64_t code) {
  // The negative test comes before the cast to size_t, which would turn -1 into a huge index. Code
  // 11 is the last one with a text; 12 and up read as unknown.
  if (code < 0 || code >= static_cast<std::int64_t>(kExitTexts.size())) return text::kUnknownCode;
  return kExitTexts[static_cast<std::size_t>(code)];
}

std::u16string IndexerResultText(const platform::ProcessResult& result) {
  // A signal is not an exit code: a crashed indexer must never read as
  // one of the table's outcomes (a killed process once read "OK").
  const std::int64_t code = result.signal != 0 ? -static_cast<std::int64_t>(result.signal) : result.exitCode;
  // The table is bypassed for a signal: a child killed by signal 11 gives code -11 and "Unknown
  // code".
  const std::u16string_view what = result.signal != 0 ? text::kUnknownCode : IndexerExitText(code);
  return platform::format(text::kIndexerTerminated, code, what);
}

std::int32_t LocationBufferSize(const IndexerOptions& options,
                                const std::function<std::uint64_t()>& availableBytes, bool& lowMemory) {
  lowMemory = false;
  // A size set by hand goes through without rounding or a minimum; 0 later makes IndexerArguments
  // leave out -l.
  if (options.automem == 0) return options.mem;
  // 64-bit throughout: the count of entries exceeds 32 bits from about
  // 120 GB of free memory on, and once wrapped to a negative -l.
  std::uint64_t entries = availableBytes() / kLocationEntryBytes / 2;
  // With 1,000,000,000 bytes free, dividing by 28 and halving gives 17,857,142 entries, cut here
  // to 17,800,000. The minimum of 500,000 entries is first reached at 28,000,000 bytes.
  entries -= entries % kBufferStep;
  if (entries < static_cast<std::uint64_t>(kMinimumBuffer)) {
    lowMemory = true;
    return 0;
  }
  // The cap is applied in 64 bits, before the cast, so the narrowed value always fits.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(entries, kLargestBuffer));
}

std::vector<std::string> IndexerArguments(const std::string& indexerPath, const IndexerOptions& options,
                                          std::int32_t bufferSize, const std::string& parameterFile) {
  std::vector<std::string> argv{indexerPath};
  // These three flags count as on only when exactly 1, unlike automem, where any value but 0 is
  // on.
  if (options.indexlog == 1) argv.push_back("-d");
  if (options.ftab == 1) argv.push_back("-f");
  if (options.sysmem == 1) argv.push_back("-m");
  if (bufferSize != 0) {
    argv.push_back("-l");
    argv.push_back(platform::decimal(bufferSize));
  }
  argv.push_back("-p");
  argv.push_back(parameterFile);
  return argv;
}

std::string DefaultIndexerPath() { return (platform::programDirectory() / "nuvra-indexer").string(); }

std::string FindConverter(const fs::path& programDirectory, std::string_view searchPath) {
  std::error_code ec;
  const fs::path beside = programDirectory / "osx";
  if (fs::is_regular_file(beside, ec)) return beside.string();
  std::size_t start = 0;
  // The <= is what ends the loop cleanly: after the last piece, start becomes size + 1. "/a::/b"
  // yields "/a", an empty piece that is skipped, then "/b".
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view dir = searchPath.substr(start, end - start);
    if (!dir.empty()) {
      const fs::path candidate = fs::path(std::string(dir)) / "osx";
      if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    start = end + 1;
  }
  return "osx";
}

bool MakeIndexWritable(const fs::path& indexDirectory, const std::function<bool()>& ask,
                       const std::function<void(const fs::path&, const std::string&)>& failed) {
  std::error_code ec;
  // symlink_status looks at the link itself, so an index folder that is a symbolic link counts as
  // no directory and nothing below it is touched.
  if (!fs::is_directory(fs::symlink_status(indexDirectory, ec))) return true;
  bool asked = false;
  // The default options neither follow directory links nor stop at an
  // unreadable folder's entries silently: a folder that cannot be read
  // ends its own branch only.
  fs::recursive_directory_iterator it(indexDirectory, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (!fs::is_regular_file(st)) continue;
    if ((st.permissions() & fs::perms::owner_write) != fs::perms::none) continue;
    // The question comes before the first change and is not repeated, so a refusal leaves every
    // file as it was.
    if (!asked) {
      asked = true;
      if (!ask()) return false;
    }
    // A separate error code keeps a failed permission change out of ec, which would end the walk.
    std::error_code pe;
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, pe);
    if (pe && failed) failed(it->path(), pe.message());
  }
  return true;
}

}  // namespace kettrel
