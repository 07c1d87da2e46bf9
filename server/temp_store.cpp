// server/temp_store.cpp
#include "server/temp_store.h"

#include <climits>
#include <filesystem>
#include <random>

#include "platform/format.h"
#include "platform/path.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"

namespace server {

namespace {

constexpr const char16_t* kCannotCreate = u"Cannot create db file";

void checkNotNull(const CTempFile& file) {
  if (file.isNull()) throwNuvroError(CNuvroIError::nullKey, u"Null key accessed");
}

// True when something (a file, a directory, a symlink, even a dangling one)
// already has this name.
bool nameTaken(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(platform::fsPath8(name), ec));
}

std::string directoryPrefix(const std::string& tempPath) {
  if (tempPath.empty()) return {};  // the current directory, never "/"
  if (tempPath.back() == '/' || tempPath.back() == '\\') return tempPath;
  return tempPath + "/";
}

}  // namespace

std::string CTempStore::FileName(int number) const {
  return platform::format8("%sx%07d.tmp", directoryPrefix(context_.tempPath()), number);
}

bool CTempStore::Probe(ServerContext& context) {
  // A unique name, created exclusively, so that the probe never truncates
  // or removes a file of another server.
  std::random_device rd;
  std::string prefix = directoryPrefix(context_.tempPath());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = platform::format8("%sx.probe-%08x%08x.tmp", prefix, rd(), rd());
    platform::OutputFile out;
    platform::Status s = out.open(platform::fsPath8(name), platform::OutputFile::Mode::kExclusive);
    if (!s) {
      if (nameTaken(name)) continue;
      break;
    }
    s = out.close();
    (void)platform::removeFile(platform::fsPath8(name));
    if (s) return true;
    break;
  }
  context.reportBoot(u"Cannot write temporary directory");
  return false;
}

std::unique_ptr<CTempFile> CTempStore::Create(std::size_t recordLength) {
  auto file = std::make_unique<CTempFile>();
  for (int n = counter_; n >= 0 && n < INT_MAX; ++n) {
    std::string name = FileName(n);
    platform::Status s =
        file->out_.open(platform::fsPath8(name), platform::OutputFile::Mode::kExclusive);
    if (!s) {
      // Another server or an earlier run holds this number: take the next.
      if (nameTaken(name)) continue;
      break;
    }
    counter_ = n + 1;
    file->number_ = n;
    file->recordLength_ = recordLength;
    file->null_ = false;
    file->count_ = -1;
    return file;
  }
  throwNuvroError(CNuvroIError::general, kCannotCreate);
}

void CTempStore::Append(CTempFile& file, const void* records, std::size_t recordSize,
                        std::size_t count) {
  checkNotNull(file);
  if (count == 0) return;
  platform::Status s = file.out_.isOpen() ? file.out_.write(records, recordSize * count)
                                          : platform::Status::ioError(FileName(file.number_),
                                                                      "not open for writing");
  if (!s) {
    file.out_.abandon();
    throwNuvroError(CNuvroIError::general, kCannotCreate);
  }
}

void CTempStore::Finish(CTempFile& file) {
  checkNotNull(file);
  if (!file.out_.isOpen()) return;
  platform::Status s = file.out_.close();
  if (!s) throwNuvroError(CNuvroIError::general, kCannotCreate);
}

std::unique_ptr<CTempFile> CTempStore::Attach(int number, std::size_t recordLength) {
  auto file = std::make_unique<CTempFile>();
  file->number_ = number;
  file->recordLength_ = recordLength;
  file->null_ = false;
  return file;
}

std::int64_t CTempStore::Count(CTempFile& file) {
  checkNotNull(file);
  if (file.count_ != -1) return file.count_;
  std::uint64_t size = 0;
  if (file.recordLength_ == 0 || !platform::fileSize(platform::fsPath8(FileName(file.number_)), size))
    return 0;  // no file: nothing to count (not cached, the file may appear)
  file.count_ = static_cast<std::int64_t>(size / file.recordLength_);
  return file.count_;
}

bool CTempStore::Get(CTempFile& file, std::int64_t index, void* buffer) {
  if (!OpenRead(file)) return false;
  bool ok = ReadAt(file, index, buffer);
  Close(file);
  return ok;
}

bool CTempStore::OpenRead(CTempFile& file) {
  checkNotNull(file);
  if (file.in_.isOpen()) return true;
  return static_cast<bool>(file.in_.open(platform::fsPath8(FileName(file.number_))));
}

bool CTempStore::ReadAt(CTempFile& file, std::int64_t index, void* buffer) {
  checkNotNull(file);
  if (!file.in_.isOpen() || index < 0 || file.recordLength_ == 0) return false;
  std::uint64_t offset = static_cast<std::uint64_t>(index) * file.recordLength_;
  if (offset / file.recordLength_ != static_cast<std::uint64_t>(index)) return false;
  return static_cast<bool>(file.in_.readAt(offset, buffer, file.recordLength_));
}

void CTempStore::Close(CTempFile& file) {
  checkNotNull(file);
  file.in_.close();
}

}  // namespace server
