/*
 * Turns the text of an edit field into a number or a refusal message. ReadEditField parses the
 * text, then chooses the bounds by field and has Between test them, except for points, which have
 * a rule of their own. A result carries either a number or a problem, and nothing is kept between
 * calls.
 */
#include "server/view/EditFieldRange.h"

#include "server/view/ViewEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

const char* FieldName(int field)
{
    switch (field) {
    case View::EDIT_MIN: return "Min";
    case View::EDIT_MAX: return "Max";
    case View::EDIT_LOW: return "From";
    case View::EDIT_HIGH: return "To";
    case View::EDIT_STEP: return "Step";
    case View::EDIT_POINTS: return "Points";
    default: return "The value";
    }
}

std::string Shown(double value)
{
    char text[32];
    // Ten digits are enough to print the int limits in full, and 0.5 stays "0.5" without trailing
    // zeros.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A finite number, with nothing after it but blanks.
std::optional<double> Number(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // An empty text leaves end at begin. strtod also accepts "inf" and "nan" and returns infinity
    // on overflow, which the finite test refuses.
    if (end == begin || !std::isfinite(value))
        return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return value;
}

EditFieldReading Between(int field, double value, double bottom, double top)
{
    if (value >= bottom && value <= top)
        return {float(value), ""};
    return {std::nullopt, std::string(FieldName(field)) + " must lie between " + Shown(bottom) + " and " + Shown(top)};
}

} // namespace

EditFieldReading ReadEditField(int field, const std::string& text, const EditControl::State& s)
{
    const std::optional<double> value = Number(text);
    if (!value)
        return {std::nullopt, std::string(FieldName(field)) + " must be a number"};
    switch (field) {
    case View::EDIT_MIN:
    case View::EDIT_MAX:
        // The parameter's range is kept in whole numbers.
        return Between(field, *value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    case View::EDIT_LOW:
    case View::EDIT_HIGH:
        // The range may be stored reversed: a min of 127 and a max of 0 still accept 0 to 127.
        return Between(field, *value, std::min(s.min, s.max), std::max(s.min, s.max));
    case View::EDIT_STEP: {
        // A negative step turns the control round; 0 is none.
        const double widest = std::fabs(double(s.high) - double(s.low));
        // Limits of 20 and 100 allow steps from -80 to 80; equal limits allow only 0.
        return Between(field, *value, -widest, widest);
    }
    case View::EDIT_POINTS:
        // 0 is no step; one point makes none, and fewer none either.
        if (*value == 0 || (*value >= 2 && *value == std::floor(*value) && *value <= std::numeric_limits<int>::max()))
            return {float(*value), ""};
        return {std::nullopt, "Points must be 0 or a whole number from 2 up"};
    default: return {std::nullopt, std::string(FieldName(field)) + " is no value field"};
    }
}
