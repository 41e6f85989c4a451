// The resource script reader, on two kinds of input.
//
// Text (any input not starting with a zero byte): a script is the program's
// own file, read at build time, but a mistyped one must still end in an
// error message rather than a crash or a half-read resource. A failure says
// which line; a success, written back as text and read again, gives the
// same resources; every name of the name table that the lookups find leads
// to a resource of its kind, and a name the table lacks finds nothing.
//
// Made resources (a zero byte, then fields): the input describes resources
// directly -- constants, menus with popups and items, accelerator tables,
// dialogs with controls, and names for some of them -- which are written as
// a script (every number that equals a constant as the constant's name),
// with a blank chosen by the input between the tokens, and read back. The
// reader must give exactly those resources, every entry of every table,
// and the lookups by name must find them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "resource_script_text.h"
#include "resources.h"

using tessary::windowing::AcceleratorResource;
using tessary::windowing::ControlKind;
using tessary::windowing::ControlResource;
using tessary::windowing::DialogResource;
using tessary::windowing::MenuItemResource;
using tessary::windowing::MenuResource;
using tessary::windowing::ParseResourceScript;
using tessary::windowing::PopupResource;
using tessary::windowing::ResourceKind;
using tessary::windowing::ResourceScript;

namespace {

constexpr uint8_t kMadeResources = 0;
constexpr int kMaxResources = 8;
constexpr int kMaxEntries = 8;  // popups, items, accelerators, controls
constexpr int kMaxText = 12;
constexpr int kMaxConstants = 4;
constexpr int kMaxConstantName = 6;
constexpr uint32_t kChild = 0x40000000;  // WS_CHILD, which every control has
const char* const kBlanks[] = {" ", "\t", "\n", "  \r\n ", " # a remark, \"quoted\"\n"};

bool FindsItsResource(const ResourceScript& script, const std::string& name, ResourceKind kind) {
  switch (kind) {
    case ResourceKind::kMenu:
      return script.Menu(name) != nullptr;
    case ResourceKind::kDialog:
      return script.Dialog(name) != nullptr;
    case ResourceKind::kAccelerators:
      return script.AcceleratorTable(name) != nullptr;
  }
  return false;
}

bool Defined(const ResourceScript& script, ResourceKind kind, int number) {
  switch (kind) {
    case ResourceKind::kMenu:
      return script.menus.count(number) > 0;
    case ResourceKind::kDialog:
      return script.dialogs.count(number) > 0;
    case ResourceKind::kAccelerators:
      return script.accelerators.count(number) > 0;
  }
  return false;
}

void CheckLookups(const ResourceScript& script) {
  for (const auto& [name, resource] : script.names) {
    FUZZ_CHECK(FindsItsResource(script, name, resource.kind) ==
               Defined(script, resource.kind, resource.number));
  }
  std::string missing = "\x01";
  while (script.names.count(missing) > 0) missing += '\x01';
  FUZZ_CHECK(script.Menu(missing) == nullptr && script.Dialog(missing) == nullptr &&
             script.AcceleratorTable(missing) == nullptr);
}

void CheckText(const std::string& text) {
  std::string error;
  const auto script = ParseResourceScript(text, error);
  if (!script) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0);
    return;
  }
  CheckLookups(*script);
  std::string again_error;
  const auto again = ParseResourceScript(tessary::model::ResourceScriptText(*script), again_error);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *script);
}

// Text of up to kMaxText characters, any but a line break (which no string
// of a script may hold).
std::string Text(FuzzInput& in) {
  std::string text;
  for (int n = in.U8() % (kMaxText + 1); n > 0; --n) {
    const char c = static_cast<char>(in.U8());
    text += c == '\n' ? ' ' : c;
  }
  return text;
}

// A word of the script: a letter or underscore, then letters, digits and
// underscores.
std::string ConstantName(FuzzInput& in) {
  static constexpr char kFirst[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
  static constexpr char kRest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
  std::string name(1, kFirst[in.U8() % (std::size(kFirst) - 1)]);
  for (int n = in.U8() % kMaxConstantName; n > 0; --n)
    name += kRest[in.U8() % (std::size(kRest) - 1)];
  return name;
}

// Constants of distinct names; END, which closes their list, is no name.
std::vector<tessary::windowing::ConstantResource> MadeConstants(FuzzInput& in) {
  std::vector<tessary::windowing::ConstantResource> constants;
  for (int n = in.U8() % (kMaxConstants + 1); n > 0; --n) {
    const std::string name = ConstantName(in);
    const uint16_t value = in.U16();
    const bool taken = std::any_of(constants.begin(), constants.end(),
                                   [&](const auto& constant) { return constant.name == name; });
    if (name != "END" && !taken) constants.push_back({name, value});
  }
  return constants;
}

// A resource number as a script writes it: at most six characters.
int Number(FuzzInput& in) { return static_cast<int16_t>(in.U16()); }

// The OR of the style names that the input's bits pick.
uint32_t Style(FuzzInput& in) {
  const uint32_t pick = in.U32();
  uint32_t style = 0;
  int bit = 0;
  for (const auto& [name, value] : tessary::windowing::ResourceStyleNames()) {
    if ((pick >> bit++) & 1) style |= value;
  }
  return style;
}

MenuResource MadeMenu(FuzzInput& in) {
  MenuResource menu;
  for (int p = in.U8() % kMaxEntries; p > 0; --p) {
    PopupResource popup{Text(in), {}};
    for (int n = in.U8() % kMaxEntries; n > 0; --n) {
      MenuItemResource item;
      item.text = Text(in);
      item.command = in.U16();
      item.checked = in.U8() & 1;
      popup.items.push_back(item);
    }
    menu.popups.push_back(popup);
  }
  return menu;
}

std::vector<AcceleratorResource> MadeAccelerators(FuzzInput& in) {
  std::vector<AcceleratorResource> table;
  for (int n = in.U8() % kMaxEntries; n > 0; --n) {
    AcceleratorResource entry;
    const char c = static_cast<char>(in.U8());
    entry.character = c == '\n' ? 'x' : c;
    entry.command = in.U16();
    entry.alt = in.U8() & 1;
    table.push_back(entry);
  }
  return table;
}

ControlResource MadeControl(FuzzInput& in) {
  ControlResource control;
  control.kind = static_cast<ControlKind>(in.U8() % 5);
  if (control.kind != ControlKind::kBlackFrame) control.text = Text(in);
  control.id = static_cast<int16_t>(in.U16());
  control.x = static_cast<int16_t>(in.U16());
  control.y = static_cast<int16_t>(in.U16());
  control.width = static_cast<int16_t>(in.U16());
  control.height = static_cast<int16_t>(in.U16());
  control.style = Style(in) | kChild;
  return control;
}

DialogResource MadeDialog(FuzzInput& in) {
  DialogResource dialog;
  dialog.x = static_cast<int16_t>(in.U16());
  dialog.y = static_cast<int16_t>(in.U16());
  dialog.width = static_cast<int16_t>(in.U16());
  dialog.height = static_cast<int16_t>(in.U16());
  dialog.style = Style(in);
  dialog.caption = Text(in);
  dialog.font_size = static_cast<int16_t>(in.U16());
  dialog.font_face = Text(in);
  for (int n = in.U8() % kMaxEntries; n > 0; --n) dialog.controls.push_back(MadeControl(in));
  return dialog;
}

// Resources of every kind with distinct numbers per kind, and distinct
// names for some of them.
ResourceScript MadeScript(FuzzInput& in) {
  ResourceScript script;
  script.constants = MadeConstants(in);
  struct Made {
    ResourceKind kind;
    int number;
  };
  std::vector<Made> made;
  for (int n = in.U8() % (kMaxResources + 1); n > 0; --n) {
    const ResourceKind kind = static_cast<ResourceKind>(in.U8() % 3);
    const int number = Number(in);
    if (Defined(script, kind, number)) continue;
    switch (kind) {
      case ResourceKind::kMenu:
        script.menus[number] = MadeMenu(in);
        break;
      case ResourceKind::kDialog:
        script.dialogs[number] = MadeDialog(in);
        break;
      case ResourceKind::kAccelerators:
        script.accelerators[number] = MadeAccelerators(in);
        break;
    }
    made.push_back({kind, number});
  }
  for (int n = made.empty() ? 0 : in.U8() % (kMaxResources + 1); n > 0; --n) {
    const Made& target = made[in.U8() % made.size()];
    script.names.emplace(Text(in), tessary::windowing::NamedResource{target.kind, target.number});
  }
  return script;
}

void CheckMadeResources(FuzzInput& in) {
  const std::string blank = kBlanks[in.U8() % std::size(kBlanks)];
  const ResourceScript made = MadeScript(in);
  const std::string text = tessary::model::ResourceScriptText(made, blank);
  std::string error;
  const auto script = ParseResourceScript(text, error);
  if (!script) std::fprintf(stderr, "%s in:\n%s\n", error.c_str(), text.c_str());
  FUZZ_CHECK(script.has_value());
  FUZZ_CHECK(*script == made);
  for (const auto& [name, resource] : made.names) {
    switch (resource.kind) {
      case ResourceKind::kMenu:
        FUZZ_CHECK(*script->Menu(name) == made.menus.at(resource.number));
        break;
      case ResourceKind::kDialog:
        FUZZ_CHECK(*script->Dialog(name) == made.dialogs.at(resource.number));
        break;
      case ResourceKind::kAccelerators:
        FUZZ_CHECK(*script->AcceleratorTable(name) == made.accelerators.at(resource.number));
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == kMadeResources) {
    FuzzInput in(data + 1, size - 1);
    CheckMadeResources(in);
  } else {
    CheckText(std::string(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
