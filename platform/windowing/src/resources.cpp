// The resource script reader (a lexer and a recursive-descent parser) and
// the registry of the scripts a program carries. A library of its own, as
// the build-time generator links it to reject a bad script before the
// program is built, and the layer to find resources by name when it runs.
#include "resources.h"

#include <cctype>
#include <stdexcept>

#include "tessary/windowing.h"

namespace tessary::windowing {
namespace {

// Input that runs out gives kEnd rather than an error, and gives it again on each further Take, so
// the parser can look ahead without testing for the end of the text.
enum class TokenKind { kWord, kString, kNumber, kComma, kBar, kEnd };

// text is filled for words and strings, with quotes and escapes already removed, and value for
// numbers. A default Token is the end token, which Advance relies on.
struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  int value = 0;
  int line = 0;
};

// Thrown from deep in the parser and caught at its entry, where it becomes
// the "line N: message" the callers show.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Keeps one token of lookahead: Peek shows it, Take hands it out and reads the next. A malformed
// token is therefore reported when the one before it is taken, or by the constructor if it is the
// first.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) { Advance(); }
  const Token& Peek() const { return current_; }
  Token Take() {
    Token taken = current_;
    Advance();
    return taken;
  }

 private:
  void SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') ++line_;
      // The comment stops in front of its newline, so the next round of the loop counts that line.
      // A # inside a string never gets here, as ReadString consumes it.
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else {
        return;
      }
    }
  }
  void Advance() {
    SkipBlanksAndComments();
    current_ = Token{};
    // Set after the blanks are skipped, so that a token carries the line it starts on and not the
    // line where the one before it ended.
    current_.line = line_;
    // Leaves the fresh Token as it is, with kind kEnd.
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    if (c == ',' || c == '|') {
      current_.kind = c == ',' ? TokenKind::kComma : TokenKind::kBar;
      ++pos_;
    } else if (c == '"') {
      ReadString();
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      ReadNumber();
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      current_.kind = TokenKind::kWord;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        current_.text += text_[pos_++];
    } else {
      throw ScriptError(AtLine("unexpected character '" + std::string(1, c) + "'"));
    }
  }
  void ReadString() {
    current_.kind = TokenKind::kString;
    ++pos_;
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == '\n')
        throw ScriptError(AtLine("unterminated string"));
      char c = text_[pos_++];
      if (c == '"') return;
      if (c == '\\' && pos_ < text_.size()) c = text_[pos_++];
      current_.text += c;
    }
  }
  void ReadNumber() {
    current_.kind = TokenKind::kNumber;
    size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // Only the shape is checked here. 999999 passes as a token; Small, Command and Constants apply
    // the range that fits where the number is used.
    std::string digits = text_.substr(start, pos_ - start);
    // Six characters hold every number a script needs (-32768 to 65535);
    // anything longer is refused here, before stoi could overflow.
    if (digits == "-" || digits.size() > 6)
      throw ScriptError(AtLine("bad number '" + digits + "'"));
    current_.value = std::stoi(digits);
  }
  std::string AtLine(const std::string& message) const {
    return "line " + std::to_string(line_) + ": " + message;
  }

  // A reference, not a copy: the text must outlive the lexer, and so the Parser that holds it.
  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
  Token current_;
};

// One method for each construct of the script, each taking its tokens from the lexer and storing
// into script_. The first error ends the parse by exception, so a partly filled script_ is never
// returned. A Parser is good for one Parse, as its lexer does not rewind.
class Parser {
 public:
  explicit Parser(const std::string& text) : lexer_(text) {}

  ResourceScript Parse() {
    // Blocks may come in any order and any kind may be repeated, except that a constant must be
    // defined before a number refers to it.
    while (lexer_.Peek().kind != TokenKind::kEnd) {
      std::string keyword = Word();
      if (keyword == "NAMETABLE")
        NameTable();
      else if (keyword == "MENU")
        Menu();
      else if (keyword == "ACCELERATORS")
        Accelerators();
      else if (keyword == "DIALOG")
        Dialog();
      else if (keyword == "CONSTANTS")
        Constants();
      else
        Fail("unknown resource kind '" + keyword + "'");
    }
    CheckNames();
    return script_;
  }

 private:
  // Reports the line of the token not yet taken. Where the offending token has been taken already,
  // as in Styles or Control, the line is saved first and given to FailAt.
  [[noreturn]] void Fail(const std::string& message) const { FailAt(lexer_.Peek().line, message); }
  [[noreturn]] static void FailAt(int line, const std::string& message) {
    throw ScriptError("line " + std::to_string(line) + ": " + message);
  }
  Token Expect(TokenKind kind, const char* what) {
    if (lexer_.Peek().kind != kind) Fail(std::string("expected ") + what);
    return lexer_.Take();
  }
  std::string Word() { return Expect(TokenKind::kWord, "a keyword").text; }
  std::string String() { return Expect(TokenKind::kString, "a string").text; }
  // A number, written out or as the name of a constant defined before.
  int Number() {
    if (lexer_.Peek().kind != TokenKind::kWord) return Expect(TokenKind::kNumber, "a number").value;
    auto found = constant_values_.find(lexer_.Peek().text);
    // Looked up before the word is taken, so that the error carries the line of the constant's
    // name.
    if (found == constant_values_.end()) Fail("unknown constant '" + lexer_.Peek().text + "'");
    lexer_.Take();
    return found->second;
  }
  void Comma() { Expect(TokenKind::kComma, "','"); }
  // Compares the kind too, so the string "END" does not close a block. At the end of the text this
  // is false, and the block loops then fail on the token they expect next; a missing END cannot
  // make them spin.
  bool NextIsWord(const char* keyword) const {
    return lexer_.Peek().kind == TokenKind::kWord && lexer_.Peek().text == keyword;
  }
  void Keyword(const char* expected) {
    if (!NextIsWord(expected)) Fail(std::string("expected ") + expected);
    lexer_.Take();
  }
  bool OptionalComma() {
    if (lexer_.Peek().kind != TokenKind::kComma) return false;
    lexer_.Take();
    return true;
  }
  // Reads names joined by bars and ORs their values: WS_CHILD | WS_VISIBLE gives both bits. After
  // a bar another name is required.
  uint32_t Styles() {
    uint32_t style = 0;
    do {
      int line = lexer_.Peek().line;
      std::string name = Word();
      auto found = ResourceStyleNames().find(name);
      if (found == ResourceStyleNames().end()) FailAt(line, "unknown style '" + name + "'");
      style |= found->second;
      if (lexer_.Peek().kind != TokenKind::kBar) break;
      lexer_.Take();
    } while (true);
    return style;
  }
  // Refuses a number rather than letting the cast wrap it: 40000 would become -25536. A constant
  // may be as large as 65535, so it can still be refused here.
  int16_t Small(int value) {
    if (value < INT16_MIN || value > INT16_MAX) Fail("number out of range");
    return static_cast<int16_t>(value);
  }
  // Command numbers are unsigned, so 40000 is accepted here though Small refuses it, and -1 is an
  // error instead of turning into 65535.
  uint16_t Command(int value) {
    if (value < 0 || value > UINT16_MAX) Fail("command number out of range");
    return static_cast<uint16_t>(value);
  }

  void NameTable() {
    Keyword("BEGIN");
    while (!NextIsWord("END")) {
      int line = lexer_.Peek().line;
      std::string name = String();
      std::string kind = Word();
      int num = Number();
      ResourceKind resource_kind = ResourceKind::kMenu;
      if (kind == "MENU")
        resource_kind = ResourceKind::kMenu;
      else if (kind == "DIALOG")
        resource_kind = ResourceKind::kDialog;
      else if (kind == "ACCELERATORS")
        resource_kind = ResourceKind::kAccelerators;
      else
        FailAt(line, "unknown resource kind '" + kind + "'");
      // The names of the whole script share one map, so a name can be given once only, even across
      // separate NAMETABLE blocks or for resources of different kinds.
      if (!script_.names.emplace(name, NamedResource{resource_kind, num}).second)
        FailAt(line, "name \"" + name + "\" given twice");
      name_lines_[name] = line;
    }
    Keyword("END");
  }

  void Constants() {
    Keyword("BEGIN");
    while (!NextIsWord("END")) {
      int line = lexer_.Peek().line;
      std::string name = Word();
      // Takes a literal only, not Number(), so a constant cannot be defined through another one.
      int value = Expect(TokenKind::kNumber, "a number").value;
      if (value < 0 || value > UINT16_MAX) FailAt(line, "constant out of range");
      if (!constant_values_.emplace(name, value).second)
        FailAt(line, "constant '" + name + "' defined twice");
      // Stored twice: script_.constants keeps the order of definition for the caller,
      // constant_values_ serves the lookup in Number.
      script_.constants.push_back({name, static_cast<uint16_t>(value)});
    }
    Keyword("END");
  }

  void Menu() {
    int num = Number();
    // Checked before the lookup with [] below, which would create the entry. Menus, dialogs and
    // accelerator tables have separate maps, so menu 1 and dialog 1 can exist together.
    if (script_.menus.count(num)) Fail("menu " + std::to_string(num) + " defined twice");
    MenuResource& menu = script_.menus[num];
    Keyword("BEGIN");
    while (!NextIsWord("END")) {
      Keyword("POPUP");
      PopupResource popup{String(), {}};
      Keyword("BEGIN");
      while (!NextIsWord("END")) popup.items.push_back(MenuItem());
      Keyword("END");
      menu.popups.push_back(popup);
    }
    Keyword("END");
  }

  // Reads one item such as MENUITEM "Open", 100, CHECKED, which gives text Open, command 100 and
  // checked true. Popups do not nest, as nothing but MENUITEM is accepted inside one.
  MenuItemResource MenuItem() {
    Keyword("MENUITEM");
    MenuItemResource item;
    item.text = String();
    Comma();
    item.command = Command(Number());
    if (OptionalComma()) {
      Keyword("CHECKED");
      item.checked = true;
    }
    return item;
  }

  void Accelerators() {
    int num = Number();
    if (script_.accelerators.count(num))
      Fail("accelerator table " + std::to_string(num) + " defined twice");
    auto& table = script_.accelerators[num];
    Keyword("BEGIN");
    while (!NextIsWord("END")) {
      AcceleratorResource entry;
      std::string key = String();
      // Counted after escapes are resolved, so "\"" is a valid key. The count is in bytes: a
      // character that UTF-8 writes in several bytes is refused.
      if (key.size() != 1) Fail("an accelerator key is one character");
      entry.character = key[0];
      Comma();
      entry.command = Command(Number());
      if (OptionalComma()) {
        Keyword("ALT");
        entry.alt = true;
      }
      table.push_back(entry);
    }
    Keyword("END");
  }

  void Dialog() {
    int num = Number();
    if (script_.dialogs.count(num)) Fail("dialog " + std::to_string(num) + " defined twice");
    DialogResource& dialog = script_.dialogs[num];
    Comma();
    dialog.x = Small(Number());
    Comma();
    dialog.y = Small(Number());
    Comma();
    dialog.width = Small(Number());
    Comma();
    dialog.height = Small(Number());
    // The options may come in any order or be left out, keeping the defaults of DialogResource; an
    // option given again replaces the earlier value.
    while (!NextIsWord("BEGIN")) {
      std::string option = Word();
      if (option == "STYLE") {
        dialog.style = Styles();
      } else if (option == "CAPTION") {
        dialog.caption = String();
      } else if (option == "FONT") {
        dialog.font_size = Small(Number());
        Comma();
        dialog.font_face = String();
      } else {
        Fail("unknown dialog option '" + option + "'");
      }
    }
    Keyword("BEGIN");
    while (!NextIsWord("END")) dialog.controls.push_back(Control());
    Keyword("END");
  }

  ControlResource Control() {
    static const std::map<std::string, ControlKind> kControlKinds = {
        {"LTEXT", ControlKind::kLeftText},
        {"CTEXT", ControlKind::kCentredText},
        {"PUSHBUTTON", ControlKind::kPushButton},
        {"DEFPUSHBUTTON", ControlKind::kDefaultPushButton},
        {"BLACKFRAME", ControlKind::kBlackFrame}};
    int line = lexer_.Peek().line;
    std::string kind = Word();
    auto found = kControlKinds.find(kind);
    if (found == kControlKinds.end()) FailAt(line, "unknown control '" + kind + "'");
    ControlResource control;
    control.kind = found->second;
    // A frame has no text, so its line goes straight to the id: BLACKFRAME -1, 5, 5, 40, 20,
    // against LTEXT "Name", -1, 5, 5, 40, 8.
    if (control.kind != ControlKind::kBlackFrame) {
      control.text = String();
      Comma();
    }
    control.id = Small(Number());
    Comma();
    control.x = Small(Number());
    Comma();
    control.y = Small(Number());
    Comma();
    control.width = Small(Number());
    Comma();
    control.height = Small(Number());
    // A style list replaces the default instead of adding to it, so a control that lists styles is
    // visible only if WS_VISIBLE is among them.
    control.style = OptionalComma() ? Styles() : WS_CHILD | WS_VISIBLE;
    control.style |= WS_CHILD;  // a control is always a child of its dialog
    return control;
  }

  // Once the whole script is read, as a name table may come before the
  // resources it names.
  void CheckNames() {
    // Goes through the names in sorted order, so with several undefined targets the one reported
    // is the first by name, not by line. The kind counts as well: a MENU name for number 3 is not
    // satisfied by dialog 3.
    for (const auto& [name, target] : script_.names) {
      bool defined =
          (target.kind == ResourceKind::kMenu && script_.menus.count(target.number)) ||
          (target.kind == ResourceKind::kDialog && script_.dialogs.count(target.number)) ||
          (target.kind == ResourceKind::kAccelerators && script_.accelerators.count(target.number));
      if (!defined)
        throw ScriptError("line " + std::to_string(name_lines_[name]) + ": \"" + name +
                          "\" names a resource the script does not define");
    }
  }

  Lexer lexer_;
  ResourceScript script_;
  // Needed only for the message in CheckNames, and so kept out of the returned script. NameTable
  // fills it together with script_.names.
  std::map<std::string, int> name_lines_;
  std::map<std::string, int> constant_values_;
};

// Goes from name to number and from number to resource. A name registered for another kind gives
// nullptr, even if this map holds the same number. The pointer leads into the script's own map, so
// it is valid only while that script keeps the entry.
template <typename Map>
const typename Map::mapped_type* Lookup(const ResourceScript& script, const Map& map,
                                        ResourceKind kind, const std::string& name) {
  auto named = script.names.find(name);
  if (named == script.names.end() || named->second.kind != kind) return nullptr;
  auto found = map.find(named->second.number);
  return found == map.end() ? nullptr : &found->second;
}

// Filled from the generated sources' static initialisers, so it must exist
// before any of them runs: a function-local static.
std::vector<const char*>& RegisteredTexts() {
  static std::vector<const char*> texts;
  return texts;
}

}  // namespace

// The one list of styles a script can use: Styles rejects a name that is not in it, so a new style
// has to be added here first.
const std::map<std::string, uint32_t>& ResourceStyleNames() {
  static const std::map<std::string, uint32_t> kNames = {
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
  return kNames;
}

const MenuResource* ResourceScript::Menu(const std::string& name) const {
  return Lookup(*this, menus, ResourceKind::kMenu, name);
}
const DialogResource* ResourceScript::Dialog(const std::string& name) const {
  return Lookup(*this, dialogs, ResourceKind::kDialog, name);
}
const std::vector<AcceleratorResource>* ResourceScript::AcceleratorTable(
    const std::string& name) const {
  return Lookup(*this, accelerators, ResourceKind::kAccelerators, name);
}

// The Parser is built inside the try because its lexer reads the first token at once and may
// throw. Only ScriptError becomes a message; other exceptions, such as a failed allocation, pass
// through. On success error is left untouched.
std::optional<ResourceScript> ParseResourceScript(const std::string& text, std::string& error) {
  try {
    return Parser(text).Parse();
  } catch (const ScriptError& failure) {
    error = failure.what();
    return std::nullopt;
  }
}

// Keeps the pointer, not a copy, so the text must stay in place until RegisteredResources has
// parsed it.
void RegisterResourceScript(const char* text) { RegisteredTexts().push_back(text); }

// Parsed on first use rather than at registration, which runs before main.
const std::vector<ResourceScript>& RegisteredResources() {
  // Holds the scripts in the order of their registration. It can grow on a later call, which may
  // move its elements, so a reference to one should not be kept across further registrations.
  static std::vector<ResourceScript> parsed;
  // Counts the texts dealt with, so that a call after a late registration parses just the new ones
  // and a call with nothing new returns at once.
  static size_t parsed_count = 0;
  const auto& texts = RegisteredTexts();
  for (; parsed_count < texts.size(); ++parsed_count) {
    std::string error;
    // The generator checked the script at build time, so this cannot fail.
    if (auto script = ParseResourceScript(texts[parsed_count], error))
      parsed.push_back(std::move(*script));
  }
  return parsed;
}

}  // namespace tessary::windowing
