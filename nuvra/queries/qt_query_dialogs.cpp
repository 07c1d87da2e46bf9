// nuvra/queries/qt_query_dialogs.cpp
#include "nuvra/queries/qt_query_dialogs.h"

#include "gui/prompts.h"
#include "nuvra/queries/query_dialogs.h"

namespace queries {

// Each edit method copies the caller's entry into a modal dialog, runs it and copies the fields
// back only when the dialog was accepted, so after a cancel the entry is unchanged and the result
// is false. The dialogs live on the stack for one call, and parent, font and data sources are
// asked for anew each time. The last two methods only show something and return nothing.
bool QtQueryDialogs::EditPhrase(PhraseEntry& entry) {
  TextQuery dialog(Font(), Parent());
  dialog.m_strPhrase = entry.phrase;
  dialog.m_bCaseFolding = entry.caseFolding;
  dialog.m_nTokenise = entry.tokenise;
  if (dialog.exec() != QDialog::Accepted) return false;
  entry.phrase = dialog.GetPhrase();
  entry.caseFolding = dialog.m_bCaseFolding;
  entry.tokenise = dialog.m_nTokenise;
  return true;
}

bool QtQueryDialogs::EditAddkey(AddkeyEntry& entry) {
  // Calling an empty std::function throws, so each getter is tested first. The dialog gets null
  // for a source that is not set.
  CPosQ dialog(sources_.desc ? sources_.desc() : nullptr, sources_.server ? sources_.server() : nullptr, Font(),
               Parent());
  dialog.m_strWord = entry.word;
  dialog.m_strKey = entry.key;
  dialog.m_bAnyWord = entry.anyWord;
  dialog.m_pValues = entry.values;
  if (dialog.exec() != QDialog::Accepted) return false;
  entry.word = dialog.m_strWord;
  entry.key = dialog.m_strKey;
  entry.anyWord = dialog.m_bAnyWord;
  entry.values = dialog.m_pValues;
  return true;
}

bool QtQueryDialogs::EditPattern(PatternEntry& entry) {
  CRegExp dialog(Font(), Parent());
  dialog.m_strPattern = entry.pattern;
  dialog.m_bCaseSensitive = entry.caseSensitive;
  if (dialog.exec() != QDialog::Accepted) return false;
  entry.pattern = dialog.m_strPattern;
  entry.caseSensitive = dialog.m_bCaseSensitive;
  return true;
}

bool QtQueryDialogs::EditCql(std::u16string& text) {
  CCQL dialog(Font(), Parent());
  dialog.m_strText = text;
  if (dialog.exec() != QDialog::Accepted) return false;
  text = dialog.m_strText;
  return true;
}

bool QtQueryDialogs::AskThinning(ThinRequest& request) {
  CThin dialog(Parent());
  dialog.m_nHits = request.hits;
  dialog.m_nTexts = request.texts;
  // The dialog's count starts from the maximum, while the user's answer comes back in separate
  // result fields. The hits, texts and maximum of the request are input only.
  dialog.m_nCount = request.maximum;
  dialog.m_bOnePerText = request.onePerText;
  if (dialog.exec() != QDialog::Accepted) return false;
  request.choice = dialog.m_nResultChoice;
  request.count = dialog.m_nResultCount;
  request.onePerText = dialog.m_bOnePerText;
  return true;
}

void QtQueryDialogs::ShowNoSolutions(unsigned messageId, const std::u16string& cql, const std::string& detail) {
  CNoSols dialog(Parent());
  dialog.m_nMessageId = messageId;
  dialog.m_strQuery = cql;
  dialog.m_strDetail = QString::fromStdString(detail);
  const QFont* font = Font();
  // The view opens on top of the dialog that is still running. Capturing the dialog by reference
  // holds because the function is stored in that same dialog, and the view, as its child, is
  // destroyed first when the call ends.
  dialog.view = [&dialog, font](const std::u16string& text) {
    CVQ view(font, &dialog);
    view.m_strText = text;
    view.exec();
  };
  dialog.exec();
}

void QtQueryDialogs::Message(const std::string& text) {
  gui::Prompts::Current().Message(Parent(), {}, QString::fromStdString(text), gui::Prompts::Buttons::kOk,
                                  gui::Prompts::Icon::kWarning, 0);
}

}  // namespace queries
