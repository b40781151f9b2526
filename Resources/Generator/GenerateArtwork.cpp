// Draws the program's artwork and writes it into a folder:
//   generate_artwork OUTPUT_FOLDER
// The outputs are committed under Resources/ and compiled into the program.

#include "RasterArtwork.h"
#include "VectorArtwork.h"

#include <iostream>

namespace
{
bool writeText (const juce::File& file, const juce::String& text)
{
    // The two flags turn off UTF-16 and its byte order mark, and the line ending is fixed to \n,
    // so the file does not vary with the platform it is generated on.
    return file.replaceWithText (text, false, false, "\n");
}

bool writePng (const juce::File& file, const juce::Image& image)
{
    // FileOutputStream continues at the end of an existing file, so without this the new PNG would
    // land behind the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: generate_artwork OUTPUT_FOLDER\n";
        // A wrong call returns 2; failures to create or write files return 1.
        return 2;
    }

    // A relative argument is resolved against the working directory; an absolute one is taken as
    // it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "generate_artwork: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    using VectorArtwork::ButtonState;
    // The chain stops at the first failure: later files are not attempted, and those already
    // written stay in the folder.
    const bool written =
           writeText (folder.getChildFile ("Faceplate.svg"), VectorArtwork::faceplateSvg())
        && writeText (folder.getChildFile ("UpdateNormal.svg"), VectorArtwork::updateButtonSvg (ButtonState::normal))
        && writeText (folder.getChildFile ("UpdateOver.svg"), VectorArtwork::updateButtonSvg (ButtonState::over))
        && writeText (folder.getChildFile ("UpdateDisabled.svg"), VectorArtwork::updateButtonSvg (ButtonState::disabled))
        && writePng (folder.getChildFile ("Spinner.png"), RasterArtwork::spinnerStrip())
        && writePng (folder.getChildFile ("ProgressBar.png"), RasterArtwork::progressStrip())
        && writePng (folder.getChildFile ("AboutLogo.png"), RasterArtwork::aboutLogo());

    if (! written)
    {
        std::cerr << "generate_artwork: writing into " << folder.getFullPathName() << " failed\n";
        return 1;
    }

    return 0;
}
