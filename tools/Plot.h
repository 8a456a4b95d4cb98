#pragma once

#include <QByteArray>

#include "PlotData.h"

namespace enclave::batch {

// The size of a plot, in pixels.
inline constexpr int kPlotWidth = 800;
inline constexpr int kPlotHeight = 500;

// Draws Plot with Qt Charts, one chart per measure side by side, as an SVG document or a PNG
// image of kPlotWidth x kPlotHeight pixels. Needs no display: when the program has no
// application object yet, one is made for the drawing on the offscreen platform (unless
// QT_QPA_PLATFORM names another). Throws TPlotError when the drawing cannot be encoded.
QByteArray RenderPlot(const TPlot& Plot, TPlotFormat Format);

}  // namespace enclave::batch
