/*
 * Turns a resource script held in memory into text in a single forward pass. ResourceScriptText
 * makes one ScriptWriter and hands it to a Write function for each section: constants, name table,
 * menus, accelerators, dialogs. These functions decide only which tokens come in what order; the
 * writer, the one piece of shared state, adds the blank after each token, escapes strings and
 * swaps numbers for names. It learns all the constants when it is made, so the substitution does
 * not depend on how far the text has got.
 */
#include "resource_script_text.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessary::model {
namespace {

using windowing::ControlKind;
using windowing::ResourceKind;

class ScriptWriter {
 public:
  // Numbers that equal one of the constants are written as its name.
  ScriptWriter(const std::string& blank, const std::vector<windowing::ConstantResource>& constants)
      : blank_(blank) {
    // emplace leaves an entry that is already there, so of two constants A and B that are both 5,
    // every 5 is written as A.
    for (const windowing::ConstantResource& constant : constants)
      constant_names_.emplace(constant.value, constant.name);
  }

  void Word(const std::string& word) { text_ += word + blank_; }
  // Writes the plain number even when a constant has that value. A constant's own definition needs
  // this: through Number, X defined as 5 would come out as "X X".
  void Digits(int value) { Word(std::to_string(value)); }
  void Number(int value) {
    const auto found = constant_names_.find(value);
    if (found == constant_names_.end())
      Digits(value);
    else
      Word(found->second);
  }
  void Comma() { Word(","); }
  // Quotes and backslashes are escaped with a backslash.
  void Quoted(const std::string& value) {
    // Built whole before it goes to Word, so the blank falls after the closing quote and not
    // inside the string. The three characters a"b become "a\"b".
    std::string quoted = "\"";
    for (char c : value) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    Word(quoted + "\"");
  }
  // Every style name whose bits all lie in the style; together they give it
  // back, since a style read from a script is made of names.
  void Styles(uint32_t style) {
    bool first = true;
    for (const auto& [name, value] : windowing::ResourceStyleNames()) {
      // A value of 0 would pass the bit test for every style, so it is skipped. Names may overlap:
      // with names for 1, 2 and 3, style 3 lists all three, and combining them with OR still gives
      // 3. A style of 0 writes nothing.
      if (value == 0 || (style & value) != value) continue;
      if (!first) Word("|");
      Word(name);
      first = false;
    }
  }
  const std::string& Text() const { return text_; }

 private:
  // Held by reference: the caller's string must outlive the writer.
  const std::string& blank_;
  std::map<int, std::string> constant_names_;  // the first constant of each value
  std::string text_;
};

const char* KindWord(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::kMenu:
      return "MENU";
    case ResourceKind::kDialog:
      return "DIALOG";
    case ResourceKind::kAccelerators:
      return "ACCELERATORS";
  }
  return "";
}

const char* ControlWord(ControlKind kind) {
  switch (kind) {
    case ControlKind::kLeftText:
      return "LTEXT";
    case ControlKind::kCentredText:
      return "CTEXT";
    case ControlKind::kPushButton:
      return "PUSHBUTTON";
    case ControlKind::kDefaultPushButton:
      return "DEFPUSHBUTTON";
    case ControlKind::kBlackFrame:
      return "BLACKFRAME";
  }
  return "";
}

void WriteConstants(const windowing::ResourceScript& script, ScriptWriter& out) {
  if (script.constants.empty()) return;
  out.Word("CONSTANTS");
  out.Word("BEGIN");
  for (const windowing::ConstantResource& constant : script.constants) {
    out.Word(constant.name);
    out.Digits(constant.value);
  }
  out.Word("END");
}

void WriteNames(const windowing::ResourceScript& script, ScriptWriter& out) {
  if (script.names.empty()) return;
  out.Word("NAMETABLE");
  out.Word("BEGIN");
  for (const auto& [name, resource] : script.names) {
    out.Quoted(name);
    out.Word(KindWord(resource.kind));
    out.Number(resource.number);
  }
  out.Word("END");
}

void WriteMenu(int number, const windowing::MenuResource& menu, ScriptWriter& out) {
  out.Word("MENU");
  out.Number(number);
  out.Word("BEGIN");
  for (const windowing::PopupResource& popup : menu.popups) {
    out.Word("POPUP");
    out.Quoted(popup.title);
    out.Word("BEGIN");
    for (const windowing::MenuItemResource& item : popup.items) {
      out.Word("MENUITEM");
      out.Quoted(item.text);
      out.Comma();
      out.Number(item.command);
      if (item.checked) {
        out.Comma();
        out.Word("CHECKED");
      }
    }
    out.Word("END");
  }
  out.Word("END");
}

void WriteAccelerators(int number, const std::vector<windowing::AcceleratorResource>& table,
                       ScriptWriter& out) {
  out.Word("ACCELERATORS");
  out.Number(number);
  out.Word("BEGIN");
  for (const windowing::AcceleratorResource& entry : table) {
    // Passed as a string of one character, so that a quote or backslash as the key is escaped too.
    out.Quoted(std::string(1, entry.character));
    out.Comma();
    out.Number(entry.command);
    if (entry.alt) {
      out.Comma();
      out.Word("ALT");
    }
  }
  out.Word("END");
}

void WriteControl(const windowing::ControlResource& control, ScriptWriter& out) {
  out.Word(ControlWord(control.kind));
  // A black frame is written without a text field, so its numbers follow the kind word directly
  // and any text it holds is left out.
  if (control.kind != ControlKind::kBlackFrame) {
    out.Quoted(control.text);
    out.Comma();
  }
  for (int value : {control.id, control.x, control.y, control.width}) {
    out.Number(value);
    out.Comma();
  }
  out.Number(control.height);
  out.Comma();
  out.Styles(control.style);
}

void WriteDialog(int number, const windowing::DialogResource& dialog, ScriptWriter& out) {
  out.Word("DIALOG");
  out.Number(number);
  // The comma goes before each value because the dialog's number is already written: "DIALOG 5 ,
  // 10 , 20 , 100 , 50".
  for (int value : {dialog.x, dialog.y, dialog.width, dialog.height}) {
    out.Comma();
    out.Number(value);
  }
  // Styles writes no name for 0, which would leave STYLE with nothing after it.
  if (dialog.style != 0) {
    out.Word("STYLE");
    out.Styles(dialog.style);
  }
  if (!dialog.caption.empty()) {
    out.Word("CAPTION");
    out.Quoted(dialog.caption);
  }
  // Either part being set brings out both, so a face with size 0 is written with its 0 and a size
  // alone with an empty string.
  if (dialog.font_size != 0 || !dialog.font_face.empty()) {
    out.Word("FONT");
    out.Number(dialog.font_size);
    out.Comma();
    out.Quoted(dialog.font_face);
  }
  out.Word("BEGIN");
  for (const windowing::ControlResource& control : dialog.controls) WriteControl(control, out);
  out.Word("END");
}

}  // namespace

std::string ResourceScriptText(const windowing::ResourceScript& script, const std::string& blank) {
  ScriptWriter out(blank, script.constants);
  WriteConstants(script, out);
  WriteNames(script, out);
  for (const auto& [number, menu] : script.menus) WriteMenu(number, menu, out);
  for (const auto& [number, table] : script.accelerators) WriteAccelerators(number, table, out);
  for (const auto& [number, dialog] : script.dialogs) WriteDialog(number, dialog, out);
  return out.Text();
}

}  // namespace tessary::model
