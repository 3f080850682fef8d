#include <string>
#include <utility>

#include "winapi/FileSystem.h"

namespace winapi::fs {

namespace {
thread_local std::string lastFailure;
}  // namespace

std::string LastEditFailure() { return lastFailure; }

bool Refuse(std::string why) {
  lastFailure = std::move(why);
  return false;
}

// EditFile clears the reason as it starts, through this.
void ForgetEditFailure() { lastFailure.clear(); }

}  // namespace winapi::fs
