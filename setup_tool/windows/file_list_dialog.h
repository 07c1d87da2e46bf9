// setup_tool/windows/file_list_dialog.h
//
// CFileList: the "File list" dialog (130) over a FileListModel: the text
// root, the mask with Generate (and "Search subdirectories"), Add, Select,
// Delete, Up, Down and Sort over the list's extended selection, and "Use
// source directory" to work on the source files instead. Disabled texts
// are drawn in red and keep their flag. Used by Tools / "File list..."
// and by the new-corpus wizard. User-interface thread only.
#pragma once

#include <vector>

#include "corpus_model/host_services.h"
#include "setup_tool/model/file_list_model.h"
#include "setup_tool/windows/kt_dialog.h"

class QListWidget;

namespace kettrel {

class CFileList : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 130;
  // values: the roots, header path, preset extension, source mode and
  // both lists (as CTarvFileList::EditList gives them). Prompts 3 and 4 and
  // Generate's log lines go to host, which must outlive the dialog.
  CFileList(const corpus_model::FileListDialogValues& values, corpus_model::HostServices& host, QWidget* parent);

  // After OK: the values given, with the dialog's source mode and its
  // entries in order.
  corpus_model::FileListDialogValues Values() const;
  const FileListModel& Model() const { return model_; }

  // The buttons' actions, as their clicks run them.
  void OnGenerate();
  void OnAdd();
  void OnDelete();
  void OnSelect();
  void OnUp();
  void OnDown();
  void OnSort();
  void OnSourceMode();

 private:
  std::vector<int> SelectedRows() const;
  // The list box from the model, with these rows selected; the count and
  // the text root shown again.
  void Refill(const std::vector<int>& selected = {});

  corpus_model::FileListDialogValues given_;
  corpus_model::HostServices& host_;
  FileListModel model_;
};

}  // namespace kettrel
