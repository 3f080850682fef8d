#pragma once

#include "Catalog.h"
#include "Header.h"
#include "Pager.h"
#include "system/Env.h"

namespace jet {

// Everything a statement needs, read afresh from the file each time: another
// program may have changed it since the last statement.
struct Snapshot {
  explicit Snapshot(sys::File& file)
      : header(ReadHeader(file)),
        pager(file, *header.format, PageCodec(header.encoding_key), header.page_count),
        catalog(Catalog::Read(pager)) {}

  HeaderInfo header;
  Pager pager;
  Catalog catalog;
};

}  // namespace jet
