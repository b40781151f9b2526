#pragma once

#include <cstdint>

// The register map, selectors and status bits of a VRX unit, as the updater
// reaches them through the driver's user client.
namespace UnitRegisters
{
inline constexpr uint32_t firmwareVersion = 0x000;
inline constexpr uint32_t secondaryVersion = 0x004;
inline constexpr uint32_t hardwareInfo = 0x00C;
inline constexpr uint32_t statusNew = 0x700;
inline constexpr uint32_t statusOld = 0x100;     // while running firmware 0x01000007 or older
inline constexpr uint32_t lastOldStatusFirmware = 0x01000007;
inline constexpr uint32_t updateMode[3] = { 0x500, 0x504, 0x508 };

// Register window: 4 KiB of 32-bit registers.
inline constexpr uint32_t windowSize = 0x1000;

// The fixed patterns of the update-mode registers (bits 0-15) and the bit the
// updater sets while an update is under way.
inline constexpr uint16_t updateModePattern[3] = { 0x5AC3, 0x3C96, 0xA50F };
inline constexpr uint32_t updateModeActive = 0x80000000;

// Status bits.
inline constexpr uint32_t finaliseFinished = 1u << 17;
inline constexpr uint32_t eraseErrorMask = 0x00D40000;       // bits 18, 20, 22, 23
inline constexpr uint32_t eraseDone = 0x1E000000;            // bits 25-28
inline constexpr uint32_t finaliseSucceeded = 0x62000000;    // bits 25, 29, 30

inline constexpr uint32_t factoryFirmware = 0x01000007;

inline uint32_t StatusRegisterFor (uint32_t runningFirmware)
{
    return runningFirmware <= lastOldStatusFirmware ? statusOld : statusNew;
}
}

// External-method selectors of the user client.
namespace UnitSelectors
{
inline constexpr uint32_t writeRegister = 13;
inline constexpr uint32_t readRegister = 14;
inline constexpr uint32_t startErase = 25;
inline constexpr uint32_t beginProgramming = 26;
inline constexpr uint32_t finalise = 27;
inline constexpr uint32_t writeBlock = 28;
inline constexpr uint32_t readyForData = 29;
}
