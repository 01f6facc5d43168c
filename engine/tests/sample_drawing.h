#pragma once

#include <cstddef>
#include <string>

namespace kalvoro::testing_support {

// A drawing of `pairs` group code and value pairs with Latin II text values, "%%" codes,
// colour numbers in several spellings, a layer named 62 and all three kinds of line end,
// so that a conversion changes something in nearly every block of it.
std::string SampleDrawing(std::size_t pairs);

}  // namespace kalvoro::testing_support
