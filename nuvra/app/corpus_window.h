// nuvra/app/corpus_window.h
//
// The corpus window as it stands until the corpus views come: the open
// corpus's name, size and lemma scheme, and its partitions with their
// classes, texts and words. It is the corpus document's view: it refills
// itself on the document's hints. It cannot be closed, and the close,
// save and new-window commands are disabled while it is active.
#pragma once

#include <QWidget>

#include "nuvra/app/main_frame.h"

class QLabel;
class QTreeWidget;

namespace nuvra_app {

class CClien2Doc;

class CorpusWindow : public QWidget, public CommandTarget {
  Q_OBJECT
 public:
  explicit CorpusWindow(CClien2Doc& doc, QWidget* parent = nullptr);
  int MenuId() const override { return 104; }
  int IsEnabled(Cmd id) const override;
  void Refill();

 private:
  CClien2Doc& doc_;
  QLabel* heading_;
  QLabel* facts_;
  QTreeWidget* partitions_;
};

}  // namespace nuvra_app
