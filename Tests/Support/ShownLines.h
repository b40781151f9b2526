#pragma once

// The device, status and message lines and the UPDATE button, in a form that
// compares whole and reads well in a failure: what the engine's view and the
// panel's widgets are checked against.

#include <ostream>
#include <string>

struct Shown
{
    std::string device;
    bool deviceVisible;
    std::string status;
    bool statusVisible;
    std::string message;
    bool messageVisible;
    bool buttonEnabled;
    bool buttonVisible;

    bool operator== (const Shown& other) const
    {
        return device == other.device && deviceVisible == other.deviceVisible && status == other.status
            && statusVisible == other.statusVisible && message == other.message
            && messageVisible == other.messageVisible && buttonEnabled == other.buttonEnabled
            && buttonVisible == other.buttonVisible;
    }
};

inline void PrintTo (const Shown& shown, std::ostream* out)
{
    const auto line = [out] (const char* name, const std::string& text, bool visible) {
        std::string escaped;
        for (const char c : text)
            escaped += c == '\n' ? std::string ("\\n") : std::string (1, c);
        *out << name << (visible ? " (visible) \"" : " (hidden) \"") << escaped << "\"; ";
    };
    line ("device", shown.device, shown.deviceVisible);
    line ("status", shown.status, shown.statusVisible);
    line ("message", shown.message, shown.messageVisible);
    *out << "button " << (shown.buttonEnabled ? "enabled" : "disabled") << (shown.buttonVisible ? ", visible" : ", hidden");
}
