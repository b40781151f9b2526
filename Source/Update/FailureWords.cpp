/*
 * Turns a failure record into a status sentence and a piece of advice. The status says which file
 * or unit failed and why; the advice depends on what the unit is left with and whether it is still
 * attached. A separate function words the device line while a unit is at work.
 */
#include "Update/FailureWords.h"

#include "Firmware/FirmwareVersion.h"

#include <cctype>

namespace FailureWords
{
namespace
{
// Reasons may come with or without a full stop; one is added only where it is missing, and empty
// text stays empty.
std::string Sentence (std::string text)
{
    if (! text.empty() && text.back() != '.')
        text += '.';
    return text;
}

std::string Capitalised (std::string text)
{
    if (! text.empty())
        text[0] = char (std::toupper ((unsigned char) text[0]));
    return text;
}

// What the user does next, from what the unit is left with.
std::string Advice (const Failure& failure)
{
    // Only the Written stage counts here; a failure while erasing gets the advice without the
    // factory firmware.
    const bool firmwareGone = failure.stage == Stage::Written;
    if (! failure.fileName.empty() && firmwareGone)
        return "It will start its factory firmware: press UPDATE to install " + std::string (FirmwareVersion::carriedText)
             + " on it.";
    // Tested before unitGone, so a run the user stopped gets the short advice even if the unit
    // also went away.
    if (failure.stoppedByUser)
        return firmwareGone ? "It will start its factory firmware: press UPDATE to update it again."
                            : "Press UPDATE to update it again.";
    if (failure.unitGone && failure.unitBack)
        return "Press UPDATE to update it again.";
    if (failure.unitGone)
        return firmwareGone ? "It will start its factory firmware: plug it back in, then press UPDATE."
                            : "Plug it back in, then press UPDATE.";
    return firmwareGone ? "It will start its factory firmware: power-cycle it, then press UPDATE again."
                        : "Power-cycle the unit, then press UPDATE again.";
}
}

Words For (const Failure& failure)
{
    Words words;
    // A stop by the user replaces the recorded reason.
    const std::string what = failure.stoppedByUser ? std::string ("the update was stopped") : failure.reason;
    if (! failure.fileName.empty())
        words.status = Sentence (failure.fileName + " failed" + (failure.uid.empty() ? "" : " on " + failure.uid) + ": " + what);
    else
        words.status = Sentence (failure.uid.empty() ? Capitalised (what) : failure.uid + ": " + what);
    words.advice = Advice (failure);
    return words;
}

std::string DeviceLine (const std::string& clientMessage, const std::string& uid)
{
    if (clientMessage == uid || uid.empty())
        return clientMessage;
    return uid + " did not answer; asking again.";
}
}
