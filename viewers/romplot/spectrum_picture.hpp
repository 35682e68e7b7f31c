// romplot's spectrum views: the picture of the spectrum the DAC plays of a loop, its
// tone fitted and named in the title (tone_fit.hpp), and the same figures as JSON.
#pragma once

#include "picture.hpp"
#include "rom_samples.hpp"

namespace romplot {

// The spectrum of the range's samples as one loop: each bin's level, against bins or,
// at rate (0 for none), Hz, on a log axis with log; the title names the file, the
// count, the define file's macro and the tone. False where it could not be shown.
bool draw_spectrum(const viewers::rom_samples& samples, const char* name, const sample_range& range,
                   const char* macro, double rate, bool log);

// --figures: the tone's figures and the DAC's, as JSON, for a script.
bool write_figures(const viewers::rom_samples& samples, const sample_range& range, double rate);

}  // namespace romplot
