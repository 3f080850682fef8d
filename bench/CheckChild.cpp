/*
 * Runs the engine's whole-file check through a CountingEnv and prints the problem count, the live
 * rows and the read and write totals of the database and of all other files together, one "name
 * value" pair a line. ParseCheckCounts turns that text back into CheckCounts, so the names printed
 * here and the names it looks up must stay the same.
 */
#include "CheckChild.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "jet/Check.h"

namespace bench {

int RunCheckChild(const std::string& path, std::ostream& out) {
  CountingEnv env(*sys::Env::Default());
  const jet::CheckResult result = jet::CheckDatabase(path, {}, &env);
  const IoTotals database = env.Of(path);
  // AllBut sums every opened path except this one, so any other file the check touched shows up
  // here.
  const IoTotals others = env.AllBut(path);
  out << "problems " << result.report.total() << "\n"
      << "rows " << result.summary.live_rows << "\n"
      << "database.reads " << database.reads << "\n"
      << "database.bytes_read " << database.bytes_read << "\n"
      << "database.bytes_written " << database.bytes_written << "\n"
      << "others.bytes_read " << others.bytes_read << "\n"
      << "others.bytes_written " << others.bytes_written << "\n";
  return 0;
}

CheckCounts ParseCheckCounts(const std::string& text) {
  std::map<std::string, std::uint64_t> values;
  std::istringstream in(text);
  std::string name;
  std::uint64_t value = 0;
  while (in >> name >> value) values[name] = value;
  // A repeated name keeps its last value, and a name missing from the text throws rather than
  // reading as zero.
  const auto get = [&](const std::string& key) {
    const auto it = values.find(key);
    if (it == values.end()) throw std::runtime_error("check-child did not report " + key);
    return it->second;
  };
  CheckCounts counts;
  counts.problems = get("problems");
  counts.rows = static_cast<std::int64_t>(get("rows"));
  counts.database.reads = get("database.reads");
  counts.database.bytes_read = get("database.bytes_read");
  counts.database.bytes_written = get("database.bytes_written");
  counts.others.bytes_read = get("others.bytes_read");
  counts.others.bytes_written = get("others.bytes_written");
  return counts;
}

}  // namespace bench
