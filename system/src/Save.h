#pragma once

// The settings' save as each system does it (SavePosix.cpp, SaveWin32.cpp),
// for the system Env of the same system.

#include <memory>
#include <optional>
#include <string>

#include "system/Env.h"

namespace sys::save {

std::string TargetOf(const std::string& path);
std::unique_ptr<SaveHold> Hold(const std::string& target, Deadline deadline);

#ifdef _WIN32
// The system File over an open handle, which it then owns.
std::unique_ptr<File> OpenedFile(void* handle);
std::optional<std::string> ReadSmallFile(const std::string& path);
// A file (not a folder) with the read-only attribute, from what
// GetFileAttributesW gave: it binds every program, administrators included.
bool ReadOnlyFile(unsigned long attributes);
#else
// The system File over an open descriptor, which it then owns; and the
// descriptor of a File made so.
std::unique_ptr<File> OpenedFile(int fd);
int DescriptorOf(File& file);
// No write permission bit at all: read-only for everyone, the superuser
// included, as Windows' read-only attribute binds administrators.
bool WithoutWriteBits(unsigned mode);
#endif

}  // namespace sys::save
