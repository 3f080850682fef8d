#include "PairedSuite.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "Files.h"
#include "Process.h"
#include "Trace.h"

namespace bench {

namespace {

// Repetitions inside one child process, for the operations that take
// microseconds: their times are taken inside the child, so the process's
// start is not among them.
constexpr int kOpenRepetitions = 100;
constexpr int kLoadRepetitions = 100;
constexpr int kSaveRepetitions = 20;

struct ChildRun {
  std::vector<double> seconds;
  std::int64_t rows = -1;
};

ChildRun ParseChild(const std::string& output) {
  ChildRun run;
  std::istringstream in(output);
  std::string key;
  while (in >> key) {
    if (key == "seconds") {
      double s = 0;
      in >> s;
      run.seconds.push_back(s);
    } else if (key == "rows") {
      in >> run.rows;
    } else {
      throw std::runtime_error("tarvex-bench-child printed " + key);
    }
  }
  if (run.seconds.empty()) throw std::runtime_error("tarvex-bench-child printed no time: " + output);
  return run;
}

// What one child run needs: its arguments after the program, and the files
// to put in place before it and to clean up after it.
struct Step {
  std::string command;  // of tarvex-bench-child
  std::string path;
  int repetitions = 1;  // in a timed run; a counted run does one
  std::function<void()> prepare;
  std::function<void()> clean;
  std::int64_t expected_rows = -1;  // for a clear
};

void Check(const ChildRun& run, const Step& step) {
  if (step.expected_rows >= 0 && run.rows != step.expected_rows) {
    throw std::runtime_error("the clear deleted " + std::to_string(run.rows) + " rows, not " +
                             std::to_string(step.expected_rows));
  }
}

void Count(const std::string& child, const Step& step, const PairedOptions& options, PairedSide& side, bool first) {
  if (step.prepare) step.prepare();
  const Traced t = RunTraced({child, step.command, step.path, "1"}, options.scratch + "/trace.txt");
  if (step.clean) step.clean();
  Check(ParseChild(t.output), step);
  if (first) {
    side.calls = t.calls;
  } else if (!(t.calls == side.calls)) {
    side.steady = false;
  }
}

void Time(const std::string& child, const Step& step, PairedSide& side) {
  if (step.prepare) step.prepare();
  const ProcessResult p =
      RunProcess({child, step.command, step.path, std::to_string(step.repetitions)}, Output::kCapture);
  if (step.clean) step.clean();
  const ChildRun run = ParseChild(p.output);
  Check(run, step);
  side.seconds.insert(side.seconds.end(), run.seconds.begin(), run.seconds.end());
}

PairedCase Pair(const std::string& operation, const Step& step, const PairedOptions& options) {
  std::cerr << "  paired: " << operation << " ...\n";
  PairedCase c;
  c.operation = operation;
  for (int i = 0; i < options.counting_runs; ++i) {
    Count(options.base_child, step, options, c.base, i == 0);
    Count(options.current_child, step, options, c.current, i == 0);
  }
  for (int i = 0; i < options.runs; ++i) {
    Time(options.base_child, step, c.base);
    Time(options.current_child, step, c.current);
  }
  return c;
}

std::string RoomsLabel(int rows) {
  if (rows % 1000000 == 0) return std::to_string(rows / 1000000) + " M";
  if (rows % 1000 == 0) return std::to_string(rows / 1000) + " k";
  return std::to_string(rows);
}

}  // namespace

PairedCase PairClear(const std::string& database, int rows, bool memos, const PairedOptions& options) {
  const std::string work = options.scratch + "/paired.mdb";
  Step step;
  step.command = "clear";
  step.path = work;
  step.expected_rows = rows;
  // As for the clears beside the copies: a fresh copy, flushed, its pages
  // in the cache and clean, and nothing else waiting to be written back.
  step.prepare = [&] {
    CopySynced(database, work);
    SyncFileSystem(options.scratch);
  };
  step.clean = [&] {
    std::filesystem::remove(work);
    std::filesystem::remove(work + "-undo");
  };
  return Pair("clear " + RoomsLabel(rows) + " rooms" + (memos ? " with memos" : ""), step, options);
}

PairedCase PairOpen(const std::string& label, const std::string& database, const PairedOptions& options) {
  Step step;
  step.command = "open";
  step.path = database;
  step.repetitions = kOpenRepetitions;
  return Pair("open " + label, step, options);
}

std::vector<PairedCase> PairSettings(const std::string& seed, const PairedOptions& options) {
  const std::string ini = options.scratch + "/paired/Option.ini";
  std::filesystem::create_directories(options.scratch + "/paired");
  Step save;
  save.prepare = [&] {
    CopySynced(seed, ini);
    SyncFileSystem(options.scratch);
  };
  save.clean = [&] { std::filesystem::remove(ini); };
  Step load = save;
  save.command = "save";
  save.path = ini;
  save.repetitions = kSaveRepetitions;
  load.command = "load";
  load.path = ini;
  load.repetitions = kLoadRepetitions;
  std::vector<PairedCase> cases;
  cases.push_back(Pair("save the settings (SaveOptions)", save, options));
  cases.push_back(Pair("load the settings (LoadOptions)", load, options));
  std::filesystem::remove_all(options.scratch + "/paired");
  return cases;
}

std::string CurrentChildPath() {
  return (std::filesystem::path(SelfPath()).parent_path() / "tarvex-bench-child").string();
}

}  // namespace bench
