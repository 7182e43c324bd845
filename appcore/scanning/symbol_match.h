#pragma once
// One place where the scanned symbol fits.

struct SymbolMatch {
    int x = 0;  // the image pixel at the centre of the window position
    int y = 0;
    int score = 0;  // weighted difference; lower is better
    bool operator==(const SymbolMatch&) const = default;
};
