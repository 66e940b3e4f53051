#pragma once

namespace corvex {
class App;
}

namespace corvex::resources {

// Freight quotations (shipments, batches, quotes, suppliers, buyers, purchase quotes, supplier
// channels and the supplier portal), with ship addresses and customs declarations.
void register_freight_rfq(App& app);

}  // namespace corvex::resources
