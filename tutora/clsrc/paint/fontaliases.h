#pragma once

// Maps the font families the whiteboard and the forms name to the CJK font installed with the
// program, through a fontconfig alias file compiled into the resources, so every client draws
// text with the same metrics. Call once before the first font is resolved; later calls do
// nothing.
class FontAliases
{
public:
    static bool install();
};
