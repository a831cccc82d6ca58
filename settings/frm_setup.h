// The setup dialog: shows the stored block size on a scroll bar and stores the chosen one.
#pragma once

class frmSetup {
 public:
  // Loads the dialog and shows it modally with no owner; returns once it has been unloaded.
  void Show();
};
