#pragma once

#include <QByteArray>

#include "PlotData.h"

namespace enclave::batch {

// The width of a plot in SVG's pixels (96 to the inch): 7 in, a two-column paper's full width.
// Its height follows its rows of charts, 2.25 in each, and its legend.
inline constexpr int kPlotWidth = 672;

// Draws Plot with Qt Charts, one chart per measure side by side, lettered a, b, c..., under one
// legend, as an SVG document kPlotWidth wide (its text kept as text) or a PNG image of the same
// layout at 300 dots per inch. Needs no display: when the program has no
// application object yet, one is made for the drawing on the offscreen platform (unless
// QT_QPA_PLATFORM names another). Throws TPlotError when the drawing cannot be encoded.
QByteArray RenderPlot(const TPlot& Plot, TPlotFormat Format);

}  // namespace enclave::batch
