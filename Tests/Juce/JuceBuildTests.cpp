// Checks on how JUCE is built here: version 8, and the system's image and zlib
// libraries standing in for the bundled ones.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST (JuceBuild, IsVersion8)
{
    EXPECT_EQ (JUCE_MAJOR_VERSION, 8);
}

// One opaque pixel on a clear canvas goes out through the PNG writer and back through JUCE's
// format detection.
TEST (JuceBuild, PngRoundTripUsesTheSystemLibrary)
{
    // The final true clears the canvas, which the alpha check at (0, 0) relies on.
    juce::Image image (juce::Image::ARGB, 8, 4, true);
    image.setPixelAt (3, 2, juce::Colour (0xff4da843));

    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));

    const auto decoded = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 8);
    EXPECT_EQ (decoded.getPixelAt (3, 2).getARGB(), 0xff4da843u);
    EXPECT_EQ (decoded.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (JuceBuild, GzipRoundTripUsesTheSystemZlib)
{
    const juce::String text = juce::String::repeatedString ("VRX ", 1000);
    juce::MemoryOutputStream compressed;
    {
        // The inner scope matters: the compressor writes its last bytes when destroyed, so it must
        // be gone before the size is read.
        juce::GZIPCompressorOutputStream gzip (compressed);
        gzip.writeString (text);
    }
    // 4000 repetitive characters must shrink below 200 bytes, so data merely stored would fail.
    EXPECT_LT (compressed.getDataSize(), 200u);

    // The false means no copy is taken, so compressed must outlive raw.
    juce::MemoryInputStream raw (compressed.getData(), compressed.getDataSize(), false);
    juce::GZIPDecompressorInputStream gunzip (raw);
    EXPECT_EQ (gunzip.readString(), text);
}
