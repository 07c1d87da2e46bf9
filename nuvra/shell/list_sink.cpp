// nuvra/shell/list_sink.cpp
#include "nuvra/shell/list_sink.h"

#include <stdexcept>

namespace shell {

void ListBoxModel::ResetContent() {
  items.clear();
  selected = -1;
}

void ListBoxModel::AddString(const std::string& text, int data) { items.push_back({text, data}); }

bool ListBoxModel::HasExact(const std::string& text) const {
  for (const Item& i : items)
    if (i.text == text) return true;
  return false;
}

int ListBoxModel::GetItemData(int item) const {
  if (item < 0) throw std::out_of_range("list box item");
  return items.at(static_cast<std::size_t>(item)).data;
}

std::vector<std::string> ListBoxModel::Texts() const {
  std::vector<std::string> out;
  for (const Item& i : items) out.push_back(i.text);
  return out;
}

std::string ListCtrlModel::GetItemText(int row, int column) const {
  if (row < 0 || column < 0) throw std::out_of_range("list control row");
  const Row& r = rows.at(static_cast<std::size_t>(row));
  return static_cast<std::size_t>(column) < r.columns.size() ? r.columns[static_cast<std::size_t>(column)]
                                                             : std::string();
}

int ListCtrlModel::GetItemData(int row) const {
  if (row < 0) throw std::out_of_range("list control row");
  return rows.at(static_cast<std::size_t>(row)).data;
}

bool ListCtrlModel::HasExact(const std::string& text) const {
  for (const Row& r : rows)
    if (!r.columns.empty() && r.columns[0] == text) return true;
  return false;
}

int ListCtrlModel::AppendItem(const std::string& text, int data, const std::u16string& infoTip) {
  rows.push_back({{text}, data, infoTip});
  return static_cast<int>(rows.size()) - 1;
}

void ListCtrlModel::SetItemText(int row, int column, const std::string& text) {
  if (row < 0 || column < 0) throw std::out_of_range("list control row");
  Row& r = rows.at(static_cast<std::size_t>(row));
  if (r.columns.size() <= static_cast<std::size_t>(column)) r.columns.resize(static_cast<std::size_t>(column) + 1);
  r.columns[static_cast<std::size_t>(column)] = text;
}

std::vector<std::string> ListCtrlModel::Texts() const {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.columns.empty() ? std::string() : r.columns[0]);
  return out;
}

}  // namespace shell
