// The application's identity and main window, compiled in.
#pragma once

namespace corvex::supply {

inline constexpr const char* kProductName = "Corvex Supply";
inline constexpr const char* kVersion = "0.1.4";
inline constexpr const char* kIdentifier = "com.corvex.supply";
inline constexpr const char* kDescription = "Corvex Supply Desktop — 跨境电商供应链管理";
inline constexpr const char* kExecutableName = "corvex-supply";

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kMainWindowTitle = "Corvex Supply — 供应链管理";
inline constexpr int kMainWindowWidth = 1280;
inline constexpr int kMainWindowHeight = 800;
inline constexpr int kMainWindowMinWidth = 960;
inline constexpr int kMainWindowMinHeight = 600;

// The page's own origin: the embedded assets are served through this scheme and host.
inline constexpr const char* kAssetScheme = "corvex";
inline constexpr const char* kAppOrigin = "corvex://app";
inline constexpr const char* kStartUrl = "corvex://app/index.html";
inline constexpr const char* kDevServerUrl = "http://localhost:5108/";

}  // namespace corvex::supply
