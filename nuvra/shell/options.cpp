// nuvra/shell/options.cpp
#include "nuvra/shell/options.h"

#include <limits>

#include <QSettings>
#include <QString>
#include <QVariant>

#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/sys_corpus_root.h"

namespace shell {

namespace {

QString Key(const std::string& section, const std::string& key) {
  return QString::fromStdString(section + "/" + key);
}

}  // namespace

std::string COptions::ConfigSection() { return "config" + std::to_string(0); }

COptions::COptions(SettingsLocation location) : m_strSection(ConfigSection()), location_(std::move(location)) {
  m_nViewType = ReadInt("viewtype", 0);
  m_bQueryPane = ReadInt("query", 0);
  m_bAnnotationPane = ReadInt("annotate", 0);
  m_nHeaderElements = ReadInt("header_elts", 0);
  m_nInitialScope = ReadInt("ctxt", 0);
  m_bFlyBys = ReadInt("flybys", 1);
  m_nTextFlow = ReadInt("tf", 0);
  m_nMaxDownloads = ReadInt("maxdl", 100);
  const QVariant language = location_.Open(kProfileStore)->value(Key(m_strSection, "script_language"));
  m_strScriptLanguage = language.isValid() ? language.toString().toStdString() : std::string("JScript");
  m_strCorpusRoot = GetSysCorpusRoot(location_);
}

COptions::~COptions() { Save(); }

int COptions::ReadInt(const std::string& key, int def) const {
  const QVariant v = location_.Open(kProfileStore)->value(Key(m_strSection, key));
  bool ok = false;
  const qlonglong n = v.isValid() ? v.toLongLong(&ok) : 0;
  return ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n)
                                                                                              : def;
}

void COptions::WriteInt(int value, const std::string& key, int def) const {
  auto profile = location_.Open(kProfileStore);
  if (value == def) profile->remove(Key(m_strSection, key));
  else profile->setValue(Key(m_strSection, key), value);
}

void COptions::WriteString(const std::string& value, const std::string& key, const std::string& def) const {
  if (value == def) return;
  location_.Open(kProfileStore)->setValue(Key(m_strSection, key), QString::fromStdString(value));
}

void COptions::Save() const {
  WriteInt(m_nViewType, "viewtype", 0);
  WriteInt(m_nMaxDownloads, "maxdl", 100);
  WriteInt(m_bQueryPane, "query", 0);
  WriteInt(m_bAnnotationPane, "annotate", 0);
  WriteInt(m_nHeaderElements, "header_elts", 0);
  WriteInt(m_nInitialScope, "ctxt", 0);
  WriteInt(m_bFlyBys, "flybys", 1);
  // The text flow the user chose sticks like the other choices.
  WriteInt(m_nTextFlow, "tf", 0);
  WriteString(m_strScriptLanguage, "script_language", "JScript");
}

bool COptions::Edit(UserPrefDialog& dialog, connections::ClientUi& ui) {
  UserPrefValues v;
  v.concordance = m_nViewType == 1;
  v.textFlow = m_nTextFlow;
  v.queryPane = m_bQueryPane != 0;
  v.annotationPane = m_bAnnotationPane != 0;
  v.maxDownloads = m_nMaxDownloads;
  v.initialScope = m_nInitialScope;
  v.flyBys = m_bFlyBys != 0;
  v.corpusRoot = m_strCorpusRoot;
  if (!dialog.Run(v)) return false;
  m_nViewType = v.concordance ? 1 : 0;
  m_bQueryPane = v.queryPane ? 1 : 0;
  m_bAnnotationPane = v.annotationPane ? 1 : 0;
  m_nMaxDownloads = v.maxDownloads;
  m_nInitialScope = v.initialScope;
  m_bFlyBys = v.flyBys ? 1 : 0;
  if (v.textFlow >= 0) m_nTextFlow = v.textFlow;
  m_strCorpusRoot = v.corpusRoot;
  // The options keep the text also when the folder cannot be made.
  SetSysCorpusRoot(m_strCorpusRoot, ui, location_);
  return true;
}

bool RunXmlSetup(const CPersistentData& persist, XmlSetupDialog& dialog) {
  int encoding = 0;
  std::string header;
  persist.GetInt("xml", "encoding", &encoding, 0, false);
  persist.GetString("xml", "header", &header, "", false);
  if (!dialog.Run(encoding, header)) return false;
  persist.SetInt("xml", "encoding", encoding, false);
  persist.SetString("xml", "header", header, false);
  return true;
}

}  // namespace shell
