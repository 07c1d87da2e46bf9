// nuvra/display/listing_dialogs.h
//
// The windows of the listings: CFTSave (dialog 165), where the word,
// value, analysis and collocation listings choose their file, format and
// separator; the hit listing's save dialog (a file dialog extended by
// template 197 with its "XML Setup" button 1304); and writing the hit
// listing to the chosen file with its failure reported. The XML set-up
// dialog belongs to the application, which hands it in as xmlSetup (it
// runs the dialog over the shared "xml" settings). User-interface thread
// only.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "gui/h_dialog.h"
#include "nuvra/display/hit_listing.h"
#include "nuvra/display/listing_save.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace shell {
class CPersistentData;
}

namespace display {

using XmlSetupRunner = std::function<void(QWidget* parent)>;

class CFTSave : public gui::CHDialog {
  Q_OBJECT
 public:
  // Reads the stored choices (ReadListingSaveChoice); persist outlives the
  // dialog. userDir: the corpus's user folder (default path, browsing).
  CFTSave(const shell::CPersistentData& persist, std::string userDir, QWidget* parent = nullptr);

  // Shows the caption and the members, runs the dialog; on OK the members
  // hold the choice and it is stored. QDialog::Accepted on OK.
  int DoModal();

  std::string m_strTitle;
  int m_nSepKind = kSeparatorTab;
  std::string m_strPath;
  std::string m_strSep = " ";
  int m_nFormat = kListingWithoutHeader;

  // The choice in the members (the separator character, the path...).
  ListingSaveChoice Choice() const;

  XmlSetupRunner xmlSetup;

 protected:
  void accept() override;

 private:
  void TakeControls();
  void ShowMembers();
  void UpdateFormatControls();
  void Browse();

  const shell::CPersistentData& persist_;
  std::string userDir_;
  QButtonGroup* separator_;
  QButtonGroup* format_;
  QLineEdit* path_;
  QLineEdit* other_;
};

// The hit listing's save dialog: "Listing", the file proposed in dir,
// filter "XML listings (*.xml)", default extension "xml", asking before a
// file is replaced; its "XML Setup" button (1304) runs xmlSetup. The
// chosen path, or the empty text on Cancel.
QString RunListingFileDialog(QWidget* parent, const QString& dir, const QString& file, const XmlSetupRunner& xmlSetup);

// Writes the listing at path with the user's XML settings; a failure is
// shown in a message naming the file. False on failure.
bool WriteHitListingFile(QWidget* parent, const shell::CPersistentData& persist, const QString& path,
                         const HitListingHeader& header, const HitListingLines& lines);

}  // namespace display
