#include "IndexCheck.h"

namespace jet {

void CheckIndexes(const TableCheckContext& /*table*/, CheckReport& /*report*/) {}

}  // namespace jet
