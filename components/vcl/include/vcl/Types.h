#pragma once

// Small value types the component classes and their back ends share.

namespace vcl {

// A rectangle as left, top, width and height in pixels.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Where a form goes when first shown: centred on the desktop (all monitors
// together), on its own screen, or over its owner.
enum class Placement { DesktopCentre, ScreenCentre, OwnerCentre };

// Keys a test or tool may type into a form, as the keyboard does.
enum class TKey { Tab, ShiftTab, Enter, Escape };

// How a modal run ended.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

}  // namespace vcl
