// Com on the real ole32 and oleaut32. (Filled in with the shell desktop operations.)
#pragma once

#include "window/com.h"

namespace tolvane {

class Win32Com final : public Com {};

}  // namespace tolvane
