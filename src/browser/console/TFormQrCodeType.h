#pragma once

#include <cstdint>

// Where the login QR code is presented: in the console's QR window, captured for the web pages,
// or only handed to the engine's OnGetQrCode event.
enum TFormQrCodeType : std::uint8_t {
    Ft_Desktop = 0,
    Ft_Http = 1,
    Ft_None = 2,
};
