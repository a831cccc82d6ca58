// The scripted dialog toolkit: a test says beforehand what the user will do, the toolkit plays it
// against the shown form with the keyboard rules of a dialog, and records what it showed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/portable/seams/toolkit.h"

namespace scripted {

enum class Key {
  Enter,
  Escape,
  Space,
  Tab,
  ShiftTab,
  Left,
  Right,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End
};

// Forgets the script and the record, and makes the scripted toolkit the current one.
void Reset();

// The user's actions, played in order by the next modal shows.
void Click(const std::string& control);
// Two presses in quick succession: a push button takes each as a click, a label only the first.
void DoubleClick(const std::string& control);
void ClickArrow(const std::string& scrollBar, bool towardsMaximum);
void ClickTrough(const std::string& scrollBar, bool towardsMaximum);
void DragThumb(const std::string& scrollBar, std::int16_t value);
void PressKey(Key key);
void PressAltKey(char letter);
void ClickCloseBox();

struct ShownForm {
  platform::FormDescription form;
  platform::HWND owner{};
  platform::HWND handle{};
  bool modal = false;
  // Scroll bar values when the form became visible, after its load handler.
  std::map<std::string, std::int16_t> valuesWhenShown;
  // The focused control when the form became visible, then after each action it played.
  std::vector<std::string> focus;
  int actionsPlayed = 0;
  bool unloaded = false;  // false: the script ran out while the form was still open
  int saveFailures = 0;   // times the logic told the form that it could not store the choice
};

const std::vector<ShownForm>& Shown();
int ActionsLeft();

std::unique_ptr<platform::portable::Toolkit> MakeToolkit();

}  // namespace scripted
