#pragma once
#include "base/json.h"

namespace host {
using pelmoran::Json;
}  // namespace host
