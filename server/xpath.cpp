// server/xpath.cpp
//
// The expression is tokenised, parsed into a tree by operator precedence
// (the lowest-precedence operator outside brackets splits a range, the
// rightmost one on ties, so operators associate to the left), and the tree
// is evaluated against a context node, the text's document element first.
// Element steps search the start tags of the name inside the context
// element; a child is a start tag whose element id (the enclosing element's
// start position, which the indexer records with every tag) is the
// context's. An element's end tag is the first end tag of its name at or
// after its start with the same element id.
#include "server/xpath.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "index_core/taxonomy_coding.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "server/cql/entry_lookup.h"
#include "server/cql/stream_factory.h"
#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/prefix_mappings.h"
#include "server/streams/stream.h"
#include "server/streams/stream_context.h"

namespace server {

namespace {

using Node = CNuvroXpathValue::Node;

// The dictionary kind of a namespace declaration's start.
constexpr std::int32_t kKindPrefixMappingStart = 11;

// ------------------------------------------------------------------ tokens

enum class Tok { kSymbol, kOperator, kString, kName, kNumber, kStar, kFunction, kAxis };

struct Token {
  Tok type;
  std::u16string text;
};

bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::optional<std::vector<Token>> tokenise(std::u16string_view s) {
  static const std::u16string_view kSymbols[] = {u"(", u")", u"[", u"]", u"..", u".", u"@", u",", u"::", u":", u"$"};
  static const std::u16string_view kOperators[] = {u"//", u"/", u"|", u"+", u"-", u"=",
                                                   u"!=", u"<=", u"<", u">=", u">"};
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      ++i;
      continue;
    }
    bool done = false;
    for (std::u16string_view sym : kSymbols) {
      if (s.substr(i, sym.size()) == sym) {
        out.push_back({Tok::kSymbol, std::u16string(sym)});
        i += sym.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    for (std::u16string_view op : kOperators) {
      if (s.substr(i, op.size()) == op) {
        out.push_back({Tok::kOperator, std::u16string(op)});
        i += op.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    if (c == u'\'' || c == u'"') {
      const std::size_t close = s.find(c, i + 1);
      const std::size_t end = close == std::u16string_view::npos ? s.size() : close;
      out.push_back({Tok::kString, std::u16string(s.substr(i + 1, end - i - 1))});
      i = close == std::u16string_view::npos ? s.size() : close + 1;
    } else if (isLetter(c) || c == u'_') {
      std::size_t j = i + 1;
      while (j < s.size() && (isLetter(s[j]) || isDigit(s[j]) || s[j] == u'-' || s[j] == u'.' || s[j] == u'_')) ++j;
      out.push_back({Tok::kName, std::u16string(s.substr(i, j - i))});
      i = j;
    } else if (isDigit(c)) {
      std::size_t j = i + 1;
      while (j < s.size() && isDigit(s[j])) ++j;
      out.push_back({Tok::kNumber, std::u16string(s.substr(i, j - i))});
      i = j;
    } else if (c == u'*') {
      out.push_back({Tok::kStar, u"*"});
      ++i;
    } else {
      return std::nullopt;
    }
  }
  // A name or star right after an operand is an operator ("a or b",
  // "2 * 3"); a name before "::" or "(" names an axis or a function. What
  // ends an operand: a literal, a name, a star, ")", "]", "." and "..";
  // after ",", ":" or "@" a name stays a name (an argument, a prefixed
  // name).
  for (std::size_t k = 1; k < out.size(); ++k) {
    if (out[k].type != Tok::kName && out[k].type != Tok::kStar) continue;
    const Token& p = out[k - 1];
    const bool operand = p.type == Tok::kString || p.type == Tok::kNumber || p.type == Tok::kName ||
                         p.type == Tok::kStar ||
                         (p.type == Tok::kSymbol && (p.text == u")" || p.text == u"]" || p.text == u"." || p.text == u".."));
    if (operand) out[k].type = Tok::kOperator;
  }
  for (std::size_t k = 0; k + 1 < out.size(); ++k) {
    if (out[k].type != Tok::kName || out[k + 1].type != Tok::kSymbol) continue;
    if (out[k + 1].text == u"::") out[k].type = Tok::kAxis;
    if (out[k + 1].text == u"(") out[k].type = Tok::kFunction;
  }
  return out;
}

// -------------------------------------------------------------------- tree

enum class Ex { kBinary, kString, kNumber, kNameTest, kAttribute, kStar, kCall, kParen };
enum Function { kLast = 0, kPosition = 1, kCount = 2, kCql = 3 };

struct Expr {
  Ex type = Ex::kString;
  std::u16string op;                        // kBinary
  std::unique_ptr<Expr> left, right;        // kBinary (either may be absent), kParen (left)
  std::u16string name, prefix;              // kNameTest, kAttribute
  std::u16string text;                      // kString
  long long number = 0;                     // kNumber
  int function = 0;                         // kCall
  std::vector<std::unique_ptr<Expr>> args;  // kCall
  std::vector<std::unique_ptr<Expr>> predicates;
  std::unique_ptr<streams::CStream> query;  // cql()
};

int precedence(const std::u16string& op) {
  if (op == u"or") return 10;
  if (op == u"and") return 20;
  if (op == u"=" || op == u"!=") return 30;
  if (op == u"<=" || op == u"<" || op == u">=" || op == u">") return 40;
  if (op == u"+" || op == u"-") return 50;
  if (op == u"*" || op == u"mod" || op == u"div") return 60;
  if (op == u"|") return 70;
  if (op == u"/" || op == u"//") return 80;
  return -1;
}

// How deep an expression may nest: brackets, calls, predicates and
// operators each take a level. Deeper ones give no value, as other
// unanswerable expressions do; the evaluator recurses once a level, so the
// bound keeps a hostile expression from overflowing the thread's stack.
constexpr int kMaxDepth = 128;

constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

class Parser {
 public:
  Parser(CNuvroServer& server, const std::vector<Token>& tokens) : server_(server), t_(tokens) {}

  // The whole expression; null when it is not valid.
  std::unique_ptr<Expr> Whole() {
    if (t_.empty() || !matchBrackets()) return nullptr;
    precedence_.resize(t_.size(), -1);
    for (std::size_t i = 0; i < t_.size(); ++i)
      if (t_[i].type == Tok::kOperator) precedence_[i] = precedence(t_[i].text);
    bool ok = true;
    std::unique_ptr<Expr> e = parse(0, t_.size(), 0, ok);
    return ok ? std::move(e) : nullptr;
  }

 private:
  bool isSym(std::size_t i, std::u16string_view s) const { return t_[i].type == Tok::kSymbol && t_[i].text == s; }
  bool isOpen(std::size_t i) const { return isSym(i, u"(") || isSym(i, u"["); }
  bool isClose(std::size_t i) const { return isSym(i, u")") || isSym(i, u"]"); }

  // Pairs every bracket with its match in one pass, so that every range
  // after it is balanced and a group is stepped over at once (the parse
  // takes each token once at its own level: linear in the expression).
  // False when they do not balance or nest too deep.
  bool matchBrackets() {
    match_.assign(t_.size(), kNoMatch);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (isOpen(i)) {
        if (open.size() >= static_cast<std::size_t>(kMaxDepth)) return false;
        open.push_back(i);
      } else if (isClose(i)) {
        const char16_t want = t_[i].text[0] == u')' ? u'(' : u'[';
        if (open.empty() || t_[open.back()].text[0] != want) return false;
        match_[open.back()] = i;
        match_[i] = open.back();
        open.pop_back();
      }
    }
    return open.empty();
  }

  // A range; null for an empty one (an operand that may be missing). The
  // operator that splits a range is the one of lowest precedence outside
  // brackets, the rightmost on ties, and so on within each part: the
  // operators of the range form a Cartesian tree by precedence, built here
  // with one stack instead of a scan of the range per operator.
  std::unique_ptr<Expr> parse(std::size_t lo, std::size_t hi, int depth, bool& ok) {
    if (!ok || lo >= hi) return nullptr;
    if (depth > kMaxDepth) return fail(ok);
    std::vector<std::size_t> ops;  // token indexes of the operators outside brackets
    for (std::size_t i = lo; i < hi; ++i) {
      if (isOpen(i)) {
        i = match_[i];
        continue;
      }
      if (t_[i].type != Tok::kOperator) continue;
      if (precedence_[i] < 0) return fail(ok);
      ops.push_back(i);
    }
    if (ops.empty()) return postfix(lo, hi, depth, ok);
    Tree tree;
    tree.ops = std::move(ops);
    const std::size_t n = tree.ops.size();
    tree.left.assign(n, -1);
    tree.right.assign(n, -1);
    std::vector<int> spine;  // the right spine of the tree so far, root first
    for (std::size_t k = 0; k < n; ++k) {
      int last = -1;
      while (!spine.empty() && precedence_[tree.ops[static_cast<std::size_t>(spine.back())]] >= precedence_[tree.ops[k]]) {
        last = spine.back();
        spine.pop_back();
      }
      tree.left[k] = last;
      if (!spine.empty()) tree.right[static_cast<std::size_t>(spine.back())] = static_cast<int>(k);
      spine.push_back(static_cast<int>(k));
    }
    // Its height, before anything recurses over it.
    int height = 0;
    std::vector<std::pair<int, int>> pending{{spine.front(), 1}};
    while (!pending.empty()) {
      const auto [k, level] = pending.back();
      pending.pop_back();
      height = std::max(height, level);
      if (tree.left[static_cast<std::size_t>(k)] >= 0) pending.push_back({tree.left[static_cast<std::size_t>(k)], level + 1});
      if (tree.right[static_cast<std::size_t>(k)] >= 0) pending.push_back({tree.right[static_cast<std::size_t>(k)], level + 1});
    }
    if (depth + height > kMaxDepth) return fail(ok);
    return binary(tree, spine.front(), lo, hi, depth, ok);
  }

  struct Tree {
    std::vector<std::size_t> ops;
    std::vector<int> left, right;  // children by index into ops; -1 none
  };

  // Operator k of the tree over the range lo .. hi.
  std::unique_ptr<Expr> binary(const Tree& tree, int k, std::size_t lo, std::size_t hi, int depth, bool& ok) {
    const std::size_t at = tree.ops[static_cast<std::size_t>(k)];
    const int l = tree.left[static_cast<std::size_t>(k)], r = tree.right[static_cast<std::size_t>(k)];
    auto e = std::make_unique<Expr>();
    e->type = Ex::kBinary;
    e->op = t_[at].text;
    e->left = l >= 0 ? binary(tree, l, lo, at, depth + 1, ok) : postfix(lo, at, depth + 1, ok);
    if (!ok) return nullptr;
    e->right = r >= 0 ? binary(tree, r, at + 1, hi, depth + 1, ok) : postfix(at + 1, hi, depth + 1, ok);
    if (!ok) return nullptr;
    // Only a path may begin with its operator, only a minus sign takes no
    // left part, and nothing takes no right part but a lone "/".
    const bool path = e->op == u"/" || e->op == u"//";
    if (!e->left && !path && e->op != u"-") return fail(ok);
    if (!e->right && !(e->op == u"/" && !e->left)) return fail(ok);
    return e;
  }

  // A range without operators outside brackets: a primary, then
  // predicates. Null for an empty range.
  std::unique_ptr<Expr> postfix(std::size_t lo, std::size_t hi, int depth, bool& ok) {
    if (!ok || lo >= hi) return nullptr;
    if (depth > kMaxDepth) return fail(ok);
    std::size_t primaryEnd = hi;
    for (std::size_t i = lo; i < hi; ++i) {
      if (isSym(i, u"[")) {
        primaryEnd = i;
        break;
      }
      if (isOpen(i)) i = match_[i];
    }
    std::unique_ptr<Expr> e = primary(lo, primaryEnd, depth, ok);
    if (!ok || !e) return fail(ok);
    for (std::size_t i = primaryEnd; i < hi;) {
      if (!isSym(i, u"[")) return fail(ok);
      const std::size_t close = match_[i];
      std::unique_ptr<Expr> p = parse(i + 1, close, depth + 1, ok);
      if (!ok || !p) return fail(ok);
      e->predicates.push_back(std::move(p));
      i = close + 1;
    }
    return e;
  }

  std::unique_ptr<Expr> primary(std::size_t lo, std::size_t hi, int depth, bool& ok) {
    if (lo >= hi) return fail(ok);
    auto e = std::make_unique<Expr>();
    const Token& first = t_[lo];
    const std::size_t n = hi - lo;
    if (isSym(lo, u"(")) {
      if (match_[lo] != hi - 1) return fail(ok);
      e->type = Ex::kParen;
      e->left = parse(lo + 1, hi - 1, depth + 1, ok);
      if (!ok || !e->left) return fail(ok);
      return e;
    }
    if (isSym(lo, u"@")) {
      e->type = Ex::kAttribute;
      if (n == 2 && t_[lo + 1].type == Tok::kName) {
        e->name = t_[lo + 1].text;
      } else if (n == 4 && t_[lo + 1].type == Tok::kName && isSym(lo + 2, u":") && t_[lo + 3].type == Tok::kName) {
        e->prefix = t_[lo + 1].text;
        e->name = t_[lo + 3].text;
      } else {
        return fail(ok);
      }
      return e;
    }
    if (first.type == Tok::kString && n == 1) {
      e->type = Ex::kString;
      e->text = first.text;
      return e;
    }
    if (first.type == Tok::kNumber && n == 1) {
      e->type = Ex::kNumber;
      e->number = std::min<long long>(std::strtoll(std::string(first.text.begin(), first.text.end()).c_str(), nullptr, 10),
                                      INT_MAX);
      return e;
    }
    if (first.type == Tok::kStar && n == 1) {
      e->type = Ex::kStar;
      return e;
    }
    if (first.type == Tok::kName) {
      e->type = Ex::kNameTest;
      if (n == 1) {
        e->name = first.text;
      } else if (n == 3 && isSym(lo + 1, u":") && t_[lo + 2].type == Tok::kName) {
        e->prefix = first.text;
        e->name = t_[lo + 2].text;
      } else {
        return fail(ok);
      }
      return e;
    }
    if (first.type == Tok::kFunction) return call(lo, hi, depth, ok);
    return fail(ok);  // axes, ".", "..", variables: outside the subset
  }

  std::unique_ptr<Expr> call(std::size_t lo, std::size_t hi, int depth, bool& ok) {
    auto e = std::make_unique<Expr>();
    e->type = Ex::kCall;
    const std::u16string& name = t_[lo].text;
    if (name == u"last") e->function = kLast;
    else if (name == u"position") e->function = kPosition;
    else if (name == u"count") e->function = kCount;
    else if (name == u"cql") e->function = kCql;
    else return fail(ok);
    if (lo + 1 >= hi || !isSym(lo + 1, u"(") || match_[lo + 1] != hi - 1) return fail(ok);
    // The arguments: the ranges between top-level commas.
    const std::size_t open = lo + 1, close = hi - 1;
    if (close > open + 1) {
      std::size_t from = open + 1;
      for (std::size_t i = open + 1; i <= close; ++i) {
        if (i < close && isOpen(i)) {
          i = match_[i];
          continue;
        }
        if (i == close || isSym(i, u",")) {
          std::unique_ptr<Expr> a = parse(from, i, depth + 1, ok);
          if (!ok || !a) return fail(ok);
          e->args.push_back(std::move(a));
          from = i + 1;
        }
      }
    }
    const std::size_t arity = e->function == kLast || e->function == kPosition ? 0 : 1;
    if (e->args.size() != arity) return fail(ok);
    if (e->function == kCql) {
      // The query is compiled once, with the expression; one that does
      // not compile, or can match nothing, makes the expression invalid.
      if (e->args[0]->type != Ex::kString || !e->args[0]->predicates.empty()) return fail(ok);
      std::u16string message;
      try {
        e->query = server_.streamFactory().Parse(e->args[0]->text, message);
      } catch (CNuvroIError* err) {
        delete err;
        return fail(ok);
      }
      if (!e->query) return fail(ok);
    }
    return e;
  }

  std::unique_ptr<Expr> fail(bool& ok) {
    ok = false;
    return nullptr;
  }

  CNuvroServer& server_;
  const std::vector<Token>& t_;
  std::vector<std::size_t> match_;  // the matching bracket of each bracket
  std::vector<int> precedence_;     // of each operator token; -1 for the rest
};

// -------------------------------------------------------------- evaluation

struct Value {
  CNuvroXpathValue::Kind kind = CNuvroXpathValue::kBoolean;
  std::vector<Node> nodes;
  std::u16string text;
  long long number = 0;
  bool boolean = false;

  static Value Set(std::vector<Node> n) {
    Value v;
    v.kind = CNuvroXpathValue::kNodeSet;
    v.nodes = std::move(n);
    return v;
  }
  static Value String(std::u16string s) {
    Value v;
    v.kind = CNuvroXpathValue::kString;
    v.text = std::move(s);
    return v;
  }
  static Value Number(long long n) {
    Value v;
    v.kind = CNuvroXpathValue::kNumber;
    v.number = std::clamp<long long>(n, INT_MIN, INT_MAX);
    return v;
  }
  static Value Boolean(bool b) {
    Value v;
    v.kind = CNuvroXpathValue::kBoolean;
    v.boolean = b;
    return v;
  }
};

// The integer at the start of a text (0 when none).
long long integerOf(std::u16string_view s) {
  std::string narrow;
  for (char16_t c : s) {
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  return std::clamp<long long>(std::strtoll(narrow.c_str(), nullptr, 10), INT_MIN, INT_MAX);
}

struct Context {
  const Node* node;
  int position = 1;
  int size = 1;
};

// An expression that cannot be evaluated (a path over what is no node set,
// a division by zero).
struct Invalid {};

class Evaluator {
 public:
  Evaluator(CNuvroServer& server, int text, Node root) : server_(server), text_(text), root_(std::move(root)) {}

  const Node& Root() const { return root_; }

  Value eval(const Expr& e, const Context& c) {
    // A long evaluation (a path of many steps over many elements) stops
    // when the caller asks.
    server_.context().checkInterrupt();
    if (uses(e) != 0 || e.type == Ex::kString || e.type == Ex::kNumber) return evaluate(e, c);
    // What does not depend on its context is evaluated once: a path from
    // the root in a predicate would otherwise be evaluated again for every
    // node the predicate is asked of, and nested predicates multiply.
    if (auto it = fixed_.find(&e); it != fixed_.end()) return it->second;
    Value v = evaluate(e, c);
    fixed_.emplace(&e, v);
    return v;
  }

  bool toBoolean(const Value& v) {
    switch (v.kind) {
      case CNuvroXpathValue::kNodeSet: return !v.nodes.empty();
      case CNuvroXpathValue::kString: return !v.text.empty();
      case CNuvroXpathValue::kNumber: return v.number != 0;
      default: return v.boolean;
    }
  }
  long long toNumber(const Value& v) {
    switch (v.kind) {
      case CNuvroXpathValue::kNodeSet: return v.nodes.empty() ? 0 : integerOf(textOf(v.nodes[0]));
      case CNuvroXpathValue::kString: return integerOf(v.text);
      case CNuvroXpathValue::kNumber: return v.number;
      default: return v.boolean ? 1 : 0;
    }
  }
  std::u16string textOf(const Node& n) { return n.element ? elementText(server_, n) : n.value; }

 private:
  // What of its context an expression's value depends on. Literals and
  // paths from the root depend on nothing; a predicate has contexts of its
  // own, so what it uses is not its step's.
  enum Uses { kUsesNode = 1, kUsesPosition = 2 };  // position() or last()
  int uses(const Expr& e) {
    if (const auto it = uses_.find(&e); it != uses_.end()) return it->second;
    int u = 0;
    switch (e.type) {
      case Ex::kString:
      case Ex::kNumber: break;
      case Ex::kNameTest:
      case Ex::kAttribute:
      case Ex::kStar: u = kUsesNode; break;
      case Ex::kParen: u = uses(*e.left); break;
      case Ex::kCall:
        u = e.function == kCount ? uses(*e.args[0]) : e.function == kCql ? kUsesNode : kUsesPosition;
        break;
      case Ex::kBinary:
        // A path's steps are taken from its left part's nodes.
        if (e.left) u = uses(*e.left);
        if (e.right && e.op != u"/" && e.op != u"//") u |= uses(*e.right);
        break;
    }
    uses_.emplace(&e, u);
    return u;
  }

  Value evaluate(const Expr& e, const Context& c) {
    switch (e.type) {
      case Ex::kString: return Value::String(e.text);
      case Ex::kNumber: return Value::Number(e.number);
      case Ex::kNameTest: return Value::Set(filter(children(*c.node, e, false), e));
      case Ex::kAttribute: return Value::Set(attribute(*c.node, e));
      case Ex::kStar: return Value::Set(filter({*c.node}, e));
      case Ex::kParen: {
        Value v = eval(*e.left, c);
        if (!e.predicates.empty()) {
          if (v.kind != CNuvroXpathValue::kNodeSet) throw Invalid{};
          v.nodes = filter(std::move(v.nodes), e);
        }
        return v;
      }
      case Ex::kCall: return call(e, c);
      case Ex::kBinary: return binary(e, c);
    }
    throw Invalid{};
  }

  // ---- steps
  // What a predicate's value says of one node: a number keeps the node at
  // that position, anything else by its truth.
  struct Outcome {
    bool isNumber = false;
    long long number = 0;
    bool truth = false;
    bool keeps(int position) const { return isNumber ? number == position : truth; }
  };
  Outcome outcome(const Value& v) {
    if (v.kind == CNuvroXpathValue::kNumber) return {true, v.number, false};
    return {false, 0, toBoolean(v)};
  }

  std::vector<Node> filter(std::vector<Node> nodes, const Expr& e) {
    for (const auto& p : e.predicates) {
      std::vector<Node> kept;
      const int size = static_cast<int>(nodes.size());
      const int u = uses(*p);
      std::optional<Outcome> same;  // for every node, when the predicate uses none
      if (u == 0 && size > 0) same = outcome(eval(*p, {&nodes[0], 1, size}));
      for (int i = 0; i < size; ++i) {
        const Node& n = nodes[static_cast<std::size_t>(i)];
        const Outcome o = same ? *same : predicate(*p, u, {&n, i + 1, size});
        if (o.keeps(i + 1)) kept.push_back(n);
      }
      nodes = std::move(kept);
    }
    return nodes;
  }

  // A predicate over one node, evaluated once for each context that can
  // change it: a node reached again (a descendant of several nodes of a
  // set, a node of a set evaluated again) is answered from the first
  // time, so nested predicates cost their nodes once each and never
  // multiply.
  Outcome predicate(const Expr& p, int u, const Context& c) {
    const Node& n = *c.node;
    const bool place = (u & kUsesPosition) != 0;
    // An element is known by its start tag's position; a value by its
    // element's and its attribute's name.
    OutcomeKey key{&p, n.element, n.start, n.element ? std::u16string() : n.ns + u':' + n.name, place ? c.position : 0,
                   place ? c.size : 0};
    if (const auto it = outcomes_.find(key); it != outcomes_.end()) return it->second;
    const Outcome o = outcome(eval(p, c));
    outcomes_.emplace(std::move(key), o);
    return o;
  }

  // The same node: an element by its tags, a value by its element and
  // attribute.
  static bool same(const Node& a, const Node& b) {
    return a.element == b.element && a.start == b.start && a.end == b.end && a.name == b.name && a.ns == b.ns &&
           a.value == b.value;
  }

  // Drops the nodes a set in document order holds twice (one descendant
  // reached from two of its ancestors, the two sides of a union): a node
  // set holds each node once. Equal ones have equal starts.
  static void dropRepeats(std::vector<Node>& nodes) {
    std::size_t kept = 0;
    for (std::size_t i = 0, run = 0; i < nodes.size(); ++i) {
      if (kept > 0 && nodes[kept - 1].start != nodes[i].start) run = kept;
      bool repeat = false;
      for (std::size_t j = run; j < kept && !repeat; ++j) repeat = same(nodes[j], nodes[i]);
      if (repeat) continue;
      if (kept != i) nodes[kept] = std::move(nodes[i]);
      ++kept;
    }
    nodes.resize(kept);
  }

  std::u16string namespaceOf(const Node& context, const std::u16string& prefix) {
    if (prefix.empty()) return {};
    if (prefix == u"xml") return u"http://www.w3.org/XML/1998/namespace";
    // In force at the first start tag inside the context element, so that
    // a prefix declared on that element (the document element's own
    // declarations) counts. Between the context's start and that tag only
    // a declaration of the prefix can change the answer; the declaration
    // lies before its element's start tag.
    std::int64_t at = std::int64_t{context.start} + 1;
    if (const std::optional<std::int64_t> next = nextDeclaration(prefix, at); next && *next < context.end) {
      bool tagFirst = false;
      for (std::int64_t p = at; p < *next && !tagFirst; ++p) tagFirst = isStartTag(p);
      if (!tagFirst) at = *next;
    }
    std::optional<std::u16string> uri = prefixUri(server_, text_, at, prefix);
    return uri ? *uri : std::u16string();
  }

  // The position of the first declaration of prefix at or after position
  // from in this text.
  std::optional<std::int64_t> nextDeclaration(const std::u16string& prefix, std::int64_t from) {
    index::IndexReaders& readers = server_.readers();
    const cql::EntryLookup lookup(readers.words, readers.dictionary);
    const std::int32_t id = lookup.Id(prefix);
    if (id < 0) return std::nullopt;
    const std::int32_t entry =
        lookup.First(id, [](const index::DictEntry& d) { return d.kind == kKindPrefixMappingStart; });
    std::unique_ptr<streams::CStream> starts = server_.streamFactory().EntryStream(entry);
    if (!starts || !starts->find(from, true, text_)) return std::nullopt;
    return starts->match().position;
  }

  bool isStartTag(std::int64_t p) {
    index::IndexReaders& readers = server_.readers();
    return readers.dictionary.Entry(readers.threads.EntryOfLocation(p)).kind == cql::kKindStartTag;
  }

  // The elements named by e that are children (or, deep, descendants) of
  // the context element; never the element itself, which the search from
  // its start tag finds first when the names agree.
  std::vector<Node> children(const Node& context, const Expr& e, bool deep) {
    std::vector<Node> out;
    if (!context.element) return out;
    const std::u16string ns = namespaceOf(context, e.prefix);
    cql::CStreamFactory& factory = server_.streamFactory();
    std::unique_ptr<streams::CStream> starts = factory.TagStream(e.name, ns, cql::kKindStartTag);
    std::unique_ptr<streams::CStream> ends = factory.TagStream(e.name, ns, cql::kKindEndTag);
    if (!starts || !ends) return out;
    for (std::int64_t p = context.start; starts->find(p, true, -1); p = std::int64_t{starts->match().position} + 1) {
      const streams::StreamMatch s = starts->match();
      if (s.position > context.end) break;
      server_.context().checkInterrupt();
      const std::int32_t id = starts->getElementId();
      if (s.position == context.start || (!deep && id != context.link)) continue;
      for (std::int64_t q = s.position; ends->find(q, true, -1); q = std::int64_t{ends->match().position} + 1) {
        if (ends->getElementId() != id) continue;
        const streams::StreamMatch z = ends->match();
        Node n;
        n.start = s.position;
        n.startEntity = s.entity;
        n.startOffset = s.byteOffset;
        n.end = z.position;
        n.endEntity = z.entity;
        n.endOffset = z.byteOffset;
        n.link = s.position;
        n.name = e.name;
        n.ns = ns;
        out.push_back(std::move(n));
        break;
      }
    }
    return out;
  }

  // The value an attribute entry records at the context element's start
  // tag, if any.
  std::optional<std::u16string> valueAt(const Node& context, std::int32_t entry) {
    index::IndexReaders& readers = server_.readers();
    std::unique_ptr<streams::CStream> values = server_.streamFactory().EntryStream(entry);
    if (!values || !values->find(context.start, true, -1)) return std::nullopt;
    const streams::StreamMatch m = values->match();
    // The attribute is recorded where its element's start tag is.
    if (m.entity != context.startEntity || m.byteOffset != context.startOffset) return std::nullopt;
    if (!readers.words.IsStringId(m.ordinal)) return std::nullopt;
    return std::u16string(readers.words.Text(m.ordinal));
  }

  // The value of attribute e of the context element (none or one). An
  // attribute coded through taxonomies has no value of its own in the
  // index: its value is the class codes its element was given, one per
  // taxonomy in the index's order, with a blank between them.
  std::vector<Node> attribute(const Node& context, const Expr& e) {
    std::vector<Node> out;
    if (!context.element) return out;
    index::IndexReaders& readers = server_.readers();
    const cql::EntryLookup lookup(readers.words, readers.dictionary);
    const std::int32_t entry =
        e.prefix.empty() ? lookup.ByElement(e.name, cql::kKindElementAttributeByName, context.name, context.ns)
                         : lookup.Element(e.name, namespaceOf(context, e.prefix), cql::kKindAttributeByName);
    std::optional<std::u16string> value = valueAt(context, entry);
    if (!value && entry < 0 && e.prefix.empty()) {
      const std::u16string_view ns(context.ns);
      for (const index::TaxonomyCoding& c :
           index::TaxonomyCodings(readers.words, readers.dictionary, e.name, context.name, &ns)) {
        const std::optional<std::u16string> code = valueAt(context, c.entry);
        if (!code) continue;
        value = value ? *value + u" " + *code : *code;
      }
    }
    if (!value) return out;
    Node n;
    n.element = false;
    n.start = context.start;
    n.name = e.name;  // which of the element's values it is
    n.ns = e.prefix;
    n.value = std::move(*value);
    out.push_back(std::move(n));
    return out;
  }

  // The right part of "/" or "//" from one node of the left part.
  std::vector<Node> step(const Expr& right, const Node& from, bool deep) {
    switch (right.type) {
      case Ex::kNameTest: return filter(children(from, right, deep), right);
      case Ex::kAttribute: return attribute(from, right);
      case Ex::kStar: return filter({from}, right);
      case Ex::kParen: {
        if (!right.predicates.empty()) break;
        return step(*right.left, from, deep);
      }
      default: break;
    }
    throw Invalid{};  // outside the subset
  }

  // Joins b into a in document order (by start tag; equal ones after).
  static void merge(std::vector<Node>& a, std::vector<Node> b) {
    std::vector<Node> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
      if (j == b.size() || (i < a.size() && a[i].start <= b[j].start))
        out.push_back(std::move(a[i++]));
      else
        out.push_back(std::move(b[j++]));
    }
    a = std::move(out);
  }

  Value binary(const Expr& e, const Context& c) {
    const std::u16string& op = e.op;
    if (op == u"/" || op == u"//") {
      std::vector<Node> from;
      if (e.left) {
        Value l = eval(*e.left, c);
        if (l.kind != CNuvroXpathValue::kNodeSet) throw Invalid{};
        from = std::move(l.nodes);
      } else {
        from.push_back(root_);
      }
      if (!e.right) return Value::Set(std::move(from));  // "/" alone: the document element
      // Each node's step is in document order; joined as merging them one
      // by one would (equal starts in the order of the nodes they came
      // from), without merging the whole set again per node.
      std::vector<Node> out;
      for (const Node& n : from) {
        std::vector<Node> more = step(*e.right, n, op == u"//");
        out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
      }
      std::stable_sort(out.begin(), out.end(), [](const Node& a, const Node& b) { return a.start < b.start; });
      dropRepeats(out);
      return Value::Set(std::move(out));
    }
    if (op == u"or") return Value::Boolean(toBoolean(eval(*e.left, c)) || toBoolean(eval(*e.right, c)));
    if (op == u"and") return Value::Boolean(toBoolean(eval(*e.left, c)) && toBoolean(eval(*e.right, c)));
    if (op == u"|") {
      Value l = eval(*e.left, c), r = eval(*e.right, c);
      if (l.kind != CNuvroXpathValue::kNodeSet || r.kind != CNuvroXpathValue::kNodeSet) throw Invalid{};
      merge(l.nodes, std::move(r.nodes));
      dropRepeats(l.nodes);
      return l;
    }
    if (op == u"=" || op == u"!=" || op == u"<" || op == u"<=" || op == u">" || op == u">=")
      return Value::Boolean(compare(eval(*e.left, c), eval(*e.right, c), op));
    // Integer arithmetic.
    const long long r = toNumber(eval(*e.right, c));
    if (!e.left) return Value::Number(-r);  // a minus sign
    const long long l = toNumber(eval(*e.left, c));
    if (op == u"+") return Value::Number(l + r);
    if (op == u"-") return Value::Number(l - r);
    if (op == u"*") return Value::Number(l * r);
    if (r == 0) throw Invalid{};
    if (op == u"div") return Value::Number(l / r);
    return Value::Number(l % r);  // mod
  }

  // One comparison of two texts or two integers.
  static bool holds(int order, const std::u16string& op) {
    if (op == u"=") return order == 0;
    if (op == u"!=") return order != 0;
    if (op == u"<") return order < 0;
    if (op == u"<=") return order <= 0;
    if (op == u">") return order > 0;
    return order >= 0;
  }
  static int order(long long a, long long b) { return a < b ? -1 : a > b ? 1 : 0; }
  bool scalar(const std::u16string& a, const std::u16string& b, const std::u16string& op) {
    if (op == u"=" || op == u"!=") return holds(a == b ? 0 : 1, op);
    return holds(order(integerOf(a), integerOf(b)), op);
  }

  bool compare(const Value& a, const Value& b, const std::u16string& op) {
    using K = CNuvroXpathValue::Kind;
    if (a.kind == K::kNodeSet && b.kind == K::kNodeSet) {
      std::vector<std::u16string> right;
      for (const Node& n : b.nodes) right.push_back(textOf(n));
      for (const Node& n : a.nodes) {
        server_.context().checkInterrupt();
        const std::u16string left = textOf(n);
        for (const std::u16string& r : right)
          if (scalar(left, r, op)) return true;
      }
      return false;
    }
    if (a.kind == K::kNodeSet || b.kind == K::kNodeSet) {
      const bool setFirst = a.kind == K::kNodeSet;
      const Value& set = setFirst ? a : b;
      const Value& other = setFirst ? b : a;
      // As written: the set on the left, or the operator turned round.
      auto test = [&](int o) { return holds(setFirst ? o : -o, op); };
      if (other.kind == K::kBoolean) return test(order(toBoolean(set) ? 1 : 0, other.boolean ? 1 : 0));
      for (const Node& n : set.nodes) {
        const std::u16string t = textOf(n);
        if (other.kind == K::kNumber) {
          if (test(order(integerOf(t), other.number))) return true;
        } else if (op == u"=" || op == u"!=") {
          if (test(t == other.text ? 0 : 1)) return true;
        } else if (test(order(integerOf(t), integerOf(other.text)))) {
          return true;
        }
      }
      return false;
    }
    if (a.kind == K::kBoolean || b.kind == K::kBoolean)
      return holds(order(toBoolean(a) ? 1 : 0, toBoolean(b) ? 1 : 0), op);
    if (a.kind == K::kString && b.kind == K::kString) return scalar(a.text, b.text, op);
    return holds(order(toNumber(a), toNumber(b)), op);
  }

  Value call(const Expr& e, const Context& c) {
    switch (e.function) {
      case kLast: return Value::Number(c.size);
      case kPosition: return Value::Number(c.position);
      case kCount: {
        const Value v = eval(*e.args[0], c);
        if (v.kind != CNuvroXpathValue::kNodeSet) throw Invalid{};
        return Value::Number(static_cast<long long>(v.nodes.size()));
      }
      default: {  // cql
        if (!c.node->element) return Value::Boolean(false);
        streams::CStream& q = *e.query;
        q.ClearIds();
        if (!q.find(c.node->start, true, -1)) return Value::Boolean(false);
        const streams::StreamMatch& m = q.match();
        // The match lies inside the element: it ends no later than the
        // element's end tag.
        return Value::Boolean(std::int64_t{m.position} + m.span <= c.node->end);
      }
    }
  }

  using OutcomeKey = std::tuple<const Expr*, bool, std::int32_t, std::u16string, int, int>;

  CNuvroServer& server_;
  int text_;
  Node root_;
  std::unordered_map<const Expr*, int> uses_;
  std::unordered_map<const Expr*, Value> fixed_;  // the values that depend on no context
  std::map<OutcomeKey, Outcome> outcomes_;        // predicates, by what of their context they use
};

// The document element of text t: its document marker's start and end
// tags; its children are the elements whose element id is that of the
// text's first element.
std::optional<Node> documentNode(CNuvroServer& server, int t) {
  const std::int32_t startEntry = server.structure().documentStart;
  if (startEntry < 0 || t < 0 || t >= static_cast<int>(server.textMarkers().size())) return std::nullopt;
  cql::CStreamFactory& factory = server.streamFactory();
  std::unique_ptr<streams::CStream> starts = factory.EntryStream(startEntry);
  std::unique_ptr<streams::CStream> ends =
      factory.TagStream(u"document", platform::kCorpusNamespace, cql::kKindEndTag);
  // The marker that starts the text follows the document's start tag.
  const std::int64_t textStart = server.context().textStarts()[static_cast<std::size_t>(t)];
  if (!starts || !ends || !starts->find(textStart, false, -1)) return std::nullopt;
  const streams::StreamMatch s = starts->match();
  Node n;
  n.start = s.position;
  n.startEntity = s.entity;
  n.startOffset = s.byteOffset;
  n.name = u"document";
  n.ns = platform::kCorpusNamespace;
  if (!ends->find(s.position, true, -1)) return std::nullopt;
  const streams::StreamMatch z = ends->match();
  n.end = z.position;
  n.endEntity = z.entity;
  n.endOffset = z.byteOffset;
  // The first start tag after the marker is the text's outermost element;
  // the element id it carries is what its siblings share.
  n.link = 0;
  streams::StreamContext& sc = server.streamContext();
  for (std::int64_t p = std::int64_t{n.start} + 1; p < n.end && p < std::int64_t{n.start} + 64; ++p) {
    if (server.readers().dictionary.Entry(server.readers().threads.EntryOfLocation(p)).kind == cql::kKindStartTag) {
      n.link = sc.TokenAt(p).scope;
      break;
    }
  }
  return n;
}

}  // namespace

std::u16string elementText(CNuvroServer& server, const Node& n) {
  if (n.startEntity != n.endEntity || n.endOffset < n.startOffset) return {};
  std::int64_t start = 0, end = 0;
  return server.textEntities().ReadText(n.startEntity, n.startOffset, std::int64_t{n.endOffset} - n.startOffset, start,
                                        end, server.context());
}

const char16_t* CNuvroXpathValue::getText() {
  switch (kind_) {
    case kNodeSet:
      result_.clear();
      if (!nodes.empty()) result_ = nodes[0].element ? elementText(*server_, nodes[0]) : nodes[0].value;
      return result_.c_str();
    case kString:
    case kNumber: return text.c_str();
    default: return boolean ? u"true" : u"false";
  }
}

std::unique_ptr<CNuvroXpathValue> evaluateXpath(CNuvroServer& server, int text, std::u16string_view expression) {
  const std::optional<std::vector<Token>> tokens = tokenise(expression);
  if (!tokens) return nullptr;
  Parser parser(server, *tokens);
  std::unique_ptr<Expr> tree = parser.Whole();
  if (!tree) return nullptr;
  const std::optional<Node> root = documentNode(server, text);
  if (!root) return nullptr;
  Evaluator evaluator(server, text, *root);
  Value v;
  try {
    v = evaluator.eval(*tree, {&evaluator.Root(), 1, 1});
  } catch (Invalid) {
    return nullptr;
  }
  auto out = std::make_unique<CNuvroXpathValue>(server, v.kind);
  out->nodes = std::move(v.nodes);
  out->number = v.number;
  out->boolean = v.boolean;
  out->text = v.kind == CNuvroXpathValue::kNumber ? platform::format(u"%d", v.number) : std::move(v.text);
  return out;
}

}  // namespace server
