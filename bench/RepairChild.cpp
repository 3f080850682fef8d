/*
 * Runs the engine's repair through a CountingEnv and prints the outcome as a word, the problem
 * count before repair, the number of actions, five counters each for the database and for all
 * other files, the folder flushes and the total flush time in whole microseconds.
 * ParseRepairCounts reads this back, keeping the outcome as a string and every other value as an
 * unsigned integer.
 */
#include "RepairChild.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "jet/Repair.h"

namespace bench {

namespace {

const char* OutcomeName(jet::RepairResult::Outcome outcome) {
  switch (outcome) {
    case jet::RepairResult::Outcome::kSound: return "sound";
    case jet::RepairResult::Outcome::kRepaired: return "repaired";
    case jet::RepairResult::Outcome::kWouldRepair: return "would-repair";
    // Any outcome other than the three named ones prints as refused.
    default: return "refused";
  }
}

void Print(std::ostream& out, const std::string& prefix, const IoTotals& io) {
  out << prefix << ".reads " << io.reads << "\n"
      << prefix << ".bytes_read " << io.bytes_read << "\n"
      << prefix << ".bytes_written " << io.bytes_written << "\n"
      << prefix << ".blocks_written " << io.blocks_written << "\n"
      << prefix << ".syncs " << io.syncs << "\n";
}

}  // namespace

int RunRepairChild(const std::string& path, std::ostream& out) {
  CountingEnv env(*sys::Env::Default());
  const jet::RepairResult result = jet::RepairDatabase(path, {}, &env);
  out << "outcome " << OutcomeName(result.outcome) << "\n"
      << "problems_before " << result.before.report.total() << "\n"
      << "actions " << result.actions.size() << "\n";
  Print(out, "database", env.Of(path));
  Print(out, "others", env.AllBut(path));
  out << "folder_syncs " << env.folder_syncs() << "\n";
  // As with the clear, the seconds are truncated to microseconds: 0.0020009 s prints as 2000.
  const double sync_seconds = env.Of(path).sync_seconds + env.AllBut(path).sync_seconds + env.folder_sync_seconds();
  out << "sync_microseconds " << static_cast<std::uint64_t>(sync_seconds * 1e6) << "\n";
  return 0;
}

RepairCounts ParseRepairCounts(const std::string& text) {
  RepairCounts counts;
  std::map<std::string, std::uint64_t> values;
  std::istringstream in(text);
  std::string name;
  std::string value;
  // Values are read as strings because the outcome's value is a word. stoull throws on any other
  // value that is not a number.
  while (in >> name >> value) {
    if (name == "outcome") {
      counts.outcome = value;
    } else {
      values[name] = std::stoull(value);
    }
  }
  const auto get = [&](const std::string& key) {
    const auto it = values.find(key);
    if (it == values.end()) throw std::runtime_error("repair-child did not report " + key);
    return it->second;
  };
  // take reads the same five counters that Print writes. IoTotals::writes is not printed, so it
  // stays zero in the result.
  const auto take = [&](const std::string& prefix) {
    IoTotals io;
    io.reads = get(prefix + ".reads");
    io.bytes_read = get(prefix + ".bytes_read");
    io.bytes_written = get(prefix + ".bytes_written");
    io.blocks_written = get(prefix + ".blocks_written");
    io.syncs = get(prefix + ".syncs");
    return io;
  };
  // outcome never goes into values, so it is checked here. It is empty only if no outcome line
  // appeared.
  if (counts.outcome.empty()) throw std::runtime_error("repair-child did not report its outcome");
  counts.problems_before = get("problems_before");
  counts.actions = get("actions");
  counts.database = take("database");
  counts.others = take("others");
  counts.folder_syncs = get("folder_syncs");
  counts.sync_seconds = static_cast<double>(get("sync_microseconds")) / 1e6;
  return counts;
}

}  // namespace bench
