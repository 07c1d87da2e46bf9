// platform/path.h
//
// The one rule every reader of stored paths follows (set-up model, indexer,
// servers). Paths are POSIX. A stored value may use "\" as a separator
// (corpora made on the original platform); it is read as "/". A path is
// absolute when it begins with "/" or "\". A drive-letter form such as
// "C:\x" cannot be used here and is reported by isDrivePath so callers can
// say so. Paths are opened as UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "\" becomes "/"; nothing else changes.
std::u16string normalizeSeparators(std::u16string_view stored);

bool isAbsolutePath(std::u16string_view stored);

// A letter, then ":" (e.g. "C:", "C:\x", "d:/y").
bool isDrivePath(std::u16string_view stored);

// True when the text ends in "/" or "\".
bool endsWithSeparator(std::u16string_view path);

// dir, then "/" unless dir is empty or already ends with a separator, then
// name. Separators inside either part are normalised.
std::u16string joinPath(std::u16string_view dir, std::u16string_view name);

// An absolute value stands as it is (normalised); a relative one is taken
// from base (which is used as a directory).
std::u16string resolvePath(std::u16string_view base, std::u16string_view value);

// The directory part of a path including its final separator ("a/b/" for
// "a/b/c"), empty when the path has no separator.
std::u16string directoryOf(std::u16string_view path);
// The part after the last separator.
std::u16string fileNameOf(std::u16string_view path);

// The part of path that lies below the folder root, with "/" separators:
// both are made absolute (from the working folder) and cleaned ("." and
// ".." steps, repeated separators) and compared component by component,
// letter case counting, so root "/data/corp" does not hold
// "/data/corpus2/x". The empty text when path is root itself; nothing when
// path is not in root's tree. Purely lexical: links are not followed.
std::optional<std::u16string> relativeBelow(std::u16string_view path, std::u16string_view root);

// A filesystem path for opening: separators normalised, UTF-8 encoded.
std::filesystem::path fsPath(std::u16string_view stored);
std::filesystem::path fsPath8(std::string_view storedUtf8);

// The UTF-16 text of a filesystem path.
std::u16string pathText(const std::filesystem::path& p);

// A name (UTF-8) reduced to one path component that is safe as a file or
// folder name and as a settings group: separators ("/", "\") and control
// characters become "_", a name made only of dots (or empty) has its dots
// replaced by "_" ("_" for the empty name), and it is cut to 200 bytes
// without splitting a UTF-8 sequence.
std::string safeFileComponent(std::string_view name);

}  // namespace platform
