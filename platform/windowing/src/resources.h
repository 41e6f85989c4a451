// Resources of a program: the parsed form of its resource script, and the
// parser shared by the build-time generator and the run-time lookup. Apart
// from the rest of the layer, as the generator needs this and nothing else.
#ifndef TESSARY_WINDOWING_RESOURCES_H_
#define TESSARY_WINDOWING_RESOURCES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessary::windowing {

struct MenuItemResource {
  std::string text;
  uint16_t command = 0;
  bool checked = false;

  bool operator==(const MenuItemResource&) const = default;
};

struct PopupResource {
  std::string title;
  std::vector<MenuItemResource> items;

  bool operator==(const PopupResource&) const = default;
};

struct MenuResource {
  std::vector<PopupResource> popups;

  bool operator==(const MenuResource&) const = default;
};

struct AcceleratorResource {
  char character = 0;
  uint16_t command = 0;
  bool alt = false;

  bool operator==(const AcceleratorResource&) const = default;
};

enum class ControlKind { kLeftText, kCentredText, kPushButton, kDefaultPushButton, kBlackFrame };

struct ControlResource {
  ControlKind kind = ControlKind::kLeftText;
  std::string text;
  int16_t id = -1;
  int16_t x = 0, y = 0, width = 0, height = 0;  // dialog units
  uint32_t style = 0;

  bool operator==(const ControlResource&) const = default;
};

struct DialogResource {
  int16_t x = 0, y = 0, width = 0, height = 0;  // dialog units
  uint32_t style = 0;
  std::string caption;
  int16_t font_size = 0;
  std::string font_face;
  std::vector<ControlResource> controls;

  bool operator==(const DialogResource&) const = default;
};

enum class ResourceKind { kMenu, kDialog, kAccelerators };

struct NamedResource {
  ResourceKind kind;
  int number;

  bool operator==(const NamedResource&) const = default;
};

// A number that the script and the program's code share, under one name.
struct ConstantResource {
  std::string name;
  uint16_t value = 0;

  bool operator==(const ConstantResource&) const = default;
};

struct ResourceScript {
  std::map<std::string, NamedResource> names;
  std::vector<ConstantResource> constants;  // in the order defined
  std::map<int, MenuResource> menus;
  std::map<int, DialogResource> dialogs;
  std::map<int, std::vector<AcceleratorResource>> accelerators;

  const MenuResource* Menu(const std::string& name) const;
  const DialogResource* Dialog(const std::string& name) const;
  const std::vector<AcceleratorResource>* AcceleratorTable(const std::string& name) const;

  bool operator==(const ResourceScript&) const = default;
};

// The style names a script may use, with their values.
const std::map<std::string, uint32_t>& ResourceStyleNames();

// Parses a script; on failure returns nothing and sets `error` to
// "line N: message".
std::optional<ResourceScript> ParseResourceScript(const std::string& text, std::string& error);

// The generated source of a program registers its script here.
void RegisterResourceScript(const char* text);
// All registered scripts, parsed (empty when the program carries none).
const std::vector<ResourceScript>& RegisteredResources();

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_RESOURCES_H_
