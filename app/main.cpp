/*
 * Hands the run to the start-up procedure, then returns 0.
 */
#include "app/start_up.h"

int main() {
  MainProc::Main();
  return 0;
}
