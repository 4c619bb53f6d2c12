#include "canvas/blueprint/yaml_tree.hpp"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <exception>
#include <map>
#include <sstream>

namespace tessaly::blueprint {
namespace {

using Kind = YamlValue::Kind;

bool is_delimiter(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}' || c == '#';
}

// yaml-cpp reports a null without its text. A written null starts at the
// event's position; an empty value's position is that of whatever comes
// next, which is never one of the null words standing alone (a following
// key "null:" is followed by its colon).
std::string null_text_at(std::string_view source, std::size_t pos) {
  if (pos >= source.size()) return {};
  for (std::string_view word : {"~", "null", "Null", "NULL"}) {
    if (source.substr(pos, word.size()) != word) continue;
    std::size_t end = pos + word.size();
    if (end < source.size() && !is_delimiter(source[end])) continue;
    while (end < source.size() && (source[end] == ' ' || source[end] == '\t')) ++end;
    if (end < source.size() && source[end] == ':') return {};
    return std::string(word);
  }
  return {};
}

class TreeBuilder final : public YAML::EventHandler {
 public:
  explicit TreeBuilder(std::string_view source) : source_(source) {}

  YamlRef take_root() { return std::move(root_); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto v = make(Kind::null, mark);
    v->text = null_text_at(source_, static_cast<std::size_t>(mark.pos));
    place(std::move(v), anchor);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // yaml-cpp refuses an alias to an anchor it has not seen; one it has
    // seen but not finished is an alias inside its own collection.
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) throw YAML::ParserException(mark, "an alias refers to the collection that holds it");
    add(it->second);
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    auto v = make(Kind::scalar, mark);
    v->text = value;
    v->plain = tag == "?";
    place(std::move(v), anchor);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(make(Kind::sequence, mark), anchor);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(make(Kind::mapping, mark), anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Open {
    std::shared_ptr<YamlValue> value;
    YAML::anchor_t anchor;
    YamlRef pending_key;  // a mapping's key waiting for its value
  };

  static std::shared_ptr<YamlValue> make(Kind kind, const YAML::Mark& mark) {
    auto v = std::make_shared<YamlValue>();
    v->kind = kind;
    v->line = mark.line + 1;
    v->column = mark.column + 1;
    return v;
  }

  void place(std::shared_ptr<YamlValue> value, YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) anchors_[anchor] = value;
    add(std::move(value));
  }

  void open(std::shared_ptr<YamlValue> value, YAML::anchor_t anchor) { stack_.push_back({std::move(value), anchor, {}}); }

  // An anchored collection becomes usable by aliases once it is complete,
  // which is as soon as YAML allows an alias to it.
  void close() {
    Open done = std::move(stack_.back());
    stack_.pop_back();
    if (done.anchor != YAML::NullAnchor) anchors_[done.anchor] = done.value;
    add(std::move(done.value));
  }

  void add(YamlRef value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return;
    }
    Open& top = stack_.back();
    if (top.value->kind == Kind::sequence) {
      top.value->items.push_back(std::move(value));
    } else if (!top.pending_key) {
      top.pending_key = std::move(value);
    } else {
      top.value->entries.emplace_back(std::move(top.pending_key), std::move(value));
      top.pending_key = nullptr;
    }
  }

  std::string_view source_;
  std::vector<Open> stack_;
  std::map<YAML::anchor_t, YamlRef> anchors_;
  YamlRef root_;
};

std::string located(const std::string& message, const YAML::Mark& mark) {
  if (mark.is_null()) return message;
  return message + " at line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

}  // namespace

std::string position_of(const YamlValue& value) {
  return " at line " + std::to_string(value.line) + ", column " + std::to_string(value.column);
}

std::expected<YamlRef, std::string> load_yaml_document(std::string_view text) {
  try {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    TreeBuilder first(text);
    if (!parser.HandleNextDocument(first)) return std::unexpected("the text holds no YAML document");
    TreeBuilder second(text);
    if (parser.HandleNextDocument(second)) return std::unexpected("the text holds more than one YAML document");
    return first.take_root();
  } catch (const YAML::Exception& e) {
    return std::unexpected(located(e.msg, e.mark));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace tessaly::blueprint
