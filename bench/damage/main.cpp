// tarvex-bench-damage FILE [CHANGES]: damages T_Room of FILE in place as
// power cuts in Jet's own writes would, for the benchmark of the repair.
// CHANGES rows (default 400) are deleted and as many have their lock number
// changed, spread over the table, each change written as Jet writes it
// (jet/tests/PowerCut.h) but with some of its pages lost on purpose: every
// other delete and every other update loses its index pages (entries left
// naming deleted rows, keys under a row's old value), the others their data
// page (rows missing from every index, entries under a key the row does not
// hold), and none writes the table definition (the stored row count stays as
// it was). Every index of the table is then damaged in a few hundred
// places. Not flushed after each change: nothing here needs to survive a crash.

#include <exception>
#include <iostream>
#include <string>

#include "PowerCut.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: tarvex-bench-damage FILE [CHANGES]\n";
    return 2;
  }
  try {
    const int changes = argc == 3 ? std::stoi(argv[2]) : 400;
    jet::test::RowChanges damage;
    damage.deletes = changes;
    damage.inserts = 0;
    damage.updates = changes;
    damage.flush_each = false;
    damage.keep = [](const jet::test::PageWrite& write) {
      using Part = jet::test::PageWrite::Part;
      if (write.part == Part::kDefinition) return false;
      // Deletes and updates alternate; every other one of each kind loses its data page.
      return (write.part == Part::kData) == (write.change / 2 % 2 == 0);
    };
    const jet::test::ChangesMade made = jet::test::ChangeRowsInPlace(*sys::Env::Default(), argv[1], damage);
    std::cout << "deleted " << made.deleted << "\nupdated " << made.updated << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tarvex-bench-damage: " << e.what() << "\n";
    return 1;
  }
}
