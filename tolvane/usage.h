// The usage text: 63 fixed lines on standard output.
#pragma once

namespace tolvane {

class StdOutput;

// Prints the usage text, each line ended by CR LF. After each line the state of standard
// output is checked: a recorded error raises EInOutError at once, and the lines after it are
// not written. Every caller ends the run after it.
void ShowUsage(StdOutput& out);

}  // namespace tolvane
