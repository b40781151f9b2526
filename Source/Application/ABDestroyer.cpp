#include "Application/ABDestroyer.h"

#include "Application/AboutBox.h"

#include <utility>

ABDestroyer::~ABDestroyer()
{
    CloseAboutWindow();
}

void ABDestroyer::CloseAboutWindow()
{
    // Forget the window before deleting it, in case its destruction asks again.
    if (auto* window = std::exchange (aboutWindow, nullptr))
    {
        window->setLookAndFeel (nullptr);
        delete window;
    }
}
