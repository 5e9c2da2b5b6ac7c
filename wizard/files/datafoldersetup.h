#pragma once

#include "datafolder.h"

namespace DataFolder {

// Creates the base folder and "configs", "logs", "output_data" (one level
// each, the documents folder itself is never created) and writes the default
// address table and option file where they are missing. Reports nothing.
void ensure();

}  // namespace DataFolder
