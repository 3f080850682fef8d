#pragma once

// The repair of a damaged database: what the rows determine is put right,
// everything else is refused with the file left as it was.
//
// It checks first, with the check's own code (jet/Check.h). A sound file is
// left alone. Otherwise every problem must be one it knows how to put right
// in a table of the user's:
// - a stored row count: set to the live rows;
// - a next autonumber below the values in use: raised above them, never
//   lowered (a lower one would hand out numbers that other records name);
// - an index whose entries disagree with the rows: rebuilt whole from the
//   live rows, in pages the index already has and pages free inside the
//   file, with its usage map, its root and its entry count;
// - a page in use that the file's map of free pages marks free.
// Should any problem be of another kind, nothing is repaired and each is
// named with the reason.
//
// A repair is a change like a clear: refused while a Jet user has the file
// open, all or nothing through the journal, the whole file checked before it
// takes effect (and rolled back unless that check finds nothing), and it
// leaves a record beside the file so that Database::UndoLastClear puts back
// the bytes it replaced.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jet/Check.h"
#include "system/Env.h"
#include "system/Text.h"

namespace jet {

struct RepairProgress {
  enum class Stage {
    kCheck,       // the check before anything is decided
    kRebuild,     // building an index (`index` of `table`)
    kFinalCheck,  // the whole file checked again before the repair takes effect
  };
  Stage stage = Stage::kCheck;
  std::string table;
  std::string index;
  // Pages of the file while checking; indexes rebuilt while rebuilding.
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

struct RepairOptions {
  // Say what would be done, write nothing (not even the roll-back of a
  // journal left by a change that died: it is read through, as the check
  // reads it).
  bool dry_run = false;
  // The repair takes the place of the last clear's record beside the file,
  // so the clear can no longer be undone; without this, a clear that can
  // still be undone refuses the repair (ErrorCode::kClearUndoable).
  bool give_up_clear_undo = false;
  std::function<void(const RepairProgress&)> progress;
};

// One thing the repair did, or would do.
struct RepairAction {
  std::string table;  // empty: the file as a whole
  sys::Text what;     // e.g. "set the stored row count to 1000 (it said 998)"
};

// A problem the repair cannot put right, and why.
struct RepairRefusal {
  Problem problem;
  sys::Text why;
};

struct RepairResult {
  enum class Outcome {
    kSound,        // the check found nothing: nothing written
    kRepaired,     // every problem put right; the check now finds nothing
    kWouldRepair,  // dry run: every problem could be put right; nothing written
    kRefused,      // nothing written: see refusals, or what would have remained
  };
  Outcome outcome = Outcome::kSound;
  CheckResult before;                    // the check that came first
  std::vector<RepairAction> actions;     // done, or (dry run, refused) planned
  std::vector<RepairRefusal> refusals;   // the first few problems it cannot repair
  std::uint64_t refused_total = 0;       // all of them
  // Refused because the file, repaired, would still not be sound: what the
  // check found in it (the repair was rolled back).
  std::optional<CheckReport> would_remain;
  std::string record;  // kRepaired: the record that lets the repair be undone
  // The last clear could be undone before: the repair took the place of its
  // record (a dry run: the repair will refuse unless told to give it up).
  bool clear_undoable = false;
};

// Repairs the database at `path` (above). Throws jet::Error when it cannot
// even try: what CheckDatabase throws for, a file in use (a Jet user, another
// change), read-only, a clear that can still be undone (without the option),
// a failure to read or write. Problems it will not repair are the result's,
// never thrown. `env` is the file system to use (the operating system's when
// null).
RepairResult RepairDatabase(const std::string& path, const RepairOptions& options = {}, sys::Env* env = nullptr);

}  // namespace jet
