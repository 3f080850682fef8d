// The writer makes Jet 4 files only; everything it knows of their layout is
// in jet/Format.h.
#pragma once

#include "jet/Format.h"

namespace jet::writer {
inline constexpr const Format& kFormat = Jet4Format();
}  // namespace jet::writer
