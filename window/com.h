// The COM and OLE Automation calls behind the shell desktop operations.
// (Filled in with the shell desktop operations.)
#pragma once

namespace tolvane {

class Com {
 public:
  virtual ~Com() = default;
};

}  // namespace tolvane
