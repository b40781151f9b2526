#pragma once

// What the VRX unit's driver offers: the user-client type, the external-method
// selectors, the unit's registers and the meaning of its status bits.

#include "UnitAccess/UpdateClientLibrary.h"

#include <cstdint>

namespace UnitProtocol
{
inline constexpr const char* serviceName = "VRX_Driver";
inline constexpr uint32_t userClientType = 24;

// External methods; all scalars are 64-bit.
inline constexpr uint32_t kSelWriteRegister = 13;      // (0, offset, value)
inline constexpr uint32_t kSelReadRegister = 14;       // (0, offset) -> value
inline constexpr uint32_t kSelStartErase = 25;
inline constexpr uint32_t kSelBeginProgramming = 26;
inline constexpr uint32_t kSelFinalize = 27;
inline constexpr uint32_t kSelWriteBlock = 28;         // struct input: one block
inline constexpr uint32_t kSelReadyForData = 29;       // -> non-zero when ready

// Registers, by byte offset.
inline constexpr uint32_t kRegFirmwareVersion = 0x000;
inline constexpr uint32_t kRegSecondaryVersion = 0x004;
inline constexpr uint32_t kRegHardwareInfo = 0x00C;
inline constexpr uint32_t kRegStatus = 0x700;
inline constexpr uint32_t kRegStatusOldFirmware = 0x100;
inline constexpr uint32_t lastOldStatusFirmware = 0x01000007;   // this firmware and older use 0x100

// The update-mode registers hold a fixed pattern of the unit in bits 0-15; bit
// 31 is set for as long as an update is under way.
struct UpdateModeRegister
{
    uint32_t offset;
    uint32_t pattern;
};
inline constexpr UpdateModeRegister updateModeRegisters[] = { { 0x500, 0x5AC3 }, { 0x504, 0x3C96 }, { 0x508, 0xA50F } };
inline constexpr uint32_t updateUnderWay = 0x80000000;

// Status bits, judged on the low 32 bits of the status register.
inline constexpr uint32_t finalizeFinished = 0x00020000;    // bit 17
inline constexpr uint32_t eraseErrorBits = eraseErrorStatusBits;   // any of bits 18, 20, 22, 23
inline constexpr uint32_t eraseDoneBits = 0x1E000000;       // all of bits 25-28
inline constexpr uint32_t finalizeSuccessBits = 0x62000000; // all of bits 25, 29, 30

inline constexpr uint32_t transferBufferSize = 4096;

// Hardware information: revision in bits 4-19, sub-revision in bits 0-3.
inline uint16_t HardwareRevisionOf (uint64_t hardwareInfo)
{
    return uint16_t (hardwareInfo >> 4);
}

inline uint16_t HardwareSubRevisionOf (uint64_t hardwareInfo)
{
    return uint16_t (hardwareInfo & 0xF);
}
}
