// The program's entry point: JUCE's standard start for the application class.

#include "Application/VRXUpdaterApplication.h"

START_JUCE_APPLICATION (VRXUpdaterApplication)
