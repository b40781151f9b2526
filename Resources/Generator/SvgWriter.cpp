/*
 * Turns coloured paths into SVG text. document writes the header and then one element per shape,
 * using colourText for the fill and pathData for the outline, whose coordinates all pass through
 * number. Shapes keep the order of the list, so later ones are painted over earlier ones.
 */
#include "SvgWriter.h"

namespace SvgWriter
{
namespace
{
// Three decimals are far below a pixel; trailing zeros only make the files longer.
juce::String number (float value)
{
    auto text = juce::String (value, 3);
    // Zeros are trimmed only behind a decimal point, or 100 would shrink to 1. Thus 2.500 becomes
    // 2.5, and 3.000 becomes 3 once the bare point goes too.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // A tiny negative value such as -0.0001 rounds to -0.000 and is trimmed to -0.
    return text == "-0" ? juce::String ("0") : text;
}

juce::String point (float x, float y)
{
    return number (x) + " " + number (y);
}
}

juce::String pathData (const juce::Path& path)
{
    juce::StringArray commands;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: commands.add ("M" + point (it.x1, it.y1)); break;
            case juce::Path::Iterator::lineTo:          commands.add ("L" + point (it.x1, it.y1)); break;
            case juce::Path::Iterator::quadraticTo:     commands.add ("Q" + point (it.x1, it.y1) + " " + point (it.x2, it.y2)); break;
            case juce::Path::Iterator::cubicTo:         commands.add ("C" + point (it.x1, it.y1) + " " + point (it.x2, it.y2) + " " + point (it.x3, it.y3)); break;
            case juce::Path::Iterator::closePath:       commands.add ("Z"); break;
            default: break;
        }
    }

    // No separator is needed, as each command's letter ends the number before it: a 98 x 28
    // rectangle reads M0 0L98 0L98 28L0 28Z.
    return commands.joinIntoString ("");
}

juce::String colourText (juce::Colour colour)
{
    // Passing false leaves out the alpha, so a see-through colour is written as opaque. White
    // becomes #fff and 999999 becomes #999, while 4da843 keeps its six digits.
    const auto hex = colour.toDisplayString (false).toLowerCase();

    // #rrggbb shortens to #rgb when every channel repeats its digit.
    if (hex[0] == hex[1] && hex[2] == hex[3] && hex[4] == hex[5])
        return "#" + juce::String::charToString (hex[0]) + juce::String::charToString (hex[2]) + juce::String::charToString (hex[4]);

    return "#" + hex;
}

juce::String document (int width, int height, const std::vector<Shape>& shapes)
{
    const auto w = juce::String (width), h = juce::String (height);
    juce::String text;
    // The viewBox repeats width and height, so one path unit is one pixel at natural size. No fill
    // rule is written, because SVG's default is the non-zero rule that the holes rely on.
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
         << "\" viewBox=\"0 0 " << w << " " << h << "\">\n";

    for (const auto& shape : shapes)
        text << "  <path fill=\"" << colourText (shape.colour) << "\" d=\"" << pathData (shape.path) << "\"/>\n";

    text << "</svg>\n";
    return text;
}
}
