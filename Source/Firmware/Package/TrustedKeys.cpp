/*
 * Parses the built-in key lines once, on first use, and hands out the same list from then on; the
 * key id text is made from that list.
 */
#include "Firmware/Package/TrustedKeys.h"

namespace
{
// The base64 lines of the trusted public key files, generated at configure time.
const char* const trustedKeyLines[] = {
#include "TrustedKeyLines.inc"
    nullptr
};
}

const std::vector<Minisign::PublicKey>& TrustedKeys()
{
    static const std::vector<Minisign::PublicKey> keys = [] {
        std::vector<Minisign::PublicKey> parsed;
        std::string error;
        // The closing nullptr ends the walk and keeps the array valid with no keys at all. Only
        // lines that parse become keys.
        for (const char* const* line = trustedKeyLines; *line != nullptr; ++line)
            if (const auto key = Minisign::ParsePublicKey (*line, error))
                parsed.push_back (*key);
        return parsed;
    }();
    return keys;
}

std::string TrustedKeyIdsText()
{
    std::string text;
    for (const auto& key : TrustedKeys())
        text += (text.empty() ? "" : ", ") + Minisign::KeyIdText (key.keyId);
    return text.empty() ? "none" : text;
}
