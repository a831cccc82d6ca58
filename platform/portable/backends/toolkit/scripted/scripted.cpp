/*
 * Plays queued user actions against a form without any display and records what happened. The free
 * functions append actions to a script in one process-wide State. ShowModal builds a ScriptedForm,
 * runs its load handler, then plays actions from the front of the script until the form unloads or
 * the script is empty. Actions left over stay queued for the next form. The event handlers receive
 * the form itself, so they can set scroll values or unload it in the middle of an action.
 */
#include "platform/portable/backends/toolkit/scripted/scripted.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <variant>

#include "common/dialog_rules.h"

namespace scripted {
namespace {

using platform::ButtonRole;
using platform::ControlDescription;
using platform::ControlKind;

struct ClickAction {
  std::string control;
};
struct DoubleClickAction {
  std::string control;
};
// Here `up` means towards the maximum, which is a step to the right. It is not the Up key, which
// moves towards the minimum.
struct ArrowAction {
  std::string control;
  bool up;
};
struct TroughAction {
  std::string control;
  bool up;
};
struct ThumbAction {
  std::string control;
  std::int16_t value;
};
struct KeyAction {
  Key key;
};
struct AltKeyAction {
  char letter;
};
struct CloseAction {};

using Action = std::variant<ClickAction, DoubleClickAction, ArrowAction, TroughAction, ThumbAction,
                            KeyAction, AltKeyAction, CloseAction>;

// Shared by every ScriptedToolkit. The script is consumed from the front, while the records pile
// up until Reset.
struct State {
  std::deque<Action> script;
  std::vector<ShownForm> shown;
  // Each shown form takes the next number; Reset starts the count again, so handles repeat from
  // one test to the next.
  std::uint32_t nextHandle = 0xD1A00001;
};

State& Current() {
  static State state;
  return state;
}

using dialog_rules::ScrollRequest;
using dialog_rules::TakesFocus;

// One form while it is shown: its scroll values, its focus and whether it was unloaded. It keeps
// references to the description and the events, and its control pointers point into the
// description, so both must outlive it and the list of controls must not change meanwhile.
class ScriptedForm final : public platform::DialogForm {
 public:
  ScriptedForm(const platform::FormDescription& form, const platform::DialogEvents& events,
               platform::HWND handle)
      : form_(form), events_(events), handle_(handle) {
    for (const auto& control : form_.controls)
      if (control.kind == ControlKind::HorizontalScrollBar)
        values_[control.name] = control.scroll.value;
    tabOrder_ = dialog_rules::TabOrder(form_);
    // With nothing in the tab order the focus stays null and FocusName gives an empty string.
    if (!tabOrder_.empty()) focus_ = tabOrder_.front();
  }

  // A name that is not a scroll bar's gives 0.
  std::int16_t ScrollValue(std::string_view control) const override {
    auto found = values_.find(std::string(control));
    return found == values_.end() ? 0 : found->second;
  }

  // Ignores names that are not a scroll bar's and holds the value within the bar's limits: with
  // limits 1 to 50, setting 80 stores 50.
  void SetScrollValue(std::string_view name, std::int16_t value) override {
    const ControlDescription* control = Find(name);
    if (control == nullptr || control->kind != ControlKind::HorizontalScrollBar) return;
    values_[control->name] = std::clamp(value, control->scroll.minimum, control->scroll.maximum);
  }

  // Only sets a flag. The handler that called it runs to its end, and ShowModal sees the flag
  // before the next action.
  void Unload() override { unloaded_ = true; }
  void SaveFailed() override { ++saveFailures_; }
  platform::HWND Handle() const override { return handle_; }

  bool Unloaded() const { return unloaded_; }
  int SaveFailures() const { return saveFailures_; }
  std::string FocusName() const { return focus_ ? focus_->name : std::string(); }
  const std::map<std::string, std::int16_t>& Values() const { return values_; }

  void Load() {
    if (events_.load) events_.load(*this);
  }

  // The variant's type picks the matching Do overload, so a new kind of action needs an overload
  // of its own to compile.
  void Play(const Action& action) {
    std::visit([this](const auto& a) { Do(a); }, action);
  }

 private:
  const ControlDescription* Find(std::string_view name) const {
    for (const auto& control : form_.controls)
      if (control.name == name) return &control;
    return nullptr;
  }

  // A null control, a control without a handler and an empty handler all do nothing, so callers
  // can pass a lookup's result straight in.
  void Fire(const ControlDescription* control) {
    if (control == nullptr) return;
    auto handler = events_.clicks.find(control->name);
    if (handler != events_.clicks.end() && handler->second) handler->second(*this);
  }

  // A control that cannot take the focus leaves it where it was.
  void Focus(const ControlDescription* control) {
    if (control != nullptr && TakesFocus(*control)) focus_ = control;
  }

  // The common end of arrow, trough, thumb and key actions. Any of them gives the bar the focus,
  // even when the value does not change. Only a thumb action passes `thumb`.
  void Move(const ControlDescription* control, ScrollRequest request, int thumb = 0) {
    if (control == nullptr || control->kind != ControlKind::HorizontalScrollBar) return;
    Focus(control);
    // The entry exists already: the constructor made one for each scroll bar.
    std::int16_t& value = values_[control->name];
    value = dialog_rules::ScrolledValue(control->scroll, value, request, thumb);
  }

  void StepFocus(bool forwards) {
    // Without a next control the focus stays put.
    if (auto* next = dialog_rules::NextInTabOrder(tabOrder_, focus_, forwards)) focus_ = next;
  }

  void Do(const ClickAction& a) {
    const ControlDescription* control = Find(a.control);
    if (control == nullptr) return;
    Focus(control);
    // The focus moves before the handler runs. A click on a scroll bar only focuses it, as its
    // movements are separate actions.
    if (control->kind != ControlKind::HorizontalScrollBar) Fire(control);
  }

  // The second press of a label is a double click, which no form handles.
  void Do(const DoubleClickAction& a) {
    Do(ClickAction{a.control});
    const ControlDescription* control = Find(a.control);
    // A button fires twice unless its first click unloaded the form; a button that closes the form
    // therefore fires once.
    if (control && control->kind == ControlKind::PushButton && !unloaded_) Fire(control);
  }

  void Do(const ArrowAction& a) {
    Move(Find(a.control), a.up ? ScrollRequest::LineRight : ScrollRequest::LineLeft);
  }

  void Do(const TroughAction& a) {
    Move(Find(a.control), a.up ? ScrollRequest::PageRight : ScrollRequest::PageLeft);
  }

  void Do(const ThumbAction& a) { Move(Find(a.control), ScrollRequest::Thumb, a.value); }

  // The switch takes the keys that work for the whole form or a button. The others reach the table
  // below and count only while a scroll bar has the focus.
  void Do(const KeyAction& a) {
    const bool onButton = focus_ && focus_->kind == ControlKind::PushButton;
    const bool onScrollBar = focus_ && focus_->kind == ControlKind::HorizontalScrollBar;
    switch (a.key) {
      case Key::Enter:
        Fire(dialog_rules::EnterTarget(form_, focus_));
        return;
      case Key::Escape:
        // A form without a cancel button ignores Escape, since Fire accepts null.
        Fire(dialog_rules::ButtonWithRole(form_, ButtonRole::Cancel));
        return;
      case Key::Space:
        if (onButton) Fire(focus_);
        return;
      case Key::Tab:
      case Key::ShiftTab:
        StepFocus(a.key == Key::Tab);
        return;
      default:
        break;
    }
    if (!onScrollBar) return;
    static constexpr std::pair<Key, ScrollRequest> kRequests[] = {
        {Key::Left, ScrollRequest::LineLeft},   {Key::Up, ScrollRequest::LineLeft},
        {Key::Right, ScrollRequest::LineRight}, {Key::Down, ScrollRequest::LineRight},
        {Key::PageUp, ScrollRequest::PageLeft}, {Key::PageDown, ScrollRequest::PageRight},
        {Key::Home, ScrollRequest::Home},       {Key::End, ScrollRequest::End},
    };
    for (const auto& [key, request] : kRequests)
      if (key == a.key) Move(focus_, request);
  }

  // A button's access key clicks it; a label's moves the focus on.
  void Do(const AltKeyAction& a) {
    dialog_rules::AccessKeyTarget target = dialog_rules::AccessKeyTargetOf(form_, a.letter);
    // When no control has the letter the target may be null, which Focus and Fire both ignore.
    Focus(target.control);
    if (target.clicks) Fire(target.control);
  }

  // Unloads directly, without running the cancel button's handler.
  void Do(const CloseAction&) { Unload(); }

  const platform::FormDescription& form_;
  const platform::DialogEvents& events_;
  platform::HWND handle_;
  std::map<std::string, std::int16_t> values_;
  std::vector<const ControlDescription*> tabOrder_;
  const ControlDescription* focus_ = nullptr;
  bool unloaded_ = false;
  int saveFailures_ = 0;
};

class ScriptedToolkit final : public platform::portable::Toolkit {
 public:
  bool ShowModal(const platform::FormDescription& form, const platform::DialogEvents& events,
                 platform::HWND owner) override {
    State& state = Current();
    ShownForm record;
    // The form is played from the record's own copy, so the record stays readable after the
    // caller's description is gone.
    record.form = form;
    record.owner = owner;
    record.modal = true;
    record.handle = static_cast<platform::HWND>(state.nextHandle++);
    ScriptedForm shown(record.form, events, record.handle);
    // Runs before the first values and focus are recorded, so these show what the load handler
    // set. If that handler unloads the form, no action is taken from the script.
    shown.Load();
    record.valuesWhenShown = shown.Values();
    record.focus.push_back(shown.FocusName());
    while (!shown.Unloaded() && !state.script.empty()) {
      // Copied and removed before it is played, because a handler may show another form, whose
      // loop then goes on with the same script. The inner form's record is stored before the outer
      // one's.
      Action action = state.script.front();
      state.script.pop_front();
      shown.Play(action);
      ++record.actionsPlayed;
      // Together with the entry made before the loop, `focus` has one name more than
      // actionsPlayed: three actions give four names.
      record.focus.push_back(shown.FocusName());
    }
    record.unloaded = shown.Unloaded();
    record.saveFailures = shown.SaveFailures();
    // The form object refers to record.form, so it must not be used after this move.
    state.shown.push_back(std::move(record));
    // True even when the script ran out with the form still open; the record's `unloaded` tells
    // the two apart.
    return true;
  }
};

void Add(Action action) {
  Current().script.push_back(std::move(action));
}

}  // namespace

void Reset() {
  Current() = State{};
  platform::portable::InstallToolkit(MakeToolkit());
}

void Click(const std::string& control) {
  Add(ClickAction{control});
}
void DoubleClick(const std::string& control) {
  Add(DoubleClickAction{control});
}
void ClickArrow(const std::string& scrollBar, bool towardsMaximum) {
  Add(ArrowAction{scrollBar, towardsMaximum});
}
void ClickTrough(const std::string& scrollBar, bool towardsMaximum) {
  Add(TroughAction{scrollBar, towardsMaximum});
}
void DragThumb(const std::string& scrollBar, std::int16_t value) {
  Add(ThumbAction{scrollBar, value});
}
void PressKey(Key key) {
  Add(KeyAction{key});
}
void PressAltKey(char letter) {
  Add(AltKeyAction{letter});
}
void ClickCloseBox() {
  Add(CloseAction{});
}

// A live view, not a copy: later shows add to it and Reset empties it, so don't keep references to
// its elements across either.
const std::vector<ShownForm>& Shown() {
  return Current().shown;
}
// More than 0 after a show means that the form closed before the script was used up.
int ActionsLeft() {
  return static_cast<int>(Current().script.size());
}

std::unique_ptr<platform::portable::Toolkit> MakeToolkit() {
  return std::make_unique<ScriptedToolkit>();
}

}  // namespace scripted
