#include "Application/DisplayLoss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <atomic>
 #include <dlfcn.h>
 #include <unistd.h>

namespace
{
// Xlib's types, without its header (whose macros clash with JUCE's names).
using IOErrorHandler = int (*) (void* display);
using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);

void (*lossHandler)() = nullptr;
std::atomic<bool> lost { false };

int OnIOError (void*)
{
    if (! lost.exchange (true) && lossHandler != nullptr)
        lossHandler();
    // Returning would let Xlib call exit(): the first thread here ends the process.
    for (;;)
        ::pause();
}
}

bool DisplayLoss::TakeOver (void (*onLoss)())
{
    // JUCE opens the display with its window system, and installs its own
    // handler then: ours goes in after it.
    juce::Desktop::getInstance().getDisplays();
    // The library JUCE loaded; nothing is loaded here that was not.
    void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    const auto setHandler = reinterpret_cast<SetIOErrorHandler> (::dlsym (library, "XSetIOErrorHandler"));
    if (setHandler == nullptr)
    {
        ::dlclose (library);
        return false;
    }
    lossHandler = onLoss;
    setHandler (OnIOError);
    // The library stays loaded for the life of the process (the reference is kept).
    return true;
}
#else
bool DisplayLoss::TakeOver (void (*)())
{
    return false;
}
#endif
