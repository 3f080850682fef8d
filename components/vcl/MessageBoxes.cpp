/*
 * A global pointer picks the boxes in force; each guard restores the one before it, so guards end
 * innermost first.
 */
#include "vcl/MessageBoxes.h"

namespace vcl {
namespace {
MessageBoxes* current = nullptr;
}  // namespace

MessageBoxes& CurrentMessageBoxes() { return current ? *current : backend::SystemMessageBoxes(); }

ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxes& boxes) : previous_(current) {
  current = &boxes;
}

ScopedMessageBoxes::~ScopedMessageBoxes() { current = previous_; }

}  // namespace vcl
