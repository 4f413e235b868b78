// The usage text: 63 fixed lines on standard output.
#pragma once

namespace tolvane {

class StdOutput;

// Prints the usage text. Raises EInOutError when standard output cannot be opened or written.
void ShowUsage(StdOutput& out);

}  // namespace tolvane
