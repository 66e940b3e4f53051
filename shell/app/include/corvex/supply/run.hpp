// corvex_supply_lib: the desktop shell of Corvex Supply.
#pragma once

namespace corvex::supply {

// Builds the application and runs its event loop; ends the process (exit 0 when the window is
// closed or a later start handed its arguments over, a fatal message and exit 1 on a start-up
// error). Never returns.
[[noreturn]] void run();

}  // namespace corvex::supply
