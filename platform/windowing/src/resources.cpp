/*
 * Turns the text of a resource script into a ResourceScript and finds resources in it by name. The
 * Lexer keeps one token read ahead, and the Parser decides from that token what comes next,
 * filling the script as it goes. A fault in either throws ScriptError, which parse_resource_script
 * turns into an error text with a line number. Registered scripts are stored as plain text and
 * parsed when registered_resources is called, which keeps the results for later calls.
 */
#include "resources.h"

#include <cctype>
#include <stdexcept>

#include "tessary/windowing.h"

namespace tessary::windowing {
namespace {

// A fresh token has kind End, so at the end of the text it needs no more than its line. Words and
// strings fill text, numbers fill value.
struct Token {
  enum Kind { Word, String, Number, Comma, Bar, End } kind = End;
  std::string text;
  int value = 0;
  int line = 0;
};

// A type of its own lets parse_resource_script catch faults in the script and let other exceptions
// through.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Lexer {
 public:
  // Reads the first token at once, so peek() is valid from the start.
  explicit Lexer(const std::string& text) : text_(text) { advance(); }
  const Token& peek() const { return current_; }
  // Copies the token before advance() overwrites it. A bad token throws here, when the one before
  // it is taken.
  Token take() {
    Token taken = current_;
    advance();
    return taken;
  }

 private:
  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // A comment stops in front of its newline, so the next turn of the loop counts that line
      // here.
      if (c == '\n') ++line_;
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else {
        return;
      }
    }
  }
  void advance() {
    skip_blanks_and_comments();
    current_ = Token{};
    // Set after the blanks are skipped, so it is the line the token stands on and not the one
    // where the last token ended.
    current_.line = line_;
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    if (c == ',' || c == '|') {
      current_.kind = c == ',' ? Token::Comma : Token::Bar;
      ++pos_;
    } else if (c == '"') {
      read_string();
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      read_number();
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      current_.kind = Token::Word;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        current_.text += text_[pos_++];
    } else {
      throw ScriptError(at_line("unexpected character '" + std::string(1, c) + "'"));
    }
  }
  void read_string() {
    current_.kind = Token::String;
    ++pos_;
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == '\n')
        throw ScriptError(at_line("unterminated string"));
      char c = text_[pos_++];
      if (c == '"') return;
      // A backslash takes the next character as it is: \" gives a quote, and \n gives the letter
      // n, not a newline.
      if (c == '\\' && pos_ < text_.size()) c = text_[pos_++];
      current_.text += c;
    }
  }
  void read_number() {
    current_.kind = Token::Number;
    size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    std::string digits = text_.substr(start, pos_ - start);
    // Six characters, the minus sign included, allow -99999 to 999999, so stoi cannot overflow an
    // int. Narrower limits are checked by the parser.
    if (digits == "-" || digits.size() > 6)
      throw ScriptError(at_line("bad number '" + digits + "'"));
    current_.value = std::stoi(digits);
  }
  // Uses the line being read, since the faults reported with it are found before the token is
  // complete.
  std::string at_line(const std::string& message) const {
    return "line " + std::to_string(line_) + ": " + message;
  }

  // A reference, not a copy: the text must outlive the lexer, and so the parser that holds it.
  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
  Token current_;
};

class Parser {
 public:
  explicit Parser(const std::string& text) : lexer_(text) {}

  ResourceScript parse() {
    while (lexer_.peek().kind != Token::End) {
      std::string keyword = word();
      if (keyword == "NAMETABLE")
        name_table();
      else if (keyword == "MENU")
        menu();
      else if (keyword == "ACCELERATORS")
        accelerators();
      else if (keyword == "DIALOG")
        dialog();
      else if (keyword == "CONSTANTS")
        constants();
      else
        fail("unknown resource kind '" + keyword + "'");
    }
    // Names are checked last, because a name table may stand before the resources it names.
    check_names();
    return script_;
  }

 private:
  // Reports the line of the next unread token. Once the faulty token has been taken, that may be a
  // later line, so callers then pass a line they saved to fail_at.
  [[noreturn]] void fail(const std::string& message) const { fail_at(lexer_.peek().line, message); }
  [[noreturn]] static void fail_at(int line, const std::string& message) {
    throw ScriptError("line " + std::to_string(line) + ": " + message);
  }
  // A token of the wrong kind is not taken, so the error gives its own line.
  Token expect(Token::Kind kind, const char* what) {
    if (lexer_.peek().kind != kind) fail(std::string("expected ") + what);
    return lexer_.take();
  }
  std::string word() { return expect(Token::Word, "a keyword").text; }
  std::string string() { return expect(Token::String, "a string").text; }
  // A number, written out or as the name of a constant defined before.
  int number() {
    if (lexer_.peek().kind != Token::Word) return expect(Token::Number, "a number").value;
    auto found = constant_values_.find(lexer_.peek().text);
    // Constants are looked up as the script is read, so one must be defined above its first use.
    if (found == constant_values_.end()) fail("unknown constant '" + lexer_.peek().text + "'");
    lexer_.take();
    return found->second;
  }
  void comma() { expect(Token::Comma, "','"); }
  // Looks without taking. The kind is compared too, so the quoted string "END" does not close a
  // block.
  bool next_is_word(const char* keyword) const {
    return lexer_.peek().kind == Token::Word && lexer_.peek().text == keyword;
  }
  void keyword(const char* expected) {
    if (!next_is_word(expected)) fail(std::string("expected ") + expected);
    lexer_.take();
  }
  bool optional_comma() {
    if (lexer_.peek().kind != Token::Comma) return false;
    lexer_.take();
    return true;
  }
  // Reads style names joined by bars and combines their bits: WS_CHILD | WS_VISIBLE sets both.
  uint32_t styles() {
    uint32_t style = 0;
    do {
      int line = lexer_.peek().line;
      std::string name = word();
      auto found = resource_style_names().find(name);
      if (found == resource_style_names().end()) fail_at(line, "unknown style '" + name + "'");
      style |= found->second;
      if (lexer_.peek().kind != Token::Bar) break;
      lexer_.take();
    } while (true);
    return style;
  }
  int16_t small(int value) {
    // Checked before the cast, which would otherwise turn 40000 into -25536.
    if (value < INT16_MIN || value > INT16_MAX) fail("number out of range");
    return static_cast<int16_t>(value);
  }
  uint16_t command(int value) {
    if (value < 0 || value > UINT16_MAX) fail("command number out of range");
    return static_cast<uint16_t>(value);
  }

  void name_table() {
    keyword("BEGIN");
    // If END is missing, the loop does not run on: at the end of the text string() finds no string
    // and throws. The other blocks end the same way.
    while (!next_is_word("END")) {
      int line = lexer_.peek().line;
      std::string name = string();
      std::string kind = word();
      int num = number();
      ResourceKind resource_kind = ResourceKind::Menu;
      if (kind == "MENU")
        resource_kind = ResourceKind::Menu;
      else if (kind == "DIALOG")
        resource_kind = ResourceKind::Dialog;
      else if (kind == "ACCELERATORS")
        resource_kind = ResourceKind::Accelerators;
      else
        fail_at(line, "unknown resource kind '" + kind + "'");
      // emplace leaves an existing entry alone and reports false, which shows the name was given
      // before.
      if (!script_.names.emplace(name, NamedResource{resource_kind, num}).second)
        fail_at(line, "name \"" + name + "\" given twice");
      // Kept so that check_names can report the line of the entry after the whole script has been
      // read.
      name_lines_[name] = line;
    }
    keyword("END");
  }

  void constants() {
    keyword("BEGIN");
    while (!next_is_word("END")) {
      int line = lexer_.peek().line;
      std::string name = word();
      // Only a written number is accepted here, so a constant cannot be defined by another
      // constant.
      int value = expect(Token::Number, "a number").value;
      if (value < 0 || value > UINT16_MAX) fail_at(line, "constant out of range");
      if (!constant_values_.emplace(name, value).second)
        fail_at(line, "constant '" + name + "' defined twice");
      // Stored twice: the map serves number() during parsing, and this list keeps the order of
      // definition for the result.
      script_.constants.push_back({name, static_cast<uint16_t>(value)});
    }
    keyword("END");
  }

  void menu() {
    int num = number();
    // The test must come before the [] below, which creates the entry. A menu with an empty block
    // therefore still counts as defined.
    if (script_.menus.count(num)) fail("menu " + std::to_string(num) + " defined twice");
    MenuResource& menu = script_.menus[num];
    keyword("BEGIN");
    while (!next_is_word("END")) {
      keyword("POPUP");
      PopupResource popup{string(), {}};
      keyword("BEGIN");
      while (!next_is_word("END")) popup.items.push_back(menu_item());
      keyword("END");
      menu.popups.push_back(popup);
    }
    keyword("END");
  }

  MenuItemResource menu_item() {
    keyword("MENUITEM");
    MenuItemResource item;
    item.text = string();
    comma();
    item.command = command(number());
    // The only thing that may follow the command is a comma and CHECKED; without the comma the
    // item is unchecked.
    if (optional_comma()) {
      keyword("CHECKED");
      item.checked = true;
    }
    return item;
  }

  void accelerators() {
    int num = number();
    if (script_.accelerators.count(num))
      fail("accelerator table " + std::to_string(num) + " defined twice");
    auto& table = script_.accelerators[num];
    keyword("BEGIN");
    while (!next_is_word("END")) {
      AcceleratorResource entry;
      std::string key = string();
      // The length is counted after escapes are resolved, so "\"" is one character and a valid
      // key.
      if (key.size() != 1) fail("an accelerator key is one character");
      entry.character = key[0];
      comma();
      entry.command = command(number());
      if (optional_comma()) {
        keyword("ALT");
        entry.alt = true;
      }
      table.push_back(entry);
    }
    keyword("END");
  }

  // The position and size come first, in fixed order. The options after them may come in any order
  // or be left out, and one given twice keeps its last value.
  void dialog() {
    int num = number();
    if (script_.dialogs.count(num)) fail("dialog " + std::to_string(num) + " defined twice");
    DialogResource& dialog = script_.dialogs[num];
    comma();
    dialog.x = small(number());
    comma();
    dialog.y = small(number());
    comma();
    dialog.width = small(number());
    comma();
    dialog.height = small(number());
    while (!next_is_word("BEGIN")) {
      std::string option = word();
      if (option == "STYLE") {
        dialog.style = styles();
      } else if (option == "CAPTION") {
        dialog.caption = string();
      } else if (option == "FONT") {
        dialog.font_size = small(number());
        comma();
        dialog.font_face = string();
      } else {
        fail("unknown dialog option '" + option + "'");
      }
    }
    keyword("BEGIN");
    while (!next_is_word("END")) dialog.controls.push_back(control());
    keyword("END");
  }

  ControlResource control() {
    static const std::map<std::string, ControlKind> kinds = {
        {"LTEXT", ControlKind::LeftText},
        {"CTEXT", ControlKind::CentredText},
        {"PUSHBUTTON", ControlKind::PushButton},
        {"DEFPUSHBUTTON", ControlKind::DefaultPushButton},
        {"BLACKFRAME", ControlKind::BlackFrame}};
    int line = lexer_.peek().line;
    std::string kind = word();
    auto found = kinds.find(kind);
    if (found == kinds.end()) fail_at(line, "unknown control '" + kind + "'");
    ControlResource control;
    control.kind = found->second;
    // A frame has no text, so its id follows the keyword directly.
    if (control.kind != ControlKind::BlackFrame) {
      control.text = string();
      comma();
    }
    control.id = small(number());
    comma();
    control.x = small(number());
    comma();
    control.y = small(number());
    comma();
    control.width = small(number());
    comma();
    control.height = small(number());
    // A style list replaces the default, so a control that gives one is visible only if it names
    // WS_VISIBLE. WS_CHILD is added either way.
    control.style = optional_comma() ? styles() : WS_CHILD | WS_VISIBLE;
    control.style |= WS_CHILD;
    return control;
  }

  // Numbers are separate for each kind: menu 1 and dialog 1 may both exist, and a name listed as
  // MENU with number 1 needs menu 1, whatever dialogs there are.
  void check_names() {
    for (const auto& [name, target] : script_.names) {
      bool defined =
          (target.kind == ResourceKind::Menu && script_.menus.count(target.number)) ||
          (target.kind == ResourceKind::Dialog && script_.dialogs.count(target.number)) ||
          (target.kind == ResourceKind::Accelerators && script_.accelerators.count(target.number));
      if (!defined)
        throw ScriptError("line " + std::to_string(name_lines_[name]) + ": \"" + name +
                          "\" names a resource the script does not define");
    }
  }

  Lexer lexer_;
  ResourceScript script_;
  std::map<std::string, int> name_lines_;
  std::map<std::string, int> constant_values_;
};

// Goes from name to number to resource, and gives null if the name is missing or belongs to
// another kind. The pointer leads into the script's own map, so it is valid only while that script
// exists.
template <typename Map>
const typename Map::mapped_type* lookup(const ResourceScript& script, const Map& map,
                                        ResourceKind kind, const std::string& name) {
  auto named = script.names.find(name);
  if (named == script.names.end() || named->second.kind != kind) return nullptr;
  auto found = map.find(named->second.number);
  return found == map.end() ? nullptr : &found->second;
}

// A static inside a function is created at first use, so scripts can be registered from static
// initialisers in other source files, whatever order those run in.
std::vector<const char*>& registered_texts() {
  static std::vector<const char*> texts;
  return texts;
}

}  // namespace

// The names styles() accepts; one that is not in this table is an error in the script.
const std::map<std::string, uint32_t>& resource_style_names() {
  static const std::map<std::string, uint32_t> names = {
      {"WS_OVERLAPPED", WS_OVERLAPPED},
      {"WS_POPUP", WS_POPUP},
      {"WS_CHILD", WS_CHILD},
      {"WS_VISIBLE", WS_VISIBLE},
      {"WS_DISABLED", WS_DISABLED},
      {"WS_CAPTION", WS_CAPTION},
      {"WS_BORDER", WS_BORDER},
      {"WS_SYSMENU", WS_SYSMENU},
      {"WS_THICKFRAME", WS_THICKFRAME},
      {"WS_GROUP", WS_GROUP},
      {"WS_TABSTOP", WS_TABSTOP},
      {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
      {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
      {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW},
      {"DS_MODALFRAME", DS_MODALFRAME},
      {"SS_LEFT", SS_LEFT},
      {"SS_CENTER", SS_CENTER},
      {"SS_BLACKFRAME", SS_BLACKFRAME},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON},
      {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
  };
  return names;
}

const MenuResource* ResourceScript::menu(const std::string& name) const {
  return lookup(*this, menus, ResourceKind::Menu, name);
}
const DialogResource* ResourceScript::dialog(const std::string& name) const {
  return lookup(*this, dialogs, ResourceKind::Dialog, name);
}
const std::vector<AcceleratorResource>* ResourceScript::accelerator_table(
    const std::string& name) const {
  return lookup(*this, accelerators, ResourceKind::Accelerators, name);
}

// The error text is written only on failure; after success it keeps what the caller had in it.
std::optional<ResourceScript> parse_resource_script(const std::string& text, std::string& error) {
  try {
    return Parser(text).parse();
  } catch (const ScriptError& failure) {
    error = failure.what();
    return std::nullopt;
  }
}

// Keeps the pointer and not a copy, so the text must stay in place until registered_resources has
// parsed it.
void register_resource_script(const char* text) { registered_texts().push_back(text); }

const std::vector<ResourceScript>& registered_resources() {
  static std::vector<ResourceScript> parsed;
  static size_t parsed_count = 0;
  const auto& texts = registered_texts();
  // The count lasts between calls, so each text is parsed once and one registered later is picked
  // up by the next call. Adding to the vector may move its elements, so don't hold pointers to
  // them across a call that can parse a new script.
  for (; parsed_count < texts.size(); ++parsed_count) {
    std::string error;
    // The generator checked the script at build time, so this cannot fail.
    if (auto script = parse_resource_script(texts[parsed_count], error))
      parsed.push_back(std::move(*script));
  }
  return parsed;
}

}  // namespace tessary::windowing
