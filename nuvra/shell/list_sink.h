// nuvra/shell/list_sink.h
//
// The few things the corpus description asks of a dialog's list box, list
// control and description field, as small interfaces, so that it fills
// them without window code. The windows implement them over their Qt
// widgets; ListBoxModel, ListCtrlModel and TextModel keep the items in
// memory (headless programs and tests).
//
// Item data is an int (an element or attribute index). Rows and items
// count from 0. Used on the user-interface thread.
#pragma once

#include <string>
#include <vector>

namespace shell {

// A list box: texts with item data and at most one selected item.
class ListBoxSink {
 public:
  virtual ~ListBoxSink() = default;
  virtual void ResetContent() = 0;
  virtual void AddString(const std::string& text, int data) = 0;
  // Whether an item has exactly this text.
  virtual bool HasExact(const std::string& text) const = 0;
  // The selected item, or -1.
  virtual int GetCurSel() const = 0;
  virtual int GetItemData(int item) const = 0;
};

// A list control in report view: rows of column texts, each row with item
// data and an info tip.
class ListCtrlSink {
 public:
  virtual ~ListCtrlSink() = default;
  virtual void DeleteAllItems() = 0;
  virtual int GetItemCount() const = 0;
  // Column 0 of the row is its item text.
  virtual std::string GetItemText(int row, int column) const = 0;
  virtual int GetItemData(int row) const = 0;
  // Whether a row's item text is exactly this text.
  virtual bool HasExact(const std::string& text) const = 0;
  // Inserts a row at the end; returns its index.
  virtual int AppendItem(const std::string& text, int data, const std::u16string& infoTip) = 0;
  virtual void SetItemText(int row, int column, const std::string& text) = 0;
};

// A static text or edit field that shows one text and can be disabled.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual void Enable(bool enable) = 0;
};

class ListBoxModel : public ListBoxSink {
 public:
  struct Item {
    std::string text;
    int data = 0;
  };
  void ResetContent() override;
  void AddString(const std::string& text, int data) override;
  bool HasExact(const std::string& text) const override;
  int GetCurSel() const override { return selected; }
  int GetItemData(int item) const override;  // throws std::out_of_range

  std::vector<std::string> Texts() const;

  std::vector<Item> items;
  int selected = -1;
};

class ListCtrlModel : public ListCtrlSink {
 public:
  struct Row {
    std::vector<std::string> columns;  // columns[0] is the item text
    int data = 0;
    std::u16string infoTip;
  };
  void DeleteAllItems() override { rows.clear(); }
  int GetItemCount() const override { return static_cast<int>(rows.size()); }
  std::string GetItemText(int row, int column) const override;  // "" for a column never set
  int GetItemData(int row) const override;                       // throws std::out_of_range
  bool HasExact(const std::string& text) const override;
  int AppendItem(const std::string& text, int data, const std::u16string& infoTip) override;
  void SetItemText(int row, int column, const std::string& text) override;  // throws std::out_of_range

  std::vector<std::string> Texts() const;

  std::vector<Row> rows;
};

class TextModel : public TextSink {
 public:
  void SetText(const std::string& t) override { text = t; }
  void Enable(bool enable) override { enabled = enable; }

  std::string text;
  bool enabled = true;
};

}  // namespace shell
