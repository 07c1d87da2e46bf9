// xmlrpc/message_parser.h
//
// Parses one XML-RPC message from the network into a MessageTree: its
// elements and their text in document order, which is all the readers
// need (no attributes, comments or processing instructions are kept). The
// message decides nothing about its own parsing: a document type is
// refused (so no entity is declared and nothing outside the text is ever
// read), the bytes are UTF-8 whatever a declaration says, there is no
// validation and no namespace processing, and a message longer than the
// byte limit or nested deeper than the depth limit is refused before it
// can cost more. Failures are Xerces' message (or the limit's), never an
// exception and never a crash. Xerces' SAX2 parser reads the message; the
// tree is made from its events, so no DOM document is built per message.
// Not thread-safe: one parse at a time; the tree of a parse lives until the
// next parse or the parser's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml.h"

namespace xmlrpc {

// Limits that hold for every message on both sides.
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;
inline constexpr int kMaxDepth = 64;

class MessageTree;
class MessageTreeBuilder;

// One element or one run of text. The nodes of a tree lie in document
// order, each followed by the nodes below it: the `size() - 1` nodes after
// an element are its descendants, and its next sibling comes after them.
class Node {
 public:
  bool isElement() const { return element_; }
  // The tag name of an element; empty for text.
  std::u16string_view name() const;
  // The characters of a text run (references resolved, CDATA included);
  // empty for an element.
  std::u16string_view text() const;
  // This node and every node below it.
  std::size_t size() const { return size_; }

 private:
  friend class MessageTree;
  friend class MessageTreeBuilder;
  const MessageTree* tree_ = nullptr;
  std::uint32_t at_ = 0, length_ = 0;  // into the tree's characters
  std::uint32_t size_ = 1;
  bool element_ = true;
};

// The nodes of one message and the characters they hold.
class MessageTree {
 public:
  // The document element; null before the first successful parse.
  const Node* root() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

 private:
  friend class Node;
  friend class MessageTreeBuilder;
  std::vector<Node> nodes_;
  std::u16string chars_;
};

inline std::u16string_view Node::name() const {
  return element_ ? std::u16string_view(tree_->chars_).substr(at_, length_) : std::u16string_view();
}
inline std::u16string_view Node::text() const {
  return element_ ? std::u16string_view() : std::u16string_view(tree_->chars_).substr(at_, length_);
}

class MessageParser {
 public:
  // warningsFail: a parser warning fails the parse (the stub server's
  // rule); otherwise warnings are ignored (the proxy's).
  explicit MessageParser(bool warningsFail);
  ~MessageParser();
  MessageParser(const MessageParser&) = delete;
  MessageParser& operator=(const MessageParser&) = delete;

  // The document element of the parsed bytes (UTF-8, no NUL needed), or
  // null with `error` set to the reason. The node lives until the next
  // call.
  const Node* parse(std::string_view utf8, std::u16string& error);

  // Limits, lowered by tests.
  void setLimits(std::size_t maxBytes, int maxDepth) {
    maxBytes_ = maxBytes;
    maxDepth_ = maxDepth;
  }

 private:
  struct ReaderRelease {
    void operator()(void* reader) const;
  };

  platform::XmlPlatform xml_;  // first member: Xerces outlives the reader
  MessageTree tree_;
  std::unique_ptr<MessageTreeBuilder> handler_;
  std::unique_ptr<void, ReaderRelease> reader_;  // the SAX2 reader
  std::size_t maxBytes_ = kMaxMessageBytes;
  int maxDepth_ = kMaxDepth;
};

}  // namespace xmlrpc
