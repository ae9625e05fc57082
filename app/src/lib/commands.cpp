#include "lib/router.h"

namespace pelmoran {

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> t;
    // Each subsystem appends its commands here as it lands.
    return t;
  }();
  return table;
}

}  // namespace pelmoran
