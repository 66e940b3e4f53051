// Printed documents of a shipment form: its QR code (PNG) and the pick list (PDF).
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace corvex::resources::shipping {

// A PNG of the QR code (error correction M, 8 pixels a module, quiet zone of 4) encoding `text`.
std::string qr_png(const std::string& text);
// The pick list of a form as its detail reply reads (`formNo`, `entries` with `skuCode`, `skuName`,
// `fnsku`, `quantity`, `boxCount` and an optional `shelf`): an A4 PDF with the form's QR code.
std::string pick_list_pdf(const nlohmann::json& form);

}  // namespace corvex::resources::shipping
