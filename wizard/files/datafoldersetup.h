#pragma once

#include "datafolder.h"

namespace DataFolder {

// Creates the base folder (with the documents folder above it when the home
// has none) and "configs", "logs", "output_data", and writes the default
// address table and option file where they are missing. Reports nothing.
void ensure();

}  // namespace DataFolder
