// The setup dialog: shows the stored block size on a scroll bar and stores the chosen one.
#pragma once

#include "platform/dialog.h"

class frmSetup {
 public:
  // Loads the dialog and shows it modally with no owner; returns once it has been unloaded.
  void Show();

 private:
  void Form_Load();
  void cmdOk_Click();
  void cmdCancel_Click();
  void lblURL_Click();
  void SaveSettings();

  // The shown form, while a handler runs.
  platform::DialogForm* form_ = nullptr;
};
