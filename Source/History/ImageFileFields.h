#pragma once

// The `file` object of a file install, as the journal's started line and a
// run's `units[]` name what a unit is given: the file's name; its size and
// SHA-256 when it can be read; for a firmware package also the SHA-256 of its
// image, the id of the key that signed it and the version it brings.

#include "Update/UpdateJournal.h"

#include <juce_core/juce_core.h>

// The object for `image`; void when it is no file (the carried firmware, a reset).
juce::var ImageFileOf (const ImageToInstall& image);
