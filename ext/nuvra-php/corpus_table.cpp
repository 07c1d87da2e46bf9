// ext/nuvra-php/corpus_table.cpp
#include "ext/nuvra-php/corpus_table.h"

#include "platform/system.h"
#include "platform/utf_convert.h"
#include "server/include/nuvro_host.h"

namespace nuvra_php {

namespace api = NUVRO_NAMESPACE;

namespace {

constexpr const char* kListError = "Error in corpuspath parameter";

// The factory must not open two servers at the same time; slots of one
// table may be reopened by several request threads at once.
std::mutex& openMutex() {
  // Both lease and configure take a slot's mutex_ before open takes this one. Taking them in the
  // other order elsewhere could deadlock.
  static std::mutex m;
  return m;
}

}  // namespace

bool parseCorpusList(std::string_view list, std::vector<CorpusEntry>& entries) {
  entries.clear();
  if (list.empty()) return true;
  std::size_t start = 0;
  // k also counts named entries: "a=/x;/y;" gives a with /x, corpus2 with /y and corpus3 with an
  // empty path.
  for (int k = 1;; ++k) {
    const std::size_t end = list.find(';', start);
    const std::string_view piece = list.substr(start, end == std::string_view::npos ? end : end - start);
    CorpusEntry entry;
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      entry.name = piece.substr(0, eq);
      entry.path = piece.substr(eq + 1);
    } else {
      entry.name = "corpus" + std::to_string(k);
      entry.path = piece;
    }
    if (entry.name.size() > kMaxCorpusName || entry.path.size() > kMaxCorpusPath) return false;
    entries.push_back(std::move(entry));
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string serverLibraryDirectory() {
  // Any function of the server library tells where it was loaded from.
  return platform::moduleDirectory(reinterpret_cast<const void*>(&api::CNuvroImplementation::getAPIVersion))
      .string();
}

std::string programDirectory(std::string_view dataPath) {
  if (dataPath.empty()) return serverLibraryDirectory();
  if (dataPath.back() == '\\' || dataPath.back() == '/') dataPath.remove_suffix(1);
  return std::string(dataPath);
}

// Trailing line ends are cut so that exactly one '\n' separates two messages in text_.
void OpenMessages::report(const char16_t* message) {
  if (message == nullptr) return;
  std::string text = platform::utf16ToUtf8(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!text_.empty()) text_ += '\n';
  text_ += text;
}

std::string OpenMessages::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  text.swap(text_);
  return text;
}

CorpusSlot::CorpusSlot(CorpusTable& table, CorpusEntry entry) : table_(table), entry_(std::move(entry)) {}

// The caller holds this slot's mutex_. On failure server_ and openedBy_ keep their values, so the
// next lease tries again.
bool CorpusSlot::open(std::string& error) {
  std::lock_guard<std::mutex> opening(openMutex());
  const api::CNuvroIParameters parameters{entry_.path.c_str(), &table_.messages_, nullptr,
                                          table_.tempDirectory_.c_str(), table_.programDirectory_.c_str()};
  (void)table_.messages_.take();
  api::CNuvroInterface* server = api::CNuvroImplementation::getServer(&parameters);
  if (server == nullptr) {
    error = table_.messages_.take();
    if (error.empty()) error = "Cannot open corpus " + entry_.path;
    return false;
  }
  (void)table_.messages_.take();
  // The module asks for the file of every result it wraps (to remove it
  // with its object), so a large one is written as it is made.
  api::keepResultFiles(server);
  // A server is still set here only when another process opened it. It is kept because objects
  // made from it may still be alive and are destroyed through release.
  if (server_ != nullptr) inherited_.push_back(server_);
  server_ = server;
  openedBy_ = platform::processId();
  return true;
}

CorpusSlot::Lease CorpusSlot::lease(std::string& error) {
  Lease lease;
  // The lock is taken before server_ is read. After a failed open the returned lease tests false
  // but holds the lock until it is destroyed.
  lease.lock_ = std::unique_lock<std::mutex>(mutex_);
  if (server_ == nullptr || openedBy_ != platform::processId()) {
    if (!open(error)) return lease;
  }
  lease.server_ = server_;
  return lease;
}

bool CorpusSlot::release(api::CNuvroInterface* origin, void (*destroy)(void*), void* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  destroy(object);
  // After a fork and before the first lease in the child, origin still equals server_; only the
  // process number then tells that the object belongs to the parent.
  return origin != nullptr && origin == server_ && openedBy_ == platform::processId();
}

void CorpusSlot::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (api::CNuvroInterface* s : inherited_) delete s;
  inherited_.clear();
  // openedBy_ keeps its value, but the null server_ alone makes a later lease open the corpus
  // again.
  delete server_;
  server_ = nullptr;
}

bool CorpusTable::configure(std::string_view corpusList, std::string_view tempPath, std::string_view dataPath,
                            const std::string& systemTemp, std::string& error) {
  // The servers must go before the slots, since destroying a CorpusSlot does not delete its
  // server.
  close();
  slots_.clear();
  tempDirectory_.clear();
  programDirectory_.clear();
  std::vector<CorpusEntry> entries;
  if (!parseCorpusList(corpusList, entries)) {
    error = kListError;
    return false;
  }
  if (entries.empty()) return true;
  tempDirectory_ = tempPath.empty() ? systemTemp : std::string(tempPath);
  programDirectory_ = nuvra_php::programDirectory(dataPath);
  // The slots are held by pointer, so their addresses stay valid while the vector grows.
  for (CorpusEntry& e : entries) slots_.push_back(std::make_unique<CorpusSlot>(*this, std::move(e)));
  for (auto& slot : slots_) {
    std::lock_guard<std::mutex> lock(slot->mutex_);
    // Slots after the failing one stay in the table without a server; a later lease on them tries
    // to open it.
    if (!slot->open(error)) return false;
  }
  return true;
}

CorpusSlot* CorpusTable::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  if (name.empty()) return slots_.front().get();
  // With duplicate names the first slot in list order wins.
  for (const auto& slot : slots_)
    if (slot->name() == name) return slot.get();
  return nullptr;
}

void CorpusTable::close() {
  for (auto& slot : slots_) slot->close();
}

}  // namespace nuvra_php
