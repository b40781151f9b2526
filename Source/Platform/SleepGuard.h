#pragma once

#include <memory>

// Keeps the machine from going to sleep, and on Linux from shutting down, for
// as long as it lives, so that a unit is never left half erased or half
// programmed by a suspend or a shutdown. One file per platform fulfils this
// header:
//   Linux (Linux/SleepGuardLinux.cpp): a "shutdown:sleep:idle" inhibitor in
//     mode "block" from systemd-logind over the system D-Bus, so that a
//     shutdown or reboot from the desktop waits and shows the reason; the
//     descriptor logind returns is held until the guard is destroyed.
//   macOS (Mac/SleepGuardMac.cpp): IOKit power assertions that prevent
//     user-idle system sleep and, on AC power, make the Mac prefer Dark Wake
//     to sleep (a closed lid or the Sleep menu is only delayed, not
//     prevented), and a user-initiated NSProcessInfo activity against App
//     Nap, all released with the guard. A logout or shutdown there asks the
//     application to terminate, which it refuses during a run.
//
// Contract:
// - Threads: make and destroy a guard on one thread (the unit worker's, in the app);
//   guards share nothing, so several may live at once.
// - Blocking: the constructor waits for the system's answer. On Linux that is
//   one D-Bus call, given up after two seconds; on macOS one IOKit call. The
//   destructor does not block.
// - Errors: none reach the caller. When the system cannot be asked or says no
//   (no system bus, no logind, a refusal) the constructor writes one line to
//   standard error saying that the machine may sleep during updates, and the
//   guard holds nothing. The update goes on either way.
class SleepGuard final
{
public:
    SleepGuard();
    ~SleepGuard();

    SleepGuard (const SleepGuard&) = delete;
    SleepGuard& operator= (const SleepGuard&) = delete;

    // True when the system granted the request and it is held.
    bool IsHeld() const noexcept { return held != nullptr; }

    // What logind is asked to hold off.
    static constexpr const char* what = "shutdown:sleep:idle";
    // What the system is told; the same on every platform.
    static constexpr const char* who = "VRX Updater";
    static constexpr const char* why = "Updating VRX unit firmware";

private:
    // The platform's handle on what it granted; null when nothing is held.
    struct Held;
    std::unique_ptr<Held> held;
};
