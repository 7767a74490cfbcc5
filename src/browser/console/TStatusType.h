#pragma once

#include <cstdint>

// The engine's connection status, one byte. The console reads it (Server_Connected,
// Inject_Initialized) and never writes it; the engine, the main window and the REST layer share
// it. The numeric values are part of the interface.
enum TStatusType : std::uint8_t {
    Inject_Initialized = 0,
    Inject_Initializing = 1,
    Inject_Destroying = 2,
    Inject_Destroy = 3,
    Server_Disconnected = 4,
    Server_Disconnecting = 5,
    Server_Connected = 6,
    Server_ConnectedDown = 7,
    Server_Connecting = 8,
    Server_ConnectingNoPhone = 9,
    Server_ConnectingReaderCode = 10,
    Server_TimeOut = 11,
};

inline constexpr int TStatusTypeCount = Server_TimeOut + 1;
