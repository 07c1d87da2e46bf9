// nuvra/shell/stored_values.cpp
#include "nuvra/shell/stored_values.h"

#include <cassert>

#include "nuvra/shell/persistent_data.h"

namespace shell {

namespace {

using namespace stored;

// Reads and writes stored values through their table rows: each function takes the section, name
// and corpus flag from the row and hands them to CPersistentData. An assert checks that the row's
// kind fits the function; with NDEBUG defined the check is gone and a wrong kind goes through to
// the store. kAll is a hand-kept list of row addresses, so a row added to the table must be added
// here as well.
constexpr const StoredValue* kAll[] = {
    &kAnalysisChart, &kCollocDownload, &kCollocAll, &kCollocLimit, &kCollocMinScore, &kCollocHapax,
    &kCollocLeftWindow, &kCollocRightWindow, &kCollocWindowElement, &kCollocXmlWindow, &kCollocScore,
    &kCollocColligation, &kCollocKey, &kCollocControls, &kCollocTab, &kCollocW1, &kCollocW2, &kCollocW3,
    &kCollocW4, &kCollocX, &kCollocY, &kFtSaveSeparator, &kFtSaveSeparatorType, &kFtSaveFormat, &kBaseFontSize,
    &kBaseFontFace, &kTextViewW1, &kTextViewW2, &kTextViewW3, &kToolbarsSelect, &kUserColours, &kWqDownload,
    &kWqLimit1, &kWqLimit2, &kWqControls, &kWqForms, &kWqTab, &kWqW1, &kWqW2, &kWqW3, &kWqW4, &kWqX, &kWqY,
    &kWqD1, &kWqD2, &kXmlEncoding, &kXmlHeader, &kDtdColumns, &kFtSavePath, &kQuickQueryHistory,
    &kCorpusDefaultData, &kCorpusUserSetSheet, &kCorpusHitColour, &kCorpusTrans, &kCorpusKeyboardDirect,
    &kCorpusKeyboardRange, &kCorpusDefaultSheet, &kCorpusDefaultPartition, &kCorpusDefaultRegion,
    &kCorpusKeyboard,
};

}  // namespace

std::span<const StoredValue* const> StoredValues() { return kAll; }

int ReadInt(const CPersistentData& store, const StoredValue& v) { return ReadInt(store, v, v.intDefault); }

// def is returned for an absent or unfit value but is not written, so a later call with another
// def can give another result.
int ReadInt(const CPersistentData& store, const StoredValue& v, int def) {
  assert(v.kind == StoredValue::Kind::kInt);
  int out = def;
  store.GetInt(v.section, v.name, &out, def, v.perCorpus);
  return out;
}

void WriteInt(const CPersistentData& store, const StoredValue& v, int value) {
  assert(v.kind == StoredValue::Kind::kInt);
  store.SetInt(v.section, v.name, value, v.perCorpus);
}

std::string ReadString(const CPersistentData& store, const StoredValue& v) {
  return ReadString(store, v, v.stringDefault);
}

std::string ReadString(const CPersistentData& store, const StoredValue& v, const std::string& def) {
  assert(v.kind == StoredValue::Kind::kString);
  std::string out;
  store.GetString(v.section, v.name, &out, def, v.perCorpus);
  return out;
}

void WriteString(const CPersistentData& store, const StoredValue& v, const std::string& value) {
  assert(v.kind == StoredValue::Kind::kString);
  store.SetString(v.section, v.name, value, v.perCorpus);
}

std::vector<int> ReadIntArray(const CPersistentData& store, const StoredValue& v) {
  assert(v.kind == StoredValue::Kind::kIntArray);
  // The span is copied because GetIntArray takes a vector; a row without an arrayDefault gives an
  // empty one.
  return store.GetIntArray(v.section, v.name, std::vector<int>(v.arrayDefault.begin(), v.arrayDefault.end()),
                           v.perCorpus);
}

void WriteIntArray(const CPersistentData& store, const StoredValue& v, const std::vector<int>& values) {
  assert(v.kind == StoredValue::Kind::kIntArray);
  store.SetIntArray(v.section, v.name, values, v.perCorpus);
}

std::vector<std::u16string> ReadWideList(const CPersistentData& store, const StoredValue& v) {
  assert(v.kind == StoredValue::Kind::kWideList);
  // A row has no field for a wide-list default, so two NULs, the empty block, are passed; with
  // nothing stored the result is an empty vector.
  return CPersistentData::SplitWideList(store.GetWideList(v.section, v.name, std::u16string(2, u'\0'), v.perCorpus));
}

// Takes a finished block, while ReadWideList returns separate strings;
// CPersistentData::MakeWideList turns such strings into a block.
void WriteWideList(const CPersistentData& store, const StoredValue& v, const std::u16string& block) {
  assert(v.kind == StoredValue::Kind::kWideList);
  store.SetWideList(v.section, v.name, block, v.perCorpus);
}

}  // namespace shell
