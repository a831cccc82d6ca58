/*
 * Turns control positions in twips into grid cells, and grid lines into track sizes in pixels.
 * LayOutGrid first gathers the edges of all controls, then looks each control up in the finished
 * lists, since one more edge would shift the indexes.
 */
#include "platform/portable/backends/toolkit/gtk/grid_layout.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace gtk_toolkit {
namespace {

std::vector<int> Edges(std::vector<int> edges) {
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

// Binary search, so the edges must be sorted; LayOutGrid's lookups match exactly because it
// inserted those edges itself.
int IndexOf(const std::vector<int>& edges, int edge) {
  return static_cast<int>(
      std::distance(edges.begin(), std::lower_bound(edges.begin(), edges.end(), edge)));
}

// The tracks from `start` up to `end`; an empty control still takes the track it starts in.
void Span(const std::vector<int>& edges, int start, int end, int& first, int& count) {
  first = IndexOf(edges, start);
  count = std::max(1, IndexOf(edges, end) - first);
  const int tracks = static_cast<int>(edges.size()) - 1;
  // An empty control on the last edge has no track after it: with edges 0, 100, 200 and start 200,
  // first goes from 2 to 1.
  if (first >= tracks) first = std::max(0, tracks - 1);
}

}  // namespace

GridLayout LayOutGrid(const platform::FormDescription& form) {
  std::vector<int> xs{0, form.clientWidth}, ys{0, form.clientHeight};
  for (const auto& control : form.controls) {
    xs.insert(xs.end(), {control.left, control.left + control.width});
    ys.insert(ys.end(), {control.top, control.top + control.height});
  }
  GridLayout layout;
  layout.columnEdges = Edges(std::move(xs));
  layout.rowEdges = Edges(std::move(ys));
  for (const auto& control : form.controls) {
    GridCell cell;
    Span(layout.columnEdges, control.left, control.left + control.width, cell.column, cell.columns);
    Span(layout.rowEdges, control.top, control.top + control.height, cell.row, cell.rows);
    layout.cells.push_back(cell);
  }
  return layout;
}

std::vector<int> TrackPixels(const std::vector<int>& edges, double twipsPerPixel) {
  std::vector<int> tracks;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    // At 15 twips a pixel, edges 0, 20, 40, 60 give tracks 1, 2, 1; rounding widths instead would
    // lose a pixel.
    const double start = std::nearbyint(edges[i] / twipsPerPixel);
    const double end = std::nearbyint(edges[i + 1] / twipsPerPixel);
    tracks.push_back(static_cast<int>(end - start));
  }
  return tracks;
}

}  // namespace gtk_toolkit
