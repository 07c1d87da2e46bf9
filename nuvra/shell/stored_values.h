// nuvra/shell/stored_values.h
//
// Every value that the client keeps through CPersistentData: its section,
// name, kind, whether it is kept per corpus, and its default. Windows and
// dialogs read and write their values through these rows, so no key
// string is typed twice. Where the default comes from the owner's data
// (the base font, the corpus description file's options), the row's
// default is a placeholder and the owner passes its own. Pure table;
// thread-safe.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace shell {

// Declares the row type, one constant row per stored value, and the functions that read and write
// through a row. A caller names a row and calls the function for its kind; the row supplies the
// parts of the key, and CPersistentData does the storing. Section, name and corpus flag together
// form the key, so a change to one of them leaves the values already stored unread.
class CPersistentData;

// The rows fill this by position, so the order of the fields matters. To reach a later default a
// row must give the earlier ones: a string row writes 0 before its text, an array row 0 and "".
// Only the default that fits the kind is read.
struct StoredValue {
  enum class Kind { kInt, kString, kIntArray, kWideList };
  const char* section;
  const char* name;
  // Decides which read and write functions may be used with the row; they assert it.
  Kind kind;
  // Part of the key: true puts the corpus name before the section, so one section name can serve
  // shared and per-corpus rows side by side, as "ftsave" and "tagdisplay" do.
  bool perCorpus;
  int intDefault = 0;
  // Must not be null, since ReadString builds a std::string from it.
  const char* stringDefault = "";
  // A view that owns nothing: the array behind it must live as long as the row, as the two
  // constant arrays below do.
  std::span<const int> arrayDefault = {};
};

namespace stored {

using K = StoredValue::Kind;
inline constexpr int kToolbarsDefault[8] = {0, 1, 1, 1, 1, 1, 0, 0};
// The empty braces set all 16 elements to 0.
inline constexpr int kUserColoursDefault[16] = {};

// Shared sections.
inline constexpr StoredValue kAnalysisChart{"analysis", "chart", K::kInt, false, 0};
inline constexpr StoredValue kCollocDownload{"colloc", "dnload", K::kInt, false, 0};
inline constexpr StoredValue kCollocAll{"colloc", "all", K::kInt, false, 0};
inline constexpr StoredValue kCollocLimit{"colloc", "lim", K::kInt, false, 10};
// Kept as text because no kind holds a fraction; the caller has to convert it. The 0 before it
// only fills intDefault.
inline constexpr StoredValue kCollocMinScore{"colloc", "minscore", K::kString, false, 0, "10.0"};
inline constexpr StoredValue kCollocHapax{"colloc", "hapax", K::kInt, false, 0};
inline constexpr StoredValue kCollocLeftWindow{"colloc", "lwin", K::kInt, false, 1};
inline constexpr StoredValue kCollocRightWindow{"colloc", "rwin", K::kInt, false, 1};
inline constexpr StoredValue kCollocWindowElement{"colloc", "winelt", K::kString, false, 0, ""};
inline constexpr StoredValue kCollocXmlWindow{"colloc", "bxmlwin", K::kInt, false, 0};
inline constexpr StoredValue kCollocScore{"colloc", "score", K::kInt, false, 0};
inline constexpr StoredValue kCollocColligation{"colloc", "collig", K::kInt, false, 0};
inline constexpr StoredValue kCollocKey{"colloc", "key", K::kInt, false, 0};
inline constexpr StoredValue kCollocControls{"colloc", "controls", K::kInt, false, 0};
inline constexpr StoredValue kCollocTab{"colloc", "tab", K::kInt, false, 0};
// The names w1 to w4 come back in other sections with other defaults: "w1" is 80 here and 100 in
// "wq".
inline constexpr StoredValue kCollocW1{"colloc", "w1", K::kInt, false, 80};
inline constexpr StoredValue kCollocW2{"colloc", "w2", K::kInt, false, 60};
inline constexpr StoredValue kCollocW3{"colloc", "w3", K::kInt, false, 100};
inline constexpr StoredValue kCollocW4{"colloc", "w4", K::kInt, false, 100};
inline constexpr StoredValue kCollocX{"colloc", "wx", K::kInt, false, 0};
inline constexpr StoredValue kCollocY{"colloc", "wy", K::kInt, false, 0};
// The default is one space, not an empty text.
inline constexpr StoredValue kFtSaveSeparator{"ftsave", "sep", K::kString, false, 0, " "};
inline constexpr StoredValue kFtSaveSeparatorType{"ftsave", "septype", K::kInt, false, 1};
inline constexpr StoredValue kFtSaveFormat{"ftsave", "fmt", K::kInt, false, 2};
// Calling ReadInt without a default gives 16 when nothing is stored; an owner with its own font
// size must use the overload that takes one.
inline constexpr StoredValue kBaseFontSize{"tagdisplay", "fontsize", K::kInt, false, 16};
inline constexpr StoredValue kBaseFontFace{"tagdisplay", "fontface", K::kString, false, 0, ""};
inline constexpr StoredValue kTextViewW1{"textview", "w1", K::kInt, false, 80};
inline constexpr StoredValue kTextViewW2{"textview", "w2", K::kInt, false, 50};
inline constexpr StoredValue kTextViewW3{"textview", "w3", K::kInt, false, 80};
// Eight elements come back when nothing is stored; a stored array may have another length.
inline constexpr StoredValue kToolbarsSelect{"toolbars", "select", K::kIntArray, false, 0, "", kToolbarsDefault};
// Section and name are the same word, so it appears twice in the key.
inline constexpr StoredValue kUserColours{"usercols", "usercols", K::kIntArray, false, 0, "", kUserColoursDefault};
inline constexpr StoredValue kWqDownload{"wq", "dnload", K::kInt, false, 0};
inline constexpr StoredValue kWqLimit1{"wq", "lim1", K::kInt, false, 100};
inline constexpr StoredValue kWqLimit2{"wq", "lim2", K::kInt, false, 99};
inline constexpr StoredValue kWqControls{"wq", "controls", K::kInt, false, 0};
inline constexpr StoredValue kWqForms{"wq", "forms", K::kInt, false, 0};
inline constexpr StoredValue kWqTab{"wq", "tab", K::kInt, false, 0};
inline constexpr StoredValue kWqW1{"wq", "w1", K::kInt, false, 100};
inline constexpr StoredValue kWqW2{"wq", "w2", K::kInt, false, 60};
inline constexpr StoredValue kWqW3{"wq", "w3", K::kInt, false, 70};
inline constexpr StoredValue kWqW4{"wq", "w4", K::kInt, false, 50};
inline constexpr StoredValue kWqX{"wq", "wx", K::kInt, false, 0};
inline constexpr StoredValue kWqY{"wq", "wy", K::kInt, false, 0};
inline constexpr StoredValue kWqD1{"wq", "d1", K::kInt, false, 1};
inline constexpr StoredValue kWqD2{"wq", "d2", K::kInt, false, 1};
inline constexpr StoredValue kXmlEncoding{"xml", "encoding", K::kInt, false, 0};
inline constexpr StoredValue kXmlHeader{"xml", "header", K::kString, false, 0, ""};

// Per-corpus sections.
inline constexpr StoredValue kDtdColumns{"dtd", "cols", K::kString, true, 0, ""};
// In the same section as the shared separator and format rows, but under the corpus's group, so
// each corpus keeps its own path.
inline constexpr StoredValue kFtSavePath{"ftsave", "path", K::kString, true, 0, ""};
// Gives no default, as a row cannot hold one for this kind; ReadWideList supplies the empty list.
inline constexpr StoredValue kQuickQueryHistory{"qqbar", "mruw", K::kWideList, true};
inline constexpr StoredValue kCorpusDefaultData{"tagdisplay", "defdata", K::kInt, true, 0};
inline constexpr StoredValue kCorpusUserSetSheet{"tagdisplay", "usersetss", K::kInt, true, 0};
inline constexpr StoredValue kCorpusHitColour{"tagdisplay", "hitcol", K::kInt, true, 255};
inline constexpr StoredValue kCorpusTrans{"tagdisplay", "trans", K::kInt, true, 0};
inline constexpr StoredValue kCorpusKeyboardDirect{"tagdisplay", "kbdir", K::kInt, true, 0};
inline constexpr StoredValue kCorpusKeyboardRange{"tagdisplay", "kbrange", K::kInt, true, 0};
inline constexpr StoredValue kCorpusDefaultSheet{"tagdisplay", "defss", K::kString, true, 0, ""};
inline constexpr StoredValue kCorpusDefaultPartition{"tagdisplay", "defpart", K::kString, true, 0, ""};
inline constexpr StoredValue kCorpusDefaultRegion{"tagdisplay", "defregion", K::kString, true, 0, ""};
inline constexpr StoredValue kCorpusKeyboard{"tagdisplay", "kb", K::kString, true, 0, ""};

}  // namespace stored

// Every row above, in table order.
std::span<const StoredValue* const> StoredValues();

// Reads and writes through a row; the overloads with a default take the
// owner's default instead of the row's.
int ReadInt(const CPersistentData& store, const StoredValue& v);
// def takes the place of the row's intDefault, which is then not looked at.
int ReadInt(const CPersistentData& store, const StoredValue& v, int def);
// The value is stored even when it equals the default. After 10 is written to kCollocLimit, a
// later change of the row's default no longer shows for that user.
void WriteInt(const CPersistentData& store, const StoredValue& v, int value);
std::string ReadString(const CPersistentData& store, const StoredValue& v);
std::string ReadString(const CPersistentData& store, const StoredValue& v, const std::string& def);
// An empty text counts as a stored value: written to kCollocMinScore, it reads back empty and not
// as "10.0".
void WriteString(const CPersistentData& store, const StoredValue& v, const std::string& value);
// The length is that of the stored array, whatever the row's default has; check it before
// indexing.
std::vector<int> ReadIntArray(const CPersistentData& store, const StoredValue& v);
// Replaces the whole array; to change one element, read the array, alter it and write it all back.
void WriteIntArray(const CPersistentData& store, const StoredValue& v, const std::vector<int>& values);
std::vector<std::u16string> ReadWideList(const CPersistentData& store, const StoredValue& v);
// To add an entry, read the list, change the vector, join it with CPersistentData::MakeWideList
// and write the block.
void WriteWideList(const CPersistentData& store, const StoredValue& v, const std::u16string& block);

}  // namespace shell
