#include <string>
#include <utility>

#include "winapi/FileSystem.h"

namespace winapi::fs {

namespace {
thread_local std::optional<sys::Error> lastFailure;
}  // namespace

std::string LastEditFailure() { return lastFailure ? lastFailure->what() : std::string(); }

std::optional<sys::Error> LastEditError() { return lastFailure; }

bool Refuse(const sys::Error& why) {
  lastFailure = why;
  return false;
}

// EditFile clears the reason as it starts, through this.
void ForgetEditFailure() { lastFailure.reset(); }

}  // namespace winapi::fs
