/*
 * Turns a check's results into the lines that both the check and repair commands print. Where
 * places one problem in the file or a table, and on a page when one is known. Caveats gives the
 * lines that come before an answer, and Notes gives those that come after it, all as Text for the
 * caller to render in a language.
 */
#include "tool/Findings.h"

namespace jet::tool {

using sys::Text;
using sys::Tr;
using sys::TrN;

Text Where(const Problem& p) {
  // An empty table name means the problem belongs to the file as a whole. The page is optional in
  // either case, which gives four wordings.
  if (p.table.empty()) return p.page ? Tr("the file, page %1: %2", *p.page, p.what) : Tr("the file: %1", p.what);
  return p.page ? Tr("table %1, page %2: %3", p.table, *p.page, p.what) : Tr("table %1: %2", p.table, p.what);
}

std::vector<Text> Caveats(const CheckSummary& summary) {
  std::vector<Text> lines;
  if (summary.jet_user_open) {
    lines.push_back(Tr("note: the file is open in a program that uses it through Jet; changes it is making may "
                       "show as problems"));
  }
  // An applied journal replaces the plain mention of a journal beside the file, so at most one of
  // these two lines is given.
  if (summary.journal_applied) {
    lines.push_back(Tr("note: a change was interrupted; the file was checked as it will be once the journal %1 "
                       "puts it back, as the next open does",
                       summary.journal));
  } else if (!summary.journal.empty()) {
    lines.push_back(Tr("note: the journal %1 lies beside the file", summary.journal));
  }
  // Both kinds of record share undo_record, and the flag picks which one it is named as.
  if (summary.undo_record_of_repair) {
    lines.push_back(Tr("note: the record of the last repair lies beside the file: %1", summary.undo_record));
  } else if (!summary.undo_record.empty()) {
    lines.push_back(Tr("note: the record of the last clear lies beside the file: %1", summary.undo_record));
  }
  return lines;
}

std::vector<Text> Notes(const CheckResult& result) {
  std::vector<Text> lines = result.report.notes();
  // Unused pages are reported only when every table was checked and at least one page is unused.
  if (result.summary.all_tables && result.summary.unused_pages > 0) {
    lines.push_back(TrN("note: %1 of %2 pages belongs to no table: space Jet can use again",
                        "note: %1 of %2 pages belong to no table: space Jet can use again",
                        result.summary.unused_pages, result.summary.unused_pages, result.summary.page_count));
  }
  return lines;
}

}  // namespace jet::tool
