// server/division_classes.h
//
// What a query run in one division of a partition needs of it: the
// division's index among the divisions of its parent and the parent's
// class of each text. The grammar's partitions implement it; tests give
// made-up ones.
#pragma once

namespace server {

class DivisionClasses {
 public:
  virtual int DivisionIndex() const = 0;
  // The parent's class of text t, −1 for none.
  virtual int ParentClassOf(int text) const = 0;

 protected:
  ~DivisionClasses() = default;
};

}  // namespace server
