#pragma once

// Outer sizes and placement of top-level Qt windows.

#include <QWidget>

#include "vcl/Types.h"

namespace vcl::qt {

// Gives `form` an outer size (frame included) of `width` x `height` and places it
// the first time it is shown. The frame's extent is known only once a window
// manager has framed the window, so the size is corrected when it becomes known.
void SetOuterGeometry(QWidget& form, int width, int height, Placement placement);

// Centres `window` on its screen, frame included, the first time it is shown.
void CentreOnScreen(QWidget& window);

}  // namespace vcl::qt
