// nuvra/app/query_doc_map.h
//
// The main frame's record of the open query documents: each under its
// title up to the first "." (the whole title when it has none); a
// document registered under a name already taken replaces the one there.
// The map does not own the documents. Used on the user-interface thread.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace nuvra_app {

template <typename Doc>
class QueryDocMap {
 public:
  static std::string KeyOf(const std::string& title) { return title.substr(0, title.find('.')); }

  void Add(Doc* doc, const std::string& title) { docs_[KeyOf(title)] = doc; }
  // Removes the first entry (in name order) that holds doc; nothing when
  // none does.
  void Remove(const Doc* doc) {
    for (auto it = docs_.begin(); it != docs_.end(); ++it) {
      if (it->second == doc) {
        docs_.erase(it);
        return;
      }
    }
  }
  Doc* Find(const std::string& name) const {
    auto it = docs_.find(name);
    return it == docs_.end() ? nullptr : it->second;
  }
  void ForEach(const std::function<void(Doc*)>& f) const {
    for (const auto& [name, doc] : docs_) f(doc);
  }
  std::size_t size() const { return docs_.size(); }

 private:
  std::map<std::string, Doc*> docs_;
};

}  // namespace nuvra_app
