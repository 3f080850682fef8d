#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/Text.h"

namespace jet::tool {

// A subcommand: its arguments after the subcommand's name. Returns the exit
// code; throws jet::Error (or std::exception) for failures.
struct Command {
  std::string_view name;
  sys::Text usage;  // arguments, for the usage text
  sys::Text summary;
  std::size_t min_arguments;
  std::size_t max_arguments;
  std::function<int(std::span<const std::string>, std::ostream&)> run;
};

// The tool's subcommands. Further ones are added here, their usage and
// summary written with Tr like every text a person reads.
const std::vector<Command>& Commands();

int Info(std::span<const std::string> args, std::ostream& out);
int Exec(std::span<const std::string> args, std::ostream& out);
int Undo(std::span<const std::string> args, std::ostream& out);
int Check(std::span<const std::string> args, std::ostream& out);
int Repair(std::span<const std::string> args, std::ostream& out);
int CreateSample(std::span<const std::string> args, std::ostream& out);

// Prints "usage: tarvex-jet NAME ARGS" of the subcommand `name` to stderr.
void PrintCommandUsage(std::string_view name);

// A wrong command line.
class UsageError : public std::exception {};

}  // namespace jet::tool
