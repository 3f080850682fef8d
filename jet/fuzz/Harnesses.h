#pragma once

// The engine's fuzz harnesses. Each takes one input and returns 0; a fault
// of the engine (a crash, a sanitizer report, an exception other than
// jet::Error, a broken promise) aborts. Built with libFuzzer as programs of
// their own (fuzz.sh), and linked into a test that replays kept inputs.

#include <cstddef>
#include <cstdint>

namespace jet::fuzz {

// The input is a database file: open it in memory, list it, clear up to four
// of its tables. A refused clear must leave the file as it was, and no clear
// may leave a journal behind.
int OpenAndClear(const std::uint8_t* data, std::size_t size);

// The input is a journal found beside a database. Its first byte chooses
// whether the harness first makes the checksums right (so that the entries
// behind them are reached), plants a link, FIFO or folder in the journal's
// place, puts another database of the same size in place of the one the
// journal was made for, and makes the database read-only. Recovery must roll
// back, discard or refuse, never write the header page or outside the
// database, and never leave it changed when it refuses.
int RecoverJournal(const std::uint8_t* data, std::size_t size);

// The input is a database file: check it. The check may find problems or
// refuse the file, but never change it, leave a file beside it or report
// more than a few lines of a kind.
int Check(const std::uint8_t* data, std::size_t size);

// The input is a database file: a dry run of the repair, then the repair.
// Each either leaves the file byte for byte as it was (it was sound, the
// repair refused, or threw jet::Error), or repairs it into a file the check
// finds sound; neither leaves a journal, and the dry run writes nothing and
// foretells a sound file and a refusal.
int Repair(const std::uint8_t* data, std::size_t size);

}  // namespace jet::fuzz
