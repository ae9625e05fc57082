#pragma once
// 32-bit floats as the pages see them: the shortest text that reads back as
// the same float ("0.4", not 0.4000000059604645), with ".0" on whole values.
#include <string>

namespace pelmoran {

// "0.4", "0.0", "1.0", "1e-07"; "NaN", "inf" and "-inf" for non-finite values.
std::string f32_text(float value);

// The double whose JSON form is f32_text's: store it in a JSON answer so the
// writer prints the float's shortest form. Non-finite values give NaN, which
// the JSON writer prints as null.
double f32_json(float value);

}  // namespace pelmoran
