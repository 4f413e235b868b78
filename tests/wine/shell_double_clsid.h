// The class under which the e2e tests register shell_double.dll in place of the shell's
// automation object. Shared by the DLL and the host-side tests that write the registration.
#pragma once

#define TOLVANE_SHELL_DOUBLE_CLSID "{9914A729-E218-4919-830D-C9A0C2A7593B}"
