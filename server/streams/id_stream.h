// server/streams/id_stream.h
//
// Attribute conditions on values. CIdStream binds a query variable: the
// first such stream to match binds the variable to the attribute value it
// matched, and every other stream of that variable then matches only that
// value (through a stream that the query compiler makes for the bound
// value). CIDCStream keeps the child's matches whose value is one string.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/streams/stream.h"

namespace server::streams {

// The element and attribute that a variable condition names.
struct IdNames {
  std::u16string element;
  std::u16string elementNamespace;
  std::u16string attribute;
  std::u16string attributeNamespace;
};

// Makes the stream of an attribute with one bound value (the query
// compiler implements it). Returns null when the index has no such value.
class BoundValueSource {
 public:
  virtual ~BoundValueSource() = default;
  virtual std::unique_ptr<CStream> BoundValueStream(const IdNames& names, std::int32_t valueId) = 0;
};

class CIdStream final : public CStream {
 public:
  // child: the attribute-by-name stream (its ordinal is the value's string
  // id), not null. variable: 0 .. IdTable::kVariables − 1; a variable
  // outside that range binds nothing and the stream matches as its child.
  // The source must outlive the stream.
  CIdStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::unique_ptr<CStream> child,
            int variable, IdNames names, BoundValueSource& source);

  bool find(std::int64_t position, bool forward, int text) override;

  int Variable() const { return variable_; }
  const IdNames& Names() const { return names_; }

 private:
  std::unique_ptr<CStream> child_;
  int variable_;
  IdNames names_;
  BoundValueSource& source_;
};

class CIDCStream final : public CStream {
 public:
  // child: an attribute-by-name stream, not null; valueId: the string id
  // its matches' ordinal must equal.
  CIDCStream(StreamContext& context, std::shared_ptr<IdTable> ids, std::unique_ptr<CStream> child,
             std::int32_t valueId);

  bool find(std::int64_t position, bool forward, int text) override;

  std::int32_t ValueId() const { return valueId_; }

 private:
  bool search(std::int64_t position, bool forward, int text);
  std::unique_ptr<CStream> child_;
  std::int32_t valueId_;
};

}  // namespace server::streams
