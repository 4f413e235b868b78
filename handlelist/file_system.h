// The file and locale services behind the handle list file.
// (Filled in with the handle list.)
#pragma once

namespace tolvane {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
};

}  // namespace tolvane
