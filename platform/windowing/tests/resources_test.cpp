// The resource script parser (resources.cpp) that the build-time generator
// runs: text in, resources or a line's error out, with no window involved.
#include <gtest/gtest.h>

#include "resources.h"
#include "tessary/windowing.h"

using namespace tessary::windowing;

namespace {

// Passes whole scripts as text to ParseResourceScript and checks either the resources it returns
// or the error it writes. Two tests read well-formed scripts and look resources up by the names in
// the name table; the table of bad scripts then holds one mistake per entry. No run has to be
// started first, as neither windows nor the message log take part.
TEST(ResourceScript, ReadsMenusDialogsAndAccelerators) {
  // The name table stands before the resources it refers to, so the parser has to accept numbers
  // that are defined only further down.
  const char* text = R"rc(
NAMETABLE
BEGIN
  "M" MENU 1
  "D" DIALOG 2
  "A" ACCELERATORS 3
END
MENU 1
BEGIN
  POPUP "&Options"
  BEGIN
    MENUITEM "&Shrinkage (Alt-S)", 201, CHECKED
    MENUITEM "Say \"hi\"", 7
  END
END
ACCELERATORS 3
BEGIN
  "x", 501, ALT
  "q", 9
END
DIALOG 2, 105, 41, 119, 57
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION
CAPTION "TessaryW"
BEGIN
  CTEXT "Mid", 601, 5, 56, 132, 10, WS_CHILD | WS_VISIBLE | WS_GROUP
  BLACKFRAME 403, 15, 20, 90, 8
END
)rc";
  std::string error;
  auto script = ParseResourceScript(text, error);
  // On failure this stops the test and prints the parser's message, so the lookups below never go
  // through an empty result.
  ASSERT_TRUE(script) << error;
  const MenuResource* menu = script->Menu("M");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->popups.size(), 1u);
  EXPECT_EQ(menu->popups[0].items[0].command, 201);
  EXPECT_TRUE(menu->popups[0].items[0].checked);
  // The script holds a backslash before each inner quote, and the parser drops it from the stored
  // text.
  EXPECT_EQ(menu->popups[0].items[1].text, "Say \"hi\"");
  EXPECT_FALSE(menu->popups[0].items[1].checked);
  const auto* table = script->AcceleratorTable("A");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ((*table)[0].character, 'x');
  EXPECT_TRUE((*table)[0].alt);
  // The second key has no ALT after its command, which leaves the flag off.
  EXPECT_FALSE((*table)[1].alt);
  const DialogResource* dialog = script->Dialog("D");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->x, 105);
  EXPECT_EQ(dialog->height, 57);
  EXPECT_EQ(dialog->style, WS_POPUP | WS_VISIBLE | WS_CAPTION);
  EXPECT_EQ(dialog->caption, "TessaryW");
  ASSERT_EQ(dialog->controls.size(), 2u);
  EXPECT_EQ(dialog->controls[0].kind, ControlKind::kCentredText);
  EXPECT_EQ(dialog->controls[1].kind, ControlKind::kBlackFrame);
  // This control gives no style in the script, so it gets WS_CHILD | WS_VISIBLE by default.
  EXPECT_EQ(dialog->controls[1].style, WS_CHILD | WS_VISIBLE);
  // Lookup goes by kind as well as name: "D" exists, but as a dialog, so asking for a menu gives
  // null.
  EXPECT_EQ(script->Menu("D"), nullptr);
  EXPECT_EQ(script->Dialog("nothing"), nullptr);
}

// Constants are replaced by their values wherever a number may stand, including resource numbers,
// commands, control ids and positions. They are also kept in the order of the script, and text
// after # is ignored.
TEST(ResourceScript, ConstantsStandForTheirNumbersAndKeepTheirOrder) {
  const char* text = R"rc(
CONSTANTS
BEGIN
  ID_SHRINK 201   # a menu item
  ID_FRAME 65535
  ID_ZERO 0
END
NAMETABLE
BEGIN
  "M" MENU ID_ZERO
  "D" DIALOG 2
END
MENU ID_ZERO
BEGIN
  POPUP "&Options"
  BEGIN
    MENUITEM "&Shrinkage", ID_SHRINK, CHECKED
  END
END
DIALOG 2, 0, 0, 10, 10
BEGIN
  BLACKFRAME ID_SHRINK, ID_ZERO, 1, 2, 3
END
)rc";
  std::string error;
  auto script = ParseResourceScript(text, error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->constants.size(), 3u);
  EXPECT_EQ(script->constants[0].name, "ID_SHRINK");
  EXPECT_EQ(script->constants[0].value, 201);
  EXPECT_EQ(script->constants[1].name, "ID_FRAME");
  // The largest value accepted. It would read as -1 if it were held in a signed 16-bit field.
  EXPECT_EQ(script->constants[1].value, 65535);
  EXPECT_EQ(script->constants[2].value, 0);
  ASSERT_NE(script->Menu("M"), nullptr);
  EXPECT_EQ(script->Menu("M")->popups[0].items[0].command, 201);
  ASSERT_NE(script->Dialog("D"), nullptr);
  // The frame's arguments are its id and then its position, so ID_SHRINK gives id 201 and ID_ZERO
  // gives x = 0.
  EXPECT_EQ(script->Dialog("D")->controls[0].id, 201);
  EXPECT_EQ(script->Dialog("D")->controls[0].x, 0);
}

struct BadScript {
  const char* name;
  const char* text;
  // Compared as a substring, so an entry may leave out the line number or the rest of the message.
  const char* message;
};

class BadScriptTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, IsRejectedWithLineAndReason) {
  std::string error;
  EXPECT_FALSE(ParseResourceScript(GetParam().text, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BadScriptTest,
    ::testing::Values(
        BadScript{"NameWithoutResource", "NAMETABLE\nBEGIN\n\"X\" MENU 4\nEND\n",
                  "line 3: \"X\" names a resource"},
        BadScript{"NameTwice", "NAMETABLE\nBEGIN\n\"X\" MENU 1\n\"X\" MENU 1\nEND\n",
                  "given twice"},
        BadScript{"UnknownStyle", "DIALOG 1, 0, 0, 1, 1\nSTYLE WS_FANCY\nBEGIN\nEND\n",
                  "line 2: unknown style 'WS_FANCY'"},
        BadScript{"UnterminatedString", "MENU 1\nBEGIN\nPOPUP \"open\nEND\n",
                  "line 3: unterminated string"},
        BadScript{"LongAcceleratorKey", "ACCELERATORS 1\nBEGIN\n\"xy\", 5\nEND\n", "one character"},
        BadScript{"MissingComma", "MENU 1\nBEGIN\nPOPUP \"P\"\nBEGIN\nMENUITEM \"I\" 5\nEND\nEND\n",
                  "line 5: expected ','"},
        BadScript{"UnknownControl", "DIALOG 1, 0, 0, 1, 1\nBEGIN\nEDITTEXT 1, 0, 0, 1, 1\nEND\n",
                  "unknown control 'EDITTEXT'"},
        BadScript{"UnknownConstant",
                  "MENU 1\nBEGIN\nPOPUP \"P\"\nBEGIN\nMENUITEM \"I\", ID_I\nEND\nEND\n",
                  "line 5: unknown constant 'ID_I'"},
        BadScript{"ConstantTwice", "CONSTANTS\nBEGIN\nID_A 1\nID_A 2\nEND\n",
                  "line 4: constant 'ID_A' defined twice"},
        BadScript{"ConstantBelowZero", "CONSTANTS\nBEGIN\nID_A -1\nEND\n",
                  "line 3: constant out of range"},
        BadScript{"ConstantBeyondSixteenBits", "CONSTANTS\nBEGIN\nID_A 65536\nEND\n",
                  "line 3: constant out of range"},
        BadScript{"ConstantUsedBeforeDefined",
                  "ACCELERATORS 1\nBEGIN\n\"x\", ID_X\nEND\nCONSTANTS\nBEGIN\nID_X 5\nEND\n",
                  "line 3: unknown constant 'ID_X'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
