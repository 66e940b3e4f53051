#pragma once

namespace corvex {
class App;
}

namespace corvex::resources {

// Ship addresses (senders and receivers) and export customs declarations.
void register_ship_customs(App& app);

}  // namespace corvex::resources
