#include "ModuleList.h"

#include <exception>
#include <string>

#include "rtl/SysUtils.h"

namespace shell {
namespace {

std::uintptr_t AddressOf(const std::function<void()>& step) {
  if (const auto* function = step.target<void (*)()>()) {
    return reinterpret_cast<std::uintptr_t>(*function);
  }
  return reinterpret_cast<std::uintptr_t>(&step);
}

}  // namespace

// The text of the error being handled.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const rtl::Exception& error) {
    // Support reads this: the detail (the whole path, in the user's language)
    // where the error has one.
    return error.Detail().empty() ? error.what() : error.Detail();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

void ModuleList::Initialize() {
  for (const Module& module : modules_) {
    ++begun_;
    if (!module.initialization) continue;
    try {
      module.initialization();
    } catch (...) {
      failureAddress_ = AddressOf(module.initialization);
      // The start-up error is the one reported; a shutdown step that fails on
      // the way out is only told to support.
      try {
        Finalize();
      } catch (...) {
        rtl::ReportToSupport("Tarvex: shutdown failed: " + CurrentErrorText());
      }
      throw;
    }
  }
}

void ModuleList::Finalize() {
  std::exception_ptr first;
  while (begun_ > 0) {
    const Module& module = modules_[--begun_];
    if (!module.finalization) continue;
    try {
      module.finalization();
    } catch (...) {
      if (first) {
        rtl::ReportToSupport("Tarvex: shutdown failed: " + CurrentErrorText());
        continue;
      }
      first = std::current_exception();
      if (failureAddress_ == 0) failureAddress_ = AddressOf(module.finalization);
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace shell
