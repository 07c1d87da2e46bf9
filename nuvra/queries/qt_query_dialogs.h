// nuvra/queries/qt_query_dialogs.h
//
// The query objects' dialogs (QueryDialogs) over the real dialogs of
// query_dialogs.h, modal over a parent window, with text entry in the
// corpus's base font. Used on the user-interface thread only.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "nuvra/queries/query_host.h"

namespace queries {

class QtQueryDialogs : public QueryDialogs {
 public:
  // Each getter is asked at every dialog: the parent, the base font (none:
  // the control's own), the corpus description and the current server.
  struct Sources {
    std::function<QWidget*()> parent;
    std::function<const QFont*()> font;
    std::function<const shell::CCorpusDesc*()> desc;
    std::function<CServer*()> server;
  };
  explicit QtQueryDialogs(Sources sources) : sources_(std::move(sources)) {}

  bool EditPhrase(PhraseEntry& entry) override;
  bool EditAddkey(AddkeyEntry& entry) override;
  bool EditPattern(PatternEntry& entry) override;
  bool EditCql(std::u16string& text) override;
  bool AskThinning(ThinRequest& request) override;
  void ShowNoSolutions(unsigned messageId, const std::u16string& cql, const std::string& detail) override;
  void Message(const std::string& text) override;

 private:
  QWidget* Parent() const { return sources_.parent ? sources_.parent() : nullptr; }
  const QFont* Font() const { return sources_.font ? sources_.font() : nullptr; }
  Sources sources_;
};

}  // namespace queries
