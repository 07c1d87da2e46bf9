// corpus_model/tarv_parameters.h
//
// CTarvParameters: the corpus parameter file corpus_parameters.xml, which
// lies in a project's root directory and names its directories and files,
// the corpus name and two parser switches. Reads and writes the file,
// resolves the project's paths, creates its directories and writes the two
// stub files (the empty bibliography and the one-line corpus description).
//
// The file, byte by byte: UTF-16LE with the byte-order mark FF FE, no XML
// declaration, each line followed by one U+000A, no indentation:
//   <corpus_parameters>
//   <parameter name="NAME">VALUE</parameter>   for indices 0 1 2 4 5 8 9 10 11
//   </corpus_parameters>
// with "&" and "<" of a value written as "&amp;" and "&lt;" and the flags
// as "on" / "off".
//
// Paths follow the one path rule (platform/path.h): a stored value is
// relative unless it begins with "/" or "\"; relative values are taken
// from the root directory, which ends with "/" once set; "\" reads as "/".
// A drive-letter value ("C:\x") cannot be used here and is reported under
// category "read" when it is read or entered.
//
// Messages, prompts and dialogs go through the HostServices given to the
// constructor, which must outlive the object. Not thread-safe: one thread
// owns the object.
#pragma once

#include <string>
#include <string_view>

#include "corpus_model/host_services.h"
#include "corpus_model/parameter_table.h"
#include "platform/status.h"
#include "platform/xml.h"

namespace corpus_model {

class CTarvParameters {
 public:
  // Parameter indices: the row numbers of the parameter table, the order
  // in which the file is written: kEtcPath, kName, ... kGrammarCache.
  // rootpath, temppath and log are obsolete in the file: the root is where
  // the file lies, temppath and log are kept in memory only (temppath is
  // never resolved).
  using enum Parameter;
  static constexpr int kParameterCount = kParameterRows;
  static constexpr std::u16string_view kDefaultFileName = u"corpus_parameters.xml";

  explicit CTarvParameters(HostServices& host);
  virtual ~CTarvParameters();
  CTarvParameters(const CTarvParameters&) = delete;
  CTarvParameters& operator=(const CTarvParameters&) = delete;

  // The values a New project starts from: paths and name empty, temppath,
  // headerpath, sourcepath and bibpath unchanged, log off, validate on,
  // grammarcache off, file name "corpus_parameters.xml". Modified is not
  // touched.
  void Clear();
  // The wizard's values: "etc", name, "texts", the root (with "/" appended
  // when it does not end in a separator), "index", "corpushdr.xml",
  // "source", "bib.xml"; the rest unchanged. Modified is not touched.
  void SetDefaults(std::u16string_view corpusName, std::u16string_view rootDirectory);

  // The name of a parameter (its row in the table); empty outside 0..11.
  static std::u16string_view ParameterName(int index);
  // The stored value; flags as "on" / "off"; index 3 is the root directory;
  // empty outside 0..11.
  std::u16string GetValue(int index) const;
  // False when the path begins with "/" or "\" (absolute); every other
  // path, the empty one included, is relative.
  static bool IsRelative(std::u16string_view path);
  // The resolved value: unchanged (separators as "/") when absolute, for
  // name, temppath, the flags and the root itself; otherwise the root
  // directory followed by the value, so an empty value gives the root.
  std::u16string GetPath(int index) const;
  // GetPath of the index, "/" unless that is empty or ends in a separator,
  // then the file name.
  std::u16string GetFile(int index, std::u16string_view fileName) const;

  // Creates every directory level of path; existing ones are fine. A
  // drive-letter path is refused.
  static platform::Status MakeDirectories(std::u16string_view path);
  // MakeDirectories of GetPath(index); a failure is logged under "save".
  void MakeDirectoriesOf(int index);
  // MakeDirectoriesOf etcpath, textpath, indexpath, sourcepath.
  void CreateDirectories();
  // Writes the bibliography stub (UTF-16LE, BOM, three lines) when the
  // bibliography file does not exist. A failure is logged under "save" and
  // returned.
  platform::Status EnsureBibliographyFile();

  // The parameters dialog; true on OK (values taken, directories made,
  // bibliography stub ensured, modified on).
  bool Edit();
  // Reads a parameter file. The root directory and the file name are taken
  // from path (split at its last separator) only when the file parses and
  // its root element is corpus_parameters; on false nothing has changed.
  // Errors: "Error parsing parameter file" (prompt) for a missing,
  // unreadable or ill-formed file; "Not a corpus parameter file" (logged
  // under "read") for another root; a path without a directory part.
  bool Read(std::u16string_view path);
  // Read from the file's bytes instead of the file: the parser's entry
  // point for arbitrary input. path names the file as above.
  bool ReadFromBytes(std::string_view bytes, std::u16string_view path);
  // Stores one value as read from a file: an unknown name shows
  // "Unrecognised name in parameter file", an obsolete one is dropped (and
  // remembered), validate is on for every value but "off", grammarcache on
  // only for "on", everything else is stored unchanged.
  void SetValue(std::u16string_view name, std::u16string_view value);
  // Writes the file when modified, through a temporary file renamed over
  // it, so a failed save leaves the old file whole. On failure shows
  // "Error writing parameter file", logs the cause under "save", keeps
  // modified on and returns false; true when written or not modified. A
  // value that an XML file cannot hold fails the save before anything is
  // written.
  bool Write();
  // Adds GetFile(rootpath, "corpus_parameters.xml") to the recent files.
  void AddToRecentFiles();
  // GetFile(rootpath, name + ".nvcorpus").
  std::u16string GetNvcorpusPath() const;
  // Writes the one-line corpus description file <nvcorpus name="..."/>,
  // the name escaped as an attribute value, as 8-bit text (characters
  // beyond ASCII as character references). Refused, with an error logged
  // under "save" and nothing written, when the name is empty, holds "/" or
  // "\" or a character that an XML file cannot hold, or is "." or "..".
  bool WriteNvcorpusStub();

  static bool IsFlag(int index) { return index == kValidate || index == kGrammarCache; }
  static bool IsObsolete(int index) {
    return index == kRootPath || index == kTempPath || index == kLog;
  }

  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  const std::u16string& GetRootDirectory() const { return rootDirectory_; }
  const std::u16string& GetParameterFileName() const { return parameterFileName_; }
  // The full path of the parameter file: root directory and file name.
  std::u16string GetParameterFilePath() const;
  bool GetValidate() const { return validate_; }
  bool GetGrammarCache() const { return grammarcache_; }

 private:
  std::u16string* StringField(int index);
  const std::u16string* StringField(int index) const;
  void ReportUnusablePath(int index, std::u16string_view value, std::u16string_view category);

  // First: Xerces stays started for the object's life, whether or not
  // the program started it.
  platform::XmlPlatform xml_;
  HostServices& host_;
  std::u16string rootDirectory_;
  std::u16string parameterFileName_;
  std::u16string etcpath_;
  std::u16string textpath_;
  std::u16string indexpath_;
  std::u16string name_;
  std::u16string headerpath_;
  std::u16string temppath_;
  std::u16string sourcepath_;
  std::u16string bibpath_;
  bool log_ = false;
  bool validate_ = true;
  bool grammarcache_ = false;
  bool modified_ = false;
  bool obsoleteSeen_ = false;
};

}  // namespace corpus_model
