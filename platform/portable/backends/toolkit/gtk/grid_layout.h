// The form's arrangement as a grid: every left, right, top and bottom edge of a control (and
// the client area's) is a grid line, and each control covers the cells between its own edges.
// Cells of controls that did not overlap on the form never overlap in the grid, their order
// across and down is kept, and each track is at least as wide as on the form, so a control may
// grow to its natural size without covering another or cutting its text.
#pragma once

#include <vector>

#include "platform/dialog.h"

namespace gtk_toolkit {

struct GridCell {
  int column = 0;
  int row = 0;
  int columns = 1;
  int rows = 1;
};

struct GridLayout {
  std::vector<int> columnEdges;  // twips, ascending; track i lies between edges i and i + 1
  std::vector<int> rowEdges;
  std::vector<GridCell> cells;  // one per control, in the form's order
};

GridLayout LayOutGrid(const platform::FormDescription& form);

// The tracks' sizes in pixels: each edge rounded to the nearest pixel, so that the tracks add up
// to the form's size in pixels.
std::vector<int> TrackPixels(const std::vector<int>& edges, double twipsPerPixel);

}  // namespace gtk_toolkit
