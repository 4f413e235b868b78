// FileSystem on kernel32. (Filled in with the handle list.)
#pragma once

#include "handlelist/file_system.h"

namespace tolvane {

class Win32FileSystem final : public FileSystem {};

}  // namespace tolvane
