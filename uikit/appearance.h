#pragma once

// The program's light or dark look: the desktop's own (System), or Qt's Fusion style with a light or
// a dark palette. The command pictures and the shipped view templates follow the palette.

enum class TAppearance {
    System = 0,
    Light = 1,
    Dark = 2,
};

// Applies the look to the whole program. The desktop's style and palette are taken at the first
// call, so that System brings them back later.
void ApplyAppearance(TAppearance appearance);

// The palette in use is a dark one (light text on a dark window).
bool IsDarkAppearance();
