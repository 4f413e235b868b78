// An in-memory file system for unit tests. (Filled in with the handle list.)
#pragma once

#include "handlelist/file_system.h"

namespace tolvane {

class FakeFileSystem : public FileSystem {};

}  // namespace tolvane
