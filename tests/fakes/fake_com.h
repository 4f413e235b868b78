// A scripted COM runtime for unit tests. (Filled in with the shell desktop operations.)
#pragma once

#include "window/com.h"

namespace tolvane {

class FakeCom : public Com {};

}  // namespace tolvane
